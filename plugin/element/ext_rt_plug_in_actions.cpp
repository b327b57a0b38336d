// The web-page element's actions: what a host asks of the page while it is on air.

#include <string>

#include "common/bounded_json.h"
#include "common/call_names.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/ext_rt_plug_in.h"

namespace element {

namespace {

std::string Text(BSTR text) {
    return platform::ToUtf8(com::BstrView(text));
}

// A refusal whose words hold the nesting limit between `head` and `tail`.
std::wstring DepthRefusal(std::wstring_view head, std::wstring_view tail) {
    std::wstring line(head);
    line += std::to_wstring(frame::kMaxJsonDepth);
    line += tail;
    return line;
}

}  // namespace

HRESULT CVqTMExtRTPlugIn::QueueAction(const nlohmann::json& action) {
    if (!m_actions.Push(action))
        return ReportError(L"Too many actions wait for the page: " +
                               std::to_wstring(plugin::link::ActionQueue::kMaxWaiting) + L" at most",
                           E_OUTOFMEMORY, true);
    return S_OK;
}

void CVqTMExtRTPlugIn::SendActions() {
    if (!m_rendererInput) return;
    m_reports.Read(m_rendererInput.Get());
    // A renderer that has gone is noticed by the watch; what waits goes to the next one.
    if (m_actions.Waiting() != 0 && !m_actions.Flush(m_rendererInput.Get())) m_rendererInput.Reset();
}

HRESULT CVqTMExtRTPlugIn::Update(BSTR data, BOOL skipAnimation) {
    const std::string text = Text(data);
    // Deep data is refused although a plain page takes any text: a graphic could not read it.
    if (text.size() > plugin::link::kMaxActionText || frame::NestsTooDeep(text) ||
        !plugin::link::IsCarriableText(text))
        return ReportError(DepthRefusal(L"Update: the data is longer than 1 MiB, nests more than ",
                                        L" arrays and objects deep, or is not text"),
                           E_INVALIDARG, true);
    return QueueAction({{"action", "update"}, {"text", text}, {"skipAnimation", skipAnimation != FALSE}});
}

HRESULT CVqTMExtRTPlugIn::Play(LONG delta, LONG step, BOOL skipAnimation) {
    nlohmann::json action{
        {"action", "play"}, {"delta", delta}, {"goto", nullptr}, {"skipAnimation", skipAnimation != FALSE}};
    if (step >= 0) action["goto"] = step;
    return QueueAction(action);
}

HRESULT CVqTMExtRTPlugIn::Next() {
    return QueueAction({{"action", "next"}});
}

HRESULT CVqTMExtRTPlugIn::Stop(BOOL skipAnimation) {
    return QueueAction({{"action", "stop"}, {"skipAnimation", skipAnimation != FALSE}});
}

HRESULT CVqTMExtRTPlugIn::Custom(BSTR id, BSTR payload) {
    const std::string name = Text(id), json = Text(payload);
    if (name.empty() || name.size() > plugin::link::kMaxActionText || !plugin::link::IsCarriableText(name))
        return ReportError(L"Custom: the action needs a name of at most 1 MiB", E_INVALIDARG, true);
    if (json.size() > plugin::link::kMaxActionText || !plugin::link::IsJson(json))
        return ReportError(DepthRefusal(L"Custom: the payload is not JSON of at most 1 MiB and ",
                                        L" arrays and objects deep"),
                           E_INVALIDARG, true);
    return QueueAction({{"action", "custom"}, {"id", name}, {"payload", json}});
}

HRESULT CVqTMExtRTPlugIn::Reload() {
    return QueueAction({{"action", "reload"}});
}

HRESULT CVqTMExtRTPlugIn::Call(BSTR name, BSTR text) {
    const std::string function = Text(name), argument = Text(text);
    if (!frame::IsIdentifierPath(function))
        return ReportError(L"Call: the name is not a path of plain identifiers (such as titles.lower.show)",
                           E_INVALIDARG, true);
    if (frame::MakesScript(function))
        return ReportError(L"Call: the name is of a function that would run the text as script", E_INVALIDARG,
                           true);
    if (argument.size() > plugin::link::kMaxActionText || !plugin::link::IsCarriableText(argument))
        return ReportError(L"Call: the text is longer than 1 MiB, or not text", E_INVALIDARG, true);
    return QueueAction({{"action", "call"}, {"name", function}, {"text", argument}});
}

HRESULT CVqTMExtRTPlugIn::SetData(BSTR data) {
    const std::string json = Text(data);
    if (json.size() > plugin::link::kMaxActionText || (!json.empty() && !plugin::link::IsJson(json)))
        return ReportError(
            DepthRefusal(L"SetData: the data is not JSON of at most 1 MiB and ", L" arrays and objects deep"),
            E_INVALIDARG, true);
    m_actions.SetData(json);
    return S_OK;
}

HRESULT CVqTMExtRTPlugIn::GetResults(LONG* done, LONG* failed) {
    if (done == nullptr || failed == nullptr) return E_POINTER;
    *done = static_cast<LONG>(m_reports.Done());
    *failed = static_cast<LONG>(m_reports.Failed());
    return S_OK;
}

}  // namespace element
