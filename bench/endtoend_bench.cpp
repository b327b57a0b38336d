// The whole way from a page to the host, set against GStreamer's wpesrc on the same page in the same run:
// how many distinct pictures reach the host per second at its own rate, what the whole process tree
// costs in CPU per 1000 of them, how old a picture is when the host pulls it, and how evenly page time
// moves from one of the host's ticks to the next. The page (bench/pages/counted.html) draws its frame
// number, Date.now() and its page time as coloured blocks, so both sides are judged by the pixels that
// arrive, not by what either of them says it delivered. Our side runs on each of the renderer's engines
// in turn. Not a Google benchmark: one timed run per case, with each browser's start-up outside the
// measured window.
//   bench_endtoend [--engine chromium|qtwebengine|both] [--case WxH@R]...   (e.g. --case 1920x1080@50)

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_engines.h"
#include "bench/bench_server.h"
#include "bench/page_stamp.h"
#include "bench/page_steps.h"
#include "bench/pulled_picture.h"
#include "host/source/element_source.h"
#include "host/titlehost/run_loop.h"
#include "host/titlehost/tick_clock.h"
#include "tools/child_process.h"
#include "tools/end_on_signals.h"
#include "tools/find_program.h"
#include "tools/pipe.h"
#include "tools/process_tree.h"
#include "tools/renderer_session.h"
#include "tools/tree_usage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kStartTimeoutSeconds = 30.0;
// The first second after the first readable picture still carries the page's load; both sides skip it.
constexpr double kSettleSeconds = 1.0;
constexpr double kMeasuredSeconds = 10.0;
constexpr double kCpuSampleSeconds = 0.5;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using bench::ReadStamp;
using bench::Stamp;
using bench::WallMilliseconds;

struct Figures {
    std::int64_t ticks = 0;       // host ticks (our side), pictures read from the pipe (wpesrc)
    std::int64_t announced = -1;  // the element's FrameReady calls (our side only)
    std::int64_t pulls = 0;       // pictures that reached the host
    std::int64_t distinct = 0;    // of them, with a frame number the host had not seen before
    std::int64_t unreadable = 0;  // of them, without a strip that adds up
    double seconds = 0;
    double cpuSeconds = 0;
    std::size_t processes = 0;
    std::vector<double> latenciesMs;  // per distinct picture: the host's clock at the pull - Date.now()
    std::vector<double> pageTimesMs;  // per tick: the page time of the picture the host holds
    bench::StepFigures steps;         // of the page time from tick to tick

    double DistinctPerSecond() const { return seconds > 0 ? static_cast<double>(distinct) / seconds : 0; }
    double CpuPerThousand() const {
        return distinct > 0 ? cpuSeconds * 1000.0 / static_cast<double>(distinct) : 0;
    }
    double Latency(double quantile) const {
        if (latenciesMs.empty()) return 0;
        std::vector<double> sorted = latenciesMs;
        std::sort(sorted.begin(), sorted.end());
        const auto at = static_cast<std::size_t>(quantile * static_cast<double>(sorted.size() - 1) + 0.5);
        return sorted[std::min(at, sorted.size() - 1)];
    }
};

// One side's run, tick by tick: waits for the first readable picture, lets the page settle, then counts
// for kMeasuredSeconds with the CPU of the tree measured over exactly that window.
class Measurement {
public:
    // `periodMs`: the host's picture period.
    explicit Measurement(double periodMs) : m_launch(Clock::now()), m_periodMs(periodMs) {}

