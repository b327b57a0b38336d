#pragma once

// What bench_gst_pull says of each picture its pipeline's sink took: whether its page stamp could be read,
// the stamp, and the wall clock at the pull. Written whole, one after another, on a pipe between two
// processes of the same build.

#include <chrono>
#include <cstdint>

#include "bench/page_stamp.h"

namespace bench {

// The wall clock in milliseconds, the same clock as the page's Date.now().
inline double WallMilliseconds() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct PulledPicture {
    std::uint32_t readable = 0;
    double wallMs = 0;
    Stamp stamp;
};

}  // namespace bench
