// From the host's action to the page and to the picture: an element in this process on the real renderer,
// asked "custom mark N" of a bench graphic again and again, at 25 and 50 pictures a second. For each action
// it measures the time until the graphic ran it (the graphic answers its wall clock), until its answer is
// back, and until the first picture that shows it is in the region (GetFrame reads it as soon as it is
// marked). Baselines from the same run: a socket pair's round trip (the least any answer across two
// processes costs) and the picture period.
//   VITREL_ENGINE=chromium|qtwebengine chooses the engine; BENCH_CALLS the calls per rate (default 200).

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/in_process_element.h"
#include "common/action_answer.h"
#include "platform/com/com_object.h"
#include "platform/com/report_lines.h"
#include "platform/kernel/unique_fd.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/ext_rt_plug_in.h"
#include "plugin/link/renderer_program.h"
#include "tools/end_on_signals.h"

namespace {

using bench::BenchElement;
using bench::NoCallBack;

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// The answers as they come, by id, with the time they came.
class Answers {
public:
    void Take(const std::string& json) {
        const std::optional<frame::ActionAnswer> answer =
            frame::AnswerFromJson(nlohmann::json::parse(json, nullptr, false));
        if (!answer) return;
        std::lock_guard lock(m_mutex);
        m_came[answer->id] = {Clock::now(), *answer};
        m_changed.notify_all();
    }
    std::optional<std::pair<Clock::time_point, frame::ActionAnswer>> WaitFor(
        std::uint64_t id, std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, limit, [&] { return m_came.contains(id); })) return std::nullopt;
        return m_came[id];
    }
    std::optional<frame::ActionAnswer> Load() {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, came] : m_came)
            if (came.second.action == frame::kLoadVerb) return came.second;
        return std::nullopt;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::uint64_t, std::pair<Clock::time_point, frame::ActionAnswer>> m_came;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// A byte there and back between two threads over a socket pair, in ms.
double SocketRoundTrip() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
    const platform::UniqueFd here(pair[0]), there(pair[1]);
    std::thread echo([&] {
        char byte = 0;
        while (read(there.Get(), &byte, 1) == 1 && byte != 'q') (void)!write(there.Get(), &byte, 1);
    });
    std::vector<double> trips;
    for (int k = 0; k < 2000; ++k) {
        char byte = 'x';
        const auto start = Clock::now();
        (void)!write(here.Get(), &byte, 1);
        (void)!read(here.Get(), &byte, 1);
        trips.push_back(Millis(Clock::now() - start).count());
    }
    const char quit = 'q';
    (void)!write(here.Get(), &quit, 1);
    echo.join();
    return Percentile(trips, 0.5);
}

bool Shows(const std::vector<std::uint8_t>& pixels, int n) {
    const std::size_t middle = (std::size_t{kHeight / 2} * kWidth + kWidth / 2) * 4;
    // B, G, R, A
    return pixels[middle] == 200 && pixels[middle + 1] == (n / 256) % 256 && pixels[middle + 2] == n % 256;
}

