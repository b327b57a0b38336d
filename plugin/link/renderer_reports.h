#pragma once

// What a renderer says back on its action socket: a line for the element to report (an action that
// failed, a graphic that cannot be shown), the result of each action it carried out, and that it has
// disposed of its graphic. Messages are framed as the actions are, each one JSON object:
//   {"result": "done" | "failed", "action": NAME, "line": TEXT (failed only)}
//   {"line": TEXT}
//   {"disposed": true}

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/message_framer.h"

namespace plugin::link {

class RendererReports {
public:
    using LineSink = std::function<void(std::string line)>;

    explicit RendererReports(LineSink onLine);

    // Reads what the renderer has written so far, without waiting; false once the socket has ended or the
    // stream is broken (the framer is then ready for the next renderer).
    bool Read(int socket);
    // Waits up to `limit` for the renderer to say that it has disposed of its graphic, reading everything
    // else it says on the way; false when it did not say so in time, or its socket ended.
    bool WaitForDisposed(int socket, std::chrono::milliseconds limit);
    // A new renderer: a message the last one left half-written is dropped.
    void Restart();

    std::uint32_t Done() const { return m_done; }
    std::uint32_t Failed() const { return m_failed; }

private:
    void Take(std::string_view message);

    LineSink m_onLine;
    frame::MessageFramer m_framer;
    bool m_disposed = false;
    std::atomic<std::uint32_t> m_done{0};
    std::atomic<std::uint32_t> m_failed{0};
};

}  // namespace plugin::link
