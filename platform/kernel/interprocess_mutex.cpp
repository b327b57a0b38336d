/*
 * Places a pthread mutex inside a named shared-memory object and locks it with a deadline.
 * Creating initialises the mutex through a mapped view, while opening only maps what the creator
 * left there. Either way the memory and its view move together into the returned object, and
 * locking and unlocking reach the mutex through that view.
 */
#include "platform/kernel/interprocess_mutex.h"

#include <pthread.h>
#include <time.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include <cerrno>
#include <system_error>

namespace platform {

namespace {

pthread_mutex_t* AsMutex(void* memory) {
    return static_cast<pthread_mutex_t*>(memory);
}

// pthread_mutex_clocklock, told to ThreadSanitizer, whose runtime does not know the call: without the
// notes it would see the unlock of a mutex it never saw taken.
int ClockLock(pthread_mutex_t* mutex, const timespec& deadline) {
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_pre_lock(mutex, __tsan_mutex_try_lock);
#endif
    int error;
    do {
        error = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    } while (error == EINTR);
#if defined(__SANITIZE_THREAD__)
    const bool taken = error == 0 || error == EOWNERDEAD;
    __tsan_mutex_post_lock(mutex, taken ? __tsan_mutex_try_lock : __tsan_mutex_try_lock_failed, 0);
#endif
    return error;
}

}  // namespace

InterprocessMutex InterprocessMutex::Create(std::string_view name) {
    SharedMemory memory = SharedMemory::Create(name, sizeof(pthread_mutex_t));
    MappedView view(memory, 0);
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    // Robust makes the kernel hand the mutex on with EOWNERDEAD when its holder dies; otherwise
    // the next locker would only time out.
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    const int error = pthread_mutex_init(AsMutex(view.Data()), &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "cannot initialise a shared mutex");
    return InterprocessMutex(std::move(memory), std::move(view));
}

InterprocessMutex InterprocessMutex::Open(std::string_view name) {
    SharedMemory memory = SharedMemory::Open(name);
    MappedView view(memory, sizeof(pthread_mutex_t));
    return InterprocessMutex(std::move(memory), std::move(view));
}

std::optional<InterprocessMutex> InterprocessMutex::TryOpen(std::string_view name) {
    try {
        // Any std::system_error that Open raises becomes an empty result, whatever its cause.
        return Open(name);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

bool InterprocessMutex::LockFor(std::chrono::milliseconds timeout) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    deadline.tv_sec += static_cast<time_t>(nanoseconds / 1'000'000'000);
    // The sum can pass one second and tv_nsec must stay below it: 900,000,000 plus a timeout of
    // 250 ms gives 1,150,000,000, carried as one more second and 150,000,000.
    deadline.tv_nsec += static_cast<long>(nanoseconds % 1'000'000'000);
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    const int error = ClockLock(AsMutex(Handle()), deadline);
    // The lock is already held here. Unlocking without marking the state consistent would leave
    // the mutex unusable for everyone.
    if (error == EOWNERDEAD) {
        // The other side died in the middle of its copy: the picture may be torn, the mutex is sound.
        pthread_mutex_consistent(AsMutex(Handle()));
        return true;
    }
    // A timeout and any other error both come out as false, and the caller must then not unlock.
    return error == 0;
}

void InterprocessMutex::Unlock() {
    pthread_mutex_unlock(AsMutex(Handle()));
}

}  // namespace platform
