/*
 * Keeps one frame buffer of the output's size, refreshes it when the tick brings a new picture,
 * and writes all of it to the stream on every tick, so a repeated picture costs only the write.
 */
#include "host/titlehost/raw_output.h"

#include <cerrno>

#include "host/titlehost/output_stream.h"

namespace host {

// Zero-filled at four bytes a pixel: 1920 x 1080 takes 8,294,400 bytes.
RawOutput::RawOutput(std::ostream& out, std::int32_t width, std::int32_t height, AlphaForm form)
    : m_out(out),
      m_width(width),
      m_height(height),
      m_form(form),
      m_frame(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {}

void RawOutput::OnTick(const TickReport& report) {
    // A repeated picture is converted once; before the first picture the frame stays transparent.
    if (report.picture != nullptr && (report.isNew || !m_converted)) {
        const Picture& picture = *report.picture;
        CopyToFrame(picture.Data(), picture.width, picture.height, m_frame.data(), m_width, m_height,
                    static_cast<std::size_t>(m_width) * 4, m_form);
        m_converted = true;
    }
    errno = 0;
    m_out.write(reinterpret_cast<const char*>(m_frame.data()), static_cast<std::streamsize>(m_frame.size()));
    FlushOrThrow(m_out);
}

}  // namespace host
