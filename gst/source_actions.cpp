/*
 * Turns signals emitted on the source element into page actions, and answers about such actions
 * into bus messages. Each signal's class handler gives its verb and arguments to Ask, which builds
 * the action, checks it and passes it to the callback that InstallActionSignals stored. What that
 * callback returns becomes the handler's result. PostAnswer stands apart from this path and keeps
 * no state, so the number passed to it is what ties an answer to its request.
 */
#include "gst/source_actions.h"

#include <functional>
#include <string>

GST_DEBUG_CATEGORY_EXTERN(quenvar_src_debug);
#define GST_CAT_DEFAULT quenvar_src_debug

namespace quenvarsrc {

namespace {

// One element class installs the signals, once.
AskPage g_ask = nullptr;

// The check runs after fill, so it sees the action exactly as it would be queued. A refused action
// is logged and never reaches g_ask.
gboolean Ask(GstElement* element, frame::Verb verb,
             const std::function<void(frame::PageAction&)>& fill = {}) {
    frame::PageAction action;
    action.verb = verb;
    // Next and Reload come without a fill, and calling an empty std::function would throw.
    if (fill) fill(action);
    if (const std::string problem = frame::ActionProblem(action); !problem.empty()) {
        GST_WARNING_OBJECT(element, "refused: %s", problem.c_str());
        return FALSE;
    }
    return g_ask(element, action);
}

std::string Text(const gchar* text) {
    // A string argument of a signal may be NULL, and a std::string must not be built from that.
    return text != nullptr ? text : "";
}

gboolean OnUpdate(GstElement* element, const gchar* data, gboolean skip, gpointer) {
    return Ask(element, frame::Verb::Update, [&](frame::PageAction& action) {
        action.text = Text(data);
        action.skipAnimation = skip != FALSE;
    });
}

gboolean OnPlay(GstElement* element, gint delta, gint step, gboolean skip, gpointer) {
    return Ask(element, frame::Verb::Play, [&](frame::PageAction& action) {
        action.delta = delta;
        // Zero is a step of its own, so only a negative goto means none: (1, -1, FALSE) leaves
        // step as PageAction sets it up, while (1, 0, FALSE) sets it to 0.
        if (step >= 0) action.step = step;
        action.skipAnimation = skip != FALSE;
    });
}

gboolean OnNext(GstElement* element, gpointer) {
    return Ask(element, frame::Verb::Next);
}

gboolean OnStop(GstElement* element, gboolean skip, gpointer) {
    return Ask(element, frame::Verb::Stop,
               [&](frame::PageAction& action) { action.skipAnimation = skip != FALSE; });
}

gboolean OnCustom(GstElement* element, const gchar* id, const gchar* payload, gpointer) {
    return Ask(element, frame::Verb::Custom, [&](frame::PageAction& action) {
        action.name = Text(id);
        // A missing or empty payload goes out as JSON's null, unlike the text of a call, which
        // stays empty.
        action.text = payload != nullptr && *payload != '\0' ? payload : "null";
    });
}

gboolean OnReload(GstElement* element, gpointer) {
    return Ask(element, frame::Verb::Reload);
}

gboolean OnCall(GstElement* element, const gchar* name, const gchar* text, gpointer) {
    return Ask(element, frame::Verb::Call, [&](frame::PageAction& action) {
        action.name = Text(name);
        action.text = Text(text);
    });
}

// The handler's parameters must match the listed types in order, between the element and the
// trailing gpointer. G_SIGNAL_ACTION lets applications emit the signal by name.
template <typename... Types>
void Install(GType type, const char* name, GCallback handler, Types... parameters) {
    // No C marshaller: GLib's generic one passes the parameters as they are declared.
    g_signal_new_class_handler(name, type, static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
                               handler, nullptr, nullptr, nullptr, G_TYPE_BOOLEAN, sizeof...(Types),
                               parameters...);
}

}  // namespace

void InstallActionSignals(GType type, AskPage ask) {
    // Set before the first signal exists, so that no emission can find it null.
    g_ask = ask;
    Install(type, "update", G_CALLBACK(OnUpdate), G_TYPE_STRING, G_TYPE_BOOLEAN);
    Install(type, "play", G_CALLBACK(OnPlay), G_TYPE_INT, G_TYPE_INT, G_TYPE_BOOLEAN);
    Install(type, "next", G_CALLBACK(OnNext));
    Install(type, "stop", G_CALLBACK(OnStop), G_TYPE_BOOLEAN);
    Install(type, "custom", G_CALLBACK(OnCustom), G_TYPE_STRING, G_TYPE_STRING);
    Install(type, "reload", G_CALLBACK(OnReload));
    Install(type, "call", G_CALLBACK(OnCall), G_TYPE_STRING, G_TYPE_STRING);
}

void PostAnswer(GstElement* element, std::uint64_t number, const frame::ActionAnswer& answer) {
    const std::string status(frame::AnswerStatusName(answer.status));
    // The values travel as C varargs, so each must have exactly the width of its declared type,
    // hence the casts; the last nullptr ends the list.
    GstStructure* structure = gst_structure_new(
        kAnswerMessage, "number", G_TYPE_UINT64, static_cast<guint64>(number), "id", G_TYPE_UINT64,
        static_cast<guint64>(answer.id), "action", G_TYPE_STRING, answer.action.c_str(), "status",
        G_TYPE_STRING, status.c_str(), "status-code", G_TYPE_INT, static_cast<gint>(answer.statusCode),
        "status-message", G_TYPE_STRING, answer.statusMessage.c_str(), "result", G_TYPE_STRING,
        answer.result.empty() ? nullptr : answer.result.c_str(), nullptr);
    // The message takes over the structure and posting takes over the message, so nothing is freed
    // here.
    gst_element_post_message(element, gst_message_new_element(GST_OBJECT(element), structure));
}

}  // namespace quenvarsrc
