#pragma once

// The largest page a host puts on air: what the renderer is started for (frame::RenderableError), refused
// before anything starts.

#include <string>

#include "common/frame_region.h"

namespace host {

// Empty when the picture and its crop margins fit; else why not, for the user.
inline std::string PictureLimitError(const frame::FrameGeometry& g) {
    return frame::RenderableError(g);
}

}  // namespace host
