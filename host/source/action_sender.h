#pragma once

// The page's actions on their way to the element, on a thread of their own, so that the one who asks (the
// host's clock, an application's signal) never waits for the element: through the server every ask is a
// round trip, and a server that is stopped holds it until its watch gives up on it. The clock only queues
// (TryPut); a reader of many lines waits while the queue is full (Put). The thread asks for one action at a
// time, in the order queued, and hands on each answer once, with the number the action was queued as:
// - the element's own queue full: the action stays first and is asked again when an answer has come, or
//   after kRetryEvery;
// - answers come as the element tells them; when asked actions wait kCatchUpAfter without one, the thread
//   fetches the answers the element keeps (a told answer may be missed), so that none is counted twice;
// - an action the element refuses is answered refused here;
// - the element's server went (Detach): what that element took and did not answer is answered lost here;
//   what still waits in the queue goes to the next element (Attach), which is given the page's history
//   (what every element took, on the data the page loads with) instead of the actions again.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/action_answer.h"
#include "common/page_action.h"
#include "common/title_history.h"
#include "host/source/action_channel.h"

namespace host {

// What became of the actions so far: done, and otherwise (failed, refused, lost).
struct ActionCounts {
    std::uint64_t done = 0;
    std::uint64_t failed = 0;
};

class ActionSender {
public:
    // Each answer with its action's number (1 for the first one queued), or 0 for an action the element
    // asked itself (a graphic's load), which is not counted. On the sender's thread, in the order settled;
    // it must not call Put or Stop, which wait for this thread.
    using Answered = std::function<void(std::uint64_t number, const frame::ActionAnswer& answer)>;

    static constexpr std::size_t kMaxQueued = 1024;
    static constexpr std::chrono::milliseconds kRetryEvery{5};
    static constexpr std::chrono::milliseconds kCatchUpAfter{1'000};

    // `answered` may be empty. `data`: the data the page loads with (one JSON text, empty: none), where its
    // history starts.
    explicit ActionSender(Answered answered, std::string data = {});
    ~ActionSender();
    ActionSender(const ActionSender&) = delete;
    ActionSender& operator=(const ActionSender&) = delete;

    // The action's number, or none when kMaxQueued actions wait already or the sender has stopped. Never
    // waits. The action must have passed frame::ActionProblem.
    std::optional<std::uint64_t> TryPut(frame::PageAction action);
    // The same, waiting while the queue is full; none once `stop` is requested or the sender has stopped.
    std::optional<std::uint64_t> Put(frame::PageAction action, std::stop_token stop);

    ActionCounts Counts() const;

    // An action the element took from another asker (IVqTitleOffline::AskAt, on the page's time) under
    // `id`: its answer is counted and handed on as those of the actions queued here. Its number.
    std::uint64_t Expect(std::uint64_t id, frame::Verb verb);

    // The element to ask from now on; actions that wait go to it.
    void Attach(std::shared_ptr<ActionChannel> channel);
    // The element is gone with its server: what it took and did not answer is answered lost with `why`.
    // Waits for an ask underway, which a closed connection ends at once. Returns the page's history (a
    // "begin" message, common/title_history.h) for the next element.
    std::string Detach(const std::string& why);

    // Ends the thread and lets the element go; nothing more is asked or answered, Attach and Detach do
    // nothing.
    void Stop();

private:
    struct Queued {
        std::uint64_t number = 0;
        frame::PageAction action;
    };
    struct Asked {
        std::uint64_t number = 0;
        frame::Verb verb = frame::Verb::Next;
    };

    void Run();
    bool Ready(std::chrono::steady_clock::time_point now) const;
    // Asks for the first action waiting, or fetches the answers the element keeps; `lock` is let go
    // meanwhile.
    void AskFirst(std::unique_lock<std::mutex>& lock);
    void CatchUp(std::unique_lock<std::mutex>& lock);
    // Settles what `answers` answer of what m_channel took; m_mutex held.
    void TakeAnswers(const std::vector<frame::ActionAnswer>& answers);
    // Counts an answer and keeps it for m_answered; m_mutex held.
    void Settle(std::uint64_t number, frame::ActionAnswer answer);
    std::optional<std::uint64_t> Queue(frame::PageAction action);

    const Answered m_answered;

    // Attach, Detach and Stop one at a time: each calls the channel without m_mutex, which the channel's
    // wake takes under the channel's own lock.
    std::mutex m_attachMutex;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_stopping = false;
    std::deque<Queued> m_queue;
    std::uint64_t m_lastNumber = 0;
    std::shared_ptr<ActionChannel> m_channel;            // null between elements
    bool m_asking = false;                               // the thread is in a call of m_channel's
    bool m_told = false;                                 // m_channel has told answers not yet taken
    bool m_unreachable = false;                          // m_channel's server has gone: wait for the next one
    std::chrono::steady_clock::time_point m_retryAt;     // the element's queue was full
    std::chrono::steady_clock::time_point m_lastAnswer;  // or the last ask, whichever came later
    std::map<std::uint64_t, Asked> m_taken;              // by the element's id: taken, not yet answered
    std::set<std::uint64_t> m_loads;                     // ids of the element's own actions, answered
    frame::TitleHistory m_history;
    ActionCounts m_counts;
    std::vector<std::pair<std::uint64_t, frame::ActionAnswer>> m_settled;  // for m_answered, in order
    std::thread m_thread;
};

}  // namespace host
