#pragma once

// Watches the page process behind one web view: whether it still answers a small script in a world of
// its own (a page stuck in an endless script does not), and how much memory it holds. Ends the process
// when asked, or when it goes over the memory limit.

#include <sys/types.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace engine::qt {

class PageProcessMonitor : public QObject {
public:
    // How often the process is asked, and how long it may stay silent before it counts as stuck.
    static constexpr int kIntervalMs = 500;
    static constexpr int kSilenceMs = 5000;

    // `view` is the web view item; `memoryLimit` in bytes of resident memory, 0 for none.
    PageProcessMonitor(QObject* view, std::int64_t memoryLimit);

    // Called once per silence of kSilenceMs; Wait() or Terminate() answers it.
    std::function<void()> onUnresponsive;

    // The view's answer to the last question has come.
    void Answered();
    // Gives the process another full silence before it is reported again.
    void Wait();
    // Ends the process now.
    void Terminate();
    // The process has ended; true when this monitor ended it for its memory.
    bool TakeEndedForMemory();

private:
    void Tick();
    void EndProcess();

    QObject* m_view;
    std::int64_t m_memoryLimit;
    QTimer m_timer;
    qint64 m_pid = 0;
    qint64 m_endedPid = 0;        // the view may name an ended process a little longer: never asked again
    QElapsedTimer m_silence;      // since the last answer, or since the process appeared
    QElapsedTimer m_sinceAsking;  // since the last question
    bool m_asking = false;        // a question is out
    bool m_reported = false;
    bool m_ending = false;
    bool m_endedForMemory = false;
};

}  // namespace engine::qt
