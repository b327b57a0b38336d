#include "platform/kernel/stop_signals.h"

#include <semaphore.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/kernel/shared_memory.h"

namespace platform {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

constexpr auto kGrace = std::chrono::seconds(1);

std::atomic<bool> g_stop{false};
std::atomic<bool> g_ended{false};
std::atomic<int> g_signal{0};
sem_t g_caught;  // posted by the handler (sem_post may be called there), taken by the watchdog

// The listener to tell, and whether the signal has been told.
std::mutex g_listenerMutex;
const std::function<void(int)>* g_listener = nullptr;  // under g_listenerMutex
bool g_told = false;                                   // under g_listenerMutex

void OnStopSignal(int signal) {
    g_signal.store(signal);
    g_stop.store(true);
    sem_post(&g_caught);
}

void Watch() {
    while (sem_wait(&g_caught) != 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(g_listenerMutex);
        g_told = true;
        if (g_listener != nullptr) (*g_listener)(g_signal.load());
    }
    std::this_thread::sleep_for(kGrace);
    if (g_ended.load()) return;
    // The end is stuck: the names of the shared memory this process made go all the same (the programs it
    // started end with it, by their parent-death signal).
    RemoveCreatedSharedMemoryNames();
    // The handler has reset itself: the signal now does what it does to a program that does not catch it.
    raise(g_signal.load());
}

}  // namespace

const std::atomic<bool>& CatchStopSignals() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        sem_init(&g_caught, 0, 0);
        std::thread(Watch).detach();
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
    });
    return g_stop;
}

int CaughtStopSignal() {
    return g_signal.load();
}

StopSignalListener::StopSignalListener(std::function<void(int signal)> onStop) : m_onStop(std::move(onStop)) {
    std::lock_guard lock(g_listenerMutex);
    g_listener = &m_onStop;
    if (g_told) m_onStop(g_signal.load());
}

StopSignalListener::~StopSignalListener() {
    std::lock_guard lock(g_listenerMutex);
    if (g_listener == &m_onStop) g_listener = nullptr;
}

StopWatchdogStandDown::~StopWatchdogStandDown() {
    g_ended.store(true);
}

}  // namespace platform