    // After each of the host's ticks, with the picture pulled at it if any. False once the window is over.
    // `announced`: the source's count of announcements so far, where there is one.
    bool OnTick(bool pulled, const std::optional<Stamp>& stamp, double wallMs,
                std::optional<std::uint64_t> announced = std::nullopt) {
        if (stamp) m_onAirPageTimeMs = stamp->pageTimeMs;
        switch (m_phase) {
            case Phase::kStarting:
                if (stamp) {
                    m_phase = Phase::kSettling;
                    m_settled = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(kSettleSeconds));
                    m_lastFrame = stamp->frame;
                }
                ThrowIfLate();
                return true;
            case Phase::kSettling:
                if (stamp) m_lastFrame = stamp->frame;
                if (Clock::now() >= m_settled) {
                    m_phase = Phase::kMeasuring;
                    m_cpu.emplace(getpid());
                    m_cpu->Sample(false);
                    m_announcedAtStart = announced;
                    m_windowStart = Clock::now();
                    m_nextSample = kCpuSampleSeconds;
                }
                return true;
            case Phase::kMeasuring:
                break;
        }
        ++m_figures.ticks;
        if (pulled) {
            ++m_figures.pulls;
            if (!stamp) {
                ++m_figures.unreadable;
            } else if (stamp->frame != m_lastFrame) {
                ++m_figures.distinct;
                m_figures.latenciesMs.push_back(wallMs - stamp->drawnMs);
                m_lastFrame = stamp->frame;
            }
        }
        if (m_onAirPageTimeMs) m_figures.pageTimesMs.push_back(*m_onAirPageTimeMs);
        const double elapsed = SecondsSince(m_windowStart);
        if (elapsed >= m_nextSample) {
            m_cpu->Sample(false);
            m_nextSample += kCpuSampleSeconds;
        }
        if (elapsed < kMeasuredSeconds) return true;
        m_cpu->Sample(false);
        m_figures.seconds = SecondsSince(m_windowStart);
        m_figures.cpuSeconds = m_cpu->Seconds();
        m_figures.processes = m_cpu->Processes();
        m_figures.steps = bench::PageSteps(m_figures.pageTimesMs, m_periodMs);
        if (announced && m_announcedAtStart)
            m_figures.announced = static_cast<std::int64_t>(*announced - *m_announcedAtStart);
        return false;
    }

    // Between ticks that bring nothing (wpesrc before its first picture).
    void ThrowIfLate() const {
        if (m_phase == Phase::kStarting && SecondsSince(m_launch) > kStartTimeoutSeconds)
            throw std::runtime_error("no picture with the page's strip within 30 s");
    }

    const Figures& Result() const { return m_figures; }

private:
    enum class Phase { kStarting, kSettling, kMeasuring };
    const Clock::time_point m_launch;
    const double m_periodMs;
    std::optional<double> m_onAirPageTimeMs;
    Phase m_phase = Phase::kStarting;
    Clock::time_point m_settled;
    Clock::time_point m_windowStart;
    double m_nextSample = 0;
    std::uint64_t m_lastFrame = 0;
    std::optional<std::uint64_t> m_announcedAtStart;
    // This process (its pull and reading threads, and the element's work thread on our side) and
    // everything below it.
    std::optional<tools::TreeUsage> m_cpu;
    Figures m_figures;
};

struct Case {
    std::int32_t width;
    std::int32_t height;
    std::int32_t rate;
};

// The element ends its renderer in the background, and the server its elements lived in leaves after its
// quiet time; the next case's CPU must not see them (tools::AwaitNoDescendants waits for that).
using tools::AwaitNoDescendants;

// --- Our side: the element in this process, pulled by the reference host's own run loop. ---

class StampOutput final : public host::PictureOutput {
public:
    StampOutput(Measurement& measurement, std::atomic<bool>& stop)
        : m_measurement(measurement), m_stop(stop) {}

    void OnTick(const host::TickReport& report) override {
        const double wallMs = WallMilliseconds();
        std::optional<Stamp> stamp;
        if (report.isNew) {
            const host::Picture& picture = *report.picture;
            stamp = ReadStamp(picture.width, picture.height,
                              [&](std::int32_t x, std::int32_t y) { return picture.PixelAt(x, y); });
        }
        try {
            if (!m_measurement.OnTick(report.isNew, stamp, wallMs, report.stats->announced))
                m_stop.store(true);
        } catch (const std::runtime_error& error) {
            throw host::OutputError(error.what());
        }
    }

private:
    Measurement& m_measurement;
    std::atomic<bool>& m_stop;
};

