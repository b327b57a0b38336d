#pragma once

// Animation frames at a display's rate. A browser runs a page's animation frames at its display's 60 a
// second, and pages that count frames instead of reading their time (a library's intro of 90 frames is
// 1.5 s) were timed that way. On air a frame is begun per picture, 25 or 50 a second, so such a page would
// take 2.4 or 1.2 times its time. The script put into every document of region mode runs, within each
// frame the engine begins, the callbacks of every 60 Hz frame that fell due since the last one: each
// frame's callbacks see their own frame's time (1/60 s apart, the last one the engine frame's time, so the
// picture shows the page at its picture time), and callbacks asked for in one frame run in the next; an
// engine frame within the same 60th of a second as the last runs none. At rates of 60 and more every
// engine frame is one frame of the page, as on a faster display.

#include <string>

namespace pacing {

// The script, for pictures taken `picturesPerSecond` a second. It wraps the requestAnimationFrame the
// document has when it runs: on Qt WebEngine, that of the page's clock.
std::string DisplayFramesScript(double picturesPerSecond);

}  // namespace pacing
