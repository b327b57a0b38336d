#pragma once

// The threads that run a connection's incoming calls. A call never waits for another call of the same
// peer to finish (one may be the callback that the other is waiting for), so a new thread starts whenever
// every thread is busy, up to a bound; idle threads are kept for the next calls.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace com::remote {

class DispatchPool {
public:
    DispatchPool() = default;
    // Drops what has not started and waits for what runs (unless it is the calling thread's own task).
    ~DispatchPool();
    DispatchPool(const DispatchPool&) = delete;
    DispatchPool& operator=(const DispatchPool&) = delete;

    // False once the pool is stopping.
    bool Post(std::function<void()> task);

    static constexpr std::size_t kMaxThreads = 64;

private:
    // Shared with the threads: a thread whose own task ended the pool still finds it when it returns.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        std::vector<std::thread> threads;
        std::size_t idle = 0;
        bool stopping = false;
    };
    static void Run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace com::remote
