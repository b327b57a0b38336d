#pragma once

// A benchmark's end on Ctrl-C, SIGTERM or SIGHUP: whatever it is measuring, it ends everything it started
// (the renderers, servers, hosts and pipelines below it, which run in process groups of their own that a
// terminal's Ctrl-C does not reach) and the names in /dev/shm that they and it hold, then ends itself.

#include <string>

namespace tools {

// Call first in main, before any thread is started: the signals are then taken by a thread of their own
// alone. `name` begins the line that says the benchmark was stopped.
void EndOnSignals(std::string name);

}  // namespace tools
