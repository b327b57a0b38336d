/*
 * Keeps an element on air across the loss of its server. Picture calls go to the current source
 * under one mutex, while a watch thread looks for a loss, detaches the action sender, and calls
 * the factory until a new source can be swapped in. Until the swap the lost source stays in place
 * and keeps answering calls. A lasting error ends the watch and becomes the Problem.
 */
#include "host/source/recovering_source.h"

#include <utility>

namespace host {

namespace {

std::string PauseText(std::chrono::milliseconds pause) {
    // Whole seconds, rounded down: 250 gives "250 ms", 1500 gives "1 s".
    if (pause < std::chrono::seconds(1)) return std::to_string(pause.count()) + " ms";
    return std::to_string(pause.count() / 1000) + " s";
}

}  // namespace

// The first element is made here, with an empty history, so its SourceError goes to the caller
// before a watch thread exists. Only later losses are retried.
RecoveringSource::RecoveringSource(Factory factory, Notice notice, ActionSender* sender)
    : m_factory(std::move(factory)), m_notice(std::move(notice)), m_sender(sender), m_source(m_factory({})) {
    m_pacing.Started(frame::BackOff::Clock::now());
    m_watch = std::thread([this] { Watch(); });
}

RecoveringSource::~RecoveringSource() {
    {
        // Set under the mutex that Pause waits with, so the wake cannot fall between its look at
        // the flag and its sleep. A factory call underway is finished before the join returns.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_watch.join();
}

std::uint64_t RecoveringSource::Announced() const {
    std::lock_guard lock(m_mutex);
    // Counts go on across elements: if the lost ones announced 120 pictures and the current one 5,
    // this gives 125, so a caller comparing with an earlier count never sees it fall back to zero.
    return m_announcedBefore + m_source->Announced();
}

std::uint64_t RecoveringSource::Painted() const {
    std::lock_guard lock(m_mutex);
    return m_paintedBefore + m_source->Painted();
}

PictureSize RecoveringSource::FrameSize() {
    std::lock_guard lock(m_mutex);
    return m_source->FrameSize();
}

PullResult RecoveringSource::Pull(std::uint8_t* pixels, std::int64_t capacity) {
    std::lock_guard lock(m_mutex);
    return m_source->Pull(pixels, capacity);
}

std::shared_ptr<const Picture> RecoveringSource::Share() {
    std::lock_guard lock(m_mutex);
    return m_source->Share();
}

std::string RecoveringSource::Problem() const {
    std::lock_guard lock(m_mutex);
    return m_problem.empty() ? m_source->Problem() : m_problem;
}

std::shared_ptr<ActionChannel> RecoveringSource::Channel() const {
    std::lock_guard lock(m_mutex);
    return m_source->Channel();
}

std::string RecoveringSource::Lost() const {
    std::lock_guard lock(m_mutex);
    return m_lost;
}

bool RecoveringSource::Pause(std::chrono::milliseconds pause) {
    std::unique_lock lock(m_mutex);
    // True when the whole pause has passed, false as soon as the source is stopping, even if that
    // was set before the wait.
    return !m_wake.wait_for(lock, pause, [&] { return m_stopping; });
}

void RecoveringSource::Watch() {
    using Clock = frame::BackOff::Clock;
    while (Pause(kLookEvery)) {
        std::string lost;
        {
            std::lock_guard lock(m_mutex);
            lost = m_source->Lost();
            if (lost.empty()) continue;
            // Stays set through all the tries and is cleared only with the swap, so Lost() tells
            // callers that the pictures are from an element that has gone.
            m_lost = lost;
        }
        auto decision = m_pacing.Ended(std::string("lost"), Clock::now());
        // Notices are given without the mutex, so a callback may call this source's methods.
        m_notice(lost + "; the element is made again in " + PauseText(decision.pause));
        // The connection is closed by now, so an ask underway has ended or ends at once.
        const std::string history = m_sender ? m_sender->Detach(lost) : std::string();
        for (;;) {
            if (!Pause(decision.pause)) return;
            std::unique_ptr<PictureSource> fresh;
            try {
                // Made outside the mutex: a slow start does not block the callers, who still reach
                // the old source.
                fresh = m_factory(history);
            } catch (const SourceError& error) {
                if (error.Lasting()) {
                    m_notice(std::string(error.what()) + "; no more tries");
                    std::lock_guard lock(m_mutex);
                    m_problem = error.what();
                    return;
                }
                decision = m_pacing.Ended(error.what(), Clock::now());
                // Later failures are told only when the pacing asks for it, so a long outage does
                // not repeat its notice at each try.
                if (decision.report)
                    m_notice(std::string(error.what()) + "; tried again in " + PauseText(decision.pause));
                continue;
            }
            m_pacing.Started(Clock::now());
            // Fetched before `fresh` is moved into m_source, where reading it would need the
            // mutex.
            const std::shared_ptr<ActionChannel> channel = fresh->Channel();
            // The old source goes here, off the host's clock; its calls fail at once on a closed connection.
            std::unique_ptr<PictureSource> old;
            {
                std::lock_guard lock(m_mutex);
                // The old counts are added in the same locked step as the swap, so no reader sees
                // them missing or counted twice.
                m_announcedBefore += m_source->Announced();
                m_paintedBefore += m_source->Painted();
                old = std::exchange(m_source, std::move(fresh));
                m_lost.clear();
            }
            if (m_sender) m_sender->Attach(channel);
            old.reset();
            m_notice("the element runs again: its pictures are coming back");
            break;
        }
    }
}

}  // namespace host
