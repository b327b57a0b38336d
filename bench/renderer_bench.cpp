// The renderer end to end on two pages: one that changes the whole frame on every animation frame (full
// motion) and one where only a clock changes over a still picture (light), each at 1920 x 1080 and
// 720 x 576, at the host rates 25 and 50 and without a rate (the renderer's own default), and at
// 1280 x 720 at 25; the demo's name strap at 1920 x 1080, 25 and 50. Each case on each of the renderer's
// engines in turn. For each: how
// many pictures reach the region per second, what the whole process tree (browser and helper processes)
// costs in CPU per 1000 of them, split by thread group, its peak memory, how long the first picture with
// content takes from launch, and how evenly page time moves from picture to picture. Not a Google
// benchmark: one timed run per case, with a browser's start-up outside the measured window.
//
//   bench_renderer [--engine chromium|qtwebengine|both] [VITREL [SWITCH...]]
// SWITCHes go to the renderer after its usual command line and the engine's.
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
#include <string_view>
#include <vector>

#include "bench/bench_engines.h"
#include "bench/page_stamp.h"
#include "bench/page_steps.h"
#include "tools/end_on_signals.h"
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
    // A repeated picture shows the viewer nothing new: what one new picture costs.
    double PerThousandDistinct() const {
        return distinct > 0 ? cpuSeconds * 1000.0 / static_cast<double>(distinct) : 0;
    }
};

// A program that writes its whole command line into one argument (the headless shell sets its process
// title so) leaves its kind in the middle of that text: "--type=gpu-process ..." becomes "gpu-process".
std::string ShortGroupName(const std::string& group) {
    const std::size_t slash = group.rfind('/');
    if (slash == std::string::npos) return group;
    const std::string kind = group.substr(0, slash);
    const std::size_t type = kind.find(" --type=");
    if (type == std::string::npos) return group;
    const std::size_t start = type + std::string_view(" --type=").size();
    return kind.substr(start, kind.find(' ', start) - start) + group.substr(slash);
}

// The groups by their short names, largest first.
std::vector<std::pair<std::string, double>> MergeGroups(
    const std::vector<std::pair<std::string, double>>& groups) {
    std::vector<std::pair<std::string, double>> merged;
    for (const auto& [name, seconds] : groups) {
        const std::string shortName = ShortGroupName(name);
        const auto same = std::find_if(merged.begin(), merged.end(),
                                       [&](const auto& group) { return group.first == shortName; });
        if (same == merged.end())
            merged.emplace_back(shortName, seconds);
        else
            same->second += seconds;
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return merged;
}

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

Figures Measure(const std::string& vitrel, const Case& c, const std::string& engine,
                const std::vector<std::string>& extraSwitches) {
    Figures figures;
    std::vector<std::string> switches = {"--" + std::string(frame::kEngineSwitch) + "=" + engine};
    switches.insert(switches.end(), extraSwitches.begin(), extraSwitches.end());
    std::uint64_t peakPssKib = 0;
    const Clock::time_point launch = Clock::now();
    tools::RendererSession session(vitrel, frame::FrameGeometry{c.width, c.height, 0, 0, 0, 0}, c.page,
                                   "bench", c.rate, switches);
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
    figures.groups = MergeGroups(groups.Groups());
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
    std::printf("%-5s %-9s %4s %-8s %7s %7s %6s %8s %8s %8s %7s %6s %6s %5s\n", "page", "size", "rate",
                "engine", "pict/s", "dist/s", "CPU %", "s/1000", "s/1000d", "step p50", "uneven", "first",
                "PSS", "procs");
}

void Print(const Case& c, const std::string& engine, const Figures& f) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    std::printf("%-5s %-9s %4s %-8s %7.1f %7.1f %6.1f %8.2f %8.2f %8.2f %6.1f%% %6.3f %6.0f %5zu\n",
                c.pageName, size.c_str(), RateName(c).c_str(), bench::EngineLabel(engine),
                static_cast<double>(f.pictures) / f.seconds, static_cast<double>(f.distinct) / f.seconds,
                100.0 * f.cpuSeconds / f.seconds, f.PerThousand(f.cpuSeconds), f.PerThousandDistinct(),
                f.steps.medianMs, 100.0 * f.steps.unevenShare, f.firstContentSeconds, f.peakPssMib,
                f.processes);
    std::printf("      ");
    for (std::size_t k = 0; k < std::min(kGroupsShown, f.groups.size()); ++k)
        std::printf(" %s %.2f", f.groups[k].first.c_str(), f.PerThousand(f.groups[k].second));
    std::printf("\n");
    std::fflush(stdout);
}

// The figures of one case on one engine, or why there are none.
struct Result {
    Case c;
    std::string engine;
    std::optional<Figures> figures;
};

