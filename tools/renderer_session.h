#pragma once

// The plug-in's side of one renderer run, for tools and benchmarks: a frame region under a fresh name,
// its header written, and the renderer started on it with the command line the plug-in uses. Ending the
// session kills the renderer with its helpers first and then removes the region.

#include <optional>
#include <string>
#include <vector>

#include "common/frame_region.h"
#include "platform/kernel/shared_memory.h"
#include "tools/child_process.h"

namespace tools {

class RendererSession {
public:
    // `task` is a URL or the path of an HTML file; a relative path is made absolute, as the host's file
    // dialog would give it. `label` goes into the region's name. With `framesPerSecond` the renderer is
    // given the host's rate, as the element gives it; `extraSwitches` follow the command line.
    RendererSession(const std::string& rendererPath, const frame::FrameGeometry& geometry,
                    const std::string& task, const std::string& label,
                    std::optional<double> framesPerSecond = std::nullopt,
                    const std::vector<std::string>& extraSwitches = {});

    RendererSession(const RendererSession&) = delete;
    RendererSession& operator=(const RendererSession&) = delete;

    frame::FrameHeader& Header() { return *static_cast<frame::FrameHeader*>(m_view.Data()); }
    const unsigned char* Pixels() const {
        return static_cast<const unsigned char*>(m_view.Data()) + frame::kHeaderSize;
    }
    const frame::FrameGeometry& Geometry() const { return m_geometry; }
    const std::string& RegionName() const { return m_regionName; }
    ChildProcess& Renderer() { return m_renderer; }

    // True while every byte of the picture is zero: nothing painted yet, or nothing drawn on a
    // transparent page.
    bool PictureIsBlank() const;

private:
    frame::FrameGeometry m_geometry;
    std::string m_regionName;  // as the renderer is given it, without the object name's leading '/'
    // Declared in the order of setting up: destruction kills the renderer before the region goes.
    platform::SharedMemory m_memory;
    platform::MappedView m_view;
    ChildProcess m_renderer;
};

// The path of an HTML file as an absolute path; anything that is not an existing file (a URL) unchanged.
std::string ResolveTask(const std::string& task);

}  // namespace tools
