/*
 * Turns each action into a script that calls one global function of the page, and replays the
 * title's state after a load. Carry picks the function and its text, registers the call with the
 * awaited answers to get a secret, and runs the script with that secret in it. Restore sends the
 * kept update and calls through the same path with id 0, which marks an action that nobody is
 * waiting on.
 */
#include "renderer/shell/plain_page.h"

#include <memory>
#include <optional>
#include <string>

#include "renderer/engine/runtime.h"
#include "renderer/shell/action_answers.h"
#include "renderer/shell/page_scripts.h"

namespace renderer {

namespace {

// The address the engine names the action scripts by.
constexpr char kScriptUrl[] = "vitrel:action";

}  // namespace

void PlainPage::Restore(const frame::TitleHistory& history, engine::Frame& frame, const OwedLoad& load) {
    using frame::AnswerStatus;
    // An id of 0 means no load is owed an answer. Otherwise an empty failure text means the load
    // succeeded.
    if (load.id != 0)
        Answer(load.failure.empty()
                   ? frame::MakeAnswer(load.id, frame::kLoadVerb, AnswerStatus::Done)
                   : frame::MakeAnswer(load.id, frame::kLoadVerb, AnswerStatus::Failed, load.failure));
    // The data goes before the calls, so that a replayed play finds the text already in the page.
    if (const std::optional<std::string> data = history.Data()) {
        frame::PageAction update;
        update.verb = frame::Verb::Update;
        update.text = *data;
        Carry(update, 0, frame);
    }
    // A kept call that no longer parses as a page action is skipped, and the rest are still
    // replayed.
    for (const nlohmann::json& call : history.Calls())
        if (auto parsed = frame::ActionFromMessage(call); std::holds_alternative<frame::PageAction>(parsed))
            Carry(std::get<frame::PageAction>(parsed), 0, frame);
}

// A plain page has no dispose function to call, so the answer is given at once and the frame is
// not needed.
void PlainPage::Dispose(engine::Frame*) {
    AnswerDisposed();
}

bool PlainPage::Carry(const frame::PageAction& action, std::uint64_t id, engine::Frame& frame) {
    const std::string_view verb = frame::VerbName(action.verb);
    std::string path;
    std::optional<std::string> text;
    switch (action.verb) {
        case frame::Verb::Update:
            path = "update";
            text = action.text;
            break;
        case frame::Verb::Play:
            // The flag is reset by a new document and not by stop: play, play, stop, play calls
            // play, next, stop, next.
            path = m_playing ? "next" : "play";
            m_playing = true;
            break;
        case frame::Verb::Next:
            path = "next";
            break;
        case frame::Verb::Stop:
            path = "stop";
            break;
        case frame::Verb::Call:
            path = action.name;
            text = action.text;
            break;
        case frame::Verb::Custom:
            Answer(frame::MakeAnswer(id, verb, frame::AnswerStatus::Refused,
                                     "the page is not a graphic: it has no custom actions"));
            return false;
        case frame::Verb::Reload:
            return false;
    }
    // Must come before the script is built, because the script carries the secret that ties its
    // answer to this id.
    const std::string secret = m_answers->Await(id, verb);
    frame.ExecuteJavaScript(PageCallScript(secret, path, text, kActionLimitMs), kScriptUrl, 1);
    // The page's own scripts run before ours and may take the console our answer goes through: the call's
    // time limit is kept here too.
    if (id != 0)
        engine::PostDelayedTask(
            [weak = std::weak_ptr<AwaitedAnswers>(m_answers), secret] {
                // Held weakly, so a timer that outlives the answers does nothing.
                if (const auto answers = weak.lock())
                    answers->GiveUpOn(secret, "the page did not answer within " +
                                                  std::to_string(kUnansweredCallMs / 1000) + " s");
            },
            kUnansweredCallMs);
    return true;
}

}  // namespace renderer
