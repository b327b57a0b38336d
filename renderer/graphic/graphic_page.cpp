#include "renderer/graphic/graphic_page.h"

#include <optional>
#include <string>

#include "common/bounded_json.h"
#include "renderer/graphic/graphic_manifest.h"
#include "renderer/shell/action_answers.h"
#include "renderer/shell/page_scripts.h"

namespace renderer {

namespace {

// The address the engine names the graphic's scripts by.
constexpr char kScriptUrl[] = "vitrel:graphic";

// The value of a JSON text the host gave (`what` it is), or nothing when it is not one, after answering
// action `id` as refused.
std::optional<nlohmann::json> Parsed(std::uint64_t id, std::string_view verb, const char* what,
                                     const std::string& text) {
    nlohmann::json value = frame::ParseBoundedJson(text);
    if (value.is_discarded()) {
        std::string problem = what;
        problem += ' ';
        problem += frame::BoundedJsonProblem(text);
        Answer(frame::MakeAnswer(id, verb, frame::AnswerStatus::Refused, problem));
        return std::nullopt;
    }
    return value;
}

}  // namespace

void GraphicPage::Ask(engine::Frame& frame, std::uint64_t id, std::string_view verb, std::string_view method,
                      const nlohmann::json& params, int limitMs) {
    frame.ExecuteJavaScript(GraphicCallScript(m_answers->Await(id, verb), method, params.dump(), limitMs),
                            kScriptUrl, 1);
}

void GraphicPage::Restore(const frame::TitleHistory& history, engine::Frame& frame, const OwedLoad& load) {
    // Not our document: there is no graphic in it to bring back.
    if (!load.failure.empty()) {
        Answer(frame::MakeAnswer(load.id, frame::kLoadVerb, frame::AnswerStatus::Failed, load.failure));
        return;
    }
    nlohmann::json data = m_defaults;
    if (const std::optional<std::string> given = history.Data()) {
        const std::optional<nlohmann::json> parsed = Parsed(0, frame::kLoadVerb, "its data", *given);
        if (parsed) data = WithDefaults(*parsed, m_defaults);
    }
    const nlohmann::json params{
        {"data", data},
        {"renderType", "realtime"},
        {"renderCharacteristics",
         {{"resolution", {{"width", m_width}, {"height", m_height}}}, {"frameRate", m_frameRate}}}};
    Ask(frame, load.id, frame::kLoadVerb, "load", params, kGraphicLoadLimitMs);
    if (!history.Playing()) return;
    nlohmann::json play{{"skipAnimation", true}};
    if (const std::optional<std::int64_t> step = history.Step())
        play["goto"] = *step;
    else
        play["delta"] = 1;
    Ask(frame, 0, frame::VerbName(frame::Verb::Play), "playAction", play, kActionLimitMs);
}

bool GraphicPage::Carry(const frame::PageAction& action, std::uint64_t id, engine::Frame& frame) {
    const std::string_view verb = frame::VerbName(action.verb);
    switch (action.verb) {
        case frame::Verb::Update: {
            const std::optional<nlohmann::json> data = Parsed(id, verb, "its data", action.text);
            if (!data) return false;
            Ask(frame, id, verb, "updateAction", {{"data", *data}, {"skipAnimation", action.skipAnimation}},
                kActionLimitMs);
            return true;
        }
        case frame::Verb::Play: {
            // goto wins over delta, so a graphic is given only the one that counts.
            nlohmann::json params{{"skipAnimation", action.skipAnimation}};
            if (action.step)
                params["goto"] = *action.step;
            else
                params["delta"] = action.delta;
            Ask(frame, id, verb, "playAction", params, kActionLimitMs);
            return true;
        }
        case frame::Verb::Next:
            Ask(frame, id, verb, "playAction", {{"delta", 1}, {"skipAnimation", false}}, kActionLimitMs);
            return true;
        case frame::Verb::Stop:
            Ask(frame, id, verb, "stopAction", {{"skipAnimation", action.skipAnimation}}, kActionLimitMs);
            return true;
        case frame::Verb::Custom: {
            const std::optional<nlohmann::json> payload = Parsed(id, verb, "its payload", action.text);
            if (!payload) return false;
            Ask(frame, id, verb, "customAction", {{"id", action.name}, {"payload", *payload}},
                kActionLimitMs);
            return true;
        }
        case frame::Verb::Call:
            Answer(frame::MakeAnswer(id, verb, frame::AnswerStatus::Refused,
                                     "a graphic has no functions to call: use its custom actions"));
            return false;
        case frame::Verb::Reload:
            return false;
    }
    return false;
}

void GraphicPage::Dispose(engine::Frame* frame) {
    if (frame == nullptr) {
        AnswerDisposed();
        return;
    }
    frame->ExecuteJavaScript(GraphicDisposeScript(m_answers->AwaitDisposal(), kGraphicDisposeLimitMs),
                             kScriptUrl, 1);
}

}  // namespace renderer
