// The renderer end to end on two pages: one that changes the whole frame on every animation frame (full
// motion) and one where only a clock changes over a still picture (light), each at 1920 x 1080 and
// 720 x 576, at the host rates 25 and 50 and without a rate (the renderer's own default), and at
// 1280 x 720 at 25. For each: how
// many pictures reach the region per second, what the whole process tree (browser and helper processes)
// costs in CPU per 1000 of them, split by thread group, its peak memory, how long the first picture with
// content takes from launch, and how evenly page time moves from picture to picture. Not a Google
// benchmark: one timed run per case, with a browser's start-up outside the measured window.
//
//   bench_renderer [VITREL [SWITCH...]]   SWITCHes go to the renderer after its usual command line.
// RENDERER_BENCH_CASES=TEXT runs only the cases whose name ("full 1920x1080 25") contains TEXT.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/page_stamp.h"
#include "bench/page_steps.h"
#include "tools/renderer_session.h"
#include "tools/thread_usage.h"
#include "tools/tree_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMeasuredSeconds = 10.0;
constexpr double kStartTimeoutSeconds = 30.0;
// The renderer's rate without the host's.
constexpr double kDefaultRate = 30.0;
constexpr auto kSampleInterval = std::chrono::milliseconds(200);
// Thread groups shown per case.
constexpr std::size_t kGroupsShown = 6;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Case {
    const char* pageName;
    std::string page;
    std::int32_t width;
    std::int32_t height;
    std::optional<double> rate;
    bool cssClock = false;  // the page shows its time with CSS animations, not the script stamp

    double PeriodMs() const { return 1000.0 / rate.value_or(kDefaultRate); }
};

struct Figures {
    long long pictures = 0;
    long long distinct = 0;  // pictures whose frame number differs from the previous picture's
    double seconds = 0;
    double cpuSeconds = 0;
    double peakPssMib = 0;
    std::size_t processes = 0;
    double firstContentSeconds = 0;
    bench::StepFigures steps;
    std::vector<std::pair<std::string, double>> groups;  // CPU seconds per thread group

    double PerThousand(double seconds) const {
        return pictures > 0 ? seconds * 1000.0 / static_cast<double>(pictures) : 0;
    }
};

void PauseOneMillisecond() {
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
}

std::optional<bench::Stamp> TakeStamp(tools::RendererSession& session, const Case& c) {
    const frame::FrameGeometry& g = session.Geometry();
    const unsigned char* region = session.Pixels() - frame::kHeaderSize;
    const auto pixelAt = [&](std::int32_t x, std::int32_t y) {
        return region + frame::PixelOffset(g.width, g.height, x, y);
    };
    return c.cssClock ? bench::ReadCssClock(g.width, g.height, pixelAt)
                      : bench::ReadStamp(g.width, g.height, pixelAt);
}

Figures Measure(const std::string& vitrel, const Case& c, const std::vector<std::string>& extraSwitches) {
    Figures figures;
    std::uint64_t peakPssKib = 0;
    const Clock::time_point launch = Clock::now();
    tools::RendererSession session(vitrel, frame::FrameGeometry{c.width, c.height, 0, 0, 0, 0}, c.page,
                                   "bench", c.rate, extraSwitches);
    frame::FrameHeader& header = session.Header();
    const pid_t root = session.Renderer().Pid();

    Clock::time_point nextSample = launch;
    auto sampleMemory = [&](tools::TreeUsage& cpu) {
        if (Clock::now() < nextSample) return;
        peakPssKib = std::max(peakPssKib, cpu.Sample());
        nextSample = Clock::now() + kSampleInterval;
    };

    // Start-up: the engine's first pictures may be empty; content is the page's stamp.
    tools::TreeUsage startup(root);
    std::uint64_t lastFrame = 0;
    for (;;) {
        if (frame::IsFrameReady(header)) {
            const std::optional<bench::Stamp> stamp = TakeStamp(session, c);
            frame::ClearFrameReady(header);
            if (stamp) {
                lastFrame = stamp->frame;
                break;
            }
        }
        if (SecondsSince(launch) > kStartTimeoutSeconds || session.Renderer().HasExited())
            throw std::runtime_error("no picture with content from " + vitrel);
        sampleMemory(startup);
        PauseOneMillisecond();
    }
    figures.firstContentSeconds = SecondsSince(launch);

    tools::TreeUsage steady(root);
    tools::ThreadGroupUsage groups(root);
    std::vector<double> pageTimes;
    const Clock::time_point windowStart = Clock::now();
    nextSample = windowStart;
    while (SecondsSince(windowStart) < kMeasuredSeconds) {
        if (frame::IsFrameReady(header)) {
            const std::optional<bench::Stamp> stamp = TakeStamp(session, c);
            frame::ClearFrameReady(header);
            ++figures.pictures;
            if (stamp) {
                if (stamp->frame != lastFrame) ++figures.distinct;
                lastFrame = stamp->frame;
                pageTimes.push_back(stamp->pageTimeMs);
            }
        }
        sampleMemory(steady);
        PauseOneMillisecond();
    }
    figures.seconds = SecondsSince(windowStart);
    peakPssKib = std::max(peakPssKib, steady.Sample());
    groups.Sample();
    figures.cpuSeconds = steady.Seconds();
    figures.processes = steady.Processes();
    figures.peakPssMib = static_cast<double>(peakPssKib) / 1024.0;
    figures.steps = bench::PageSteps(pageTimes, c.PeriodMs());
    figures.groups = groups.Groups();
    return figures;
}

