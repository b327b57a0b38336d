/*
 * Sets up a renderer run in the order of the members: a fresh name, shared memory of the size the
 * geometry needs, a view with the header written, and last the child process. The child is given
 * the same name and size, so it can find a region that is already complete. Pixels are then read
 * straight from the mapped view, after the header.
 */
#include "tools/renderer_session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "common/renderer_command_line.h"

namespace tools {

namespace {

// The process id keeps concurrent runs apart; the random part keeps a run apart from a left-over region
// of an earlier process that had the same id.
std::string FreshRegionName(const std::string& label) {
    std::random_device random;
    std::uniform_int_distribution<unsigned> digits(0, 0xffffff);
    // Six hex digits and the terminator need 7 bytes. A draw of 255 gives "0000ff", so label
    // "bench" in process 4321 becomes "quenvar-bench-4321-0000ff".
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06x", digits(random));
    return "quenvar-" + label + "-" + std::to_string(getpid()) + "-" + suffix;
}

std::vector<std::string> RendererArguments(const std::string& rendererPath, const std::string& regionName,
                                           std::int32_t regionSize, const std::string& task,
                                           std::optional<double> framesPerSecond,
                                           const std::vector<std::string>& extraSwitches) {
    std::vector<std::string> arguments = frame::SplitCommandLine(
        frame::BuildRendererCommandLine(regionName, regionSize, task, framesPerSecond));
    // The first argument is the program itself, so the caller's path replaces the one from the
    // built command line; the split must yield at least one argument.
    arguments[0] = rendererPath;
    arguments.insert(arguments.end(), extraSwitches.begin(), extraSwitches.end());
    return arguments;
}

// Writing the header while the view is being made means it is in place before the constructor goes
// on to start the renderer.
platform::MappedView MapWithHeader(const platform::SharedMemory& memory,
                                   const frame::FrameGeometry& geometry) {
    platform::MappedView view(memory, 0);
    frame::WriteHeader(*static_cast<frame::FrameHeader*>(view.Data()), geometry);
    return view;
}

}  // namespace

std::string ResolveTask(const std::string& task) {
    std::error_code error;
    // With the error code, a failed lookup does not throw: a URL or a missing file just counts as
    // no regular file and is returned as it came.
    if (!std::filesystem::is_regular_file(task, error)) return task;
    return std::filesystem::absolute(task, error).lexically_normal().string();
}

RendererSession::RendererSession(const std::string& rendererPath, const frame::FrameGeometry& geometry,
                                 const std::string& task, const std::string& label,
                                 std::optional<double> framesPerSecond,
                                 const std::vector<std::string>& extraSwitches)
    : m_geometry(geometry),
      m_regionName(FreshRegionName(label)),
      m_memory(platform::SharedMemory::Create(m_regionName,
                                              static_cast<std::size_t>(frame::RegionSize(geometry)))),
      m_view(MapWithHeader(m_memory, geometry)),
      m_renderer(RendererArguments(rendererPath, m_regionName, frame::RegionSize(geometry), ResolveTask(task),
                                   framesPerSecond, extraSwitches)) {}

bool RendererSession::PictureIsBlank() const {
    // Widened before multiplying, so a large picture cannot overflow int.
    const std::size_t bytes = static_cast<std::size_t>(m_geometry.width) *
                              static_cast<std::size_t>(m_geometry.height) * frame::kBytesPerPixel;
    return std::all_of(Pixels(), Pixels() + bytes, [](unsigned char byte) { return byte == 0; });
}

}  // namespace tools
