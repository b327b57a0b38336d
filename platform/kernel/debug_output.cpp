/*
 * Sends each debug text to one process-wide sink, or to standard error in UTF-8 while none is
 * installed. The slot's mutex guards only the pointer: a writer copies it under the lock and calls
 * the sink after unlocking, so a sink may itself write or replace the sink without deadlock. A
 * capture installs its own sink and puts the previous one back when it ends, so nested captures
 * must end in reverse order.
 */
#include "platform/kernel/debug_output.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/kernel/utf8.h"

namespace platform {

namespace {

struct SinkSlot {
    std::mutex mutex;
    std::shared_ptr<const DebugOutputSink> sink;
};

// Built on first use, so texts written while globals are still being constructed find it ready.
SinkSlot& Slot() {
    static SinkSlot slot;
    return slot;
}

std::shared_ptr<const DebugOutputSink> CurrentSink() {
    SinkSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    return slot.sink;
}

}  // namespace

void WriteToStandardError(std::wstring_view text) {
    const std::string bytes = ToUtf8(text);
    // One write per text keeps lines whole; a short write (a pipe filled up) finishes the remainder.
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += static_cast<std::size_t>(n);
    }
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
    auto replacement = sink ? std::make_shared<const DebugOutputSink>(std::move(sink)) : nullptr;
    SinkSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    // The old sink is copied out below, since a writer may still be running it through its own
    // pointer.
    std::shared_ptr<const DebugOutputSink> previous = std::exchange(slot.sink, std::move(replacement));
    return previous ? *previous : DebugOutputSink{};
}

DebugOutputCapture::DebugOutputCapture() {
    m_previous = SetDebugOutputSink([captured = m_captured](std::wstring_view text) {
        std::lock_guard lock(captured->mutex);
        captured->lines.emplace_back(text);
    });
}

DebugOutputCapture::~DebugOutputCapture() {
    SetDebugOutputSink(std::move(m_previous));
}

std::vector<std::wstring> DebugOutputCapture::Lines() const {
    std::lock_guard lock(m_captured->mutex);
    return m_captured->lines;
}

}  // namespace platform

void OutputDebugStringW(const wchar_t* text) {
    // Null counts as an empty text, and an installed sink is still called with it.
    const std::wstring_view view = text != nullptr ? std::wstring_view(text) : std::wstring_view();
    if (auto sink = platform::CurrentSink()) {
        (*sink)(view);
    } else {
        platform::WriteToStandardError(view);
    }
}
