#pragma once

// The stamp page's pictures of an offline run, followed one after another: from the first picture that
// shows the stamp on (the page's first instant shows nothing yet), each shows the next frame number and
// exactly its picture's page time.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "bench/page_stamp.h"
#include "common/offline_run.h"

namespace testing_support {

class OfflineStamps {
public:
    explicit OfflineStamps(const frame::OfflineRun& run) : m_run(run) {}

    // Picture n of the run; `pixelAt(x, y)` gives its B, G, R, A bytes (y = 0 at the top).
    template <typename PixelAt>
    void Check(std::int64_t n, std::int32_t width, std::int32_t height, PixelAt pixelAt) {
        const std::optional<bench::Stamp> stamp = bench::ReadStamp(width, height, pixelAt);
        if (!m_first && stamp) {
            m_first = stamp;
            m_firstStamped = n;
        }
        if (!m_first) return;
        EXPECT_TRUE(stamp) << "picture " << n << " has no stamp";
        if (!stamp) return;
        EXPECT_EQ(stamp->frame - m_first->frame, static_cast<std::uint64_t>(n - m_firstStamped))
            << "picture " << n;
        EXPECT_DOUBLE_EQ(stamp->pageTimeMs, static_cast<double>(frame::PicturePageTimeUs(m_run, n)) / 1000)
            << "picture " << n;
    }

    // The first picture with the stamp; none yet: -1.
    std::int64_t FirstStamped() const { return m_first ? m_firstStamped : -1; }

private:
    const frame::OfflineRun m_run;
    std::optional<bench::Stamp> m_first;
    std::int64_t m_firstStamped = 0;
};

}  // namespace testing_support
