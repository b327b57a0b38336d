// The picture hand-over of a 1920 x 1080 picture against a plain memcpy of the same bytes: the copy
// alone (smoothed and straight), GetFrame through a running element with both filters on and off, and the
// cost of a tick with nothing to do; and GetFrame through the Quenvar server against GetFrame in the
// host's own process, with a control call's round trip.

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "bench/getframe_remote.h"
#include "bench/in_process_element.h"
#include "bench/ratio_report.h"
#include "platform/com/com_object.h"
#include "plugin/element/ext_rt_plug_in.h"
#include "plugin/link/frame_filter.h"
#include "plugin/link/renderer_program.h"
#include "tools/end_on_signals.h"

namespace {

using bench::BenchElement;
using bench::NoCallBack;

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

// An element on air with the fake renderer's picture in its region; its tick is the benchmark's.
com::ComPtr<BenchElement> g_element;

bool PutElementOnAir() {
    setenv(plugin::link::kRendererVariable, FAKE_RENDERER_PATH, 1);
    g_element = com::MakeComObject<BenchElement>();
    const com::ComPtr<NoCallBack> callBack = com::MakeComObject<NoCallBack>();
    if (FAILED(g_element->FinalConstruct()) ||
        FAILED(static_cast<IVqExternalTitle*>(g_element.Get())->Init({2, 2}, callBack.Get(), TRUE, 0x0409)))
        return false;
    g_element->put_Task(com::MakeBstr(L"fake:stay").get());
    g_element->put_Size({kWidth, kHeight});
    g_element->Notify(4, 0, 0);
    return g_element->WorkTick() == 0;
}

void GetFrame(benchmark::State& state, bool filters) {
    g_element->SetHFilter(filters ? 1 : 0);
    g_element->SetVFilter(filters ? 1 : 0);
    std::vector<std::uint8_t> target(kBytes);
    LONG width = 0, height = 0, alpha = 0, flag = 0;
    for (auto _ : state) {
        if (g_element->GetFrame(kWidth * kHeight, &width, &height, &alpha, &flag, target.data()) != 0)
            state.SkipWithError("GetFrame failed");
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

void IdleTick(benchmark::State& state) {
    // The picture taken: the tick finds nothing to start and nothing to announce.
    std::vector<std::uint8_t> target(kBytes);
    LONG width = 0, height = 0, alpha = 0, flag = 0;
    g_element->GetFrame(kWidth * kHeight, &width, &height, &alpha, &flag, target.data());
    for (auto _ : state) benchmark::DoNotOptimize(g_element->WorkTick());
}

BENCHMARK(Memcpy)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(CopyFrame, filters_on, true, true)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(CopyFrame, h_only, true, false)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(CopyFrame, v_only, false, true)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(CopyFrame, filters_off, false, false)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(GetFrame, filters_on, true)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(GetFrame, filters_off, false)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(IdleTick)->Unit(benchmark::kNanosecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    tools::EndOnSignals("bench_getframe");
    if (!PutElementOnAir()) {
        std::fprintf(stderr, "getframe: the element did not start its renderer\n");
        return 1;
    }
    if (!bench::PutRemoteElementOnAir(kWidth, kHeight)) {
        std::fprintf(stderr, "getframe: the element in the server did not start\n");
        return 1;
    }
    const int result = bench::RunWithRatios(
        argc, argv, "getframe",
        {{"CopyFrame/filters_off/min_time:1.000", "Memcpy/min_time:1.000"},
         {"CopyFrame/filters_on/min_time:1.000", "Memcpy/min_time:1.000"},
         {"GetFrame/filters_off/min_time:1.000", "Memcpy/min_time:1.000"},
         {"GetFrame/filters_on/min_time:1.000", "Memcpy/min_time:1.000"},
         {"RemoteGetFrame/filters_off/min_time:1.000", "GetFrame/filters_off/min_time:1.000"},
         {"RemoteGetFrame/filters_on/min_time:1.000", "GetFrame/filters_on/min_time:1.000"},
         {"RemoteHostPull/min_time:1.000", "RemoteGetFrame/filters_off/min_time:1.000"},
         {"RemoteHostPull/min_time:1.000", "RemoteGetFrameInTurn/min_time:1.000"}});
    bench::ReportControlRoundTrip();
    bench::TakeRemoteElementOffAir();
    // The element ends its renderer and region as it goes.
    g_element.Reset();
    return result;
}
