// On air for a long time, as a playout machine runs it: the full-motion page at 1920 x 1080 through one
// element in the Quenvar server, pulled at 25 pictures a second by the host's run loop. Every 30 s the
// proportional set size (PSS) of the whole process tree (this host, the server, the renderer and its
// helpers); at the end the growth per minute after the first minutes, by a least-squares line through the
// samples, and the pictures lost: frames the page drew (its stamp counts them) that never reached the
// host. Not a Google benchmark: one timed run.
//   bench_soak [MINUTES]     30 by default; fractions are allowed

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_server.h"
#include "bench/page_stamp.h"
#include "host/source/element_source.h"
#include "host/titlehost/run_loop.h"
#include "host/titlehost/tick_clock.h"
#include "tools/end_on_signals.h"
#include "tools/tree_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kWidth = 1920, kHeight = 1080, kRate = 25;
constexpr double kDefaultMinutes = 30;
constexpr double kSampleSeconds = 30;
// The growth is measured after this, or after the first half of a shorter run.
constexpr double kWarmUpMinutes = 5;
constexpr double kTargetMibPerMinute = 1;

// What reaches the host, judged by the page's stamp.
class Tally final : public host::PictureOutput {
public:
    void OnTick(const host::TickReport& report) override {
        ticks.fetch_add(1);
        if (!report.isNew || !report.picture) {
            if (lastFrame.load() != 0) repeats.fetch_add(1);
            return;
        }
        const host::Picture& picture = *report.picture;
        const std::optional<bench::Stamp> stamp =
            bench::ReadStamp(picture.width, picture.height,
                             [&](std::int32_t x, std::int32_t y) { return picture.PixelAt(x, y); });
        if (!stamp) {
            if (lastFrame.load() != 0) unreadable.fetch_add(1);
            return;
        }
        const std::uint64_t last = lastFrame.load();
        if (last != 0 && stamp->frame > last + 1) lost.fetch_add(stamp->frame - last - 1);
        if (last != 0 && stamp->frame != last) {
            // The page's time moves on by whole periods from picture to picture; more than one is time the
            // viewer never saw.
            const double periods = std::round((stamp->pageTimeMs - lastPageTimeMs) * kRate / 1000.0);
            if (periods > 1) skipped.fetch_add(static_cast<std::uint64_t>(periods) - 1);
        }
        if (stamp->frame != last) distinct.fetch_add(1);
        lastFrame.store(stamp->frame);
        lastPageTimeMs = stamp->pageTimeMs;
    }

    std::atomic<std::uint64_t> ticks{0};
    std::atomic<std::uint64_t> distinct{0};    // pictures with a frame number not seen just before
    std::atomic<std::uint64_t> lost{0};        // frame numbers skipped between two of them
    std::atomic<std::uint64_t> skipped{0};     // periods of page time skipped between two of them
    std::atomic<std::uint64_t> repeats{0};     // ticks after the first picture that brought no new one
    std::atomic<std::uint64_t> unreadable{0};  // new pictures without the page's stamp
    std::atomic<std::uint64_t> lastFrame{0};
    double lastPageTimeMs = 0;  // the tick thread's own
};

struct Sample {
    double minutes;
    double pssMib;
    std::uint64_t distinct;
    std::uint64_t lost;
    std::uint64_t skipped;
    std::size_t processes;
};

// Least squares: the slope of PSS over time, MiB per minute, of the samples from `fromMinutes` on.
double GrowthPerMinute(const std::vector<Sample>& samples, double fromMinutes) {
    double n = 0, t = 0, m = 0, tt = 0, tm = 0;
    for (const Sample& s : samples) {
        if (s.minutes < fromMinutes) continue;
        n += 1;
        t += s.minutes;
        m += s.pssMib;
        tt += s.minutes * s.minutes;
        tm += s.minutes * s.pssMib;
    }
    const double spread = n * tt - t * t;
    return n >= 2 && spread > 0 ? (n * tm - t * m) / spread : 0;
}

}  // namespace

