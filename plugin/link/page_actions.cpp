/*
 * Numbers page actions, frames them as messages and writes them in order to a non-blocking socket.
 * An action moves from the waiting queue to the history and the given list once its last byte is
 * sent, and leaves the given list when it is answered or cut off. Restart puts a begin message
 * built from that history in front of what still waits, so a new renderer catches up before it
 * reads on.
 */
#include "plugin/link/page_actions.h"

#include <sys/socket.h>

#include <cerrno>

#include "common/action_answer.h"
#include "common/message_framer.h"

namespace plugin::link {

namespace {

constexpr const char* kDispose = "dispose";

}  // namespace

std::optional<std::uint64_t> ActionQueue::Push(const frame::PageAction& action,
                                               std::optional<std::int64_t> atUs) {
    if (m_messages.size() >= kMaxWaiting) return std::nullopt;
    // Ids start at 1, which leaves 0 to mark begin and dispose; loads draw from the same counter,
    // so a load's answer can't be taken for an action's.
    const std::uint64_t id = ++m_lastId;
    nlohmann::json message = frame::ActionMessage(action);
    message[frame::kActionIdField] = id;
    if (atUs) message[frame::kActionTimeField] = *atUs;
    // Braced initialisers run left to right, so dump() has read the message before the last one
    // moves it away.
    m_messages.push_back({id, std::string(frame::VerbName(action.verb)), frame::FramedMessage(message.dump()),
                          std::move(message)});
    return id;
}

void ActionQueue::PushDispose() {
    const nlohmann::json message{{"action", kDispose}};
    m_messages.push_back({0, kDispose, frame::FramedMessage(message.dump()), nullptr});
}

bool ActionQueue::Flush(int socket) {
    while (!m_messages.empty()) {
        const std::string& first = m_messages.front().message;
        // A socket, so that a reader that has gone is an error here and never a signal that ends us.
        const ssize_t sent =
            send(socket, first.data() + m_written, first.size() - m_written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        // A short send keeps its place: of 100 bytes with 60 taken, the next send offers 40 from
        // byte 60, in this call or a later one.
        m_written += static_cast<std::size_t>(sent);
        if (m_written < first.size()) continue;
        Entry& written = m_messages.front();
        if (written.id != 0) {
            // Recorded only when written whole: recording earlier would put an action in the begin
            // message and also send it again from the queue.
            m_history.Record(written.action);
            m_given.emplace(written.id, std::move(written.verb));
        } else if (written.verb == "begin" && m_load) {
            m_given.emplace(*m_load, std::string(frame::kLoadVerb));
        }
        m_messages.pop_front();
        m_written = 0;
    }
    return true;
}

void ActionQueue::Restart() {
    m_written = 0;
    // A begin that no renderer has read whole yet is out of date, and a dispose was the last renderer's.
    std::erase_if(m_messages, [](const Entry& entry) { return entry.id == 0; });
    // One load id serves the page until it is answered: after actions 1 and 2 the load is 3, and a
    // further restart sends 3 again.
    if (!m_loadAsked) {
        m_load = ++m_lastId;
        m_loadAsked = true;
    }
    nlohmann::json begin = m_history.Begin();
    if (m_load) begin["load"] = *m_load;
    m_messages.push_front({0, "begin", frame::FramedMessage(begin.dump()), nullptr});
}

std::vector<AskedAction> ActionQueue::CutOff() {
    std::vector<AskedAction> cut;
    // An empty m_load differs from every id, so then all that were given are returned.
    for (auto& [id, verb] : m_given)
        if (id != m_load) cut.push_back({id, std::move(verb)});
    m_given.clear();
    return cut;
}

std::optional<std::string> ActionQueue::Answered(std::uint64_t id) {
    const auto found = m_given.find(id);
    if (found == m_given.end()) return std::nullopt;
    std::string verb = std::move(found->second);
    m_given.erase(found);
    if (id == m_load) m_load.reset();
    return verb;
}

std::vector<AskedAction> ActionQueue::Clear() {
    std::vector<AskedAction> dropped;
    for (Entry& entry : m_messages)
        if (entry.id != 0) dropped.push_back({entry.id, std::move(entry.verb)});
    m_messages.clear();
    m_written = 0;
    m_history.Forget();
    // A load the old page did not answer is answered by it or cut off with its renderer; the new page's
    // is asked anew.
    m_load.reset();
    m_loadAsked = false;
    return dropped;
}

// Keeps its own copy because SetHistory replaces the whole history, and must put the data back
// into the new one.
void ActionQueue::SetData(std::string json) {
    m_data = json;
    m_history.SetData(std::move(json));
}

void ActionQueue::SetHistory(const nlohmann::json& begin) {
    m_history = frame::TitleHistory::FromBegin(begin);
    m_history.SetData(m_data);
}

}  // namespace plugin::link
