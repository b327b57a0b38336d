// Offline renders against real time: titlehost --offline on the demo lower third at 1920 x 1080, 25 and 50
// a second, and on the full-motion page at 1280 x 720, 25 a second, 10 s of page time each, its raw pictures
// written to /dev/null, beside the same seconds recorded live (titlehost on its clock, the same page and
// size). Each case runs --runs times (3 by default). The figure of a run is the times real time it renders
// at from its first picture to its last (the summary's "x real time"), and over the whole run from the
// program's start (launch included); live, the new pictures the host pulled and the wall time taken.
//
// Last line: "offline: ratio=R", R = the worst case's goal / its median times real time (goals: 3 at
// 1080p25, 1.5 at 1080p50 and 1.5 for the full-motion page at 720p25), so R <= 1 meets them all.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/titlehost/progress_line.h"
#include "platform/kernel/unique_fd.h"
#include "tools/child_process.h"
#include "tools/end_on_signals.h"
#include "tools/pipe.h"

namespace {

constexpr double kSeconds = 10;

struct Case {
    const char* name;
    std::string page;
    std::vector<std::string> extra;  // the graphic's data and play
    const char* size;
    const char* rate;
    double goal;  // times real time
};

struct Ran {
    std::string err;  // titlehost's standard error
    double wallSeconds = 0;
};

// titlehost with `arguments`, its output to /dev/null and its standard error kept.
Ran RunTitlehost(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TITLEHOST_PATH);
    const platform::UniqueFd nowhere(open("/dev/null", O_WRONLY | O_CLOEXEC));
    tools::Pipe errors;
    const auto start = std::chrono::steady_clock::now();
    tools::ChildProcess host(arguments, nowhere.Get(), errors.WriteEnd());
    errors.CloseWriteEnd();
    Ran ran;
    char chunk[4096];
    for (ssize_t got; (got = read(errors.ReadEnd(), chunk, sizeof chunk)) != 0;) {
        if (got < 0) continue;
        ran.err.append(chunk, static_cast<std::size_t>(got));
    }
    while (!host.HasExited()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ran.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ran;
}

// The last number before `label` in the last line that has it.
std::optional<double> NumberBefore(const std::string& text, const std::string& label) {
    const std::size_t at = text.rfind(label);
    if (at == std::string::npos) return std::nullopt;
    std::size_t begin = at;
    while (begin > 0 && text[begin - 1] == ' ') --begin;
    std::size_t end = begin;
    while (begin > 0 && (std::isdigit(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '.'))
        --begin;
    if (begin == end) return std::nullopt;
    return std::atof(text.substr(begin, end - begin).c_str());
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    tools::EndOnSignals("bench_offline");
    int runs = 3;
    for (int k = 1; k + 1 < argc; ++k)
        if (std::string(argv[k]) == "--runs") runs = std::max(1, std::atoi(argv[k + 1]));
    const std::string demo = std::string(PAGES_DIR) + "/demo/lower-third/lower_third.ograf.json";
    const std::vector<std::string> played = {"--data", R"({"name":"Jane Doe","role":"Editor"})", "--call",
                                             "0.5 play"};
    const std::vector<Case> cases = {
        {"lower third 1920x1080 25", demo, played, "1920x1080", "25", 3},
        {"lower third 1920x1080 50", demo, played, "1920x1080", "50", 1.5},
        {"full motion 1280x720 25", std::string(BENCH_PAGES) + "/counted.html", {}, "1280x720", "25", 1.5},
    };
    std::printf("%-26s %-4s %12s %12s   %s\n", "case", "run", "x real time", "whole run",
                "live, the same seconds");
    double worst = 0;
    for (const Case& c : cases) {
        std::vector<double> ratios;
        for (int run = 1; run <= runs; ++run) {
            std::vector<std::string> common = {c.page,      "--in-process", "--engine",  "chromium",
                                               "--size",    c.size,         "--fps",     c.rate,
                                               "--seconds", "10",           "--filters", "off"};
            common.insert(common.end(), c.extra.begin(), c.extra.end());
            std::vector<std::string> offline = common;
            for (const char* option : {"--offline", "--bgra", "straight"}) offline.emplace_back(option);
            const Ran made = RunTitlehost(offline);
            const std::optional<double> times = NumberBefore(made.err, " x real time");
            if (!times) {
                std::fprintf(stderr, "offline: %s gave no summary:\n%s\n", c.name, made.err.c_str());
                return 1;
            }
            ratios.push_back(*times);
            std::vector<std::string> live = common;
            for (const char* option : {"--bgra", "straight"}) live.emplace_back(option);
            const Ran recorded = RunTitlehost(live);
            std::optional<host::ProgressCounts> counts;
            for (std::size_t start = 0, end; (end = recorded.err.find('\n', start)) != std::string::npos;
                 start = end + 1)
                if (auto parsed = host::ParseProgressText(recorded.err.substr(start, end - start)))
                    counts = parsed;
            std::printf("%-26s %-4d %11.2fx %11.2fx   %.1f s wall, %llu new pictures of %.0f\n", c.name, run,
                        *times, kSeconds / made.wallSeconds, recorded.wallSeconds,
                        counts ? static_cast<unsigned long long>(counts->stats.pulled) : 0ULL,
                        kSeconds * std::atof(c.rate));
            std::fflush(stdout);
        }
        const double median = Median(ratios);
        std::printf("%-26s median %.2fx real time (goal %.1fx)\n", c.name, median, c.goal);
        worst = std::max(worst, c.goal / median);
    }
    std::printf("offline: ratio=%.3f\n", worst);
    return 0;
}
