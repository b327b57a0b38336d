/*
 * Carries action lines to one element and brings its answers back. Ask turns the call's HRESULT
 * into an AskEnd. Answers come two ways: Told parks each one in m_told and wakes the listener,
 * which collects them with TakeTold, while AnswersAfter fetches a list from the element itself.
 * m_mutex guards m_told and m_wake, and is not held during calls to the element.
 */
#include "host/source/element_actions.h"

#include <nlohmann/json.hpp>

#include "common/bounded_json.h"
#include "host/source/element_calls.h"
#include "platform/com/bstr.h"
#include "platform/com/remote/object_connection.h"
#include "platform/kernel/utf8.h"

namespace host {

ElementActions::ElementActions(com::ComPtr<IVqTitleActions> actions,
                               std::shared_ptr<com::remote::ObjectConnection> connection)
    : m_actions(std::move(actions)), m_connection(std::move(connection)) {}

ActionChannel::AskResult ElementActions::Ask(const std::string& line) {
    // A closed connection has not carried the action: it may go to the next element.
    if (m_connection && m_connection->IsClosed()) return {AskEnd::kUnreachable, 0, "the server has gone"};
    ULONGLONG id = 0;
    const HRESULT hr = m_actions->Ask(com::MakeBstr(platform::FromUtf8(line)).get(), &id);
    if (SUCCEEDED(hr)) return {AskEnd::kTaken, id, {}};
    if (hr == E_OUTOFMEMORY) return {AskEnd::kFull, 0, {}};
    const std::string why = Describe(hr, "Ask");
    // RPC_E_TIMEOUT, for example, ends as kLost, E_INVALIDARG as kRefused.
    return {Passing(hr) ? AskEnd::kLost : AskEnd::kRefused, 0, why};
}

std::optional<std::vector<frame::ActionAnswer>> ElementActions::AnswersAfter(std::uint64_t after) {
    if (m_connection && m_connection->IsClosed()) return std::nullopt;
    BSTR text = nullptr;
    if (FAILED(m_actions->GetAnswers(after, &text)) || text == nullptr) return std::nullopt;
    const nlohmann::json list = frame::ParseBoundedJson(platform::ToUtf8(com::BstrView(text)));
    SysFreeString(text);
    // No value means the fetch failed; an empty array gives an empty vector instead.
    if (!list.is_array()) return std::nullopt;
    std::vector<frame::ActionAnswer> answers;
    for (const nlohmann::json& each : list)
        if (std::optional<frame::ActionAnswer> answer = frame::AnswerFromJson(each))
            answers.push_back(std::move(*answer));
    return answers;
}

std::vector<frame::ActionAnswer> ElementActions::TakeTold() {
    const std::lock_guard lock(m_mutex);
    // Leaves m_told empty, so each told answer is handed out once.
    return std::exchange(m_told, {});
}

void ElementActions::OnTold(std::function<void()> wake) {
    const std::lock_guard lock(m_mutex);
    m_wake = std::move(wake);
}

void ElementActions::Told(const std::string& json) {
    std::optional<frame::ActionAnswer> answer = frame::AnswerFromJson(frame::ParseBoundedJson(json));
    if (!answer) return;
    const std::lock_guard lock(m_mutex);
    m_told.push_back(std::move(*answer));
    // Runs under m_mutex, so the wake must not call TakeTold or OnTold; in return, once OnTold
    // returns, the former wake is neither running nor called again.
    if (m_wake) m_wake();
}

}  // namespace host
