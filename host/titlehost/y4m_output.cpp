/*
 * Writes the stream header on construction, then a marker line and one converted frame per tick.
 * The converted frame is kept between ticks, so a repeat writes the same bytes again.
 */
#include "host/titlehost/y4m_output.h"

#include <cerrno>

#include "host/titlehost/output_stream.h"

namespace host {

// The rate goes out as a fraction, so 30000/1001 becomes F30000:1001 with no rounding.
std::string Y4mHeader(std::int32_t width, std::int32_t height, FrameRate rate, Chroma chroma) {
    return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" +
           std::to_string(rate.numerator) + ":" + std::to_string(rate.denominator) + " Ip A1:1 " +
           (chroma == Chroma::k444 ? "C444" : "C420jpeg") + " XCOLORRANGE=LIMITED\n";
}

Y4mOutput::Y4mOutput(std::ostream& out, std::int32_t width, std::int32_t height, FrameRate rate,
                     Chroma chroma)
    : m_out(out), m_width(width), m_height(height), m_chroma(chroma) {
    errno = 0;
    m_out << Y4mHeader(width, height, rate, chroma);
    FlushOrThrow(m_out);
}

void Y4mOutput::OnTick(const TickReport& report) {
    // A repeated picture is converted once; before the first picture the frame is black.
    if (report.isNew || !m_converted) {
        ConvertToYuv(report.picture.get(), m_width, m_height, m_chroma, m_frame);
        // Stays false while there is no picture, so black is converted again on each of those
        // ticks.
        m_converted = report.picture != nullptr;
    }
    errno = 0;
    m_out << "FRAME\n";
    m_out.write(reinterpret_cast<const char*>(m_frame.data()), static_cast<std::streamsize>(m_frame.size()));
    FlushOrThrow(m_out);
}

}  // namespace host
