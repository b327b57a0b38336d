/*
 * Calls m_ask on a background thread every kEvery and keeps the last answer under m_mutex, from
 * where Latest() copies it.
 */
#include "host/source/results_poll.h"

namespace host {

ResultsPoll::ResultsPoll(Ask ask) : m_ask(std::move(ask)), m_thread([this] { Run(); }) {}

ResultsPoll::~ResultsPoll() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

ActionCounts ResultsPoll::Latest() const {
    std::lock_guard lock(m_mutex);
    return m_latest;
}

void ResultsPoll::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, kEvery, [this] { return m_stopping; })) {
        // Unlocked while asking, so that Latest() does not wait for a slow answer.
        lock.unlock();
        const std::optional<ActionCounts> answer = m_ask();
        lock.lock();
        if (answer) m_latest = *answer;
    }
}

}  // namespace host
