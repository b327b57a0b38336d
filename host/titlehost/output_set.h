#pragma once

// The outputs the command line asks for. Each one that writes pictures runs off the clock's thread on a
// queue of its own (see queued_output.h); the progress line, which only counts, stays on the clock's
// thread and comes last, so its summary sees every output's final count.

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "host/basics/picture_source.h"
#include "host/source/action_sender.h"
#include "host/titlehost/host_options.h"
#include "host/titlehost/output_stream.h"
#include "host/titlehost/run_loop.h"

namespace host {

struct OutputSet {
    std::unique_ptr<AbandonableOutput> standardOutput;  // for --y4m or --bgra
    std::unique_ptr<std::ostream> stream;
    std::vector<std::unique_ptr<PictureOutput>> outputs;  // in the order they take each tick

    std::vector<PictureOutput*> Taking() const;
};

// Finds out whether the file outputs can be written (the PNG folder made and writable, the contact sheet
// creatable) before anything else starts. Throws OutputError naming the first that cannot.
void CheckOutputs(const HostOptions& options);

// `size`: the pictures' size for the video streams. `stop`: set when the run is interrupted. `actions`:
// the counts of the page's actions for the progress line; empty in a run without actions. Throws
// OutputError (OutputClosed when the reader of the video stream has already gone) when an output cannot
// be made or cannot be written.
OutputSet MakeOutputs(const HostOptions& options, PictureSize size, const std::atomic<bool>& stop,
                      std::function<ActionCounts()> actions = {});

}  // namespace host