Figures MeasureElement(const std::string& page, const Case& c, const std::string& engine) {
    host::ElementSettings settings;
    settings.task = page;
    settings.engine = engine;
    settings.geometry = frame::FrameGeometry{c.width, c.height, 0, 0, 0, 0};
    // wpesrc hands over the plain picture; the smoothing filters would be extra work only we do.
    settings.filters = false;
    settings.rate = host::FrameRate{c.rate, 1};

    Measurement measurement(1000.0 / c.rate);
    std::atomic<bool> stop{false};
    StampOutput output(measurement, stop);
    host::RunResult result;
    // The server that activation starts leaves its starter; as the subreaper this process keeps it in its
    // tree, so our CPU is the host's, the server's and the renderer's together.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    {
        const std::unique_ptr<host::PictureSource> source = host::StartElementSource(settings);
        host::SteadyTickClock clock(settings.rate);
        host::HostRun run(*source, clock, settings.rate, std::nullopt, {&output});
        result = run.Run(stop);
    }
    AwaitNoDescendants(true);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    if (result.end == host::RunEnd::kSourceFailed || result.end == host::RunEnd::kOutputFailed)
        throw std::runtime_error(result.message);
    return measurement.Result();
}

// --- The GStreamer pipelines, quenvarsrc's and wpesrc's alike, in either of two ways. Pulled: an appsink in
// the pipeline's own process (bench_gst_pull) maps each buffer read-only and reads its stamp, as the host
// reads a picture, and hands this process a small record per picture. Piped, as before: gst-launch-1.0
// writes every picture, raw B, G, R, A top-down, through fdsink into a pipe this process reads, which
// costs both processes a copy of each picture that the host's way does not make. Either sink keeps to the
// pipeline clock, so a picture leaves it when its tick comes: taking it is the pull.

using tools::FindInPath;
using tools::Pipe;

enum class Way { kPulled, kPiped };

std::string Caps(const Case& c) {
    return "video/x-raw,format=BGRA,width=" + std::to_string(c.width) +
           ",height=" + std::to_string(c.height) + ",framerate=" + std::to_string(c.rate) + "/1";
}

// The pipeline's process for `source` (an element and its properties) at the case's size and rate.
std::vector<std::string> PipelineCommand(Way way, const std::string& gstLaunch,
                                         std::vector<std::string> source, const Case& c) {
    std::vector<std::string> command;
    if (way == Way::kPulled) {
        command = {GST_PULL_PATH, std::to_string(c.width), std::to_string(c.height), std::to_string(c.rate)};
        command.insert(command.end(), source.begin(), source.end());
        return command;
    }
    command = {gstLaunch, "-q"};  // its progress lines would go into the pictures
    command.insert(command.end(), source.begin(), source.end());
    for (const std::string& rest : {std::string("!"), Caps(c), std::string("!"), std::string("fdsink"),
                                    std::string("fd=1"), std::string("sync=true")})
        command.push_back(rest);
    return command;
}

std::vector<std::string> Wpesrc(const std::string& page) {
    return {"wpesrc", "location=file://" + page, "draw-background=true"};
}

// Our source element in the pipeline's own process, as a pipeline uses it, filters off as above.
std::vector<std::string> Quenvarsrc(const std::string& page, const std::string& engine) {
    return {"quenvarsrc", "location=file://" + page, "mode=in-process", "filters=false", "engine=" + engine};
}

