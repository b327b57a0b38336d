/*
 * Carries page actions from a bounded queue to the attached channel on a thread of its own, and
 * hands the answers to a callback. An action waits in m_queue, moves to m_taken under the
 * channel's id once taken, and passes through Settle into m_settled, from which Run delivers it.
 * m_mutex guards this state and is released around calls to the channel and the callback.
 * m_attachMutex, taken before m_mutex, keeps Attach, Detach and Stop from overlapping, and
 * m_asking tells Detach that the thread is inside a channel call.
 */
#include "host/source/action_sender.h"

#include <utility>

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

ActionSender::ActionSender(Answered answered, std::string data) : m_answered(std::move(answered)) {
    // Set before the thread exists, so it needs no lock.
    m_history.SetData(std::move(data));
    m_thread = std::thread([this] { Run(); });
}

ActionSender::~ActionSender() {
    Stop();
}

void ActionSender::Stop() {
    // The channel is called without m_mutex, which its wake takes under the channel's own lock.
    const std::lock_guard attaching(m_attachMutex);
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    // Run returns at its next look at m_stopping, so a channel call underway ends first, and
    // answers settled but not yet delivered are dropped. A second Stop finds nothing to join and
    // no channel.
    if (m_thread.joinable()) m_thread.join();
    std::shared_ptr<ActionChannel> channel;
    {
        const std::lock_guard lock(m_mutex);
        channel = std::move(m_channel);
    }
    if (channel) channel->OnTold({});
}

// The caller holds m_mutex. The number comes from the counter Expect also uses, so the two cannot
// give out the same one.
std::optional<std::uint64_t> ActionSender::Queue(frame::PageAction action) {
    if (m_stopping || m_queue.size() >= kMaxQueued) return std::nullopt;
    m_queue.push_back({++m_lastNumber, std::move(action)});
    m_changed.notify_all();
    return m_lastNumber;
}

std::optional<std::uint64_t> ActionSender::TryPut(frame::PageAction action) {
    const std::lock_guard lock(m_mutex);
    return Queue(std::move(action));
}

std::optional<std::uint64_t> ActionSender::Put(frame::PageAction action, std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    // The wait yields false only when a stop is requested while the queue is full. When the sender
    // itself is stopping it yields true, and Queue then refuses.
    if (!m_changed.wait(lock, stop, [&] { return m_stopping || m_queue.size() < kMaxQueued; }))
        return std::nullopt;
    return Queue(std::move(action));
}

ActionCounts ActionSender::Counts() const {
    const std::lock_guard lock(m_mutex);
    return m_counts;
}

std::uint64_t ActionSender::Expect(std::uint64_t id, frame::Verb verb) {
    const std::lock_guard lock(m_mutex);
    // With nothing outstanding the old time may lie far back and would make a catch-up due at
    // once.
    if (m_taken.empty()) m_lastAnswer = Clock::now();
    m_taken[id] = {++m_lastNumber, verb};
    return m_lastNumber;
}

void ActionSender::Attach(std::shared_ptr<ActionChannel> channel) {
    const std::lock_guard attaching(m_attachMutex);
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        m_channel = channel;
        m_unreachable = false;
        // What it told before it was attached waits in it.
        m_told = true;
        // An action already queued need not sit out a delay set by the previous channel.
        m_retryAt = {};
        m_lastAnswer = Clock::now();
    }
    if (channel)
        channel->OnTold([this] {
            const std::lock_guard lock(m_mutex);
            m_told = true;
            m_changed.notify_all();
        });
    m_changed.notify_all();
}

std::string ActionSender::Detach(const std::string& why) {
    const std::lock_guard attaching(m_attachMutex);
    std::unique_lock lock(m_mutex);
    // Taken out first, so that the thread starts no new call on it; the wait then lets a call
    // underway record its result in m_taken before that is emptied.
    std::shared_ptr<ActionChannel> channel = std::exchange(m_channel, nullptr);
    m_changed.wait(lock, [&] { return !m_asking; });
    if (channel && !m_stopping) {
        lock.unlock();
        channel->OnTold({});
        // Collected before the rest is declared lost, so an action already answered keeps its real
        // answer. Actions still in m_queue are left there for the next channel.
        const std::vector<frame::ActionAnswer> told = channel->TakeTold();
        lock.lock();
        TakeAnswers(told);
        for (const auto& [id, asked] : m_taken)
            Settle(asked.number,
                   frame::MakeAnswer(id, frame::VerbName(asked.verb), frame::AnswerStatus::Lost, why));
        m_taken.clear();
        // The next channel's ids start again, so old load ids would hide its answers.
        m_loads.clear();
        m_unreachable = false;
        m_changed.notify_all();
    }
    return m_history.Begin().dump();
}

// Has to agree with the branches in Run: if this were true where no branch applies, the loop would
// spin. Answers told are still collected from an unreachable channel, but it is asked nothing
// more.
bool ActionSender::Ready(Clock::time_point now) const {
    if (m_stopping || !m_settled.empty()) return true;
    if (!m_channel) return false;
    if (m_told) return true;
    if (m_unreachable) return false;
    return (!m_queue.empty() && now >= m_retryAt) ||
           (!m_taken.empty() && now >= m_lastAnswer + kCatchUpAfter);
}

