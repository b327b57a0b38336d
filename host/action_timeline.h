#pragma once

// The actions of a run on the host's clock: each is asked of the source at the first tick at or after its
// time, in the order given; a refusal is said in one line and the run goes on.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host_action.h"
#include "host/picture_source.h"
#include "host/run_loop.h"

namespace host {

class ActionTimeline final : public PictureOutput {
public:
    ActionTimeline(PictureSource& source, std::vector<TimedAction> actions,
                   std::function<void(const std::string& line)> say);
    void OnTick(const TickReport& report) override;

    std::uint64_t Done() const { return m_done; }
    std::uint64_t Failed() const { return m_failed; }

private:
    PictureSource& m_source;
    std::vector<TimedAction> m_actions;  // by time, stable
    std::size_t m_next = 0;
    std::function<void(const std::string&)> m_say;
    std::uint64_t m_done = 0;
    std::uint64_t m_failed = 0;
};

}  // namespace host