std::string RateName(const Case& c) {
    if (!c.rate) return "none";
    char text[16];
    std::snprintf(text, sizeof text, "%g", *c.rate);
    return text;
}

std::string CaseName(const Case& c) {
    return std::string(c.pageName) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
           RateName(c);
}

void PrintHeader() {
    std::printf("%-5s %-9s %4s %7s %7s %6s %8s %8s %7s %6s %6s %5s\n", "page", "size", "rate", "pict/s",
                "dist/s", "CPU %", "s/1000", "step p50", "uneven", "first", "PSS", "procs");
}

void Print(const Case& c, const Figures& f) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    std::printf("%-5s %-9s %4s %7.1f %7.1f %6.1f %8.2f %8.2f %6.1f%% %6.3f %6.0f %5zu\n", c.pageName,
                size.c_str(), RateName(c).c_str(), static_cast<double>(f.pictures) / f.seconds,
                static_cast<double>(f.distinct) / f.seconds, 100.0 * f.cpuSeconds / f.seconds,
                f.PerThousand(f.cpuSeconds), f.steps.medianMs, 100.0 * f.steps.unevenShare,
                f.firstContentSeconds, f.peakPssMib, f.processes);
    std::printf("      ");
    for (std::size_t k = 0; k < std::min(kGroupsShown, f.groups.size()); ++k)
        std::printf(" %s %.2f", f.groups[k].first.c_str(), f.PerThousand(f.groups[k].second));
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string vitrel = argc > 1 ? argv[1] : VITREL_PATH;
    const std::vector<std::string> extraSwitches(argv + std::min(argc, 2), argv + argc);
    const std::string full = BENCH_PAGES "/counted.html";
    const std::string light = BENCH_PAGES "/clock.html";
    std::vector<Case> cases;
    for (const auto& [name, page] : {std::pair{"full", full}, std::pair{"light", light}})
        for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{720, 576}})
            for (const std::optional<double> rate :
                 {std::optional<double>(25), std::optional<double>(50), std::optional<double>()})
                cases.push_back({name, page, width, height, rate});
    // The size most titles are made in, at the common rate.
    for (const auto& [name, page] : {std::pair{"full", full}, std::pair{"light", light}})
        cases.push_back({name, page, 1280, 720, 25.0});
    // Motion by CSS animations only, its time read from the picture: the steps the viewer sees there.
    const std::string css = BENCH_PAGES "/css_clock.html";
    for (const double rate : {25.0, 50.0}) cases.push_back({"css", css, 1920, 1080, rate, true});

    std::printf(
        "full: %s (the whole frame moves), light: %s (a clock over a still picture), css: %s (CSS "
        "animations only); %.0f s per case after the first picture with content\n",
        full.c_str(), light.c_str(), css.c_str(), kMeasuredSeconds);
    std::printf(
        "rate: the host's, given to the renderer (none: its own default, %.0f); dist/s: pictures with a new "
        "frame number; CPU: the whole process tree, %% of one core and CPU seconds per 1000 pictures; step: "
        "page time from one picture to the next, median in ms and the share off the period by more than "
        "%.0f ms; first: s from launch to the first picture with content; PSS: peak MiB of the tree\n",
        kDefaultRate, bench::kStepToleranceMs);
    std::printf(
        "below each case: the thread groups (process kind/thread name) that cost most, CPU s per 1000 "
        "pictures\n\n");
    PrintHeader();
    std::optional<Figures> fullMotion1080p25;
    const char* only = std::getenv("RENDERER_BENCH_CASES");
    try {
        for (const Case& c : cases) {
            if (only != nullptr && CaseName(c).find(only) == std::string::npos) continue;
            const Figures figures = Measure(vitrel, c, extraSwitches);
            Print(c, figures);
            if (c.page == full && c.width == 1920 && c.rate == 25.0) fullMotion1080p25 = figures;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "renderer bench: %s\n", error.what());
        return 1;
    }
    if (only != nullptr) return 0;
    if (!fullMotion1080p25 || fullMotion1080p25->pictures == 0) {
        std::fprintf(stderr,
                     "renderer bench: no pictures of the full-motion page at 1920x1080, 25 a second\n");
        return 1;
    }
    const double perThousand = fullMotion1080p25->PerThousand(fullMotion1080p25->cpuSeconds);
    std::printf("\nCPU seconds per 1000 pictures, full motion at 1920x1080, 25 a second: %.2f\n",
                perThousand);
    std::printf("renderer: ratio=%.3f\n", perThousand / 10.0);
    return 0;
}
