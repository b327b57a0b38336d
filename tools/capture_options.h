#pragma once

// The command line of region_capture.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/frame_region.h"

namespace tools {

struct CaptureOptions {
    std::string page;
    frame::FrameGeometry geometry;
    double seconds = 0;
    std::string outFolder;
    std::int64_t every = 60;
    std::string vitrel;                     // empty: the default renderer
    std::optional<double> framesPerSecond;  // the host's rate; none: the renderer's own
    std::vector<std::string> switches;      // engine switches after the renderer's usual command line
};

inline constexpr const char* kCaptureUsage =
    "usage: region_capture --page PATH_OR_URL --size WxH [--crop T,B,L,R] --seconds N --out DIR\n"
    "                      [--every K] [--vitrel PATH] [--fps R] [--switch --NAME[=VALUE]]...\n";

// Each option as "--name value" or "--name=value". Throws std::invalid_argument with a one-line reason.
CaptureOptions ParseCaptureOptions(const std::vector<std::string>& arguments);

}  // namespace tools
