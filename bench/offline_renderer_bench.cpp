// The renderer's offline runs alone, as fast as a region reader takes them: the demo's strap at
// 1920 x 1080, 25 and 50 a second, and the full-motion page at 1280 x 720, 25, each for 10 s of page
// time. For each: the run's seconds of page time against the wall seconds it took (x real time), from
// launch and from the first picture on, what the process tree costs in CPU per 1000 pictures, and the
// thread groups that cost most. Run it under `taskset -c 0,1` for two cores.
//
//   bench_offline_renderer [VITREL [SWITCH...]]
// OFFLINE_BENCH_CASES=TEXT runs only the cases whose name ("strap 1920x1080 25") contains TEXT.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/offline_run.h"
#include "common/renderer_command_line.h"
#include "tools/renderer_session.h"
#include "tools/thread_usage.h"
#include "tools/tree_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

// At 25 pictures a second this makes a run of 250 pictures, at 50 one of 500.
constexpr double kPageSeconds = 10.0;
// Wall time from launch after which Measure gives a case up, so that a stalled renderer ends that
// case and not the whole bench.
constexpr double kTimeoutSeconds = 300.0;
constexpr std::size_t kGroupsShown = 6;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One page at one size and rate; its Name() is both the row's label and the text
// OFFLINE_BENCH_CASES is matched against.
struct Case {
    const char* pageName;
    std::string page;
    std::int32_t width;
    std::int32_t height;
    std::int64_t rate;

    std::string Name() const {
        return std::string(pageName) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
               std::to_string(rate);
    }
};

// What one finished run gave. Measure returns it only once the full count of pictures was taken,
// so main can divide by pictures and by the two times.
struct Figures {
    std::int64_t pictures = 0;
    double fromLaunch = 0;  // wall seconds from launch to the last picture
    double fromFirst = 0;   // from the first picture to the last
    double cpuSeconds = 0;
    std::vector<std::pair<std::string, double>> groups;
};

// "... --type=renderer ...(thread)" as "renderer/thread", largest first.
std::vector<std::pair<std::string, double>> Merged(
    const std::vector<std::pair<std::string, double>>& groups) {
    // Groups of several processes of one type fall together here: two renderer processes that each
    // have a thread group of the same name become one entry with their seconds added. A name
    // without a type, or whose last slash comes before the type (a slash of the program's path),
    // keeps its full text.
    std::vector<std::pair<std::string, double>> merged;
    for (const auto& [name, seconds] : groups) {
        std::string shortName = name;
        const std::size_t slash = name.rfind('/');
        const std::size_t type = name.find(" --type=");
        if (slash != std::string::npos && type != std::string::npos && type < slash) {
            // The 8 is the length of " --type=". The type ends at the next space or, when it is
            // the last switch, at the slash: "x --type=gpu-process/Main" gives "gpu-process/Main".
            const std::size_t start = type + 8;
            const std::size_t end = std::min(name.find(' ', start), slash);
            shortName = name.substr(start, end - start) + name.substr(slash);
        }
        const auto same = std::find_if(merged.begin(), merged.end(),
                                       [&](const auto& group) { return group.first == shortName; });
        if (same == merged.end())
            merged.emplace_back(shortName, seconds);
        else
            same->second += seconds;
    }
    // Stable, so groups of equal cost stay in the order they were first met.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return merged;
}