Figures MeasurePipeline(Way way, const std::vector<std::string>& command, const Case& c) {
    const std::size_t pictureBytes =
        static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height) * 4;
    // What the pipe brings per picture: a record, or the picture itself.
    const std::size_t recordBytes = way == Way::kPulled ? sizeof(bench::PulledPicture) : pictureBytes;
    std::vector<std::uint8_t> record(recordBytes);
    Measurement measurement(1000.0 / c.rate);
    {
        Pipe pipe(1 << 20);  // fewer wake-ups per picture
        tools::ChildProcess gst(command, pipe.WriteEnd());
        pipe.CloseWriteEnd();
        std::size_t filled = 0;
        bool measuring = true;
        while (measuring) {
            pollfd readable{pipe.ReadEnd(), POLLIN, 0};
            const int ready = poll(&readable, 1, 200);
            if (ready < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
            if (ready <= 0) {
                measurement.ThrowIfLate();
                continue;
            }
            const ssize_t got = read(pipe.ReadEnd(), record.data() + filled, recordBytes - filled);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) throw std::runtime_error("the pipeline ended (see its messages above)");
            filled += static_cast<std::size_t>(got);
            if (filled < recordBytes) continue;
            filled = 0;
            std::optional<Stamp> stamp;
            double wallMs = 0;
            if (way == Way::kPulled) {
                bench::PulledPicture pulled;
                std::memcpy(&pulled, record.data(), sizeof pulled);
                if (pulled.readable) stamp = pulled.stamp;
                wallMs = pulled.wallMs;
            } else {
                wallMs = WallMilliseconds();
                stamp = ReadStamp(c.width, c.height, [&](std::int32_t x, std::int32_t y) {
                    return record.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) +
                                            static_cast<std::size_t>(x)) *
                                               4;
                });
            }
            measuring = measurement.OnTick(true, stamp, wallMs);
        }
    }
    // ChildProcess made this process the subreaper of its tree. The element reaps only its renderer, so
    // from now on the renderer's helpers would be orphaned to us and stay as zombies in the next cases.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    AwaitNoDescendants();
    return measurement.Result();
}

// --- The stand-in baseline when wpesrc cannot run here: Vitrel alone on a region, read at the host's
// rate without the element, as the renderer bench reads it. It shows what the element adds, not how
// another engine compares, and the output says so.

Figures MeasureRendererAlone(const std::string& vitrel, const std::string& page, const Case& c,
                             const std::string& engine) {
    Measurement measurement(1000.0 / c.rate);
    {
        tools::RendererSession session(vitrel, frame::FrameGeometry{c.width, c.height, 0, 0, 0, 0}, page,
                                       "endtoend", std::nullopt,
                                       {"--" + std::string(frame::kEngineSwitch) + "=" + engine});
        frame::FrameHeader& header = session.Header();
        const unsigned char* pixels = session.Pixels() - frame::kHeaderSize;
        host::SteadyTickClock clock(host::FrameRate{c.rate, 1});
        for (std::int64_t tick = 0;; ++tick) {
            clock.WaitForTick(tick);
            if (session.Renderer().HasExited()) throw std::runtime_error("Vitrel ended");
            const bool pulled = frame::IsFrameReady(header);
            std::optional<Stamp> stamp;
            if (pulled) {
                stamp = ReadStamp(c.width, c.height, [&](std::int32_t x, std::int32_t y) {
                    return pixels + frame::PixelOffset(c.width, c.height, x, y);
                });
                frame::ClearFrameReady(header);
            }
            if (!measurement.OnTick(pulled, stamp, WallMilliseconds())) break;
        }
    }
    AwaitNoDescendants();
    return measurement.Result();
}

std::string CaseName(const Case& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.rate);
}

void PrintHeader() {
    std::printf("%-18s %-15s %6s %6s %6s %8s %10s %6s %6s %6s %10s %7s %7s %7s %8s %6s %5s\n", "side", "case",
                "ticks", "annced", "pulls", "distinct", "distinct/s", "unread", "CPU s", "CPU %",
                "CPU s/1000", "lat p50", "lat p95", "lat max", "step p50", "uneven", "procs");
}

void PrintRow(const std::string& side, const Case& c, const Figures& f) {
    const std::string announced = f.announced < 0 ? "-" : std::to_string(f.announced);
    std::printf(
        "%-18s %-15s %6lld %6s %6lld %8lld %10.1f %6lld %6.2f %6.1f %10.2f %7.1f %7.1f %7.1f %8.2f %5.1f%% "
        "%5zu\n",
        side.c_str(), CaseName(c).c_str(), static_cast<long long>(f.ticks), announced.c_str(),
        static_cast<long long>(f.pulls), static_cast<long long>(f.distinct), f.DistinctPerSecond(),
        static_cast<long long>(f.unreadable), f.cpuSeconds, 100.0 * f.cpuSeconds / f.seconds,
        f.CpuPerThousand(), f.Latency(0.5), f.Latency(0.95), f.Latency(1.0), f.steps.medianMs,
        100.0 * f.steps.unevenShare, f.processes);
    std::fflush(stdout);
}

