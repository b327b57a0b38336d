#pragma once

// The DevTools protocol over the headless shell's pipe: one JSON text per message, each ended by a NUL,
// commands written to one descriptor and answers and events read from the other. Read on the UI thread
// as they arrive; every answer goes to the callback of its command, every event to the event handler.

#include <QSocketNotifier>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/kernel/unique_fd.h"

namespace engine::chromium {

// The longest message read: a screenshot of the largest picture the element allows (8192 x 8192),
// as a PNG that compresses nothing, in base 64.
inline constexpr std::size_t kLongestMessage = std::size_t{8192} * 8192 * 4 * 4 / 3 + (std::size_t{1} << 20);

class DevToolsConnection {
public:
    // `result` is the answer's "result" object, the callback's to take from; `error` the text of its
    // "error", empty on success.
    using Answer = std::function<void(nlohmann::json& result, const std::string& error)>;
    // `sessionId` is empty for the browser's own events.
    using EventHandler = std::function<void(const std::string& method, const nlohmann::json& params,
                                            const std::string& sessionId)>;

    // Writes commands to `commands` and reads from `answers`; both are the connection's from now on.
    DevToolsConnection(platform::UniqueFd commands, platform::UniqueFd answers);
    ~DevToolsConnection();

    // Called for every event; and once, with an empty method, when the other side has gone (the pipe
    // closed, or it sent what is no message).
    void SetEventHandler(EventHandler handler) { m_onEvent = std::move(handler); }
    // Messages for which `passOver` is true (given each one's text) are dropped unread: it is asked
    // before a message is parsed, so a flood that nobody reads costs a look at its text.
    void SetPassOver(std::function<bool(std::string_view text)> passOver) {
        m_passOver = std::move(passOver);
    }

    // Sends a command; `answer` (may be empty) is called when its answer comes. Nothing is called for a
    // command whose answer never comes because the other side has gone.
    void Send(const std::string& method, nlohmann::json params, const std::string& sessionId = {},
              Answer answer = {});

    bool Gone() const { return m_gone; }

private:
    void Read();
    void Handle(const char* text, std::size_t length);
    void Lose();

    platform::UniqueFd m_commands;
    platform::UniqueFd m_answers;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::string m_pending;  // what has been read of the next message
    std::int64_t m_nextId = 1;
    std::map<std::int64_t, Answer> m_waiting;
    EventHandler m_onEvent;
    std::function<bool(std::string_view)> m_passOver;
    bool m_gone = false;
};

}  // namespace engine::chromium
