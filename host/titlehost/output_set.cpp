#include "host/titlehost/output_set.h"

#include <unistd.h>

#include <cmath>

#include "host/titlehost/contact_sheet.h"
#include "host/titlehost/encoder_output.h"
#include "host/titlehost/offline_progress.h"
#include "host/titlehost/output_files.h"
#include "host/titlehost/png_output.h"
#include "host/titlehost/progress_line.h"
#include "host/titlehost/queued_output.h"
#include "host/titlehost/raw_output.h"
#include "host/titlehost/y4m_output.h"

namespace host {

std::vector<PictureOutput*> OutputSet::Taking() const {
    std::vector<PictureOutput*> taking;
    for (const auto& output : outputs) taking.push_back(output.get());
    return taking;
}

void CheckOutputs(const HostOptions& options) {
    if (!options.pngFolder.empty()) MakeWritableFolder(options.pngFolder);
    if (!options.contactSheet.empty()) CheckWritableFile(options.contactSheet);
    if (!options.outFile.empty()) CheckWritableFile(options.outFile);
}

OutputSet MakeOutputs(const HostOptions& options, PictureSize size, const std::atomic<bool>& stop,
                      std::function<ActionCounts()> actions) {
    OutputSet set;
    std::vector<const QueuedOutput*> queued;
    // A second of ticks: a reader that starts late (an encoder still setting up) or a short stall loses
    // nothing. At most as many distinct pictures are held.
    // Offline, where nothing waits for a clock, the least queue is enough to keep the outputs busy while the
    // next picture is made, and holds fewer pictures of their own.
    const auto capacity = options.offline ? QueuedOutput::kLeastCapacity
                                          : static_cast<std::size_t>(std::llround(options.rate.PerSecond()));
    // An offline run drops nothing: an output that is behind holds the run back.
    const auto overflow = options.offline ? QueuedOutput::Overflow::kWait : QueuedOutput::Overflow::kDrop;
    auto add = [&](std::unique_ptr<PictureOutput> output, const char* name,
                   std::function<void()> abandon = {}) {
        auto on = std::make_unique<QueuedOutput>(std::move(output), name, capacity, stop, std::move(abandon),
                                                 overflow);
        queued.push_back(on.get());
        set.outputs.push_back(std::move(on));
    };
    if (options.y4m || options.bgra) {
        set.standardOutput = std::make_unique<AbandonableOutput>(STDOUT_FILENO);
        set.stream = std::make_unique<std::ostream>(set.standardOutput.get());
        AbandonableOutput* standardOutput = set.standardOutput.get();
        if (options.y4m)
            add(std::make_unique<Y4mOutput>(*set.stream, size.width, size.height, options.rate, *options.y4m),
                "y4m", [standardOutput] { standardOutput->Abandon(); });
        else
            add(std::make_unique<RawOutput>(*set.stream, size.width, size.height, *options.bgra), "bgra",
                [standardOutput] { standardOutput->Abandon(); });
    }
    if (!options.outFile.empty()) {
        auto encoder =
            std::make_unique<EncoderOutput>(options.outFile, size.width, size.height, options.rate);
        EncoderOutput* abandoned = encoder.get();
        add(std::move(encoder), "out", [abandoned] { abandoned->Abandon(); });
    }
    if (!options.pngFolder.empty())
        add(std::make_unique<PngOutput>(options.pngFolder, options.pngEvery, options.pngTimes,
                                        options.pngEveryTick),
            "png");
    if (!options.contactSheet.empty())
        add(std::make_unique<ContactSheet>(options.contactSheet, options.rate), "contact sheet");
    if (options.quiet) return set;
    if (options.offline)
        set.outputs.push_back(
            std::make_unique<OfflineProgress>(stderr, OfflineRunOf(options), std::move(actions)));
    else
        set.outputs.push_back(
            std::make_unique<ProgressLine>(stderr, options.rate, queued, std::move(actions)));
    return set;
}

}  // namespace host
