// How many titles this machine keeps on air at once. For N = 1, 2, 4, ... titles, each pulled at
// 1280 x 720 and 25 a second by a program of its own (as on air: one host process per title), all their
// elements in one Quenvar server: the new pictures per second of the slowest title, the share of ticks
// without a new picture of the worst one, and the CPU and memory (PSS) of the whole process tree; beside
// it, in the same run, the same for N gst-launch-1.0 pipelines of GStreamer's wpesrc. A side stops
// after the first N at which a title misses more than 5 % of its ticks. Each run is counted only after
// every title has its first picture and has settled. Our side runs on each of the renderer's engines, a
// side of its own each. Not a Google benchmark: one timed round per N.
//   bench_density [--seconds N] [--counts 1,2,4,6,8] [--pages counted,clock] [--sides ours,wpesrc]
//                 [--engine chromium|qtwebengine|both]

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_engines.h"
#include "bench/bench_server.h"
#include "bench/density_hosts.h"
#include "bench/density_options.h"
#include "bench/density_pipelines.h"
#include "bench/density_round.h"
#include "tools/end_on_signals.h"
#include "tools/find_program.h"

namespace {

using namespace bench::density;

// A title keeps its picture when at most this share of its ticks bring no new one; a side stops after
// the first N at which some title misses more than kStopShare.
constexpr double kKeptShare = 0.01;
constexpr double kStopShare = 0.05;
// The full-motion page: the ratio is taken on it.
constexpr const char* kFullMotionPage = "counted";

// One side on one page, over its rounds.
struct Sweep {
    const char* side;
    bool stopped = false;
    int largestKept = 0;
    int previousCount = 0;
    double previousPssMib = 0;
};

void PrintHeader() {
    std::printf("%-8s %-8s %3s %9s %10s %9s %8s %9s %10s %5s\n", "side", "page", "N", "new/s min",
                "missed max", "CPU cores", "PSS MiB", "PSS/title", "+PSS/title", "procs");
    std::fflush(stdout);
}

void Record(Sweep& sweep, const std::string& page, int count, const RoundResult& round) {
    const double missed = round.MostMissedShare();
    std::string increment = "-";
    if (sweep.previousCount > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f",
                      (round.pssMib - sweep.previousPssMib) / (count - sweep.previousCount));
        increment = text;
    }
    std::printf("%-8s %-8s %3d %9.1f %9.1f%% %9.2f %8.0f %9.0f %10s %5zu", sweep.side, page.c_str(), count,
                round.LeastNewPerSecond(), 100 * missed, round.cpuCores, round.pssMib, round.pssMib / count,
                increment.c_str(), round.processes);
    if (missed > kKeptShare && !round.problem.empty()) std::printf("  (%s)", round.problem.c_str());
    std::printf("\n");
    std::fflush(stdout);
    if (missed <= kKeptShare) sweep.largestKept = std::max(sweep.largestKept, count);
    if (missed > kStopShare) sweep.stopped = true;
    sweep.previousCount = count;
    sweep.previousPssMib = round.pssMib;
}

template <typename Measure>
void RunSide(Sweep& sweep, const std::string& page, int count, Measure measure) {
    if (sweep.stopped) return;
    try {
        Record(sweep, page, count, measure());
    } catch (const std::exception& error) {
        std::printf("%-8s %-8s %3d  no round: %s\n", sweep.side, page.c_str(), count, error.what());
        std::fflush(stdout);
        sweep.stopped = true;
    }
}

std::string Largest(const Sweep& sweep, bool ran) {
    return ran ? std::to_string(sweep.largestKept) : std::string("-");
}

}  // namespace

