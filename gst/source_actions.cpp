/*
 * Turns the element's action signals into host actions and passes them to one callback for the
 * whole process. Each handler packs its signal's arguments into a HostAction through Ask, and the
 * callback's answer goes back as the signal's return value. InstallActionSignals stores the
 * callback before it registers the first signal, so a handler finds it set.
 */
#include "gst/source_actions.h"

#include <functional>
#include <string>

namespace quenvarsrc {

namespace {

// One element class installs the signals, once.
AskPage g_ask = nullptr;

// `fill` runs before this returns, so the handlers' lambdas may capture the signal's arguments by
// reference. Without one, as for "next", the fields other than the verb keep HostAction's
// defaults.
gboolean Ask(GstElement* element, std::string verb, const std::function<void(host::HostAction&)>& fill = {}) {
    host::HostAction action;
    action.verb = std::move(verb);
    if (fill) fill(action);
    return g_ask(element, action);
}

// A signal's string argument may be null, which std::string must not be built from.
std::string Text(const gchar* text) {
    return text != nullptr ? text : "";
}

gboolean OnUpdate(GstElement* element, const gchar* data, gboolean skip, gpointer) {
    return Ask(element, "update", [&](host::HostAction& action) {
        action.text = Text(data);
        action.skipAnimation = skip != FALSE;
    });
}

gboolean OnPlay(GstElement* element, gint delta, gint step, gboolean skip, gpointer) {
    return Ask(element, "play", [&](host::HostAction& action) {
        action.delta = delta;
        action.step = step;
        action.skipAnimation = skip != FALSE;
    });
}

gboolean OnNext(GstElement* element, gpointer) {
    return Ask(element, "next");
}

gboolean OnStop(GstElement* element, gboolean skip, gpointer) {
    return Ask(element, "stop", [&](host::HostAction& action) { action.skipAnimation = skip != FALSE; });
}

gboolean OnCustom(GstElement* element, const gchar* id, const gchar* payload, gpointer) {
    return Ask(element, "custom", [&](host::HostAction& action) {
        action.name = Text(id);
        // A null or empty payload goes out as the JSON text null; an update's empty data stays
        // empty.
        action.text = payload != nullptr && *payload != '\0' ? payload : "null";
    });
}

gboolean OnReload(GstElement* element, gpointer) {
    return Ask(element, "reload");
}

gboolean OnCall(GstElement* element, const gchar* name, const gchar* text, gpointer) {
    return Ask(element, "call", [&](host::HostAction& action) {
        action.name = Text(name);
        action.text = Text(text);
    });
}

// `parameters` must match the handler's arguments between the element and the closing gpointer in
// order and type: G_CALLBACK casts the signature away, so the compiler does not notice a mismatch.
template <typename... Types>
void Install(GType type, const char* name, GCallback handler, Types... parameters) {
    // No C marshaller: GLib's generic one passes the parameters as they are declared.
    g_signal_new_class_handler(name, type, static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
                               handler, nullptr, nullptr, nullptr, G_TYPE_BOOLEAN, sizeof...(Types),
                               parameters...);
}

}  // namespace

void InstallActionSignals(GType type, AskPage ask) {
    g_ask = ask;
    Install(type, "update", G_CALLBACK(OnUpdate), G_TYPE_STRING, G_TYPE_BOOLEAN);
    Install(type, "play", G_CALLBACK(OnPlay), G_TYPE_INT, G_TYPE_INT, G_TYPE_BOOLEAN);
    Install(type, "next", G_CALLBACK(OnNext));
    Install(type, "stop", G_CALLBACK(OnStop), G_TYPE_BOOLEAN);
    Install(type, "custom", G_CALLBACK(OnCustom), G_TYPE_STRING, G_TYPE_STRING);
    Install(type, "reload", G_CALLBACK(OnReload));
    Install(type, "call", G_CALLBACK(OnCall), G_TYPE_STRING, G_TYPE_STRING);
}

}  // namespace quenvarsrc
