#pragma once

// The command line of the density benchmark:
//   bench_density [--seconds N] [--counts 1,2,4,6,8] [--pages counted,clock] [--sides ours,wpesrc]
//                 [--engine chromium|qtwebengine|both]
// --seconds: the measured window of each round (after every title's first picture and the settling
// time); --counts: the numbers of titles at once, in the order run; --pages: bench/pages/NAME.html;
// --sides: ours (titlehost processes and the Quenvar server), wpesrc (gst-launch-1.0 pipelines);
// --engine: the renderer's engines our side runs on, each as a side of its own.

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_engines.h"

namespace bench::density {

struct DensityOptions {
    double seconds = 20;
    std::vector<int> counts{1, 2, 4, 6, 8};
    std::vector<std::string> pages{"counted", "clock"};
    bool ours = true;
    bool wpesrc = true;
    std::vector<std::string> engines = ParseEngines("both");
};

inline constexpr const char* kDensityUsage =
    "usage: bench_density [--seconds N] [--counts 1,2,4,6,8] [--pages counted,clock] [--sides ours,wpesrc] "
    "[--engine chromium|qtwebengine|both]";

// Each option as "--name value" or "--name=value". Throws std::invalid_argument with a one-line reason.
DensityOptions ParseDensityOptions(const std::vector<std::string>& arguments);

}  // namespace bench::density
