// OnPaint of a 1920 x 1080 picture into a region, against a plain memcpy of the same bytes.

#include <cstring>
#include <memory>
#include <vector>

#include "bench/ratio_report.h"
#include "common/frame_region.h"
#include "renderer/engine/fake/fake_browser.h"
#include "renderer/output/frame_render_handler.h"
#include "tools/end_on_signals.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The size_t comes first so that the whole product is computed in that type: 8,294,400 bytes.
constexpr std::size_t kPictureBytes = std::size_t{kWidth} * kHeight * 4;

void Memcpy(benchmark::State& state) {
    // The target has 40 bytes more than the picture because the copy starts 40 bytes in. Filling
    // both vectors also touches their memory before the timing starts.
    std::vector<unsigned char> source(kPictureBytes, 1), target(kPictureBytes + 40, 0);
    for (auto _ : state) {
        std::memcpy(target.data() + 40, source.data(), kPictureBytes);
        // Together with ClobberMemory this makes the compiler treat the target as read, so it
        // cannot drop the copy.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictureBytes));
}

void OnPaint(benchmark::State& state, frame::FrameGeometry geometry) {
    // The region is sized for the geometry and its header written before the handler is given the
    // memory.
    std::vector<unsigned char> region(static_cast<std::size_t>(frame::RegionSize(geometry)), 0);
    frame::WriteHeader(*reinterpret_cast<frame::FrameHeader*>(region.data()), geometry);
    const int viewWidth = geometry.ViewWidth(), viewHeight = geometry.ViewHeight();
    // Sized by the view, not the picture, since OnPaint is handed the view's width and height; 4
    // bytes a pixel.
    std::vector<unsigned char> paint(std::size_t{4} * viewWidth * viewHeight, 1);
    renderer::AutoplayPending() = false;
    renderer::FrameRenderHandler handler(region.data(), region.size());
    auto browser = std::make_shared<engine::fake::FakeBrowser>();
    for (auto _ : state) {
        handler.OnPaint(browser, engine::PaintElementType::View, {}, paint.data(), viewWidth, viewHeight);
        benchmark::DoNotOptimize(region.data());
        benchmark::ClobberMemory();
    }
    // Counts the picture's bytes even when the view's size differs, so that the rate compares
    // directly with Memcpy's.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictureBytes));
}

BENCHMARK(Memcpy)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(OnPaint, no_crop, frame::FrameGeometry{kWidth, kHeight})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(OnPaint, crops, frame::FrameGeometry{kWidth, kHeight, 10, 20, 30, 40})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    tools::EndOnSignals("bench_paint");
    // Each pair sets an OnPaint case against Memcpy. The names are the library's full ones, in
    // which MinTime(1.0) appears as "min_time:1.000", so a change to the minimum time above must
    // be made here too.
    return bench::RunWithRatios(argc, argv, "paint",
                                {{"OnPaint/no_crop/min_time:1.000", "Memcpy/min_time:1.000"},
                                 {"OnPaint/crops/min_time:1.000", "Memcpy/min_time:1.000"}});
}
