#pragma once

// The debugger output: a process-wide sink that takes one text at a time. By default each text goes to
// standard error in UTF-8 with a single write, so texts from different threads never interleave.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

void OutputDebugStringW(const wchar_t* text);

namespace platform {

using DebugOutputSink = std::function<void(std::wstring_view text)>;

// Replaces the sink for the whole process and returns the previous one. An empty sink restores the
// standard-error sink. Texts already being written finish on the sink they started on.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

// What the standard-error sink does with a text; for a sink that passes some texts on to it.
void WriteToStandardError(std::wstring_view text);

// Collects every text written while it lives, in order, instead of writing it; for tests.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    std::vector<std::wstring> Lines() const;

private:
    struct Captured {
        std::mutex mutex;
        std::vector<std::wstring> lines;
    };
    // Shared with the installed sink: a writer that picked the sink up just before this object went away
    // still has somewhere valid to put its text.
    std::shared_ptr<Captured> m_captured = std::make_shared<Captured>();
    DebugOutputSink m_previous;
};

}  // namespace platform
