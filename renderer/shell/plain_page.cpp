/*
 * Turns actions into scripts that call functions of the page. Live actions and those replayed
 * after a load go through Carry, so both build their scripts alike. Whether the page is already
 * playing is the one thing remembered, and it has to be reset when a document starts, before
 * anything is carried out on it.
 */
#include "renderer/shell/plain_page.h"

#include <optional>
#include <string>

#include "renderer/shell/action_answers.h"
#include "renderer/shell/page_call_script.h"
#include "renderer/shell/report_line.h"

namespace renderer {

namespace {

// The address the engine names the action scripts by.
constexpr char kScriptUrl[] = "vitrel:action";

}  // namespace

void PlainPage::Restore(const frame::TitleHistory& history, engine::Frame& frame) {
    // The data goes in first, as an ordinary update, so that the calls after it find the page
    // filled.
    if (const std::optional<std::string> data = history.Data()) {
        Action update;
        update.kind = ActionKind::Update;
        update.text = *data;
        Carry(update, frame);
    }
    // Each stored call is written out as text and parsed like a fresh action; one that does not
    // parse is skipped and the rest still run.
    for (const nlohmann::json& call : history.Calls())
        if (auto parsed = ParseAction(call.dump()); std::holds_alternative<Action>(parsed))
            Carry(std::get<Action>(parsed), frame);
}

void PlainPage::Dispose(engine::Frame*) {
    // There is nothing to take down, so the answer is given at once and the frame is not needed.
    AnswerDisposed();
}

void PlainPage::Carry(const Action& action, engine::Frame& frame) {
    const std::string_view name = ActionName(action.kind);
    std::string path;
    std::optional<std::string> text;
    switch (action.kind) {
        case ActionKind::Update:
            path = "update";
            text = action.text;
            break;
        case ActionKind::Play:
            // The first play calls play(), a second one next(). The name passed to the script
            // still comes from the action's kind.
            path = m_playing ? "next" : "play";
            m_playing = true;
            break;
        case ActionKind::Next:
            path = "next";
            break;
        case ActionKind::Stop:
            path = "stop";
            break;
        case ActionKind::Call:
            path = action.name;
            text = action.text;
            break;
        case ActionKind::Custom:
            // Answered here because no script runs that could report a result.
            AnswerFailed(name, "the page is not a graphic: it has no custom actions");
            return;
        case ActionKind::Reload:
        case ActionKind::Begin:
        case ActionKind::Dispose:
            return;
    }
    frame.ExecuteJavaScript(PageCallScript(name, path, text), kScriptUrl, 1);
}

}  // namespace renderer
