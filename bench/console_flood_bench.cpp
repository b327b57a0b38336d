// What a page that floods its console costs the output, on each of the renderer's engines: a page that
// moves on at every animation frame while it writes 4000 console lines every 200 ms, against the same page
// quiet in the same run. For each: new pictures a second and the fewest in any second of the run. Not a
// Google benchmark: one timed run per engine and case.
//
//   bench_console_flood [--engine chromium|qtwebengine|both] [VITREL]
// The ratio is the quiet page's pictures a second over the flooding page's in its worst second: 1 when
// the flood costs the output nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_engines.h"
#include "tools/end_on_signals.h"
#include "tools/renderer_session.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRate = 25.0;
constexpr auto kWindow = std::chrono::seconds(8);
const frame::FrameGeometry kGeometry{320, 180, 0, 0, 0, 0};

struct Figures {
    double perSecond = 0;
    long long worstSecond = 0;
};

// New pictures of `page` for the window after its first, counted a second at a time.
Figures Measure(const std::string& vitrel, const std::string& engine, const std::string& page) {
    tools::RendererSession session(vitrel, kGeometry, page, "bench", kRate,
                                   {"--" + std::string(frame::kEngineSwitch) + "=" + engine});
    frame::FrameHeader& header = session.Header();
    const auto take = [&](Clock::time_point until) {
        while (Clock::now() < until) {
            if (session.Renderer().HasExited()) throw std::runtime_error("the renderer ended");
            if (frame::IsFrameReady(header)) {
                frame::ClearFrameReady(header);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    if (!take(Clock::now() + std::chrono::seconds(30))) throw std::runtime_error("no first picture");
    std::vector<long long> seconds(static_cast<std::size_t>(kWindow / std::chrono::seconds(1)), 0);
    const auto start = Clock::now();
    for (std::size_t k = 0; k < seconds.size(); ++k)
        while (take(start + std::chrono::seconds(k + 1))) ++seconds[k];
    Figures figures;
    for (const long long count : seconds) figures.perSecond += static_cast<double>(count);
    figures.perSecond /= static_cast<double>(seconds.size());
    figures.worstSecond = *std::min_element(seconds.begin(), seconds.end());
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    tools::EndOnSignals("bench_console_flood");
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::optional<std::vector<std::string>> asked =
        bench::TakeEnginesOrSay(arguments, "console flood bench", "bench_console_flood");
    if (!asked) return 2;
    const std::string vitrel = arguments.empty() ? VITREL_PATH : arguments.front();
    const std::string page = std::string(BENCH_PAGES) + "/console_flood.html";
    std::printf(
        "%s at %.0f a second: new pictures a second quiet, then flooding (4000 console lines every "
        "200 ms), and the flood's worst second\n",
        page.c_str(), kRate);
    int status = 0;
    for (const std::string& engine : *asked) {
        try {
            const Figures quiet = Measure(vitrel, engine, "file://" + page + "?quiet");
            const Figures flood = Measure(vitrel, engine, "file://" + page);
            std::printf("%-8s quiet %.1f/s; flooding %.1f/s, worst second %lld\n%s: ratio=%.3f\n",
                        bench::EngineLabel(engine), quiet.perSecond, flood.perSecond, flood.worstSecond,
                        bench::RatioName("console_flood", engine).c_str(),
                        quiet.perSecond / std::max<double>(1, static_cast<double>(flood.worstSecond)));
        } catch (const std::exception& error) {
            std::printf("%s: no figures: %s\n", bench::EngineLabel(engine), error.what());
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}
