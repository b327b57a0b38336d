/*
 * Times the hand-over of pictures from an element that runs in a server process of its own.
 * PutRemoteElementOnAir registers and activates the server, starts the element and waits for its
 * first picture, leaving its interfaces in g_remote. The benchmarks, the round trip report and the
 * shutdown work on that one shared element, so the start has to succeed before they run.
 * TakeRemoteElementOffAir goes last, because it empties g_remote.
 */
#include "bench/getframe_remote.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/source/host_callback.h"
#include "platform/com/apartment.h"
#include "platform/com/class_table.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/named_event.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/identifiers.h"
#include "plugin/remote/picture_buffer.h"
#include "plugin/remote/shared_frame_buffer.h"

namespace bench {

namespace {

// Answers each announcement with S_OK and pulls nothing, so that the benchmark loops decide when a
// picture is taken.
class NoCallBack final : public com::ComObject<NoCallBack, IVqTitleCallBack> {
public:
    HRESULT Invalidate(LONG) override { return S_OK; }
    HRESULT StateChanged(LONG) override { return S_OK; }
    HRESULT FrameReady() override { return S_OK; }
};

// One element seen through four interfaces: title comes from the activation, the others are
// queried from it or from video. The folder holds the private registry and serves as the runtime
// directory.
struct Remote {
    std::filesystem::path folder;
    int width = 0, height = 0;
    com::ComPtr<IVqExternalTitle> title;
    com::ComPtr<IVqTitleRunTime> runTime;
    com::ComPtr<IVqTitleVideoSource> video;
    com::ComPtr<ISharedFrameBuffer> shared;
    std::optional<platform::NamedEvent> event;
};

Remote g_remote;

void RemoteGetFrame(benchmark::State& state, bool filters, bool sharedBuffer) {
    if (!g_remote.video) return state.SkipWithError("no element in the server");
    // The properties are found by name, since their indexes are not fixed here. This runs before
    // the timed loop and adds nothing to the figures.
    for (const wchar_t* name : {L"hFilter", L"vFilter"}) {
        LONG count = 0;
        g_remote.title->get_PropertyCount(&count);
        for (LONG index = 0; index < count; ++index) {
            PropertyInfo info{};
            if (FAILED(g_remote.title->GetPropertyInfo(index, &info))) continue;
            if (com::BstrView(info.name) == name)
                g_remote.title->SetPropertyValue(index, com::Variant(filters ? 1 : 0));
            // The strings and variants of a filled PropertyInfo are the caller's to free, for each
            // property, matching or not. The name is compared above, before it goes.
            for (BSTR text : {info.name, info.displayName, info.description, info.category})
                SysFreeString(text);
            VariantClear(&info.defaultValue);
            VariantClear(&info.values);
        }
    }
    // GetFrame's capacity counts pixels, not bytes: 1920 x 1080 gives 2,073,600, and the memory
    // behind it is four times that, 8,294,400 bytes.
    const LONG capacity = g_remote.width * g_remote.height;
    std::vector<BYTE> own(static_cast<std::size_t>(capacity) * 4);
    BYTE* pixels = own.data();
    // Without sharedBuffer the target stays this process's own vector, which the server was never
    // told about; filters_off_own_buffer measures that case.
    if (sharedBuffer) g_remote.shared->GetFrameBuffer(capacity, &pixels);
    LONG width = 0, height = 0, alpha = 0, flag = 0;
    for (auto _ : state) {
        if (g_remote.video->GetFrame(capacity, &width, &height, &alpha, &flag, pixels) != 0)
            state.SkipWithError("GetFrame failed");
        benchmark::DoNotOptimize(pixels);
        benchmark::ClobberMemory();
    }
}

// The server's copy alone, into two buffers of the host's in turn, as a host that holds the picture on air
// while the next one comes has it: three whole pictures of memory go through the caches, not two.
void RemoteGetFrameInTurn(benchmark::State& state) {
    if (!g_remote.video) return state.SkipWithError("no element in the server");
    const LONG capacity = g_remote.width * g_remote.height;
    plugin::remote::PictureBuffer buffers[2] = {
        plugin::remote::PictureBuffer::Create(static_cast<std::size_t>(capacity) * 4),
        plugin::remote::PictureBuffer::Create(static_cast<std::size_t>(capacity) * 4)};
    // Both buffers are bound before the timing starts, so the loop pays for GetFrame and not for
    // the binding.
    for (const auto& buffer : buffers)
        if (!buffer || FAILED(g_remote.shared->BindFrameBuffer(buffer.Fd(), buffer.Bytes(), buffer.Data())))
            return state.SkipWithError("no buffer of the host's");
    LONG width = 0, height = 0, alpha = 0, flag = 0;
    int next = 0;
    for (auto _ : state) {
        BYTE* pixels = buffers[next].Data();
        next = 1 - next;
        if (g_remote.video->GetFrame(capacity, &width, &height, &alpha, &flag, pixels) != 0)
            state.SkipWithError("GetFrame failed");
        benchmark::DoNotOptimize(pixels);
        benchmark::ClobberMemory();
    }
    // Unbound while the buffers still exist: they are destroyed when the function returns.
    for (const auto& buffer : buffers) g_remote.shared->UnbindFrameBuffer(buffer.Data());
}

// What titlehost does for each picture of an element in the server: its callback's pull on the
// announcement, and the run loop's take of that picture for the outputs.
void RemoteHostPull(benchmark::State& state) {
    if (!g_remote.video) return state.SkipWithError("no element in the server");
    const auto callBack = com::MakeComObject<host::HostCallBack>();
    callBack->Attach(g_remote.runTime.Get(), g_remote.video.Get());
    std::shared_ptr<const host::Picture> onAir;  // the run loop's, held until the next one
    for (auto _ : state) {
        callBack->FrameReady();
        // The previous picture is still held during FrameReady and is let go only by this
        // assignment, once the new one is in hand.
        onAir = callBack->Kept();
        if (!onAir) state.SkipWithError("no picture");
        benchmark::DoNotOptimize(onAir);
        benchmark::ClobberMemory();
    }
    callBack->Detach();
}

// The captured values are filters, then sharedBuffer. The case name and MinTime both become part
// of the benchmark's name, as in "RemoteGetFrame/filters_off/min_time:1.000", which main's ratios
// look up; change them together.
BENCHMARK_CAPTURE(RemoteGetFrame, filters_off, false, true)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(RemoteGetFrame, filters_on, true, true)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(RemoteGetFrame, filters_off_own_buffer, false, false)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
BENCHMARK(RemoteGetFrameInTurn)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(RemoteHostPull)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

bool PutRemoteElementOnAir(int width, int height) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::string pattern = (std::filesystem::temp_directory_path() / "getframe-bench-XXXXXX").string();
    g_remote.folder = mkdtemp(pattern.data());
    g_remote.width = width, g_remote.height = height;
    // Set before the registration below, as the command it starts inherits this environment.
    setenv("XDG_RUNTIME_DIR", g_remote.folder.c_str(), 1);
    setenv("QUENVAR_REGISTRY", (g_remote.folder / "registry.txt").c_str(), 1);
    setenv("QUENVAR_RENDERER", FAKE_RENDERER_PATH, 1);
    // The quotes keep a path with spaces one word for the shell.
    if (std::system(("'" + std::string(QUENVAR_PATH) + "' -RegServer").c_str()) != 0) return false;
    const auto callBack = com::MakeComObject<NoCallBack>();
    // The chain stops at the first failure, and its order matters: shared is queried from video,
    // which must be there first.
    if (FAILED(CoCreateInstance(CLSID_VqTMExtRTPlugIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IVqExternalTitle,
                                g_remote.title.PutVoid())) ||
        FAILED(g_remote.title.As(g_remote.runTime)) || FAILED(g_remote.title.As(g_remote.video)) ||
        FAILED(g_remote.video.As(g_remote.shared)) ||
        FAILED(g_remote.title->Init({2, 2}, callBack.Get(), TRUE, 0x0409)))
        return false;
    g_remote.title->put_Size({width, height});
    g_remote.runTime->put_Task(com::MakeBstr(L"fake:stay").get());
    // The process id keeps the names of benchmarks running side by side apart.
    const std::string eventName = "getframe-bench-" + std::to_string(getpid());
    g_remote.event.emplace(platform::NamedEvent::Create(eventName));
    g_remote.runTime->Init(com::MakeBstr(platform::FromUtf8(eventName)).get());
    // The element holds the event now: its name goes, as a host's does, so that a benchmark ended by a
    // signal leaves none.
    g_remote.event->RemoveName();
    g_remote.runTime->Notify(4, 0, 0);
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height * 4);
    LONG w = 0, h = 0, a = 0, f = 0;
    // Up to 500 tries with 20 ms between them, so about 10 s of waiting besides the calls
    // themselves; the first picture delivered ends it.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (g_remote.video->GetFrame(width * height, &w, &h, &a, &f, pixels.data()) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ReportControlRoundTrip() {
    if (!g_remote.runTime) return;
    std::vector<double> micros;
    for (int k = 0; k < 3000; ++k) {
        LONG width = 0;
        const auto start = std::chrono::steady_clock::now();
        g_remote.runTime->get_FrameWidth(&width);
        // The second clock reading is taken before push_back runs, so the vector's growth is not
        // timed.
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    // With 3000 sorted samples these are the elements at 1500 and 2850.
    std::printf("control call round trip (get_FrameWidth through the server): median %.1f us, p95 %.1f us\n",
                micros[micros.size() / 2], micros[micros.size() * 95 / 100]);
}

void TakeRemoteElementOffAir() {
    if (g_remote.runTime) g_remote.runTime->Uninit();
    // Copied first, because the reset below clears the path along with the interfaces. The folder
    // is removed only after those are released, and the error code keeps a failed removal from
    // throwing.
    const std::filesystem::path folder = g_remote.folder;
    g_remote = Remote{};
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace bench
