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
// Every callback of one frame sees the same time.
function enterFrame(t) {
    if (t === frameTime) return;
    frameTime = t;
    shown = Math.max(shown, onGrid(t));
    offset = shown - realNow();
}
window.requestAnimationFrame = function requestAnimationFrame(callback) {
    if (typeof callback !== "function") return realRequest(callback);
    return realRequest(t => {
        enterFrame(t);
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

// CSS animations and transitions, and the page's own Web Animations, play on the document's timeline,
// which moves with the engine's frame times. While any plays, each frame moves those that play on by the
// clock's time since the frame they were first seen in, where they stood then (so nothing jumps). One the
// page itself seeks, pauses or restarts is taken up again as it then stands.
const starts = new WeakMap();  // animation -> { from: its start in clock time, given: the start it was last given }
let following = false;
function follow(t) {
    enterFrame(t);
    let playing = false;
    for (const animation of document.getAnimations()) {
        if (animation.playState !== "running") continue;
        playing = true;
        if (animation.startTime === null) continue;  // pending: it starts with a later frame
        let start = starts.get(animation);
        if (!start || start.given !== animation.startTime) {
            start = { from: shown - (t - animation.startTime), given: null };
            starts.set(animation, start);
        }
        animation.currentTime = (shown - start.from) * animation.playbackRate;
        start.given = animation.startTime;
    }
    if (playing)
        realRequest(follow);
    else
        following = false;
}
function startFollowing() {
    if (following) return;
    following = true;
    realRequest(follow);
}
addEventListener("animationstart", startFollowing, true);
addEventListener("transitionrun", startFollowing, true);
const realAnimate = Element.prototype.animate;
Element.prototype.animate = function animate(...args) {
    const animation = realAnimate.apply(this, args);
    startFollowing();
    return animation;
};
const realPlay = Animation.prototype.play;
Animation.prototype.play = function play(...args) {
    const result = realPlay.apply(this, args);
    startFollowing();
    return result;
};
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