int Run(double rate, int calls, double socketTrip) {
    const com::ComPtr<BenchElement> element = com::MakeComObject<BenchElement>();
    const com::ComPtr<NoCallBack> callBack = com::MakeComObject<NoCallBack>();
    if (FAILED(element->FinalConstruct()) ||
        FAILED(static_cast<IVqExternalTitle*>(element.Get())->Init({2, 2}, callBack.Get(), TRUE, 0x0409)))
        return 1;
    Answers answers;
    DWORD cookie = 0;
    element->AdviseLines(
        [&](ReportKind kind, const std::string& text) {
            if (kind == ReportKind::kAnswer) answers.Take(text);
        },
        &cookie);
    const std::string page = std::string(BENCH_PAGES) + "/action_latency/action_latency.ograf.json";
    element->put_Task(com::MakeBstr(platform::FromUtf8(page)).get());
    element->put_Size({kWidth, kHeight});
    element->put_FramesPerSecond(rate);
    element->Notify(4, 0, 0);
    if (element->WorkTick() != 0) {
        std::fprintf(stderr, "action: the renderer did not start\n");
        return 1;
    }
    // The element's own thread is not running: its tick is ours, every period, beside the calls.
    std::atomic<bool> ticking{true};
    std::thread ticker([&] {
        const auto period = std::chrono::duration<double>(1.0 / rate);
        auto next = Clock::now();
        while (ticking) {
            element->WorkTick();
            next += std::chrono::duration_cast<Clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    });
    const auto loaded = Clock::now() + std::chrono::seconds(30);
    while (!answers.Load() && Clock::now() < loaded)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
    std::vector<double> toPage, toAnswer, toPicture;
    const double periodMs = 1000.0 / rate;
    for (int n = 1; n <= calls; ++n) {
        // Asked at every phase of the picture period.
        std::this_thread::sleep_for(Millis(periodMs * ((n * 37) % 100) / 100.0 + periodMs));
        ULONGLONG id = 0;
        const auto asked = Clock::now();
        const double askedWall =
            std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        if (element->Ask(com::MakeBstr(L"custom mark " + std::to_wstring(n)).get(), &id) != S_OK) return 1;
        const auto answer = answers.WaitFor(id, std::chrono::seconds(5));
        if (!answer || answer->second.status != frame::AnswerStatus::Done) {
            std::fprintf(stderr, "action: mark %d was not answered done\n", n);
            continue;
        }
        toAnswer.push_back(Millis(answer->first - asked).count());
        if (!answer->second.result.empty()) toPage.push_back(std::stod(answer->second.result) - askedWall);
        const auto until = asked + std::chrono::seconds(2);
        LONG width = 0, height = 0, alpha = 0, flag = 0;
        while (Clock::now() < until) {
            if (element->GetFrame(kWidth * kHeight, &width, &height, &alpha, &flag, pixels.data()) == 0 &&
                Shows(pixels, n)) {
                toPicture.push_back(Millis(Clock::now() - asked).count());
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ticking = false;
    ticker.join();
    element->UnadviseLines(cookie);
    element->Notify(0, 0, 0);

    const double p50 = Percentile(toAnswer, 0.5), p99 = Percentile(toAnswer, 0.99);
    std::printf("action at %g/s: to the page p50 %.2f ms p99 %.2f ms (%zu actions)\n", rate,
                Percentile(toPage, 0.5), Percentile(toPage, 0.99), toPage.size());
    const double picture50 = Percentile(toPicture, 0.5), picture99 = Percentile(toPicture, 0.99);
    std::printf(
        "action at %g/s: answered p50 %.2f ms p99 %.2f ms (%zu actions; socket pair round trip %.3f ms,"
        " ratio %.1f)\n",
        rate, p50, p99, toAnswer.size(), socketTrip, socketTrip > 0 ? p50 / socketTrip : 0.0);
    std::printf(
        "action at %g/s: first picture that shows it p50 %.1f ms p99 %.1f ms = %.2f / %.2f periods (%zu"
        " seen)\n",
        rate, picture50, picture99, picture50 / periodMs, picture99 / periodMs, toPicture.size());
    std::printf("action_%g: ratio=%.2f\n", rate, picture50 / periodMs);
    return toPicture.size() == static_cast<std::size_t>(calls) ? 0 : 1;
}

}  // namespace

int main() {
    tools::EndOnSignals("bench_action");
    setenv(plugin::link::kRendererVariable, VITREL_PATH, 1);
    const char* given = std::getenv("BENCH_CALLS");
    const int calls = given != nullptr ? std::max(1, std::atoi(given)) : 200;
    const double socketTrip = SocketRoundTrip();
    int result = 0;
    for (const double rate : {25.0, 50.0}) result |= Run(rate, calls, socketTrip);
    return result;
}
