#pragma once

// The stamp page's pictures of an offline run, followed one after another: from the first picture that
// shows the stamp on (the page's first instant shows nothing yet), each shows exactly its picture's page
// time, and the frame number moved on by the animation frames a 60 Hz display had in between.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "bench/page_stamp.h"
#include "common/offline_run.h"

namespace testing_support {

// The animation frames a 60 Hz display had from one picture's page time to the next's, as the renderer
// runs them: one at least from 60 pictures a second on, and at most those of one picture and one more.
inline std::uint64_t DisplayFramesBetween(const frame::OfflineRun& run, double fromMs, double toMs) {
    const double period = 1000.0 / 60;
    const double rate = static_cast<double>(run.rateNumerator) / static_cast<double>(run.rateDenominator);
    const double due = std::floor(toMs / period) - std::floor(fromMs / period);
    const double most = std::ceil(60 / rate) + 1;
    return static_cast<std::uint64_t>(std::min(most, std::max(rate >= 60 ? 1.0 : 0.0, due)));
}

class OfflineStamps {
public:
    explicit OfflineStamps(const frame::OfflineRun& run) : m_run(run) {}

    // Picture n of the run; `pixelAt(x, y)` gives its B, G, R, A bytes (y = 0 at the top).
    template <typename PixelAt>
    void Check(std::int64_t n, std::int32_t width, std::int32_t height, PixelAt pixelAt) {
        const std::optional<bench::Stamp> stamp = bench::ReadStamp(width, height, pixelAt);
        const double pageMs = static_cast<double>(frame::PicturePageTimeUs(m_run, n)) / 1000;
        if (!m_first && stamp) {
            m_first = stamp;
            m_firstStamped = n;
        } else if (m_first) {
            m_frames += DisplayFramesBetween(m_run, m_lastPageMs, pageMs);
        }
        m_lastPageMs = pageMs;
        if (!m_first) return;
        EXPECT_TRUE(stamp) << "picture " << n << " has no stamp";
        if (!stamp) return;
        EXPECT_EQ(stamp->frame - m_first->frame, m_frames) << "picture " << n;
        EXPECT_DOUBLE_EQ(stamp->pageTimeMs, pageMs) << "picture " << n;
    }

    // The first picture with the stamp; none yet: -1.
    std::int64_t FirstStamped() const { return m_first ? m_firstStamped : -1; }

private:
    const frame::OfflineRun m_run;
    std::uint64_t m_frames = 0;
    double m_lastPageMs = 0;
    std::optional<bench::Stamp> m_first;
    std::int64_t m_firstStamped = 0;
};

}  // namespace testing_support
