#include "bench/density_pipelines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/page_stamp.h"
#include "tools/child_process.h"
#include "tools/pipe.h"

namespace bench::density {

namespace {

// A picture reaches this process cut to the lines of the page's stamp: reading 1280 x 720 pictures of
// eight pipelines through pipes would cost this process more than it tells.
constexpr std::int32_t kStripLines = kStampBlockPixels;
constexpr std::size_t kStripBytes = static_cast<std::size_t>(kWidth) * kStripLines * 4;

std::vector<std::string> Command(const std::string& gstLaunch, const std::string& page) {
    std::string caps = "video/x-raw,format=BGRA,width=";
    caps.append(std::to_string(kWidth)).append(",height=").append(std::to_string(kHeight));
    caps.append(",framerate=").append(std::to_string(kRate)).append("/1");
    std::string location = "location=file://";
    location.append(page);
    std::string crop = "bottom=";
    crop.append(std::to_string(kHeight - kStripLines));
    // fdsink keeps to the pipeline clock, so a picture leaves it when its tick comes. -q: its progress lines
    // would go into the pictures.
    return {gstLaunch, "-q",     "wpesrc", location,    "draw-background=true",
            "!",       caps,     "!",      "videocrop", crop,
            "!",       "fdsink", "fd=1",   "sync=true"};
}

// One pipeline, judged by the pictures that come out of it: a picture whose stamp shows a frame number other
// than the one before is new. Its ticks are those of its clock, which fdsink keeps: one picture each, and
// a tick whose picture never came (by the time half a period after it) is missed too.
class PipelineWatch final : public TitleWatch {
public:
    PipelineWatch(const std::string& gstLaunch, const std::string& page)
        : m_pictures(1 << 20),
          m_pipeline(Command(gstLaunch, page), m_pictures.WriteEnd()),
          m_strip(kStripBytes) {
        m_pictures.CloseWriteEnd();
    }

    int Fd() const override { return m_pictures.ReadEnd(); }

    bool Read() override {
        const ssize_t got = read(m_pictures.ReadEnd(), m_strip.data() + m_filled, kStripBytes - m_filled);
        if (got < 0) return errno == EINTR || errno == EAGAIN;
        if (got == 0) {
            m_ended = true;
            return false;
        }
        m_filled += static_cast<std::size_t>(got);
        if (m_filled == kStripBytes) {
            m_filled = 0;
            TakeStrip();
        }
        return true;
    }

    bool HasFirstPicture() const override { return m_lastFrame.has_value(); }
    void MarkStart() override {
        m_start = m_now;
        m_inWindow = true;
    }
    void MarkEnd() override {
        m_end = m_now;
        m_inWindow = false;
        m_windowEnd = Clock::now();
    }

    TitleResult Result(double windowSeconds) const override {
        if (!m_firstInWindow || windowSeconds <= 0) return {};
        const auto pictures = static_cast<double>(m_end.pictures - m_start.pictures);
        const auto fresh = static_cast<double>(m_end.fresh - m_start.fresh);
        const double due =
            std::floor(std::chrono::duration<double>(m_windowEnd - *m_firstInWindow).count() * kRate + 0.5);
        const double ticks = std::max(pictures, due);
        return {fresh / windowSeconds, ticks > 0 ? std::clamp(1 - fresh / ticks, 0.0, 1.0) : 1.0};
    }

    std::string Problem() const override {
        return m_ended ? "gst-launch-1.0 ended (see its messages above)" : "";
    }

private:
    struct Counts {
        std::uint64_t pictures = 0;
        std::uint64_t fresh = 0;  // the new ones among them
    };

    void TakeStrip() {
        ++m_now.pictures;
        if (m_inWindow && !m_firstInWindow) m_firstInWindow = Clock::now();
        const std::optional<Stamp> stamp =
            ReadStamp(kWidth, kStripLines, [&](std::int32_t x, std::int32_t y) {
                return m_strip.data() +
                       (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
            });
        if (!stamp || stamp->frame == m_lastFrame) return;
        m_lastFrame = stamp->frame;
        ++m_now.fresh;
    }

    tools::Pipe m_pictures;
    tools::ChildProcess m_pipeline;
    std::vector<std::uint8_t> m_strip;
    std::size_t m_filled = 0;
    std::optional<std::uint64_t> m_lastFrame;
    Counts m_now;
    Counts m_start;
    Counts m_end;
    bool m_inWindow = false;
    std::optional<Clock::time_point> m_firstInWindow;
    Clock::time_point m_windowEnd;
    bool m_ended = false;
};

}  // namespace

std::string PipelineProblem(const std::string& gstLaunch) {
    const std::filesystem::path inspect = std::filesystem::path(gstLaunch).parent_path() / "gst-inspect-1.0";
    for (const char* element : {"wpesrc", "videocrop", "fdsink"}) {
        std::string command = "'";
        command.append(inspect.string()).append("' ").append(element).append(" >/dev/null 2>&1");
        if (std::system(command.c_str()) != 0)
            return std::string("GStreamer has no ").append(element).append(" element here");
    }
    return {};
}

RoundResult MeasurePipelines(const std::string& gstLaunch, const std::string& page, int count,
                             const RoundTiming& timing) {
    Titles titles;
    for (int k = 0; k < count; ++k) titles.push_back(std::make_unique<PipelineWatch>(gstLaunch, page));
    return RunAndEnd(std::move(titles), timing);
}

}  // namespace bench::density
