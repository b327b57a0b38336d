// What a graphic's load of a large file of its folder costs the output, on each of the renderer's
// engines: the graphic of tests/pages/large_file animates at 25 pictures a second while it loads a
// file of 250 MiB four times over, against the same graphic without the load in the same run. For each:
// new pictures a second, over the load and in its worst second; the load as a blob (what serving the file
// costs) and as an array buffer (what the page's own copy of it adds). Not a Google benchmark: one timed
// run per engine and case.
//
//   bench_graphic_load [--engine chromium|qtwebengine|both] [VITREL]
// The ratio is the pictures a second without the load over those in the worst second of the load as a
// blob: 1 when the load costs the output nothing.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_engines.h"
#include "tools/end_on_signals.h"
#include "tools/renderer_session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 25.0;
constexpr int kLoads = 4;
constexpr std::uint64_t kFileSize = std::uint64_t{250} << 20;
constexpr auto kBaselineWindow = std::chrono::seconds(4);
constexpr auto kLongestWait = std::chrono::seconds(90);
const frame::FrameGeometry kGeometry{96, 24, 0, 0, 0, 0};

// The graphic's folder with big.bin and one manifest per case: the graphic's own with the loads asked.
class Folder {
public:
    Folder() : m_folder(fs::temp_directory_path() / ("bench-graphic-load-" + std::to_string(getpid()))) {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        fs::copy_file(fs::path(LARGE_FILE_GRAPHIC) / "large_file.mjs", m_folder / "large_file.mjs");
        std::ofstream(m_folder / "big.bin").close();
        fs::resize_file(m_folder / "big.bin", kFileSize);
    }
    ~Folder() { fs::remove_all(m_folder); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The graphic's manifest with `loads` and `as` for its data's defaults.
    std::string Manifest(int loads, const std::string& as) const {
        nlohmann::json manifest =
            nlohmann::json::parse(std::ifstream(fs::path(LARGE_FILE_GRAPHIC) / "large_file.ograf.json"));
        manifest["schema"]["properties"]["loads"]["default"] = loads;
        manifest["schema"]["properties"]["as"]["default"] = as;
        const fs::path file = m_folder / (as + "_" + std::to_string(loads) + ".ograf.json");
        std::ofstream(file) << manifest.dump();
        return file.string();
    }

private:
    fs::path m_folder;
};

struct Figures {
    double seconds = 0;         // from the first picture in the state to the first after it
    long long pictures = 0;     // new pictures in that time
    long long worstSecond = 0;  // the fewest new pictures in a second that overlaps that time

