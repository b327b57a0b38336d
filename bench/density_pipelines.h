#pragma once

// The peer of the density benchmark: titles on air as GStreamer's wpesrc puts them there, one
// gst-launch-1.0 pipeline per title.

#include <string>

#include "bench/density_round.h"

namespace bench::density {

// Empty when gst-launch-1.0 (`gstLaunch`, found beside it: gst-inspect-1.0) has what the pipelines need;
// else why it cannot run here.
std::string PipelineProblem(const std::string& gstLaunch);

// Runs `count` pipelines on `page` through one round, then ends them with everything they started.
// Throws std::runtime_error when no pipeline delivers a picture with the page's stamp.
RoundResult MeasurePipelines(const std::string& gstLaunch, const std::string& page, int count,
                             const RoundTiming& timing);

}  // namespace bench::density
