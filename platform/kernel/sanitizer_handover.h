#pragma once

// Memory handed from one thread to another through a library the thread sanitizer cannot see into
// (GStreamer's queues wait on GLib's futexes): the sender marks it handed over once written, the taker
// marks it taken before reading, so the sanitizer knows the writes came first. Nothing in other builds.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace platform {

inline void MarkHandedOver([[maybe_unused]] const void* memory) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(memory));
#endif
}

inline void MarkTaken([[maybe_unused]] const void* memory) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(memory));
#endif
}

}  // namespace platform
