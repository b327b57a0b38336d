#include "renderer/shell/action_answers.h"

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "common/message_framer.h"
#include "renderer/engine/renderer_lines.h"
#include "renderer/shell/report_line.h"

namespace renderer {

namespace {

std::atomic<int> g_socket{-1};

bool Send(const nlohmann::json& answer) {
    const int socket = g_socket;
    if (socket < 0) return false;
    // Lines come from more than one thread: a message goes out whole before the next begins.
    static std::mutex sending;
    const std::lock_guard lock(sending);
    // Replaces bytes the engine cannot carry in JSON rather than throwing on them.
    const std::string message =
        frame::FramedMessage(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    std::size_t written = 0;
    while (written < message.size()) {
        const ssize_t sent = send(socket, message.data() + written, message.size() - written,
                                  MSG_NOSIGNAL | (written == 0 ? MSG_DONTWAIT : 0));
        if (sent < 0 && errno == EINTR) continue;
        // Nothing of it went out: dropped whole. Once a part has gone the rest must follow, or the
        // stream would break.
        if (sent <= 0) return written != 0;
        written += static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

void SetAnswerSocket(int socket) {
    g_socket = socket;
    if (socket < 0)
        engine::SetLineSink(nullptr);
    else
        engine::SetLineSink([](const std::string& line) { return Send({{"line", OneLine(line)}}); });
}

void Answer(const frame::ActionAnswer& answer) {
    const bool done = answer.status == frame::AnswerStatus::Done;
    if (answer.id == 0) {
        if (!done) ReportPageLine(frame::AnswerLine(answer));
        return;
    }
    if (!Send({{"answer", frame::AnswerJson(answer)}}) && !done) ReportPageLine(frame::AnswerLine(answer));
}

void ReportPageLine(std::string_view line) {
    engine::WriteLine("Vitrel: " + OneLine(line));
}

void AnswerDisposed() {
    Send({{"disposed", true}});
}

}  // namespace renderer
