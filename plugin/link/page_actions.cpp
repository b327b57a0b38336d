#include "plugin/link/page_actions.h"

#include <sys/socket.h>

#include <cerrno>

#include "common/bounded_json.h"
#include "common/message_framer.h"

namespace plugin::link {

bool IsJson(std::string_view text) {
    return frame::IsBoundedJson(text);
}

bool IsCarriableText(std::string_view text) {
    try {
        (void)nlohmann::json(std::string(text)).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

std::string ActionMessage(const nlohmann::json& action) {
    return frame::FramedMessage(action.dump());
}

bool ActionQueue::Push(const nlohmann::json& action) {
    std::lock_guard lock(m_mutex);
    if (m_messages.size() >= kMaxWaiting) return false;
    m_messages.push_back({ActionMessage(action), action});
    return true;
}

bool ActionQueue::Flush(int input) {
    std::lock_guard lock(m_mutex);
    while (!m_messages.empty()) {
        const std::string& first = m_messages.front().message;
        // A socket, so that a reader that has gone is an error here and never a signal that ends us.
        const ssize_t sent =
            send(input, first.data() + m_written, first.size() - m_written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        m_written += static_cast<std::size_t>(sent);
        if (m_written == first.size()) {
            m_history.Record(m_messages.front().action);
            m_messages.pop_front();
            m_written = 0;
        }
    }
    return true;
}

bool ActionQueue::FlushThen(int input, const nlohmann::json& last) {
    if (!Flush(input)) return false;
    std::lock_guard lock(m_mutex);
    if (!m_messages.empty()) return false;
    const std::string message = ActionMessage(last);
    std::size_t written = 0;
    while (written < message.size()) {
        const ssize_t sent =
            send(input, message.data() + written, message.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        written += static_cast<std::size_t>(sent);
    }
    return true;
}

void ActionQueue::Restart() {
    std::lock_guard lock(m_mutex);
    m_written = 0;
    // A begin that no renderer has read whole yet is out of date.
    if (!m_messages.empty() && m_messages.front().action.is_null()) m_messages.pop_front();
    m_messages.push_front({ActionMessage(m_history.Begin()), nullptr});
}

void ActionQueue::Clear() {
    std::lock_guard lock(m_mutex);
    m_messages.clear();
    m_written = 0;
    m_history.Forget();
}

std::size_t ActionQueue::Waiting() const {
    std::lock_guard lock(m_mutex);
    return m_messages.size();
}

void ActionQueue::SetData(std::string json) {
    std::lock_guard lock(m_mutex);
    m_history.SetData(std::move(json));
}

}  // namespace plugin::link
