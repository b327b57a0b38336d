/*
 * Turns page actions into calls of the graphic's own methods, run as scripts in the frame, and
 * ties each call to its answer through m_answers. Carry and Schedule both translate an action with
 * CallOf: Carry runs the call at once, Schedule only stores it. The stored calls go out from
 * PageTime, which sends a changed schedule before it asks for the picture's time. Restore gives a
 * fresh document its data and state, and marks the schedule as changed so that a non-real-time
 * graphic receives it again.
 */
#include "renderer/graphic/graphic_page.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "common/bounded_json.h"
#include "renderer/engine/runtime.h"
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
    // A failed parse shows as a discarded value, which has to be tested before the JSON is used.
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

// Page time as a graphic is given it, in milliseconds.
double Milliseconds(std::int64_t us) {
    // Dividing by a double keeps the fraction: 16683 us gives 16.683 ms, where integer division
    // would give 16.
    return static_cast<double>(us) / 1000.0;
}

}  // namespace

// The wait is registered while the script text is being built, so it exists before the script can
// run, and the value Await returns travels in the script to match the answer to `id` and `verb`.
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
    // The defaults stay in force when the host gave no data or its data does not parse, so load()
    // is called either way.
    nlohmann::json data = m_defaults;
    if (const std::optional<std::string> given = history.Data()) {
        // Bad data is refused under id 0, because load.id is still to be answered by the load()
        // call below.
        const std::optional<nlohmann::json> parsed = Parsed(0, frame::kLoadVerb, "its data", *given);
        if (parsed) data = WithDefaults(*parsed, m_defaults);
    }
    const bool nonRealTime = m_rendering == GraphicRendering::NonRealTime;
    const nlohmann::json params{
        {"data", data},
        {"renderType", nonRealTime ? "non-realtime" : "realtime"},
        {"renderCharacteristics",
         {{"resolution", {{"width", m_width}, {"height", m_height}}}, {"frameRate", m_frameRate}}}};
    Ask(frame, load.id, frame::kLoadVerb, "load", params, kGraphicLoadLimitMs);
    // Only the first history is kept. A later one would cover actions m_schedule also holds, and
    // the graphic would be given them twice.
    if (nonRealTime) {
        // The history a scheduling graphic is given is begin's: what came since is in the schedule.
        if (!m_before) m_before = history;
        // Set even when no action is new: the fresh document knows no schedule, so the next
        // PageTime has to send all of it. Actions answered earlier are no longer in m_unsent and
        // get no second answer.
        m_scheduleChanged = true;
        return;
    }
    if (!history.Playing()) return;
    // A history at step 3 gives {skipAnimation: true, goto: 3}; one that plays without a known
    // step gives delta 1 instead.
    nlohmann::json play{{"skipAnimation", true}};
    if (const std::optional<std::int64_t> step = history.Step())
        play["goto"] = *step;
    else
        play["delta"] = 1;
    // Sent right after load() without waiting here for its answer, and under id 0, since load.id
    // belongs to the load.
    Ask(frame, 0, frame::VerbName(frame::Verb::Play), "playAction", play, kActionLimitMs);
}

// Shared by Carry and Schedule, so an action is refused for the same reasons on both routes. The
// method names are literals, which keeps the string_view in Call valid after the return.
std::optional<GraphicPage::Call> GraphicPage::CallOf(const frame::PageAction& action,
                                                     std::uint64_t id) const {
    const std::string_view verb = frame::VerbName(action.verb);
    switch (action.verb) {
        case frame::Verb::Update: {
            const std::optional<nlohmann::json> data = Parsed(id, verb, "its data", action.text);
            if (!data) return std::nullopt;
            return Call{"updateAction", {{"data", *data}, {"skipAnimation", action.skipAnimation}}};
        }
        case frame::Verb::Play: {
            // goto wins over delta, so a graphic is given only the one that counts.
            nlohmann::json params{{"skipAnimation", action.skipAnimation}};
            if (action.step)
                params["goto"] = *action.step;
            else
                params["delta"] = action.delta;
            return Call{"playAction", std::move(params)};
        }
        case frame::Verb::Next:
            // Next is a play one step forward, animated whatever the action's own skipAnimation
            // says.
            return Call{"playAction", {{"delta", 1}, {"skipAnimation", false}}};
        case frame::Verb::Stop:
            return Call{"stopAction", {{"skipAnimation", action.skipAnimation}}};
        case frame::Verb::Custom: {
            const std::optional<nlohmann::json> payload = Parsed(id, verb, "its payload", action.text);
            if (!payload) return std::nullopt;
            // The "id" here is the custom action's name; the numeric `id` serves only for the
            // answer.
            return Call{"customAction", {{"id", action.name}, {"payload", *payload}}};
        }
        case frame::Verb::Call:
            Answer(frame::MakeAnswer(id, verb, frame::AnswerStatus::Refused,
                                     "a graphic has no functions to call: use its custom actions"));
            return std::nullopt;
        // No call results and nothing is answered from here; Carry and Schedule then return false.
        case frame::Verb::Reload:
            return std::nullopt;
    }
    return std::nullopt;
}

// False means that no script was run for the action.
bool GraphicPage::Carry(const frame::PageAction& action, std::uint64_t id, engine::Frame& frame) {
    const std::optional<Call> call = CallOf(action, id);
    if (!call) return false;
    Ask(frame, id, frame::VerbName(action.verb), call->method, call->params, kActionLimitMs);
    return true;
}

