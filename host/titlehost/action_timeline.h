#pragma once

// The actions of a run on the host's clock: each timed one is asked of the source at the first tick at or
// after its time, in the order given, and those that arrive while the run goes on (see CommandReader) at
// the tick after they arrive; a refusal is said in one line and the run goes on.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/basics/host_action.h"
#include "host/basics/picture_source.h"
#include "host/titlehost/run_loop.h"

namespace host {

class ActionTimeline final : public PictureOutput {
public:
    // `arriving`: the actions that arrived since it was last asked; empty: none come.
    using Arriving = std::function<std::vector<HostAction>()>;

    ActionTimeline(PictureSource& source, std::vector<TimedAction> actions,
                   std::function<void(const std::string& line)> say, Arriving arriving = {});
    void OnTick(const TickReport& report) override;

    // The actions the source took, and those it refused, so far.
    std::uint64_t Taken() const { return m_taken; }
    std::uint64_t Refused() const { return m_refused; }

private:
    void Ask(const HostAction& action);

    PictureSource& m_source;
    std::vector<TimedAction> m_actions;  // by time, stable
    std::size_t m_next = 0;
    std::function<void(const std::string&)> m_say;
    Arriving m_arriving;
    std::uint64_t m_taken = 0;
    std::uint64_t m_refused = 0;
};

}  // namespace host
