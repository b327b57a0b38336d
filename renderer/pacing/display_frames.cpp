#include "renderer/pacing/display_frames.h"

#include <cmath>
#include <string>
#include <string_view>

namespace pacing {

namespace {

constexpr double kDisplayRate = 60;

// LEAST and MOST are put in as numbers: the frames one engine frame runs at least and at most.
constexpr char kScript[] = R"JS((() => {
"use strict";
const displayPeriod = 1000 / 60, least = LEAST, most = MOST;
const request = window.requestAnimationFrame.bind(window);
let waiting = new Map(), running = null;  // id -> callback: for the next frame, of the frame that runs
let lastId = 0, engineRequest = 0, last = null;
function runFrame(time) {
    running = waiting;
    waiting = new Map();
    for (const callback of running.values()) {
        try {
            callback(time);
        } catch (error) {
            reportError(error);
        }
    }
    running = null;
}
function engineFrame(time) {
    // The callbacks' own requests are for the frames below, or for the engine's next one, asked once.
    engineRequest = -1;
    // The display's frames since the last engine frame: below 60 pictures a second none while the
    // display has shown none since (an engine frame in the same 60th of a second as the last), and no
    // flood of them after a pause of the engine's (a loaded machine, a page that asked for no frame for a
    // while).
    const due = last === null ? 1 : Math.floor(time / displayPeriod) - Math.floor(last / displayPeriod);
    const frames = Math.min(most, Math.max(least, due));
    for (let k = frames - 1; k >= 0 && waiting.size; --k) runFrame(time - k * displayPeriod);
    if (frames > 0 || last === null) last = waiting.size ? time : null;
    engineRequest = waiting.size ? request(engineFrame) : 0;
}
window.requestAnimationFrame = function requestAnimationFrame(callback) {
    if (typeof callback !== "function") return request(callback);
    waiting.set(++lastId, callback);
    if (!engineRequest) engineRequest = request(engineFrame);
    return lastId;
};
window.cancelAnimationFrame = function cancelAnimationFrame(id) {
    waiting.delete(id);
    if (running) running.delete(id);
};
})())JS";

// `text` with its first `name` put in as `value`. Appended piece by piece: GCC's -O3 sees an overlap in
// std::string::replace that cannot happen.
std::string PutIn(std::string_view text, std::string_view name, const std::string& value) {
    const std::size_t at = text.find(name);
    std::string result;
    result.reserve(text.size() + value.size());
    result.append(text.substr(0, at));
    result.append(value);
    result.append(text.substr(at + name.size()));
    return result;
}

}  // namespace

std::string DisplayFramesScript(double picturesPerSecond) {
    // An engine frame that comes a picture late may still catch up the display frames of that picture.
    const int most = static_cast<int>(std::ceil(kDisplayRate / picturesPerSecond)) + 1;
    // From 60 a second on, every engine frame is one of the page's, as on a faster display.
    const int least = picturesPerSecond >= kDisplayRate ? 1 : 0;
    return PutIn(PutIn(kScript, "LEAST", std::to_string(least)), "MOST", std::to_string(most));
}

}  // namespace pacing
