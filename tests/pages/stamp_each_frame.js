// The benchmarks' stamp (bench/pages/stamp.js, loaded before this) drawn on every animation frame with
// that frame's time, so that every picture tells its frame and its page time.
"use strict";
function stampEachFrame(now) {
    stamp(now);
    requestAnimationFrame(stampEachFrame);
}
requestAnimationFrame(stampEachFrame);
