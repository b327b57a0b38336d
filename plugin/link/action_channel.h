#pragma once

// The element's side of the renderer's action socket, on a thread of its own while a renderer runs: an action
// asked of the element is written to the renderer at once (not at the next picture tick), and what the
// renderer says back is read as it comes. The renderer answers each action it was given by its id:
//   {"answer": ANSWER}      see common/action_answer.h; counts only for an action given to it and not yet
//                           answered, so a page can neither invent answers nor answer one twice
//   {"line": TEXT}          a line for the element to report about the page as a whole
//   {"disposed": true}      it has disposed of its graphic
// When the renderer ends, the actions it had and did not answer are answered lost; those that still wait
// go to the next renderer.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/action_answer.h"
#include "common/message_framer.h"
#include "common/page_action.h"
#include "platform/kernel/unique_fd.h"
#include "plugin/link/page_actions.h"

namespace plugin::link {

class ActionChannel {
public:
    // Called on the channel's thread or the caller's, never with the channel's lock held.
    using AnswerSink = std::function<void(const frame::ActionAnswer& answer)>;
    using LineSink = std::function<void(const std::string& line)>;

    ActionChannel(AnswerSink onAnswer, LineSink onLine);
    ~ActionChannel();
    ActionChannel(const ActionChannel&) = delete;
    ActionChannel& operator=(const ActionChannel&) = delete;

    // The action's id once it is queued; none when ActionQueue::kMaxWaiting actions wait already.
    // With `atUs`, the page time an offline run carries it out at (common/page_action.h's kActionTimeField).
    std::optional<std::uint64_t> Ask(const frame::PageAction& action,
                                     std::optional<std::int64_t> atUs = std::nullopt);
    // A new page: what waits is answered lost, the history goes (the data stays).
    void NewPage();
    void SetData(std::string json);
    void SetHistory(const nlohmann::json& begin);
    std::size_t Waiting() const;

    // A new renderer reads from `socket` (its action socket) from now on, starting with "begin".
    void Attach(platform::UniqueFd socket);
    // The renderer goes. With a `disposeLimit` above 0 it is first given what waits and then asked to
    // dispose of its graphic, for at most that long. Then the socket is closed and the actions it had and
    // did not answer are answered lost.
    void Detach(std::chrono::milliseconds disposeLimit);

private:
    void Run();
    // Ends the renderer's thread, if one runs.
    void StopThread();
    // What the renderer said, for the sinks once the lock is let go.
    struct Said {
        std::vector<frame::ActionAnswer> answers;
        std::vector<std::string> lines;
    };

    // Reads what the socket has and writes what it takes now; m_mutex held.
    void Exchange(Said& said);
    void Read(Said& said);
    void Take(const std::string& message, Said& said);
    void Lose(const std::vector<AskedAction>& actions, const char* why, Said& said);
    void Deliver(const Said& said);
    void Wake();

    const AnswerSink m_onAnswer;
    const LineSink m_onLine;
    const platform::UniqueFd m_wake;  // an eventfd: something to write, or the end

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    ActionQueue m_queue;
    platform::UniqueFd m_socket;  // the renderer's; none between renderers
    bool m_socketEnded = false;   // its reader has gone or its stream broke
    bool m_disposed = false;
    bool m_stopping = false;
    std::vector<std::string> m_arrived;  // messages read, not yet taken
    frame::MessageFramer m_framer;
    std::thread m_thread;
};

}  // namespace plugin::link
