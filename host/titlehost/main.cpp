// titlehost: the reference host. Puts one page on air through one element, pulls its pictures at the
// host's rate and writes them where the command line says.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/action_answer.h"
#include "host/source/element_source.h"
#include "host/titlehost/action_timeline.h"
#include "host/titlehost/announcement_clock.h"
#include "host/titlehost/command_reader.h"
#include "host/titlehost/host_options.h"
#include "host/titlehost/output_set.h"
#include "host/titlehost/run_loop.h"
#include "host/titlehost/synthetic_source.h"
#include "host/titlehost/tick_clock.h"
#include "platform/kernel/stop_signals.h"
#include "plugin/element/snapped_size.h"

namespace {

// The rate of the synthetic source: off the host's usual rates, so both repeats and skipped pictures occur.
constexpr double kSyntheticPerSecond = 30;

int Fail(host::ExitCode code, const std::string& message) {
    std::fprintf(stderr, "titlehost: %s\n", message.c_str());
    return code;
}

void Say(const std::string& line) {
    std::fprintf(stderr, "titlehost: %s\n", line.c_str());
}

// What became of the page's loads: a page none of whose loads went well never loaded.
struct Loads {
    std::atomic<bool> failed{false};
    std::atomic<bool> done{false};
};

host::ElementSettings SettingsOf(const host::HostOptions& options, const std::string& task, Loads& loads) {
    host::ElementSettings settings;
    settings.task = task;
    settings.geometry = options.geometry;
    settings.filters = options.filters;
    settings.rate = options.rate;
    settings.language = options.language;
    settings.inProcess = options.inProcess;
    settings.data = options.data;
    settings.engine = options.engine;
    if (options.offline) {
        settings.offline = host::OfflineRunOf(options);
        // Their times are the page's: each is carried out before the first picture of its time.
        settings.timedActions = options.calls;
        // The one engine that makes them, also where the renderer's own choice would be another.
        if (settings.engine.empty()) settings.engine = "chromium";
    }
    // Each action the page did not carry out is one line; what it did shows in the progress line's counts.
    settings.onAnswer = [&loads](std::uint64_t, const frame::ActionAnswer& answer) {
        const bool done = answer.status == frame::AnswerStatus::Done;
        if (answer.action == frame::kLoadVerb) (done ? loads.done : loads.failed) = true;
        if (!done) Say(frame::AnswerLine(answer));
    };
    return settings;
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
    if ((options.y4m || options.bgra) && isatty(STDOUT_FILENO))
        return Fail(kExitUsage, std::string(options.y4m ? "--y4m" : "--bgra") +
                                    " writes a video stream: send standard output to a file or a pipe");

    std::string task;
    if (!options.page.empty()) {
        try {
            task = PageTask(options.page);
        } catch (const PageError& error) {
            return Fail(kExitNoPage, error.what());
        }
    }

    // Outputs that cannot be written are refused before the element (and its renderer) is made; the
    // outputs themselves are made later, at the size the element answers.
    try {
        CheckOutputs(options);
    } catch (const OutputError& error) {
        return Fail(kExitOutputFailed, error.what());
    }

    // Opened before the element is made, so that a file that cannot be read costs nothing.
    platform::UniqueFd commands;
    if (!options.commands.empty()) {
        try {
            commands = CommandReader::Open(options.commands);
        } catch (const std::runtime_error& error) {
            return Fail(kExitUsage, std::string("--commands: ") + error.what());
        }
    }

    const std::atomic<bool>& stop = platform::CatchStopSignals();
    const platform::StopWatchdogStandDown standDown;
    // A reader of the video stream that goes away shows as a failed write, not as a deadly SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);

    Loads loads;
    std::unique_ptr<PictureSource> source;
    try {
        if (options.synthetic)
            source = std::make_unique<SyntheticSource>(options.geometry.width, options.geometry.height,
                                                       kSyntheticPerSecond);
        else
            source = StartElementSource(SettingsOf(options, task, loads));
    } catch (const SourceError& error) {
        return Fail(kExitSourceFailed, error.what());
    }

    ActionSender* const sender = source->Actions();
    std::optional<CommandReader> reader;
    if (commands)
        reader.emplace(std::move(commands), std::string("--commands ").append(options.commands), Say,
                       [sender](frame::PageAction action, std::stop_token stop) {
                           if (!sender) return std::string("this source takes no actions");
                           return sender->Put(std::move(action), stop)
                                      ? std::string()
                                      : std::string("not queued, the run ends");
                       });
    // In an offline run the element has the timed actions already.
    ActionTimeline actions(sender, options.offline ? std::vector<TimedAction>{} : options.calls, Say);
    std::function<ActionCounts()> counts;
    if (options.HasActions())
        counts = [&] {
            ActionCounts answered = sender ? sender->Counts() : ActionCounts{};
            answered.failed += actions.Refused();
            return answered;
        };

    OutputSet outputs;
    try {
        // The element's own answer: a grid may have snapped the size it was given.
        PictureSize size = source->FrameSize();
        if (size.width <= 0 || size.height <= 0) size = {options.geometry.width, options.geometry.height};
        if (size.width != options.geometry.width || size.height != options.geometry.height)
            Say("--size " + std::to_string(options.geometry.width) + "x" +
                std::to_string(options.geometry.height) + " is snapped to " + std::to_string(size.width) +
                "x" + std::to_string(size.height) + " by the element, whose pictures are at least " +
                std::to_string(element::kMinimumWidth) + "x" + std::to_string(element::kMinimumHeight));
        outputs = MakeOutputs(options, size, stop, counts);
    } catch (const OutputClosed& error) {
        if (!options.quiet) std::fprintf(stderr, "titlehost: %s\n", error.what());
        return kExitOk;
    } catch (const OutputError& error) {
        return Fail(kExitOutputFailed, error.what());
    }

    SteadyTickClock steady(options.rate, &stop);
    // Offline, each picture is its own tick, as soon as it is made.
    AnnouncementClock announced(*source, stop, Say);
    TickClock& clock = options.offline ? static_cast<TickClock&>(announced) : steady;
    // The page's actions first at each tick, so that a tick's picture can already follow them.
    std::vector<PictureOutput*> taking = outputs.Taking();
    if (options.HasActions()) taking.insert(taking.begin(), &actions);
    HostRun run(*source, clock, options.rate, options.Ticks(), std::move(taking));
    const RunResult result = run.Run(stop);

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
    if (const std::string lost = source->Lost(); !lost.empty())
        return Fail(kExitSourceFailed, lost + ", and the element did not run again before the end");
    if (loads.failed && !loads.done) return Fail(kExitNotLoaded, "the page never loaded");
    if (source->Painted() == 0) return Fail(kExitNoPicture, "the page painted no picture in the whole run");
    return kExitOk;
}
