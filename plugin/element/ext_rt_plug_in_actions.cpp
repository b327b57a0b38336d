// The web-page element's actions: what a host asks of the page while it is on air, and the page's
// answers.

#include <cwctype>
#include <string>

#include "common/bounded_json.h"
#include "platform/kernel/utf8.h"
#include "plugin/element/ext_rt_plug_in.h"

namespace element {

namespace {

// The size limits below are checked on this UTF-8 text, so they count bytes and not the characters
// of the BSTR.
std::string Text(BSTR text) {
    return platform::ToUtf8(com::BstrView(text));
}

// The refusal "Update: ..." of a line that names the verb first ("update: ...").
std::wstring Refusal(const std::string& problem) {
    std::wstring line = platform::FromUtf8(problem);
    if (!line.empty()) line[0] = static_cast<wchar_t>(std::towupper(line[0]));
    return line;
}

frame::PageAction Named(frame::Verb verb) {
    frame::PageAction action;
    action.verb = verb;
    return action;
}

}  // namespace

// S_OK means queued, not carried out: the page's answer arrives later through TakeAnswer. An
// action is checked before it reaches the channel, so a refused one gets no number and leaves `id`
// as the caller set it.
HRESULT CVqTMExtRTPlugIn::QueueAction(const frame::PageAction& action, ULONGLONG* id,
                                      std::optional<std::int64_t> atUs) {
    if (const std::string problem = frame::ActionProblem(action); !problem.empty())
        return ReportError(Refusal(problem), E_INVALIDARG, true);
    // Without `atUs` the action has no set time; AskAt passes page time in microseconds, 1500000
    // for 1.5 seconds.
    const std::optional<std::uint64_t> queued = m_channel.Ask(action, atUs);
    if (!queued)
        return ReportError(L"Too many actions wait for the page: " +
                               std::to_wstring(plugin::link::ActionQueue::kMaxWaiting) + L" at most",
                           E_OUTOFMEMORY, true);
    if (id != nullptr) *id = *queued;
    return S_OK;
}

void CVqTMExtRTPlugIn::TakeAnswer(const frame::ActionAnswer& answer) {
    // Recorded before the listeners are told, so a host that calls GetAnswers on hearing the
    // report finds this answer there.
    m_answers.Add(answer);
    // An answer is the asking host's, on a channel of its own: it is no line of the element's, so that a host
    // that shows both says each failure once.
    TellReport(ReportKind::kAnswer, frame::AnswerJson(answer).dump());
}

HRESULT CVqTMExtRTPlugIn::Update(BSTR data, BOOL skipAnimation) {
    frame::PageAction action = Named(frame::Verb::Update);
    action.text = Text(data);
    action.skipAnimation = skipAnimation != FALSE;
    return QueueAction(action, nullptr);
}

HRESULT CVqTMExtRTPlugIn::Play(LONG delta, LONG step, BOOL skipAnimation) {
    frame::PageAction action = Named(frame::Verb::Play);
    action.delta = delta;
    // A negative step leaves the field unset, so Play(1, -1, FALSE) carries only the delta, while
    // step 0 is passed on as a real step.
    if (step >= 0) action.step = step;
    action.skipAnimation = skipAnimation != FALSE;
    return QueueAction(action, nullptr);
}

HRESULT CVqTMExtRTPlugIn::Next() {
    return QueueAction(Named(frame::Verb::Next), nullptr);
}

HRESULT CVqTMExtRTPlugIn::Stop(BOOL skipAnimation) {
    frame::PageAction action = Named(frame::Verb::Stop);
    action.skipAnimation = skipAnimation != FALSE;
    return QueueAction(action, nullptr);
}

HRESULT CVqTMExtRTPlugIn::Custom(BSTR id, BSTR payload) {
    frame::PageAction action = Named(frame::Verb::Custom);
    action.name = Text(id);
    action.text = Text(payload);
    return QueueAction(action, nullptr);
}

HRESULT CVqTMExtRTPlugIn::Reload() {
    return QueueAction(Named(frame::Verb::Reload), nullptr);
}

HRESULT CVqTMExtRTPlugIn::Call(BSTR name, BSTR text) {
    frame::PageAction action = Named(frame::Verb::Call);
    action.name = Text(name);
    action.text = Text(text);
    return QueueAction(action, nullptr);
}

HRESULT CVqTMExtRTPlugIn::Ask(BSTR line, ULONGLONG* id) {
    if (id == nullptr) return E_POINTER;
    *id = 0;
    // The parser gives back either an action or the text of its problem. The id is already 0 by
    // then, so a refused line never leaves the host with an old number.
    std::variant<frame::PageAction, std::string> parsed = frame::ParseActionLine(Text(line));
    if (const std::string* problem = std::get_if<std::string>(&parsed))
        return ReportError(L"Ask: " + platform::FromUtf8(*problem), E_INVALIDARG, true);
    return QueueAction(std::get<frame::PageAction>(parsed), id);
}

HRESULT CVqTMExtRTPlugIn::GetAnswers(ULONGLONG after, BSTR* answers) {
    if (answers == nullptr) return E_POINTER;
    // Within what one text on the wire may hold: a host asks again after the last id it got.
    constexpr std::size_t kMostBytes = std::size_t{768} << 10;
    std::string list = "[";
    for (const frame::ActionAnswer& answer : m_answers.After(after)) {
        // With the replace handler, bytes that are not valid UTF-8 become replacement characters;
        // the default handler would throw out of this method.
        const std::string one =
            frame::AnswerJson(answer).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // The 2 stands for the comma and the closing bracket: after "[" and a 100-byte answer the
        // list is 101 long, and a 50-byte one makes 101 + 50 + 2 = 153, the exact final length.
        // The first answer goes in whatever its size, or a host asking again after its last id
        // would never get past a large one.
        if (list.size() > 1 && list.size() + one.size() + 2 > kMostBytes) break;
        if (list.size() > 1) list += ',';
        list += one;
    }
    list += ']';
    *answers = com::MakeBstr(platform::FromUtf8(list)).release();
    // The string was released to the caller, who must free it; null here means it could not be
    // allocated.
    return *answers != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CVqTMExtRTPlugIn::SetHistory(BSTR history) {
    const std::string json = Text(history);
    // A text over the limit is not parsed at all. It becomes a discarded value, which is no
    // object, and so meets the same refusal as an array or a bare number.
    const nlohmann::json begin = json.size() > frame::kMaxActionText
                                     ? nlohmann::json(nlohmann::json::value_t::discarded)
                                     : frame::ParseBoundedJson(json);
    if (!begin.is_object())
        return ReportError(L"SetHistory: the history is not one JSON object of at most 1 MiB and " +
                               std::to_wstring(frame::kMaxJsonDepth) + L" arrays and objects deep",
                           E_INVALIDARG, true);
    m_channel.SetHistory(begin);
    return S_OK;
}

HRESULT CVqTMExtRTPlugIn::SetData(BSTR data) {
    const std::string json = Text(data);
    // Unlike the history, the data may be empty or any JSON value, not just an object. The text is
    // only checked here and goes on unchanged.
    if (json.size() > frame::kMaxActionText || (!json.empty() && !frame::IsBoundedJson(json)))
        return ReportError(L"SetData: the data is not JSON of at most 1 MiB and " +
                               std::to_wstring(frame::kMaxJsonDepth) + L" arrays and objects deep",
                           E_INVALIDARG, true);
    // This goes straight to the channel and not through QueueAction, so the host gets no number to
    // match an answer with.
    m_channel.SetData(json);
    return S_OK;
}

HRESULT CVqTMExtRTPlugIn::GetResults(LONG* done, LONG* failed) {
    // Both pointers are checked before either is written, so a refused call leaves no half result.
    if (done == nullptr || failed == nullptr) return E_POINTER;
    *done = static_cast<LONG>(m_answers.Done());
    *failed = static_cast<LONG>(m_answers.NotDone());
    return S_OK;
}

}  // namespace element