int main(int argc, char** argv) {
    tools::EndOnSignals("bench_soak");
    const double minutes = argc > 1 ? std::atof(argv[1]) : kDefaultMinutes;
    if (!(minutes > 0)) {
        std::fprintf(stderr, "usage: bench_soak [MINUTES]   (default %.0f)\n", kDefaultMinutes);
        return 2;
    }
    // The element looks for its renderer here first; a caller's own choice stands.
    setenv("QUENVAR_RENDERER", VITREL_PATH, 0);
    std::optional<bench::BenchServer> server;
    try {
        server.emplace(QUENVAR_PATH, "soak");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "soak bench: %s\n", error.what());
        return 1;
    }
    // The server that activation starts leaves its starter: as the subreaper this process keeps it, and
    // everything below it, in its tree.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    host::ElementSettings settings;
    settings.task = BENCH_PAGES "/counted.html";
    settings.geometry = frame::FrameGeometry{kWidth, kHeight, 0, 0, 0, 0};
    settings.rate = host::FrameRate{kRate, 1};  // the filters stay on, as a host has them by default
    const auto ticks = static_cast<std::int64_t>(minutes * 60 * kRate);
    const double warmUp = std::min(kWarmUpMinutes, minutes / 2);
    std::printf(
        "soak: %s at %dx%d@%d through the element in the Quenvar server, %.1f min; PSS of the whole "
        "tree every %.0f s; growth from minute %.1f on\n",
        settings.task.c_str(), kWidth, kHeight, kRate, minutes, kSampleSeconds, warmUp);
    std::printf(
        "lost: frames the page drew that no picture showed; skipped: periods of page time no picture "
        "showed\n");
    std::printf("%8s %9s %9s %7s %7s %6s\n", "minute", "PSS MiB", "pictures", "lost", "skipped", "procs");
    std::fflush(stdout);

    Tally tally;
    std::vector<Sample> samples;
    std::mutex mutex;
    std::condition_variable ended;
    bool runEnded = false;
    const Clock::time_point start = Clock::now();
    tools::TreeUsage usage(getpid());
    // Samples on a thread of their own, so that reading the tree's memory never delays a tick.
    std::thread sampler([&] {
        std::unique_lock lock(mutex);
        for (int k = 1;; ++k) {
            const auto at = start + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(k * kSampleSeconds));
            if (ended.wait_until(lock, at, [&] { return runEnded; })) return;
            lock.unlock();
            const std::uint64_t pssKib = usage.Sample(true);
            const Sample sample{std::chrono::duration<double>(Clock::now() - start).count() / 60,
                                static_cast<double>(pssKib) / 1024,
                                tally.distinct.load(),
                                tally.lost.load(),
                                tally.skipped.load(),
                                usage.Processes()};
            std::printf("%8.2f %9.1f %9llu %7llu %7llu %6zu\n", sample.minutes, sample.pssMib,
                        static_cast<unsigned long long>(sample.distinct),
                        static_cast<unsigned long long>(sample.lost),
                        static_cast<unsigned long long>(sample.skipped), sample.processes);
            std::fflush(stdout);
            lock.lock();
            samples.push_back(sample);
        }
    });

    host::RunResult result;
    try {
        const std::unique_ptr<host::PictureSource> source = host::StartElementSource(settings);
        host::SteadyTickClock clock(settings.rate);
        host::HostRun run(*source, clock, settings.rate, ticks, {&tally});
        const std::atomic<bool> never{false};
        result = run.Run(never);
    } catch (const std::exception& error) {
        result.end = host::RunEnd::kSourceFailed;
        result.message = error.what();
    }
    {
        std::lock_guard lock(mutex);
        runEnded = true;
    }
    ended.notify_all();
    sampler.join();
    const double cpuSeconds = usage.Seconds();
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (result.end == host::RunEnd::kSourceFailed || result.end == host::RunEnd::kOutputFailed) {
        std::fprintf(stderr, "soak bench: %s\n", result.message.c_str());
        return 1;
    }

    const double elapsedMinutes = std::chrono::duration<double>(Clock::now() - start).count() / 60;
    const double growth = GrowthPerMinute(samples, warmUp);
    double first = 0, last = 0, peak = 0;
    for (const Sample& s : samples) {
        if (first == 0) first = s.pssMib;
        last = s.pssMib;
        peak = std::max(peak, s.pssMib);
    }
    std::printf(
        "\n%.1f min: %llu ticks, %llu distinct pictures (%.1f/s), %llu frames lost, %llu periods skipped, "
        "%llu ticks without a new picture, %llu without the page's stamp; CPU of the tree %.0f%% of one "
        "core\n",
        elapsedMinutes, static_cast<unsigned long long>(tally.ticks.load()),
        static_cast<unsigned long long>(tally.distinct.load()),
        static_cast<double>(tally.distinct.load()) / (elapsedMinutes * 60),
        static_cast<unsigned long long>(tally.lost.load()),
        static_cast<unsigned long long>(tally.skipped.load()),
        static_cast<unsigned long long>(tally.repeats.load()),
        static_cast<unsigned long long>(tally.unreadable.load()), 100 * cpuSeconds / (elapsedMinutes * 60));
    std::printf(
        "PSS: first sample %.1f MiB, last %.1f MiB, peak %.1f MiB; growth from minute %.1f on: %.3f MiB "
        "per minute (target < %.0f)\n",
        first, last, peak, warmUp, growth, kTargetMibPerMinute);
    std::printf("ratio: growth per minute / %.0f MiB\n", kTargetMibPerMinute);
    std::printf("soak: ratio=%.3f\n", growth / kTargetMibPerMinute);
    std::fflush(stdout);
    return 0;
}
