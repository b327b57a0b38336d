#include "renderer/engine/qt/page_clock.h"

#include <algorithm>

namespace engine::qt {

namespace {

// PERIOD and LEAD are put in as numbers (milliseconds).
constexpr char kScript[] = R"JS((() => {
"use strict";
const period = PERIOD, lead = LEAD;
const realNow = performance.now.bind(performance);
const realDateNow = Date.now;
const realRequest = window.requestAnimationFrame.bind(window);
// The page time of a picture being taken: the earliest its report was seen, since a report can be late
// but never early.
let anchor = null;
Object.defineProperty(window, Symbol.for("vitrel.pictureTaken"), {
    value() {
        const arrival = realNow();
        if (anchor === null) {
            anchor = arrival;
            return;
        }
        const k = Math.round((arrival - anchor) / period);
        if (arrival < anchor + k * period) anchor = arrival - k * period;
    }
});
// The picture time a frame that begins at `t` is shown at.
const onGrid = t => anchor === null ? t : anchor + Math.floor((t - anchor + lead) / period) * period;
let frameTime = null, shown = 0, offset = 0, inFrame = 0;
window.requestAnimationFrame = function requestAnimationFrame(callback) {
    if (typeof callback !== "function") return realRequest(callback);
    return realRequest(t => {
        if (t !== frameTime) {
            frameTime = t;
            shown = Math.max(shown, onGrid(t));
            offset = shown - realNow();
        }
        ++inFrame;
        try {
            callback(shown);
        } finally {
            --inFrame;
        }
    });
};
performance.now = function now() { return inFrame ? realNow() + offset : realNow(); };
Date.now = function now() { return inFrame ? Math.round(realDateNow() + offset) : realDateNow(); };
})())JS";

}  // namespace

QString PageClockScript(double picturesPerSecond) {
    const double period = 1000.0 / picturesPerSecond;
    // Frames that begin from `lead` before one picture time up to `lead` before the next show that picture
    // time. Where that boundary must lie was measured with this engine (25, 30 and 50 a second; 1080p and
    // 576p; a full-motion and a light page): half a period and 5 ms puts it where no picture's frame
    // begins, and under 3 % of the steps are then uneven, against all of them on the engine's own times.
    const double lead = std::min(period / 2 + 5, period * 0.9);
    return QString::fromUtf8(kScript)
        .replace("PERIOD", QString::number(period, 'g', 17))
        .replace("LEAD", QString::number(lead, 'g', 17));
}

}  // namespace engine::qt
