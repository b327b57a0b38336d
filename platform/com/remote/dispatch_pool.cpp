#include "platform/com/remote/dispatch_pool.h"

#include "platform/com/apartment.h"

namespace com::remote {

DispatchPool::~DispatchPool() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        m_state->tasks.clear();
        threads.swap(m_state->threads);
        m_state->wake.notify_all();
    }
    for (std::thread& thread : threads) {
        // The last reference to the connection may go inside one of its own calls.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

bool DispatchPool::Post(std::function<void()> task) {
    State& state = *m_state;
    std::lock_guard lock(state.mutex);
    if (state.stopping) return false;
    state.tasks.push_back(std::move(task));
    if (state.idle < state.tasks.size() && state.threads.size() < kMaxThreads) {
        state.threads.emplace_back([shared = m_state] { Run(shared); });
    } else {
        state.wake.notify_one();
    }
    return true;
}

void DispatchPool::Run(const std::shared_ptr<State>& shared) {
    State& state = *shared;
    // Calls from a peer arrive in the multithreaded apartment, as on the system they were written for.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::unique_lock lock(state.mutex);
    for (;;) {
        ++state.idle;
        state.wake.wait(lock, [&] { return state.stopping || !state.tasks.empty(); });
        --state.idle;
        if (state.stopping) break;
        std::function<void()> task = std::move(state.tasks.front());
        state.tasks.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
    lock.unlock();
    CoUninitialize();
}

}  // namespace com::remote