void ActionSender::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The earliest moment something is due without being woken: a retry, or a catch-up.
        std::optional<Clock::time_point> due;
        if (m_channel && !m_unreachable) {
            if (!m_queue.empty()) due = m_retryAt;
            if (!m_taken.empty() && (!due || m_lastAnswer + kCatchUpAfter < *due))
                due = m_lastAnswer + kCatchUpAfter;
        }
        const auto ready = [&] { return Ready(Clock::now()); };
        if (due)
            m_changed.wait_until(lock, *due, ready);
        else
            m_changed.wait(lock, ready);
        if (m_stopping) return;

        if (!m_settled.empty()) {
            // Swapped out so the callback runs without the lock and may call TryPut or Counts;
            // answers settled meanwhile wait for the next round.
            const auto settled = std::exchange(m_settled, {});
            lock.unlock();
            if (m_answered)
                for (const auto& [number, answer] : settled) m_answered(number, answer);
            lock.lock();
        } else if (m_channel && m_told) {
            // Cleared before the answers are taken: one told during the call sets it again, where
            // clearing afterwards could lose it.
            m_told = false;
            const std::shared_ptr<ActionChannel> channel = m_channel;
            m_asking = true;
            lock.unlock();
            const std::vector<frame::ActionAnswer> told = channel->TakeTold();
            lock.lock();
            TakeAnswers(told);
            m_asking = false;
            m_changed.notify_all();
        } else if (m_channel && !m_unreachable && !m_queue.empty() && Clock::now() >= m_retryAt) {
            AskFirst(lock);
        } else if (m_channel && !m_unreachable && !m_taken.empty() &&
                   Clock::now() >= m_lastAnswer + kCatchUpAfter) {
            CatchUp(lock);
        }
    }
}

void ActionSender::AskFirst(std::unique_lock<std::mutex>& lock) {
    // Only this thread takes from the queue: the first stays where it is until it is settled.
    const Queued first = m_queue.front();
    // The copy keeps the channel alive while the lock is released.
    const std::shared_ptr<ActionChannel> channel = m_channel;
    m_asking = true;
    lock.unlock();
    const ActionChannel::AskResult result = channel->Ask(frame::ActionLine(first.action));
    lock.lock();
    const std::string_view verb = frame::VerbName(first.action.verb);
    switch (result.end) {
        case ActionChannel::AskEnd::kTaken:
            if (m_taken.empty()) m_lastAnswer = Clock::now();
            m_taken[result.id] = {first.number, first.action.verb};
            m_history.Record(frame::ActionMessage(first.action));
            m_queue.pop_front();
            break;
        case ActionChannel::AskEnd::kFull:
            // The action stays first, so the order holds. An answer arriving sooner resets this
            // time, since it means room.
            m_retryAt = Clock::now() + kRetryEvery;
            break;
        case ActionChannel::AskEnd::kRefused:
            Settle(first.number, frame::MakeAnswer(0, verb, frame::AnswerStatus::Refused, result.why));
            m_queue.pop_front();
            break;
        case ActionChannel::AskEnd::kLost:
            // It may have been carried out, so it is not asked again of the next channel.
            Settle(first.number, frame::MakeAnswer(0, verb, frame::AnswerStatus::Lost, result.why));
            m_queue.pop_front();
            m_unreachable = true;
            break;
        case ActionChannel::AskEnd::kUnreachable:
            // Nothing was sent, so the action stays at the front until Attach clears the flag.
            m_unreachable = true;
            break;
    }
    m_asking = false;
    // Room in the queue, or an ask no longer underway.
    m_changed.notify_all();
}

void ActionSender::CatchUp(std::unique_lock<std::mutex>& lock) {
    // Relies on m_taken being ordered by id. AnswersAfter wants ids above its argument, so with 7
    // and 9 open it is given 6.
    const std::uint64_t after = m_taken.begin()->first - 1;
    const std::shared_ptr<ActionChannel> channel = m_channel;
    m_asking = true;
    lock.unlock();
    const std::optional<std::vector<frame::ActionAnswer>> kept = channel->AnswersAfter(after);
    lock.lock();
    // Not again before another while: a page may take its time over an action.
    m_lastAnswer = Clock::now();
    if (kept) TakeAnswers(*kept);
    m_asking = false;
    m_changed.notify_all();
}

void ActionSender::TakeAnswers(const std::vector<frame::ActionAnswer>& answers) {
    for (const frame::ActionAnswer& answer : answers) {
        if (const auto found = m_taken.find(answer.id); found != m_taken.end()) {
            const std::uint64_t number = found->second.number;
            // Erased before settling, so the same answer arriving by the other way finds nothing
            // and is not counted twice.
            m_taken.erase(found);
            Settle(number, answer);
            // The element has room again.
            m_retryAt = {};
            m_lastAnswer = Clock::now();
        } else if (answer.action == frame::kLoadVerb && m_loads.insert(answer.id).second) {
            // Number 0 marks an answer to no queued action; the insert lets each load id through
            // once until Detach.
            Settle(0, answer);
        }
        // Anything else was settled before: told and fetched both, or answered lost already.
    }
}

// The caller holds m_mutex, so the answer is only stored here and Run calls the callback later.
// Refused and lost actions count as failed, and number 0 is not counted.
void ActionSender::Settle(std::uint64_t number, frame::ActionAnswer answer) {
    if (number != 0) ++(answer.status == frame::AnswerStatus::Done ? m_counts.done : m_counts.failed);
    m_settled.emplace_back(number, std::move(answer));
    m_changed.notify_all();
}

}  // namespace host