struct Row {
    std::string side;
    Case c;
    Figures figures;
};

// The side column of our rows: which of our ways, on which engine.
std::string Side(const char* way, const std::string& engine) {
    return std::string(way) + "/" + bench::EngineLabel(engine);
}

}  // namespace

int main(int argc, char** argv) {
    tools::EndOnSignals("bench_endtoend");
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::vector<std::string> engines;
    std::vector<std::string> onlyCases;
    try {
        engines = bench::TakeEngines(arguments);
        // --case WxH@R (again for more): only those of the cases below.
        for (std::size_t k = 0; k + 1 < arguments.size();) {
            if (arguments[k] != "--case") {
                ++k;
                continue;
            }
            onlyCases.push_back(arguments[k + 1]);
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(k),
                            arguments.begin() + static_cast<std::ptrdiff_t>(k + 2));
        }
        if (!arguments.empty()) throw std::invalid_argument(arguments.front() + ": unknown argument");
    } catch (const std::invalid_argument& error) {
        std::fprintf(stderr, "endtoend bench: %s\nusage: bench_endtoend [%s] [--case WxH@R]...\n",
                     error.what(), bench::kEngineUsage);
        return 2;
    }
    const std::string page = BENCH_PAGES "/counted.html";
    // The element looks for its renderer here first; a caller's own choice stands.
    setenv("QUENVAR_RENDERER", VITREL_PATH, 0);
    // A reader that has gone away must not end the bench in the middle of a write.
    signal(SIGPIPE, SIG_IGN);
    std::optional<bench::BenchServer> server;
    try {
        server.emplace(QUENVAR_PATH, "endtoend");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "endtoend bench: %s\n", error.what());
        return 1;
    }
    const std::string& folder = server->Folder();

    // gst-launch-1.0 finds quenvarsrc in the build, and keeps its registry in the bench's folder.
    setenv("GST_PLUGIN_PATH", GST_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY", (folder + "/gst-registry.bin").c_str(), 1);
    const std::optional<std::string> gstLaunch = FindInPath("gst-launch-1.0");
    std::string wpesrcProblem;
    if (!gstLaunch)
        wpesrcProblem = "gst-launch-1.0 is not installed (Debian: gstreamer1.0-tools, gstreamer1.0-wpe)";

    const Case cases[] = {{1920, 1080, 25}, {1920, 1080, 50}, {720, 576, 25}, {720, 576, 50}};
    std::vector<Row> rows;
    // At 1080p25: ours by engine through the element, the pipelines by way (and quenvarsrc's by engine).
    std::map<std::string, Figures> ours1080p25;
    std::map<Way, std::map<std::string, Figures>> pipeline1080p25;
    std::map<Way, Figures> theirs1080p25;
    std::map<std::string, std::string> pipelineProblems;
    std::string ourProblem;
    std::printf("page %s, %.0f s per case after the first readable picture and %.0f s to settle\n",
                page.c_str(), kMeasuredSeconds, kSettleSeconds);
    std::printf(
        "ours/ENGINE:   the element in the Quenvar server, filters off, pulled by the host's run loop "
        "(host, server and renderer measured as one tree), its renderer on that engine (qt: qtwebengine); "
        "the host reads each picture's stamp where GetFrame wrote it\n");
    std::printf(
        "wpesrc:        wpesrc location=file://... draw-background=true ! video/x-raw,format=BGRA,... ! "
        "appsink, in bench_gst_pull's process: each buffer mapped read-only and its stamp read, as the host "
        "reads a picture\n");
    std::printf(
        "qsrc/ENGINE:   quenvarsrc location=file://... mode=in-process filters=false engine=ENGINE ! the "
        "same caps and appsink (the element in the pipeline's process)\n");
    std::printf(
        "*-pipe:        the same pipeline in %s -q ... ! fdsink fd=1 into a pipe this process reads, every "
        "picture copied into the pipe and out of it (1920x1080@25 only)\n",
        gstLaunch ? gstLaunch->c_str() : "gst-launch-1.0");
    std::printf("CPU: this process and every process below it, over the measured window\n");
    std::fflush(stdout);
    // One pipeline's run, its figures kept as a row; a pipeline that fails once is not tried again.
    const auto runPipeline = [&](const std::string& side, Way way, const std::vector<std::string>& source,
                                 const Case& c, std::string& problem) -> std::optional<Figures> {
        if (!problem.empty()) return std::nullopt;
        try {
            const Figures figures = MeasurePipeline(way, PipelineCommand(way, *gstLaunch, source, c), c);
            rows.push_back({side, c, figures});
            return figures;
        } catch (const std::exception& error) {
            problem = side + " at " + CaseName(c) + ": " + error.what();
            return std::nullopt;
        }
    };
    for (const Case& c : cases) {
        if (!onlyCases.empty() &&
            std::find(onlyCases.begin(), onlyCases.end(), CaseName(c)) == onlyCases.end())
            continue;
        const bool rated = c.width == 1920 && c.rate == 25;
        std::vector<Way> ways = {Way::kPulled};
        if (rated) ways.push_back(Way::kPiped);
        for (const std::string& engine : engines) {
            try {
                const Figures ours = MeasureElement(page, c, engine);
                rows.push_back({Side("ours", engine), c, ours});
                if (rated) ours1080p25[engine] = ours;
            } catch (const std::exception& error) {
                // One engine's failure leaves the other's figures standing; the end says what it was.
                ourProblem += " " + Side("ours", engine) + " at " + CaseName(c) + ": " + error.what() + ";";
            }
            if (!gstLaunch) continue;
            for (const Way way : ways) {
                const std::string side = Side(way == Way::kPulled ? "qsrc" : "qsrc-pipe", engine);
                if (const std::optional<Figures> pipeline =
                        runPipeline(side, way, Quenvarsrc(page, engine), c, pipelineProblems[side]);
                    pipeline && rated)
                    pipeline1080p25[way][engine] = *pipeline;
            }
        }
        if (!wpesrcProblem.empty()) continue;
        for (const Way way : ways) {
            const std::string side = way == Way::kPulled ? "wpesrc" : "wpesrc-pipe";
            if (const std::optional<Figures> theirs = runPipeline(side, way, Wpesrc(page), c, wpesrcProblem);
                theirs && rated)
                theirs1080p25[way] = *theirs;
        }
    }

    std::printf("\n");
    PrintHeader();
    for (const Row& row : rows) PrintRow(row.side, row.c, row.figures);
    std::printf(
        "annced: FrameReady calls; distinct: pulls whose frame number differs from the previous one; lat: "
        "the "
        "host's clock at the pull - the page's Date.now() when it drew that frame, ms, over distinct "
        "pictures; "
        "step: the page time of the picture the host holds, from one tick to the next (median ms, and the "
        "share off the host's period by more than %.0f ms); CPU %%: of one core; procs: processes in the "
        "tree; qsrc: quenvarsrc\n",
        bench::kStepToleranceMs);
    if (!ourProblem.empty()) std::printf("the element could not be measured:%s\n", ourProblem.c_str());
    if (!gstLaunch) std::printf("quenvarsrc could not be measured: gst-launch-1.0 is not installed\n");
    for (const auto& [side, problem] : pipelineProblems)
        if (!problem.empty()) std::printf("%s could not be measured: %s\n", side.c_str(), problem.c_str());

    // A pipeline's way against the host's; the piped figures say what the pipe added.
    const auto wayName = [](Way way) {
        return way == Way::kPulled ? "pulled by an appsink in its process" : "through fdsink into a pipe";
    };
    for (const auto& [way, byEngine] : pipeline1080p25)
        for (const auto& [engine, pipeline] : byEngine)
            if (const auto ours = ours1080p25.find(engine);
                ours != ours1080p25.end() && pipeline.distinct > 0 && ours->second.distinct > 0)
                std::printf(
                    "quenvarsrc on %s (%s) / ours, CPU s per 1000 distinct pictures at 1920x1080@25: %.3f\n",
                    engine.c_str(), wayName(way), pipeline.CpuPerThousand() / ours->second.CpuPerThousand());
    const auto theirsPulled = theirs1080p25.find(Way::kPulled);
    const bool wpesrcRated = theirsPulled != theirs1080p25.end() && theirsPulled->second.distinct > 0;
    if (wpesrcRated) {
        if (!wpesrcProblem.empty())
            std::printf("wpesrc could not be measured in every case: %s\n", wpesrcProblem.c_str());
        for (const auto& [way, byEngine] : pipeline1080p25)
            for (const auto& [engine, pipeline] : byEngine)
                if (const auto theirs = theirs1080p25.find(way);
                    theirs != theirs1080p25.end() && theirs->second.distinct > 0 && pipeline.distinct > 0)
                    std::printf(
                        "quenvarsrc on %s / wpesrc, both %s, CPU s per 1000 distinct pictures at "
                        "1920x1080@25: %.3f\n",
                        engine.c_str(), wayName(way),
                        pipeline.CpuPerThousand() / theirs->second.CpuPerThousand());
        if (const auto piped = theirs1080p25.find(Way::kPiped);
            piped != theirs1080p25.end() && piped->second.distinct > 0)
            for (const auto& [engine, ours] : ours1080p25)
                if (ours.distinct > 0)
                    std::printf(
                        "ours on %s / wpesrc through fdsink into a pipe, CPU s per 1000 distinct pictures at "
                        "1920x1080@25: %.3f\n",
                        engine.c_str(), ours.CpuPerThousand() / piped->second.CpuPerThousand());
        std::printf(
            "ratio: CPU s per 1000 distinct pictures at 1920x1080@25, ours / wpesrc pulled by an appsink "
            "(endtoend: qtwebengine, endtoend-ENGINE: another engine)\n");
    } else {
        if (wpesrcProblem.empty()) wpesrcProblem = "wpesrc delivered no distinct pictures at 1920x1080@25";
        std::printf("wpesrc could not be measured here: %s\n", wpesrcProblem.c_str());
        std::printf(
            "ratio against a stand-in: Vitrel alone on a region read at the host's rate (no element), on the "
            "same engine\n");
    }
    // Qt WebEngine's line goes last: it is the benchmark's own ratio, as before the second engine.
    std::vector<std::string> ratedEngines = engines;
    std::stable_partition(ratedEngines.begin(), ratedEngines.end(),
                          [](const std::string& engine) { return engine != frame::kQtWebEngine; });
    int status = 0;
    for (const std::string& engine : ratedEngines) {
        const auto ours = ours1080p25.find(engine);
        if (ours == ours1080p25.end() || ours->second.distinct == 0) {
            std::fprintf(stderr,
                         "endtoend bench: no distinct pictures from the element at 1920x1080@25 on %s\n",
                         engine.c_str());
            status = 1;
            continue;
        }
        Figures baseline;
        if (wpesrcRated) {
            baseline = theirsPulled->second;
        } else {
            try {
                baseline = MeasureRendererAlone(VITREL_PATH, page, cases[0], engine);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "endtoend bench: Vitrel alone on %s: %s\n", engine.c_str(),
                             error.what());
                status = 1;
                continue;
            }
            PrintRow(Side("Vitrel", engine), cases[0], baseline);
            if (baseline.distinct == 0) {
                std::fprintf(stderr, "endtoend bench: no distinct pictures from Vitrel alone on %s\n",
                             engine.c_str());
                status = 1;
                continue;
            }
        }
        std::printf("%s: ratio=%.3f\n", bench::RatioName("endtoend", engine).c_str(),
                    ours->second.CpuPerThousand() / baseline.CpuPerThousand());
    }
    std::fflush(stdout);
    return status;
}
