#include "renderer/graphic/graphic_page.h"

#include <optional>
#include <string>

#include "common/bounded_json.h"
#include "renderer/graphic/graphic_document.h"
#include "renderer/shell/action_answers.h"

namespace renderer {

namespace {

// The address the engine names the graphic's scripts by.
constexpr char kScriptUrl[] = "vitrel:graphic";

void Ask(engine::Frame& frame, std::string_view action, std::string_view method, const nlohmann::json& params,
         bool count, int limitMs) {
    frame.ExecuteJavaScript(GraphicCallScript(action, method, params.dump(), count, limitMs), kScriptUrl, 1);
}

// The value of a JSON text the host gave, or nothing after a line that says why.
std::optional<nlohmann::json> Parsed(std::string_view action, const std::string& text) {
    nlohmann::json value = frame::ParseBoundedJson(text);
    if (value.is_discarded()) {
        std::string problem = "its data ";
        problem += frame::BoundedJsonProblem(text);
        AnswerFailed(action, problem);
        return std::nullopt;
    }
    return value;
}

}  // namespace

void GraphicPage::Restore(const frame::TitleHistory& history, engine::Frame& frame) {
    nlohmann::json data = m_defaults;
    if (const std::optional<std::string> given = history.Data()) {
        const std::optional<nlohmann::json> parsed = Parsed("load", *given);
        if (parsed) data = *parsed;
    }
    const nlohmann::json params{
        {"data", data},
        {"renderType", "realtime"},
        {"renderCharacteristics",
         {{"resolution", {{"width", m_width}, {"height", m_height}}}, {"frameRate", m_frameRate}}}};
    Ask(frame, "load", "load", params, false, kGraphicLoadLimitMs);
    if (!history.Playing()) return;
    nlohmann::json play{{"skipAnimation", true}};
    if (const std::optional<std::int64_t> step = history.Step())
        play["goto"] = *step;
    else
        play["delta"] = 1;
    Ask(frame, "play", "playAction", play, false, kGraphicActionLimitMs);
}

void GraphicPage::Carry(const Action& action, engine::Frame& frame) {
    const std::string_view name = ActionName(action.kind);
    switch (action.kind) {
        case ActionKind::Update: {
            const std::optional<nlohmann::json> data = Parsed(name, action.text);
            if (data)
                Ask(frame, name, "updateAction", {{"data", *data}, {"skipAnimation", action.skipAnimation}},
                    true, kGraphicActionLimitMs);
            return;
        }
        case ActionKind::Play: {
            // goto wins over delta, so a graphic is given only the one that counts.
            nlohmann::json params{{"skipAnimation", action.skipAnimation}};
            if (action.gotoStep)
                params["goto"] = *action.gotoStep;
            else
                params["delta"] = action.delta;
            Ask(frame, name, "playAction", params, true, kGraphicActionLimitMs);
            return;
        }
        case ActionKind::Next:
            Ask(frame, name, "playAction", {{"delta", 1}, {"skipAnimation", false}}, true,
                kGraphicActionLimitMs);
            return;
        case ActionKind::Stop:
            Ask(frame, name, "stopAction", {{"skipAnimation", action.skipAnimation}}, true,
                kGraphicActionLimitMs);
            return;
        case ActionKind::Custom: {
            const std::optional<nlohmann::json> payload = Parsed(name, action.payload);
            if (payload)
                Ask(frame, name, "customAction", {{"id", action.id}, {"payload", *payload}}, true,
                    kGraphicActionLimitMs);
            return;
        }
        case ActionKind::Call:
            AnswerFailed(name, "a graphic has no functions to call: use its custom actions");
            return;
        case ActionKind::Reload:
        case ActionKind::Begin:
        case ActionKind::Dispose:
            return;
    }
}

void GraphicPage::Dispose(engine::Frame* frame) {
    if (frame == nullptr) {
        AnswerDisposed();
        return;
    }
    frame->ExecuteJavaScript(GraphicDisposeScript(kGraphicDisposeLimitMs), kScriptUrl, 1);
}

}  // namespace renderer