bool GraphicPage::Schedules(const frame::PageAction& action) const {
    return m_rendering == GraphicRendering::NonRealTime && action.verb != frame::Verb::Call &&
           action.verb != frame::Verb::Reload;
}

// Leaves the frame alone: the action is answered only once a schedule holding it has an outcome.
bool GraphicPage::Schedule(const frame::PageAction& action, std::uint64_t id, std::int64_t atUs,
                           engine::Frame&) {
    std::optional<Call> call = CallOf(action, id);
    if (!call) return false;
    // upper_bound finds the place after entries of the same time. With 0, 40000 and 40000 stored,
    // a new 40000 goes last and a 20000 goes second. The search needs m_schedule sorted, which
    // inserting at this place preserves.
    const auto later = std::upper_bound(m_schedule.begin(), m_schedule.end(), atUs,
                                        [](std::int64_t at, const Scheduled& one) { return at < one.atUs; });
    m_schedule.insert(later, {atUs, {{"type", call->method}, {"params", std::move(call->params)}}});
    m_unsent.push_back({id, std::string(frame::VerbName(action.verb))});
    m_scheduleChanged = true;
    return true;
}

void GraphicPage::SendSchedule(engine::Frame& frame) {
    // Starts as an array so that an empty schedule is sent as [] and not as null.
    nlohmann::json schedule = nlohmann::json::array();
    // Playing before this renderer: on from the start, without animation.
    if (m_before && m_before->Playing()) {
        nlohmann::json play{{"skipAnimation", true}};
        if (const std::optional<std::int64_t> step = m_before->Step())
            play["goto"] = *step;
        else
            play["delta"] = 1;
        // Pushed first, so it comes before host actions that are themselves at time 0.
        schedule.push_back({{"timestamp", 0}, {"action", {{"type", "playAction"}, {"params", play}}}});
    }
    for (const Scheduled& one : m_schedule)
        schedule.push_back({{"timestamp", Milliseconds(one.atUs)}, {"action", one.action}});
    m_scheduleChanged = false;
    // The exchange moves the waiting actions into this callback and empties m_unsent, so an action
    // that arrives later is answered by a later schedule.
    const std::string secret = m_answers->AwaitOwn(
        "setActionsSchedule", [answered = std::exchange(m_unsent, {})](const frame::ActionAnswer& outcome) {
            for (const Unanswered& action : answered) {
                // One outcome serves the whole batch: each action gets a copy with its own id and
                // verb, so a failure is reported for all of them.
                frame::ActionAnswer answer = outcome;
                answer.id = action.id;
                answer.action = action.verb;
                Answer(answer);
            }
        });
    frame.ExecuteJavaScript(
        GraphicCallScript(secret, "setActionsSchedule",
                          nlohmann::json{{"schedule", std::move(schedule)}}.dump(), kActionLimitMs),
        kScriptUrl, 1);
}

void GraphicPage::PageTime(std::int64_t pageTimeUs, const engine::PictureHold& hold, engine::Frame& frame) {
    if (m_rendering != GraphicRendering::NonRealTime) return;
    // Must come before goToTime, or the graphic would be asked for a picture without knowing the
    // newest actions.
    if (m_scheduleChanged) SendSchedule(frame);
    const double timestamp = Milliseconds(pageTimeUs);
    // The picture waits while the answer is awaited: the hold goes with it.
    const std::string secret = m_answers->AwaitOwn(
        "goToTime", [hold, lines = m_lines, timestamp](const frame::ActionAnswer& outcome) {
            if (outcome.status == frame::AnswerStatus::Done) return;
            std::size_t heldBack = 0;
            if (!lines->Spend(heldBack)) return;
            char time[32];
            // The line names the time twice, in milliseconds as passed and in seconds: 1240.0 and
            // 1.240.
            std::snprintf(time, sizeof time, "%.3f", timestamp / 1000);
            std::string line = "the graphic's goToTime(";
            line.append(nlohmann::json(timestamp).dump())
                .append(") failed: ")
                .append(outcome.statusMessage.empty() ? frame::AnswerLine(outcome) : outcome.statusMessage)
                .append("; the picture at page time ")
                .append(time)
                .append(" s is made without it");
            if (heldBack > 0)
                line.append(" (").append(std::to_string(heldBack)).append(" more such lines were left out)");
            ReportPageLine(line);
        });
    frame.ExecuteJavaScript(
        GraphicCallScript(secret, "goToTime", nlohmann::json{{"timestamp", timestamp}}.dump(),
                          kActionLimitMs),
        kScriptUrl, 1);
    // The weak_ptr keeps a pending timer from prolonging the life of the answers; when they are
    // gone, it does nothing.
    engine::PostDelayedTask(
        [answers = std::weak_ptr<AwaitedAnswers>(m_answers), secret] {
            if (const auto kept = answers.lock())
                kept->GiveUpOn(secret,
                               "it did not finish within " + std::to_string(kGoToTimeBoundMs / 1000) + " s");
        },
        kGoToTimeBoundMs);
}

// Without a frame no script can run, so the disposal is answered at once; otherwise the answer is
// awaited from the script, which is given kGraphicDisposeLimitMs.
void GraphicPage::Dispose(engine::Frame* frame) {
    if (frame == nullptr) {
        AnswerDisposed();
        return;
    }
    frame->ExecuteJavaScript(GraphicDisposeScript(m_answers->AwaitDisposal(), kGraphicDisposeLimitMs),
                             kScriptUrl, 1);
}

}  // namespace renderer
