#pragma once

// The form of a picture on its way from the element to a host. The element's own form, which GetFrame hands
// over unless asked otherwise, is rows bottom-up with colours premultiplied by alpha (0); the world's B, G,
// R, A frames (GStreamer's, ffmpeg's rawvideo) are top-down with straight alpha (both flags).

#include <cstdint>

namespace frame {

enum FrameForm : std::int32_t {
    kFrameTopDown = 1,   // the top line first
    kFrameStraight = 2,  // colours not multiplied by alpha
};

inline constexpr std::int32_t kFrameForms = kFrameTopDown | kFrameStraight;

}  // namespace frame