// Launches the renderer on the case's page and acts as the region's reader: it polls the header's
// ready flag and clears it for each picture until the run's count is reached. Throws when the
// renderer exits or the time limit passes before that.
Figures Measure(const std::string& vitrel, const Case& c, const std::vector<std::string>& extraSwitches) {
    const frame::OfflineRun run{c.rate, 1, 0, static_cast<std::int64_t>(kPageSeconds * c.rate), 0};
    std::vector<std::string> switches = {
        "--" + std::string(frame::kEngineSwitch) + "=" + std::string(frame::kChromiumEngine),
        "--" + std::string(frame::kOfflineSwitch) + "=" + frame::FormatOfflineRun(run)};
    switches.insert(switches.end(), extraSwitches.begin(), extraSwitches.end());
    Figures figures;
    // Taken before the session is made, so that fromLaunch includes starting the renderer.
    const Clock::time_point launch = Clock::now();
    tools::RendererSession session(vitrel, frame::FrameGeometry{c.width, c.height, 0, 0, 0, 0}, c.page,
                                   "offline-bench", static_cast<double>(c.rate), switches);
    frame::FrameHeader& header = session.Header();
    // Empty until the first picture, when the samplers are made. The loop ends only after at least
    // one picture, so both hold a value when they are sampled below.
    std::optional<tools::TreeUsage> cpu;
    std::optional<tools::ThreadGroupUsage> groups;
    Clock::time_point first;
    while (figures.pictures < run.pictures) {
        // Checked on every turn, also while no picture is ready; otherwise a renderer that died
        // would leave the loop polling for ever.
        if (SecondsSince(launch) > kTimeoutSeconds || session.Renderer().HasExited())
            throw std::runtime_error("the run stopped after " + std::to_string(figures.pictures) +
                                     " pictures");
        if (!frame::IsFrameReady(header)) {
            // 0.2 ms: short beside the time between pictures, yet the wait does not keep a core
            // busy that the renderer could use.
            const timespec pause{0, 200'000};
            nanosleep(&pause, nullptr);
            continue;
        }
        // Clearing the flag is all that taking a picture means here; the pixels are not read, so
        // no copy by the reader enters the figures.
        frame::ClearFrameReady(header);
        if (figures.pictures++ == 0) {
            first = Clock::now();
            cpu.emplace(session.Renderer().Pid());
            groups.emplace(session.Renderer().Pid());
        }
    }
    // Both wall times are read before the samplers run, so that sampling is not counted in them.
    figures.fromLaunch = SecondsSince(launch);
    figures.fromFirst = SecondsSince(first);
    cpu->Sample(false);
    groups->Sample();
    figures.cpuSeconds = cpu->Seconds();
    figures.groups = Merged(groups->Groups());
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::string vitrel = arguments.empty() ? VITREL_PATH : arguments.front();
    // With no arguments the min keeps the start at the end of the empty vector instead of one past
    // it.
    const std::vector<std::string> extraSwitches(
        arguments.begin() + std::min<std::size_t>(1, arguments.size()), arguments.end());
    const std::string strap = DEMO_PAGES "/lower_third.html";
    const std::string graphic = DEMO_PAGES "/lower-third/lower_third.ograf.json";
    const std::string full = BENCH_PAGES "/counted.html";
    const std::vector<Case> cases = {
        {"strap", strap, 1920, 1080, 25},
        {"strap", strap, 1920, 1080, 50},
        {"graphic", graphic, 1920, 1080, 25},
        {"full", full, 1280, 720, 25},
    };
    std::printf(
        "offline runs of %.0f s of page time: strap %s, graphic %s, full %s; x real: page seconds per wall "
        "second from launch and from the first picture; CPU s per 1000 pictures of the whole tree, then its "
        "costliest thread groups\n\n",
        kPageSeconds, strap.c_str(), graphic.c_str(), full.c_str());
    std::printf("%-22s %8s %9s %9s %8s\n", "case", "pictures", "x launch", "x first", "s/1000");
    const char* only = std::getenv("OFFLINE_BENCH_CASES");
    int status = 0;
    for (const Case& c : cases) {
        // Any part of the name will do: "1920x1080 25" runs both the strap and the graphic at that
        // rate. Without the variable every case runs.
        if (only != nullptr && c.Name().find(only) == std::string::npos) continue;
        try {
            const Figures f = Measure(vitrel, c, extraSwitches);
            const double perThousand = f.cpuSeconds * 1000.0 / static_cast<double>(f.pictures);
            // From the first picture to the last there is one interval fewer than there are
            // pictures, so 250 pictures stand for 10 * (1 - 1/250) = 9.96 s of page time in the
            // second figure.
            std::printf("%-22s %8lld %9.2f %9.2f %8.2f\n", c.Name().c_str(),
                        static_cast<long long>(f.pictures), kPageSeconds / f.fromLaunch,
                        kPageSeconds * (1.0 - 1.0 / static_cast<double>(f.pictures)) / f.fromFirst,
                        perThousand);
            std::printf("      ");
            for (std::size_t k = 0; k < std::min(kGroupsShown, f.groups.size()); ++k)
                std::printf(" %s %.2f", f.groups[k].first.c_str(),
                            f.groups[k].second * 1000.0 / static_cast<double>(f.pictures));
            std::printf("\n");
        } catch (const std::exception& error) {
            // A failed case gets its own row and makes the exit status 1, but the cases after it
            // still run.
            std::printf("%-22s no figures: %s\n", c.Name().c_str(), error.what());
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}
