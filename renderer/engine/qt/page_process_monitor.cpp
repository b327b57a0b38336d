/*
 * A repeating timer drives the checks: each tick reads the view's process id, starts afresh if it
 * changed, then tests memory, asks and measures the silence. Answered() restarts that silence.
 * Ending a process only sends a signal; TakeEndedForMemory() later collects the reason and retires
 * the id.
 */
#include "renderer/engine/qt/page_process_monitor.h"

#include <signal.h>
#include <unistd.h>

#include <QVariant>
#include <fstream>
#include <string>

#include "platform/kernel/process_memory.h"

namespace engine::qt {

namespace {
// A question lost on the way (the page navigated while it was out) is asked again after this.
constexpr int kAskAgainMs = 2000;
}  // namespace

PageProcessMonitor::PageProcessMonitor(QObject* view, std::int64_t memoryLimit)
    : m_view(view), m_memoryLimit(memoryLimit) {
    m_silence.start();
    m_sinceAsking.start();
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_timer.start(kIntervalMs);
}

void PageProcessMonitor::Answered() {
    m_asking = false;
    m_silence.restart();
    m_reported = false;
}

void PageProcessMonitor::Wait() {
    m_silence.restart();
    m_reported = false;
}

void PageProcessMonitor::Terminate() {
    if (m_pid > 0) EndProcess();
}

bool PageProcessMonitor::TakeEndedForMemory() {
    const bool forMemory = m_endedForMemory;
    m_endedForMemory = false;
    // Tick() reads this id as 0 from now on, which clears m_ending.
    m_endedPid = m_pid;
    return forMemory;
}

void PageProcessMonitor::EndProcess() {
    // One signal per process: m_ending holds until Tick() sees another id.
    if (m_ending) return;
    m_ending = true;
    kill(static_cast<pid_t>(m_pid), SIGKILL);
}

void PageProcessMonitor::Tick() {
    qint64 pid = m_view->property("renderProcessPid").toLongLong();
    if (pid == m_endedPid) pid = 0;
    if (pid != m_pid) {
        // A new process (or none yet): it gets a full silence of its own.
        m_pid = pid;
        m_silence.restart();
        m_reported = false;
        m_asking = false;
        m_ending = false;
    }
    if (m_pid <= 0 || m_ending) return;

    if (m_memoryLimit > 0 && platform::ResidentBytes(static_cast<pid_t>(m_pid)) > m_memoryLimit) {
        m_endedForMemory = true;
        EndProcess();
        return;
    }
    // Unanswered, a question sent at 0 s is repeated near 2 s and 4 s, before the 5 s report.
    if (!m_asking || m_sinceAsking.elapsed() >= kAskAgainMs) {
        m_asking = true;
        m_sinceAsking.restart();
        QMetaObject::invokeMethod(m_view, "askProcess");
    }
    if (!m_reported && m_silence.elapsed() >= kSilenceMs) {
        // Set before the callback, so a Wait() made inside it can clear it again.
        m_reported = true;
        if (onUnresponsive) onUnresponsive();
    }
}

}  // namespace engine::qt
