#include "renderer/engine/renderer_lines.h"

#include <mutex>

#include "platform/kernel/debug_output.h"
#include "platform/kernel/utf8.h"

namespace engine {

namespace {

// Lines come from the UI thread and the action reader's.
std::mutex g_mutex;
LineSink g_sink;

}  // namespace

void SetLineSink(LineSink sink) {
    const std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void WriteLine(const std::string& line) {
    {
        const std::lock_guard lock(g_mutex);
        if (g_sink && g_sink(line)) return;
    }
    OutputDebugStringW(platform::FromUtf8(line + '\n').c_str());
}

}  // namespace engine
