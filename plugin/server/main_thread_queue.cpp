/*
 * Hands quit codes from any thread to the main thread, either through Run's wait or through a
 * forwarder while another loop runs.
 */
#include "plugin/server/main_thread_queue.h"

#include <utility>

namespace server {

void MainThreadQueue::PostQuit(int code) {
    std::lock_guard lock(m_mutex);
    // Forwarding under the lock: StopForwarding cannot return while a call is under way.
    if (m_forward) {
        m_forward(code);
        return;
    }
    m_quits.push_back(code);
    m_posted.notify_all();
}

int MainThreadQueue::Run() {
    std::unique_lock lock(m_mutex);
    // The condition also covers a quit posted before Run was called.
    m_posted.wait(lock, [&] { return !m_quits.empty(); });
    const int code = m_quits.front();
    m_quits.pop_front();
    return code;
}

void MainThreadQueue::ForwardQuits(QuitForwarder forward) {
    std::lock_guard lock(m_mutex);
    m_forward = std::move(forward);
    if (!m_quits.empty()) {
        // Called with the mutex held, so the forwarder must not call back into this queue.
        m_forward(m_quits.front());
        m_quits.pop_front();
    }
}

void MainThreadQueue::StopForwarding() {
    std::lock_guard lock(m_mutex);
    m_forward = nullptr;
}

}  // namespace server
