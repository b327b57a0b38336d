// The picture hand-over's copy of a 1920 x 1080 picture, smoothed and straight, against a plain memcpy.

#include <cstring>
#include <vector>

#include "bench/ratio_report.h"
#include "plugin/link/frame_filter.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::size_t kBytes = std::size_t{kWidth} * kHeight * 4;

std::vector<std::uint8_t> Source() {
    std::vector<std::uint8_t> source(kBytes);
    for (std::size_t i = 0; i < kBytes; ++i) source[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    return source;
}

void Memcpy(benchmark::State& state) {
    const auto source = Source();
    std::vector<std::uint8_t> target(kBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

void CopyFrame(benchmark::State& state, bool h, bool v) {
    const auto source = Source();
    std::vector<std::uint8_t> target(kBytes), scratch;
    for (auto _ : state) {
        plugin::link::CopyFrame(source.data(), target.data(), kWidth, kHeight, h, v, scratch);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(Memcpy)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(CopyFrame, filters_on, true, true)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(CopyFrame, h_only, true, false)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(CopyFrame, v_only, false, true)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(CopyFrame, filters_off, false, false)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, "getframe",
                                {{"CopyFrame/filters_off/min_time:1.000", "Memcpy/min_time:1.000"},
                                 {"CopyFrame/filters_on/min_time:1.000", "Memcpy/min_time:1.000"}});
}
