#pragma once

// Our side of the density benchmark: titles on air as a playout machine has them, one titlehost process
// per title, all their elements in the one Quenvar server that the first of them starts by activation.

#include <string>

#include "bench/density_round.h"

namespace bench::density {

// Runs `count` titlehosts on `page` through one round, their renderers on `engine`, then ends them and
// waits until the server and the renderers have left. Throws std::runtime_error when no title shows a
// picture.
RoundResult MeasureHosts(const std::string& titlehost, const std::string& page, int count,
                         const RoundTiming& timing, const std::string& engine);

}  // namespace bench::density