int main(int argc, char** argv) {
    tools::EndOnSignals("bench_density");
    DensityOptions options;
    try {
        options = ParseDensityOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "density bench: %s\n%s\n", error.what(), kDensityUsage);
        return 2;
    }
    for (const std::string& page : options.pages)
        if (!std::filesystem::exists(std::string(BENCH_PAGES "/").append(page).append(".html"))) {
            std::fprintf(stderr, "density bench: no page %s in %s\n", page.c_str(), BENCH_PAGES);
            return 2;
        }
    // The element looks for its renderer here first; a caller's own choice stands. The server leaves soon
    // after a round's last element, so the next round starts on an empty machine without a long wait.
    setenv("QUENVAR_RENDERER", VITREL_PATH, 0);
    setenv("QUENVAR_QUIET_TIME", "1000", 0);
    // A reader that has gone away must not end the bench in the middle of a write.
    signal(SIGPIPE, SIG_IGN);
    std::optional<bench::BenchServer> server;
    try {
        server.emplace(QUENVAR_PATH, "density");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "density bench: %s\n", error.what());
        return 1;
    }
    // GStreamer keeps its plug-in registry in the bench's folder, not in the user's cache.
    setenv("GST_REGISTRY", (server->Folder() + "/gst-registry.bin").c_str(), 1);
    const std::optional<std::string> gstLaunch = tools::FindInPath("gst-launch-1.0");
    std::string wpesrcProblem;
    if (!options.wpesrc)
        wpesrcProblem = "left out by --sides";
    else if (!gstLaunch)
        wpesrcProblem = "gst-launch-1.0 is not installed (Debian: gstreamer1.0-tools, gstreamer1.0-wpe)";
    else
        wpesrcProblem = PipelineProblem(*gstLaunch);

    RoundTiming timing;
    timing.measuredSeconds = options.seconds;
    std::printf(
        "density: titles at %dx%d, %d a second; each round %.0f s after every title's first picture and %.0f "
        "s "
        "to settle\n",
        kWidth, kHeight, kRate, timing.measuredSeconds, timing.settleSeconds);
    std::printf(
        "qt, chromium: ours, one titlehost process per title (--filters off, --engine qtwebengine or "
        "chromium), every element in one Quenvar server\n");
    std::printf(
        "wpesrc: one gst-launch-1.0 wpesrc location=file://... ! video/x-raw,format=BGRA,... ! videocrop ! "
        "fdsink per title (the pictures cut to the page's stamp, read by this bench)\n");
    std::printf(
        "new/s min: new pictures per second of the slowest title; missed max: the share of ticks without a "
        "new picture of the worst title; CPU and PSS: the whole process tree (this bench, hosts or "
        "pipelines, "
        "server, renderers and their helpers); +PSS/title: the growth per title from the previous N\n");
    if (!wpesrcProblem.empty())
        std::printf("wpesrc is not measured: %s; its column is empty\n", wpesrcProblem.c_str());
    std::printf("\n");
    PrintHeader();

    struct PageSweeps {
        std::string page;
        std::vector<Sweep> ours;  // one per engine, in the order of options.engines
        Sweep wpesrc{"wpesrc"};
    };
    std::vector<PageSweeps> sweeps;
    for (const std::string& page : options.pages) {
        PageSweeps& sweep = sweeps.emplace_back(PageSweeps{page, {}});
        for (const std::string& engine : options.engines)
            sweep.ours.push_back(Sweep{bench::EngineLabel(engine), !options.ours});
        const std::string path = std::string(BENCH_PAGES "/").append(page).append(".html");
        for (const int count : options.counts) {
            for (std::size_t k = 0; k < options.engines.size(); ++k)
                RunSide(sweep.ours[k], page, count, [&] {
                    return MeasureHosts(TITLEHOST_PATH, path, count, timing, options.engines[k]);
                });
            sweep.wpesrc.stopped = sweep.wpesrc.stopped || !wpesrcProblem.empty();
            RunSide(sweep.wpesrc, page, count,
                    [&] { return MeasurePipelines(*gstLaunch, path, count, timing); });
        }
    }

    std::printf("\nthe largest N at which every title has at least %.0f %% of its ticks new:\n",
                100 * (1 - kKeptShare));
    const PageSweeps* rated = &sweeps.front();
    for (const PageSweeps& sweep : sweeps) {
        std::printf("  %-8s", sweep.page.c_str());
        for (const Sweep& ours : sweep.ours)
            std::printf(" %s %s,", ours.side, Largest(ours, options.ours).c_str());
        std::printf(" wpesrc %s\n", Largest(sweep.wpesrc, wpesrcProblem.empty()).c_str());
        if (sweep.page == kFullMotionPage) rated = &sweep;
    }
    const bool againstWpesrc = wpesrcProblem.empty() && rated->wpesrc.largestKept > 0;
    if (againstWpesrc)
        std::printf("ratio: largest N on %s, ours / wpesrc (density: qtwebengine, density-ENGINE: another)\n",
                    rated->page.c_str());
    else
        std::printf("ratio: largest N on %s, ours alone (wpesrc %s)\n", rated->page.c_str(),
                    wpesrcProblem.empty() ? "kept no N" : "did not run");
    // Qt WebEngine's line goes last: it is the benchmark's own ratio, as before the second engine.
    for (const bool qt : {false, true})
        for (std::size_t k = 0; k < options.engines.size(); ++k) {
            if ((options.engines[k] == frame::kQtWebEngine) != qt) continue;
            double ratio = rated->ours[k].largestKept;
            if (againstWpesrc) ratio /= rated->wpesrc.largestKept;
            std::printf("%s: ratio=%.3f\n", bench::RatioName("density", options.engines[k]).c_str(), ratio);
        }
    std::fflush(stdout);
    return 0;
}
