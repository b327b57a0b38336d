#pragma once

// The Qt platform of a renderer without a display. Like Qt's own offscreen platform it needs no window
// system and reads no input; unlike it, it gives OpenGL without a window system and without a GPU, through
// EGL on Mesa's surfaceless platform (its software rasterizer), so that the engine can run WebGL. Where
// that EGL is missing it gives no OpenGL, and pages render as on the offscreen platform, without WebGL.

namespace engine::qt {

// The name to put in QT_QPA_PLATFORM; the platform is built into the program.
inline constexpr char kWindowlessPlatform[] = "vitrel-windowless";

// Whether the platform will give OpenGL: this EGL offers a surfaceless display to draw with. Asked before
// the application object exists, it opens that display for the platform.
bool WindowlessPlatformOffersOpenGl();

}  // namespace engine::qt
