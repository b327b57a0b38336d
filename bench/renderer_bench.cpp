// The renderer end to end on a page that changes on every animation frame: how many distinct pictures
// reach the region per second, what the whole process tree (browser and helper processes) costs in CPU
// and memory meanwhile, and how long the first picture with content takes from launch. Not a Google
// benchmark: one timed run per size, with a browser's start-up outside the measured window.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "tools/renderer_session.h"
#include "tools/tree_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMeasuredSeconds = 10.0;
constexpr double kStartTimeoutSeconds = 30.0;
constexpr auto kSampleInterval = std::chrono::milliseconds(200);

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figures {
    long long pictures = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    double peakPssMib = 0;
    std::size_t processes = 0;
    double firstContentSeconds = 0;
};

void PauseOneMillisecond() {
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
}

Figures Measure(const std::string& vitrel, const std::string& page, std::int32_t width, std::int32_t height) {
    Figures figures;
    std::uint64_t peakPssKib = 0;
    const Clock::time_point launch = Clock::now();
    tools::RendererSession session(vitrel, frame::FrameGeometry{width, height, 0, 0, 0, 0}, page, "bench");
    frame::FrameHeader& header = session.Header();
    const pid_t root = session.Renderer().Pid();

    Clock::time_point nextSample = launch;
    auto sampleMemory = [&](tools::TreeUsage& cpu) {
        if (Clock::now() < nextSample) return;
        peakPssKib = std::max(peakPssKib, cpu.Sample());
        nextSample = Clock::now() + kSampleInterval;
    };

    // Start-up: the engine's first pictures may be empty; the page has an opaque background.
    tools::TreeUsage startup(root);
    for (;;) {
        if (frame::IsFrameReady(header)) {
            const bool blank = session.PictureIsBlank();
            frame::ClearFrameReady(header);
            if (!blank) break;
        }
        if (SecondsSince(launch) > kStartTimeoutSeconds || session.Renderer().HasExited())
            throw std::runtime_error("no picture with content from " + vitrel);
        sampleMemory(startup);
        PauseOneMillisecond();
    }
    figures.firstContentSeconds = SecondsSince(launch);

    tools::TreeUsage steady(root);
    const Clock::time_point windowStart = Clock::now();
    nextSample = windowStart;
    while (SecondsSince(windowStart) < kMeasuredSeconds) {
        if (frame::IsFrameReady(header)) {
            ++figures.pictures;
            frame::ClearFrameReady(header);
        }
        sampleMemory(steady);
        PauseOneMillisecond();
    }
    figures.seconds = SecondsSince(windowStart);
    peakPssKib = std::max(peakPssKib, steady.Sample());
    figures.cpuSeconds = steady.Seconds();
    figures.processes = steady.Processes();
    figures.peakPssMib = static_cast<double>(peakPssKib) / 1024.0;
    return figures;
}

void Print(std::int32_t width, std::int32_t height, const Figures& f) {
    std::printf(
        "%dx%d: %.1f pictures/s (%lld in %.2f s); CPU %.1f %% of one core (%.2f s, %zu processes); "
        "peak PSS %.1f MiB; first picture with content %.3f s after launch\n",
        width, height, static_cast<double>(f.pictures) / f.seconds, f.pictures, f.seconds,
        100.0 * f.cpuSeconds / f.seconds, f.cpuSeconds, f.processes, f.peakPssMib, f.firstContentSeconds);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string vitrel = argc > 1 ? argv[1] : VITREL_PATH;
    const std::string page = BENCH_PAGES "/animated.html";
    try {
        Print(720, 576, Measure(vitrel, page, 720, 576));
        const Figures full = Measure(vitrel, page, 1920, 1080);
        Print(1920, 1080, full);
        if (full.pictures == 0) throw std::runtime_error("no pictures at 1920x1080");
        const double perThousand = full.cpuSeconds * 1000.0 / static_cast<double>(full.pictures);
        std::printf("CPU seconds per 1000 pictures at 1920x1080: %.2f\n", perThousand);
        std::printf("renderer: ratio=%.3f\n", perThousand / 10.0);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "renderer bench: %s\n", error.what());
        return 1;
    }
}
