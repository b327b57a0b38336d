#include "renderer/engine/chromium/devtools_connection.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/bounded_json.h"

namespace engine::chromium {

DevToolsConnection::DevToolsConnection(platform::UniqueFd commands, platform::UniqueFd answers)
    : m_commands(std::move(commands)), m_answers(std::move(answers)) {
    m_notifier = std::make_unique<QSocketNotifier>(m_answers.Get(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { Read(); });
}

DevToolsConnection::~DevToolsConnection() = default;

void DevToolsConnection::Send(const std::string& method, nlohmann::json params, const std::string& sessionId,
                              Answer answer) {
    if (m_gone) return;
    const std::int64_t id = m_nextId++;
    nlohmann::json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!sessionId.empty()) message["sessionId"] = sessionId;
    std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text.push_back('\0');
    if (answer) m_waiting.emplace(id, std::move(answer));
    // A socket, so that a shell that has gone is an error here, never a SIGPIPE.
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t sent =
            send(m_commands.Get(), text.data() + written, text.size() - written, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            Lose();
            return;
        }
        written += static_cast<std::size_t>(sent);
    }
}

void DevToolsConnection::Read() {
    constexpr std::size_t kChunk = 1 << 20;
    constexpr std::size_t kLeast = 4096;
    std::size_t taken = 0;
    for (;;) {
        // Room for what waits, no more: the room is cleared before it is read into, and a flood of small
        // messages read into a chunk each time would spend its time clearing.
        int waiting = 0;
        if (ioctl(m_answers.Get(), FIONREAD, &waiting) != 0) waiting = 0;
        const std::size_t room = std::clamp(static_cast<std::size_t>(std::max(waiting, 0)), kLeast, kChunk);
        const std::size_t before = m_pending.size();
        m_pending.resize(before + room);
        const ssize_t got = recv(m_answers.Get(), m_pending.data() + before, room, MSG_DONTWAIT);
        if (got < 0) {
            m_pending.resize(before);
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            Lose();
            return;
        }
        if (got == 0) {
            m_pending.resize(before);
            Lose();
            return;
        }
        m_pending.resize(before + static_cast<std::size_t>(got));
        // Only the new bytes can hold a message's end.
        std::size_t start = 0;
        std::size_t searchFrom = before;
        for (;;) {
            const void* end = std::memchr(m_pending.data() + searchFrom, '\0', m_pending.size() - searchFrom);
            if (end == nullptr) break;
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(end) - m_pending.data());
            // A handler may end the connection (the browser closing with its last page).
            Handle(m_pending.data() + start, at - start);
            if (m_gone) return;
            start = searchFrom = at + 1;
        }
        if (start > 0) m_pending.erase(0, start);
        if (m_pending.size() > kLongestMessage) {
            Lose();
            return;
        }
        // About a chunk at a time: a shell that writes as fast as it is read (a page's console without
        // end) must not keep the loop from its timers. What is left is read at the loop's next turn.
        taken += static_cast<std::size_t>(got);
        if (taken >= kChunk) return;
    }
}

namespace {

// Events carry what the page made (console arguments, a binding's payload): every message is read within
// the depth bound of all JSON from outside.
//
// A picture is megabytes of base 64 in one string, and the JSON reader goes through a string a character
// at a time: it is cut out of the message and put back as it is. Base 64 holds no quote and no escape;
// a text that does is read the slow way.
constexpr std::string_view kPictureField = "\"screenshotData\":\"";
constexpr std::size_t kCutFrom = 64 * 1024;

nlohmann::json Parse(const char* text, std::size_t length) {
    const std::string_view whole(text, length);
    const std::size_t field = length >= kCutFrom ? whole.find(kPictureField) : std::string_view::npos;
    if (field == std::string_view::npos) return frame::ParseBoundedJson(whole);
    const std::size_t start = field + kPictureField.size();
    const std::size_t end = whole.find('"', start);
    if (end == std::string_view::npos) return nlohmann::json(nlohmann::json::value_t::discarded);
    const std::string_view picture = whole.substr(start, end - start);
    if (picture.find('\\') != std::string_view::npos) return frame::ParseBoundedJson(whole);
    std::string rest;
    rest.reserve(length - picture.size());
    rest.append(whole.substr(0, start)).append(whole.substr(end));
    nlohmann::json message = frame::ParseBoundedJson(rest);
    // The field sits in the answer's result.
    if (message.is_object() && message.contains("result") && message["result"].is_object())
        message["result"]["screenshotData"] = std::string(picture);
    return message;
}

}  // namespace

void DevToolsConnection::Handle(const char* text, std::size_t length) {
    if (m_passOver && m_passOver(std::string_view(text, length))) return;
    nlohmann::json message = Parse(text, length);
    if (!message.is_object()) {
        // A message too deep to read is passed over; one that is no JSON means the other side is lost.
        if (!frame::NestsTooDeep(std::string_view(text, length))) Lose();
        return;
    }
    const std::string sessionId = message.value("sessionId", std::string());
    if (const auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
        const auto waiting = m_waiting.find(id->get<std::int64_t>());
        if (waiting == m_waiting.end()) return;
        Answer answer = std::move(waiting->second);
        m_waiting.erase(waiting);
        std::string error;
        if (const auto found = message.find("error"); found != message.end())
            error = found->is_object() ? found->value("message", std::string("error")) : std::string("error");
        nlohmann::json none = nlohmann::json::object();
        const auto result = message.find("result");
        answer(result != message.end() ? *result : none, error);
        return;
    }
    const auto method = message.find("method");
    if (method == message.end() || !method->is_string() || !m_onEvent) return;
    static const nlohmann::json kNoParams = nlohmann::json::object();
    const auto params = message.find("params");
    m_onEvent(method->get<std::string>(), params != message.end() ? *params : kNoParams, sessionId);
}

void DevToolsConnection::Lose() {
    if (m_gone) return;
    m_gone = true;
    m_notifier->setEnabled(false);
    m_waiting.clear();
    if (m_onEvent) m_onEvent(std::string(), nlohmann::json::object(), std::string());
}

}  // namespace engine::chromium
