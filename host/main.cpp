// titlehost: the reference host. Puts one page on air through one element, pulls its pictures at the
// host's rate and writes them where the command line says.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/contact_sheet.h"
#include "host/element_source.h"
#include "host/host_options.h"
#include "host/png_output.h"
#include "host/progress_line.h"
#include "host/run_loop.h"
#include "host/synthetic_source.h"
#include "host/tick_clock.h"
#include "host/y4m_output.h"

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
std::atomic<bool> g_stop{false};

void OnStopSignal(int) {
    g_stop.store(true);
}

// The first Ctrl-C or SIGTERM ends the run at the next tick, so the source and the outputs are closed
// properly; the handler then goes, so a second one ends the program at once. A reader of the video
// stream that goes away shows as a failed write, not as a deadly SIGPIPE.
void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

// The rate of the synthetic source: off the host's usual rates, so both repeats and skipped pictures occur.
constexpr double kSyntheticPerSecond = 30;

int Fail(host::ExitCode code, const std::string& message) {
    std::fprintf(stderr, "titlehost: %s\n", message.c_str());
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace host;
    HostOptions options;
    try {
        options = ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        return Fail(kExitUsage, std::string(error.what()) + " (titlehost --help shows the options)");
    }
    if (options.help) {
        std::fputs(kHostUsage, stdout);
        return kExitOk;
    }
    if (options.y4m && isatty(STDOUT_FILENO))
        return Fail(kExitUsage, "--y4m writes a video stream: send standard output to a file or a pipe");

    std::string task;
    if (!options.page.empty()) {
        try {
            task = PageTask(options.page);
        } catch (const PageError& error) {
            return Fail(kExitNoPage, error.what());
        }
    }

    CatchStopSignals();
    std::ios::sync_with_stdio(false);

    std::unique_ptr<PictureSource> source;
    try {
        if (options.synthetic)
            source = std::make_unique<SyntheticSource>(options.geometry.width, options.geometry.height,
                                                       kSyntheticPerSecond);
        else
            source = StartElementSource(
                {task, options.geometry, options.filters, options.rate, options.language, options.inProcess});
    } catch (const SourceError& error) {
        return Fail(kExitSourceFailed, error.what());
    }

    std::vector<std::unique_ptr<PictureOutput>> outputs;
    ContactSheet* sheet = nullptr;
    try {
        if (options.y4m) {
            // The element's own answer: a grid may have snapped the size it was given.
            PictureSize size = source->FrameSize();
            if (size.width <= 0 || size.height <= 0) size = {options.geometry.width, options.geometry.height};
            outputs.push_back(
                std::make_unique<Y4mOutput>(std::cout, size.width, size.height, options.rate, *options.y4m));
        }
        if (!options.pngFolder.empty())
            outputs.push_back(
                std::make_unique<PngOutput>(options.pngFolder, options.pngEvery, options.pngTimes));
        if (!options.contactSheet.empty()) {
            auto owned = std::make_unique<ContactSheet>(options.contactSheet, options.rate);
            sheet = owned.get();
            outputs.push_back(std::move(owned));
        }
        if (!options.quiet) outputs.push_back(std::make_unique<ProgressLine>(stderr, options.rate));
    } catch (const OutputClosed& error) {
        if (!options.quiet) std::fprintf(stderr, "titlehost: %s\n", error.what());
        return kExitOk;
    } catch (const OutputError& error) {
        return Fail(kExitOutputFailed, error.what());
    }

    std::vector<PictureOutput*> taking;
    for (const auto& output : outputs) taking.push_back(output.get());
    SteadyTickClock clock(options.rate);
    HostRun run(*source, clock, options.rate, options.Ticks(), std::move(taking));
    const RunResult result = run.Run(g_stop);

    switch (result.end) {
        case RunEnd::kSourceFailed:
            return Fail(kExitSourceFailed, result.message);
        case RunEnd::kOutputFailed:
            return Fail(kExitOutputFailed, result.message);
        case RunEnd::kInterrupted:
            if (!result.message.empty() && !options.quiet)
                std::fprintf(stderr, "titlehost: %s\n", result.message.c_str());
            break;
        case RunEnd::kCompleted:
            break;
    }
    if (sheet != nullptr && sheet->Times().empty() && !options.quiet)
        std::fprintf(stderr, "titlehost: no picture arrived, so no contact sheet was written\n");
    return kExitOk;
}
