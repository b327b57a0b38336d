#pragma once

// The page's clock in region mode. The engine's begin frames come at its own 60 a second; pictures are
// taken at the host's rate, so the animation frame time a picture shows would advance unevenly (33 and
// 50 ms at 25 a second: judder on air). The page is given a clock that stands on the picture grid instead:
// every animation frame's time is the picture time it will be shown at, so page time advances by exactly
// one period from picture to picture. Scripts see it as the animation frame's time and, inside animation
// frame callbacks, through performance.now() and Date.now() (which keep running from there, so that a
// script that waits on them cannot hang); elsewhere they see the real time. CSS animations and
// transitions and Web Animations are moved along with it while they play. Videos keep the engine's time.

#include <QString>

namespace engine::qt {

// The script that installs the clock in a document, for pictures taken `picturesPerSecond` a second.
QString PageClockScript(double picturesPerSecond);

// Run in the page right after each picture is taken: it tells the clock where the picture grid lies in
// the page's own time.
inline constexpr char kPictureTakenScript[] =
    "window[Symbol.for('vitrel.pictureTaken')] && window[Symbol.for('vitrel.pictureTaken')]()";

}  // namespace engine::qt
