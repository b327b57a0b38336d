#pragma once

// What a renderer says back on its action socket, read as the element reads it: answers, lines and
// disposals, in the order they came.

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "common/action_answer.h"
#include "common/message_framer.h"

namespace frame {

// An answer as a test's failure shows it.
inline void PrintTo(const ActionAnswer& answer, std::ostream* out) {
    *out << AnswerJson(answer).dump();
}

}  // namespace frame

namespace testing_support {

class AnswerStream {
public:
    // `socket`: not owned.
    explicit AnswerStream(int socket) : m_socket(socket) {}

    // Takes what has come, waiting up to `wait` for the first bytes.
    void Read(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
        pollfd watched{m_socket, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(wait.count())) <= 0) return;
        char buffer[65536];
        for (;;) {
            const ssize_t got = recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got <= 0) return;
            m_framer.Feed({buffer, static_cast<std::size_t>(got)});
        }
    }
    // Reads until `met` holds; false when it did not within `timeout`.
    bool WaitFor(const std::function<bool(const AnswerStream&)>& met, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        Read();
        while (!met(*this)) {
            if (std::chrono::steady_clock::now() >= end) return false;
            Read(std::chrono::milliseconds(50));
        }
        return true;
    }
    bool WaitForAnswer(std::uint64_t id, std::chrono::milliseconds timeout) {
        return WaitFor([id](const AnswerStream& s) { return !s.To(id).empty(); }, timeout);
    }

    const std::vector<frame::ActionAnswer>& Answers() const { return m_answers; }
    std::vector<frame::ActionAnswer> To(std::uint64_t id) const {
        std::vector<frame::ActionAnswer> found;
        for (const frame::ActionAnswer& answer : m_answers)
            if (answer.id == id) found.push_back(answer);
        return found;
    }
    const std::vector<std::string>& Lines() const { return m_lines; }
    int Disposed() const { return m_disposed; }
    // Messages of no known form, and answers that do not read as answers.
    const std::vector<std::string>& Unknown() const { return m_unknown; }

private:
    void Take(const std::string& message) {
        const nlohmann::json object = nlohmann::json::parse(message, nullptr, false);
        if (object.is_object() && object.size() == 1 && object.contains("answer")) {
            if (auto answer = frame::AnswerFromJson(object["answer"])) {
                m_answers.push_back(std::move(*answer));
                return;
            }
        } else if (object.is_object() && object.size() == 1 && object.contains("line") &&
                   object["line"].is_string()) {
            m_lines.push_back(object["line"].get<std::string>());
            return;
        } else if (object == nlohmann::json{{"disposed", true}}) {
            ++m_disposed;
            return;
        }
        m_unknown.push_back(message);
    }

    int m_socket;
    frame::MessageFramer m_framer{[this](std::string message) { Take(message); }};
    std::vector<frame::ActionAnswer> m_answers;
    std::vector<std::string> m_lines;
    int m_disposed = 0;
    std::vector<std::string> m_unknown;
};

}  // namespace testing_support
