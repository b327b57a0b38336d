// What the element's pictures cost in the world's form (top-down, straight alpha, as quenvarsrc asks for
// them) against its own form, one copy of the picture: CopyFrameAs against CopyFrame, unsmoothed, at 1920 x
// 1080 on three kinds of picture: an opaque page, a title (clear but for a strap with soft edges) and a
// picture translucent throughout. The plain routine on the same pictures shows what the vector one saves.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/ratio_report.h"
#include "common/straight_alpha.h"
#include "plugin/link/frame_filter.h"
#include "tools/end_on_signals.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kPictureBytes = std::size_t{kWidth} * kHeight * 4;

enum class Kind { kOpaque, kTitle, kTranslucent };

// A premultiplied picture of that kind, the same in every run.
std::vector<std::uint8_t> Picture(Kind kind) {
    std::vector<std::uint8_t> picture(kPictureBytes);
    std::mt19937 random(3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t alpha = 255;
            if (kind == Kind::kTranslucent) {
                alpha = static_cast<std::uint8_t>(1 + random() % 254);
            } else if (kind == Kind::kTitle) {
                // The strap: rows 800 to 950, its top and bottom eight rows and its ends fading.
                const int edge = std::min({y - 800, 950 - y, x - 100, 1820 - x});
                alpha = edge < 0 ? 0 : edge >= 8 ? 255 : static_cast<std::uint8_t>(32 * edge);
            }
            std::uint8_t* pixel =
                &picture[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4];
            for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>(random() % (alpha + 1u));
            pixel[3] = alpha;
        }
    }
    return picture;
}

void OwnForm(benchmark::State& state) {
    const std::vector<std::uint8_t> source = Picture(Kind::kOpaque);
    std::vector<std::uint8_t> target(kPictureBytes), scratch;
    for (auto _ : state) {
        plugin::link::CopyFrame(source.data(), target.data(), kWidth, kHeight, false, false, scratch);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictureBytes));
}

void WorldForm(benchmark::State& state, Kind kind) {
    const std::vector<std::uint8_t> source = Picture(kind);
    std::vector<std::uint8_t> target(kPictureBytes), scratch, smoothed;
    for (auto _ : state) {
        plugin::link::CopyFrameAs(source.data(), target.data(), kWidth, kHeight, false, false, true, true,
                                  scratch, smoothed);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictureBytes));
}

// The same lines, bottom-up, through the plain routine.
void WorldFormPlain(benchmark::State& state, Kind kind) {
    const std::vector<std::uint8_t> source = Picture(kind);
    std::vector<std::uint8_t> target(kPictureBytes);
    constexpr std::size_t kLine = std::size_t{kWidth} * 4;
    for (auto _ : state) {
        for (std::size_t y = 0; y < kHeight; ++y)
            frame::StraightenPixelsPlain(source.data() + (kHeight - 1 - y) * kLine, target.data() + y * kLine,
                                         kWidth);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictureBytes));
}

BENCHMARK(OwnForm)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(WorldForm, opaque, Kind::kOpaque)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(WorldForm, title, Kind::kTitle)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(WorldForm, translucent, Kind::kTranslucent)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(WorldFormPlain, opaque, Kind::kOpaque)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(WorldFormPlain, title, Kind::kTitle)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(WorldFormPlain, translucent, Kind::kTranslucent)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    tools::EndOnSignals("bench_straight_alpha");
    // The ratio is the vector routine's worst case over the picture's own form; the plain routine's times
    // stand above it.
    const std::string base = "OwnForm/min_time:1.000";
    return bench::RunWithRatios(argc, argv, "straight_alpha",
                                {{"WorldForm/opaque/min_time:1.000", base},
                                 {"WorldForm/title/min_time:1.000", base},
                                 {"WorldForm/translucent/min_time:1.000", base}});
}