const Figures* Find(const std::vector<Result>& results, const std::string& name, const std::string& engine) {
    for (const Result& result : results)
        if (CaseName(result.c) == name && result.engine == engine && result.figures) return &*result.figures;
    return nullptr;
}

// The other engine's cost on the strap, set against Qt WebEngine's in the same run.
void PrintStrapComparison(const std::vector<Result>& results, const std::vector<std::string>& engines) {
    for (const char* name : {"strap 1920x1080 25", "strap 1920x1080 50"}) {
        const Figures* qt = Find(results, name, std::string(frame::kQtWebEngine));
        for (const std::string& engine : engines) {
            const Figures* other = Find(results, name, engine);
            if (engine == frame::kQtWebEngine || qt == nullptr || other == nullptr ||
                qt->PerThousandDistinct() <= 0)
                continue;
            std::printf("%s: CPU s per 1000 distinct pictures, %s / qt: %.2f\n", name,
                        bench::EngineLabel(engine), other->PerThousandDistinct() / qt->PerThousandDistinct());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    tools::EndOnSignals("bench_renderer");
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::vector<std::string> engines;
    try {
        engines = bench::TakeEngines(arguments);
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "renderer bench: %s\nusage: bench_renderer [%s] [VITREL [SWITCH...]]\n",
                     error.what(), bench::kEngineUsage);
        return 2;
    }
    const std::string vitrel = arguments.empty() ? VITREL_PATH : arguments.front();
    const std::vector<std::string> extraSwitches(
        arguments.begin() + std::min<std::ptrdiff_t>(1, std::ssize(arguments)), arguments.end());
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
    // A real title: the demo's strap over a transparent view, the most common job on air.
    const std::string strap = BENCH_PAGES "/lower_third.html";
    for (const double rate : {25.0, 50.0}) cases.push_back({"strap", strap, 1920, 1080, rate});

    std::printf(
        "full: %s (the whole frame moves), light: %s (a clock over a still picture), css: %s (CSS "
        "animations only), strap: %s (the demo's lower third, pages/demo/lower_third.html, with the stamp); "
        "%.0f s per case after the first picture with content\n",
        full.c_str(), light.c_str(), css.c_str(), strap.c_str(), kMeasuredSeconds);
    std::printf(
        "rate: the host's, given to the renderer (none: its own default, %.0f); engine: the renderer's "
        "(--engine=NAME); dist/s: pictures with a new frame number; CPU: the whole process tree, %% of one "
        "core and CPU seconds per 1000 pictures (s/1000) and per 1000 distinct pictures (s/1000d); step: "
        "page time from one picture to the next, median in ms and the share off the period by more than "
        "%.0f ms; first: s from launch to the first picture with content; PSS: peak MiB of the tree\n",
        kDefaultRate, bench::kStepToleranceMs);
    std::printf(
        "below each case: the thread groups (process kind/thread name) that cost most, CPU s per 1000 "
        "pictures\n\n");
    PrintHeader();
    std::vector<Result> results;
    const char* only = std::getenv("RENDERER_BENCH_CASES");
    for (const Case& c : cases) {
        if (only != nullptr && CaseName(c).find(only) == std::string::npos) continue;
        for (const std::string& engine : engines) {
            Result& result = results.emplace_back(Result{c, engine, std::nullopt});
            try {
                result.figures = Measure(vitrel, c, engine, extraSwitches);
                Print(c, engine, *result.figures);
            } catch (const std::exception& error) {
                std::printf("%-5s %dx%d %s %s: no figures: %s\n", c.pageName, c.width, c.height,
                            RateName(c).c_str(), bench::EngineLabel(engine), error.what());
                std::fflush(stdout);
            }
        }
    }
    std::printf("\n");
    PrintStrapComparison(results, engines);
    if (only != nullptr) return 0;
    // Qt WebEngine's line goes last: it is the benchmark's own ratio, as before the second engine.
    std::vector<std::string> rated = engines;
    std::stable_partition(rated.begin(), rated.end(),
                          [](const std::string& engine) { return engine != frame::kQtWebEngine; });
    int status = 0;
    for (const std::string& engine : rated) {
        const Figures* fullMotion = Find(results, "full 1920x1080 25", engine);
        if (fullMotion == nullptr || fullMotion->pictures == 0) {
            std::fprintf(stderr,
                         "renderer bench: no pictures of the full-motion page at 1920x1080, 25 a second, "
                         "on %s\n",
                         engine.c_str());
            status = 1;
            continue;
        }
        const double perThousand = fullMotion->PerThousand(fullMotion->cpuSeconds);
        std::printf("CPU seconds per 1000 pictures, full motion at 1920x1080, 25 a second, %s: %.2f\n",
                    engine.c_str(), perThousand);
        std::printf("%s: ratio=%.3f\n", bench::RatioName("renderer", engine).c_str(), perThousand / 10.0);
    }
    std::fflush(stdout);
    return status;
}
