#pragma once

// The main thread's message queue, as far as the server uses it: the quit message and its code, posted
// from any thread (the shutdown monitor, the main window) to the loop that runs on the main thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace server {

class MainThreadQueue {
public:
    using QuitForwarder = std::function<void(int code)>;

    // Thread-safe. Kept until a loop takes it.
    void PostQuit(int code);

    // The loop without a window: waits for the first quit and returns its code.
    int Run();

    // While a loop of its own runs on the main thread (the window toolkit's), quits go to `forward`,
    // called on the posting thread; a quit that is already waiting is handed over at once.
    void ForwardQuits(QuitForwarder forward);
    // After this returns, `forward` is no longer called.
    void StopForwarding();

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<int> m_quits;
    QuitForwarder m_forward;
};

}  // namespace server
