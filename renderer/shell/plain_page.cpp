#include "renderer/shell/plain_page.h"

#include <optional>
#include <string>

#include "renderer/shell/page_call_script.h"
#include "renderer/shell/report_line.h"

namespace renderer {

namespace {

// The address the engine names the action scripts by.
constexpr char kScriptUrl[] = "vitrel:action";

}  // namespace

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
            ReportLine("not a graphic: custom action ignored");
            return;
        case ActionKind::Reload:
            return;
    }
    frame.ExecuteJavaScript(PageCallScript(name, path, text), kScriptUrl, 1);
}

}  // namespace renderer