    double PerSecond() const { return seconds > 0 ? static_cast<double>(pictures) / seconds : 0; }
};

// The fewest of `times` in a second that begins between `start` and `end`.
long long WorstSecond(const std::vector<Clock::time_point>& times, Clock::time_point start,
                      Clock::time_point end) {
    const auto second = std::chrono::seconds(1);
    std::vector<Clock::time_point> starts{start};
    for (const Clock::time_point time : times)
        if (time > start && time < end) starts.push_back(time);
    long long worst = static_cast<long long>(times.size());
    for (const Clock::time_point from : starts)
        worst = std::min<long long>(
            worst, std::count_if(times.begin(), times.end(),
                                 [&](Clock::time_point t) { return t > from && t <= from + second; }));
    return worst;
}

class Picture {
public:
    explicit Picture(tools::RendererSession& session) : m_session(session) {}
    // Takes the next picture, waiting for it; false when none came in time.
    bool Next() {
        frame::FrameHeader& header = m_session.Header();
        for (const auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
            if (frame::IsFrameReady(header)) {
                m_state = Value(0);
                m_animated = Value(-1);
                frame::ClearFrameReady(header);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    int State() const { return m_state; }
    std::uint32_t Animated() const { return m_animated; }

private:
    // Block `k` of the graphic's top row, its red channel; -1 for the animated block.
    std::uint32_t Value(int k) const {
        const unsigned char* region = m_session.Pixels() - frame::kHeaderSize;
        const unsigned char* pixel = region + frame::PixelOffset(kGeometry.width, kGeometry.height,
                                                                 k < 0 ? 4 : 8 * k + 4, k < 0 ? 20 : 4);
        if (k < 0) return pixel[0] | pixel[1] << 8 | pixel[2] << 16;
        return pixel[0] == 64 && pixel[1] == 64 ? pixel[2] : 0;
    }

    tools::RendererSession& m_session;
    int m_state = 0;
    std::uint32_t m_animated = 0;
};

// New pictures while the graphic is in `state`, from its first picture in it, for `window` at most; the
// pictures of the second after it count for its worst second.
Figures Measure(const std::string& vitrel, const std::string& engine, const std::string& manifest, int state,
                Clock::duration window) {
    // Four array buffers of 250 MiB that the page's collector has not yet let go would pass the page
    // memory limit's default, and the page would be loaded again.
    tools::RendererSession session(
        vitrel, kGeometry, manifest, "bench", kRate,
        {"--" + std::string(frame::kEngineSwitch) + "=" + engine, "--page-memory-limit=4096"});
    Picture picture(session);
    const auto giveUp = Clock::now() + kLongestWait;
    while (!(picture.Next() && picture.State() == state))
        if (Clock::now() > giveUp || session.Renderer().HasExited())
            throw std::runtime_error("the graphic never showed state " + std::to_string(state));
    std::vector<Clock::time_point> times;
    const auto start = Clock::now();
    auto end = start + window;
    std::uint32_t last = picture.Animated();
    for (auto now = start; now < end + std::chrono::seconds(1); now = Clock::now()) {
        if (session.Renderer().HasExited()) throw std::runtime_error("the renderer ended");
        if (now > giveUp) throw std::runtime_error("the load did not end");
        if (!picture.Next()) continue;
        if (picture.State() != state && end > Clock::now()) end = Clock::now();
        if (picture.Animated() != last) times.push_back(Clock::now());
        last = picture.Animated();
    }
    Figures figures;
    figures.seconds = std::chrono::duration<double>(end - start).count();
    figures.pictures =
        std::count_if(times.begin(), times.end(), [end](Clock::time_point t) { return t <= end; });
    figures.worstSecond = WorstSecond(times, start, end);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    tools::EndOnSignals("bench_graphic_load");
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::optional<std::vector<std::string>> asked =
        bench::TakeEnginesOrSay(arguments, "graphic load bench", "bench_graphic_load");
    if (!asked) return 2;
    std::vector<std::string> engines = std::move(*asked);
    const std::string vitrel = arguments.empty() ? VITREL_PATH : arguments.front();
    const Folder folder;
    std::printf(
        "%s at %.0f a second: new pictures a second without the load, then over %d loads of 250 MiB, "
        "and in their worst second; as a blob (the engine keeps the body as it comes) and as an "
        "array buffer (the page's thread copies it into one piece)\n",
        LARGE_FILE_GRAPHIC, kRate, kLoads);
    // Qt WebEngine's line goes last: it is the benchmark's own ratio.
    std::stable_partition(engines.begin(), engines.end(),
                          [](const std::string& engine) { return engine != frame::kQtWebEngine; });
    int status = 0;
    for (const std::string& engine : engines) {
        try {
            const Figures base = Measure(vitrel, engine, folder.Manifest(0, "blob"), 2, kBaselineWindow);
            const Figures blob = Measure(vitrel, engine, folder.Manifest(kLoads, "blob"), 1, kLongestWait);
            const Figures buffer =
                Measure(vitrel, engine, folder.Manifest(kLoads, "arraybuffer"), 1, kLongestWait);
            std::printf("%-8s without %.1f/s", bench::EngineLabel(engine), base.PerSecond());
            for (const auto& [name, load] : {std::pair{"blob", blob}, std::pair{"array buffer", buffer}})
                std::printf("; %s %.1f/s over %.2f s, worst second %lld", name, load.PerSecond(),
                            load.seconds, load.worstSecond);
            std::printf("\n%s: ratio=%.3f\n", bench::RatioName("graphic_load", engine).c_str(),
                        base.PerSecond() / std::max<double>(1, static_cast<double>(blob.worstSecond)));
        } catch (const std::exception& error) {
            std::printf("%s: no figures: %s\n", bench::EngineLabel(engine), error.what());
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}
