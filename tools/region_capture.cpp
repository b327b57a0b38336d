// Puts a page through the renderer into a fresh frame region for a while, counts the pictures, saves
// some of them as PNG and says in one line what it saw. Stands in for the host until there is one.

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/stop_signals.h"
#include "tools/capture_options.h"
#include "tools/picture_png.h"
#include "tools/renderer_session.h"

namespace {

// The build's renderer sits in build/renderer, next to this program's folder build/tools; a tree that
// has been moved still finds it there. Otherwise the path the build was configured with.
std::string DefaultVitrel() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path sibling = self.parent_path().parent_path() / "renderer" / "Vitrel";
        if (std::filesystem::is_regular_file(sibling, error)) return sibling.string();
    }
    return VITREL_PATH;
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct CaptureResult {
    long long pictures = 0;
    std::optional<double> firstPicture;  // seconds after launch
    std::optional<double> firstContent;
    std::vector<std::string> saved;
    bool rendererEnded = false;
};

CaptureResult Capture(const tools::CaptureOptions& options, tools::RendererSession& session,
                      Clock::time_point launch) {
    CaptureResult result;
    const frame::FrameGeometry& g = session.Geometry();
    long long contentPictures = 0;
    for (long long poll = 0; !platform::CatchStopSignals().load() && SecondsSince(launch) < options.seconds;
         ++poll) {
        if (frame::IsFrameReady(session.Header())) {
            ++result.pictures;
            if (!result.firstPicture) result.firstPicture = SecondsSince(launch);
            if (!result.firstContent && !session.PictureIsBlank()) result.firstContent = SecondsSince(launch);
            // Counted from the first picture with content: the pictures before it are empty, not worth a
            // file.
            if (result.firstContent && contentPictures++ % options.every == 0) {
                char name[48];
                std::snprintf(name, sizeof name, "picture_%06lld.png", result.pictures);
                const std::string path = (std::filesystem::path(options.outFolder) / name).string();
                if (tools::SavePicturePng(session.Pixels(), g.width, g.height, path))
                    result.saved.push_back(path);
                else
                    std::fprintf(stderr, "region_capture: cannot write %s\n", path.c_str());
            }
            frame::ClearFrameReady(session.Header());
        } else if (poll % 64 == 0 && session.Renderer().HasExited()) {
            result.rendererEnded = true;
            break;
        }
        const timespec pause{0, 2'000'000};
        nanosleep(&pause, nullptr);
    }
    return result;
}

void PrintSummary(const tools::CaptureOptions& options, const CaptureResult& result, double elapsed) {
    auto moment = [](const std::optional<double>& seconds) {
        char text[32] = "never";
        if (seconds) std::snprintf(text, sizeof text, "%.3f s", *seconds);
        return std::string(text);
    };
    std::printf(
        "region_capture: %lld pictures in %.2f s (%.1f/s) at %dx%d; first picture %s, first with content %s "
        "after launch; %zu PNG saved in %s%s%s\n",
        result.pictures, elapsed, elapsed > 0 ? static_cast<double>(result.pictures) / elapsed : 0.0,
        options.geometry.width, options.geometry.height, moment(result.firstPicture).c_str(),
        moment(result.firstContent).c_str(), result.saved.size(), options.outFolder.c_str(),
        result.rendererEnded ? "; the renderer ended early" : "",
        platform::CaughtStopSignal() != 0 ? "; interrupted" : "");
}

}  // namespace

int main(int argc, char** argv) {
    tools::CaptureOptions options;
    try {
        options = tools::ParseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "region_capture: %s\n%s", error.what(), tools::kCaptureUsage);
        return 2;
    }
    if (options.vitrel.empty()) options.vitrel = DefaultVitrel();
    if (access(options.vitrel.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "region_capture: no renderer at %s (build it, or give --vitrel)\n",
                     options.vitrel.c_str());
        return 2;
    }
    // Ctrl-C and friends end the polling loop, so that the session's destructors kill the renderer and
    // remove the region instead of leaving both behind.
    platform::CatchStopSignals();
    const platform::StopWatchdogStandDown standDown;

    try {
        std::filesystem::create_directories(options.outFolder);
        const Clock::time_point launch = Clock::now();
        CaptureResult result;
        double elapsed = 0;
        {
            tools::RendererSession session(options.vitrel, options.geometry, options.page, "capture",
                                           options.framesPerSecond, options.switches);
            result = Capture(options, session, launch);
            elapsed = SecondsSince(launch);
        }
        PrintSummary(options, result, elapsed);
        if (const int signal = platform::CaughtStopSignal(); signal != 0) return 128 + signal;
        return result.pictures > 0 && !result.rendererEnded ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "region_capture: %s\n", error.what());
        return 1;
    }
}
