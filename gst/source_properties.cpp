/*
 * Declares the source's GObject properties and moves their values between GValue and a
 * SourceProperties struct. InstallSourceProperties registers each one under an id, and the setter
 * and getter use the same id to find the field. Both try the four crop margins first, through
 * Crop, and then switch over the other ids. Their result tells only whether the id belongs to this
 * set, not whether the value was accepted. Nothing here locks, so keeping concurrent access apart
 * is up to the caller.
 */
#include "gst/source_properties.h"

#include <gst/gst.h>

#include "common/bounded_json.h"

namespace quenvarsrc {

namespace {

// The ids start at 1 because GObject reserves 0. A new property needs its id here, an install
// call, and a case in both the setter and the getter; a crop margin gets its case in Crop instead.
enum PropertyId : guint {
    kLocation = 1,
    kMode,
    kTopCrop,
    kBottomCrop,
    kLeftCrop,
    kRightCrop,
    kFilters,
    kPremultiplied,
    kData,
    kAutoplay,
    kEngine,
    kOffline,
};

// The element's own range for its crop margins.
constexpr gint kMaxCrop = 1000;

// The type name may be registered only once per process, which the function's static ensures even
// when threads race. GLib keeps the pointer to the values instead of copying them, so the array is
// static too and ends in a zeroed entry.
GType ModeType() {
    static const GType type = [] {
        static const GEnumValue values[] = {
            {static_cast<gint>(SourceMode::kAuto),
             "In the plug-in server when it can be reached, else in this process", "auto"},
            {static_cast<gint>(SourceMode::kServer), "In the plug-in server, started when it is not running",
             "server"},
            {static_cast<gint>(SourceMode::kInProcess), "In this process", "in-process"},
            {0, nullptr, nullptr},
        };
        return g_enum_register_static("GstQuenvarSrcMode", values);
    }();
    return type;
}

// The renderer's engines, each value's nick the engine's name; "auto" (0) leaves the choice to the renderer.
const GEnumValue kEngines[] = {
    {0, "The renderer's own default", "auto"},
    {1, "Chromium", "chromium"},
    {2, "Qt WebEngine", "qtwebengine"},
    {0, nullptr, nullptr},
};

// The table lies outside this function because the setter and getter also look engines up in it.
GType EngineType() {
    static const GType type = g_enum_register_static("GstQuenvarSrcEngine", kEngines);
    return type;
}

// With G_PARAM_STATIC_STRINGS GLib keeps the name, nick and blurb pointers, so they must be
// literals or live as long as the class. GST_PARAM_MUTABLE_READY announces that changes are meant
// for the READY state or below.
constexpr auto kFlags =
    static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);

// The spec limits a margin to 0 through 1000, and GObject checks a value against that range before
// it calls a class's setter. The name serves as the nick as well.
void InstallCrop(GObjectClass* objectClass, guint id, const char* name, const char* blurb) {
    g_object_class_install_property(objectClass, id,
                                    g_param_spec_int(name, name, blurb, 0, kMaxCrop, 0, kFlags));
}

// The crop margin of `id`, in properties that may be const; null for any other id.
template <typename Properties>
auto* Crop(Properties& properties, guint id) {
    using Margin = decltype(&properties.topCrop);
    // The setter gets a writable pointer and the getter a const one, as Properties is deduced from
    // the argument. All returns must have one type for auto to work, so the four margins must
    // share theirs and the null is cast to it.
    switch (id) {
        case kTopCrop:
            return &properties.topCrop;
        case kBottomCrop:
            return &properties.bottomCrop;
        case kLeftCrop:
            return &properties.leftCrop;
        case kRightCrop:
            return &properties.rightCrop;
        default:
            return static_cast<Margin>(nullptr);
    }
}

}  // namespace

// The ids must be installed on the class before a property can be set by name. kFlags lacks
// G_PARAM_CONSTRUCT, so GLib doesn't write the defaults given here into an object; the initial
// values in SourceProperties have to agree with them, as with filters, which is TRUE here.
void InstallSourceProperties(GObjectClass* objectClass) {
    g_object_class_install_property(
        objectClass, kLocation,
        g_param_spec_string(
            "location", "Location",
            "The page: an address, or the path of an HTML file (a query or a fragment may follow)", nullptr,
            kFlags));
    g_object_class_install_property(
        objectClass, kMode,
        g_param_spec_enum("mode", "Mode", "Where the element object is made", ModeType(),
                          static_cast<gint>(SourceMode::kAuto), kFlags));
    InstallCrop(objectClass, kTopCrop, "top-crop", "Pixels of the page cut off at the top");
    InstallCrop(objectClass, kBottomCrop, "bottom-crop", "Pixels of the page cut off at the bottom");
    InstallCrop(objectClass, kLeftCrop, "left-crop", "Pixels of the page cut off at the left");
    InstallCrop(objectClass, kRightCrop, "right-crop", "Pixels of the page cut off at the right");
    g_object_class_install_property(
        objectClass, kFilters,
        g_param_spec_boolean("filters", "Filters",
                             "The element's smoothing filters, along the lines and across them", TRUE,
                             kFlags));
    g_object_class_install_property(
        objectClass, kPremultiplied,
        g_param_spec_boolean("premultiplied", "Premultiplied",
                             "Hand alpha on premultiplied, as the element gives it, instead of straight as "
                             "GStreamer's elements take it",
                             FALSE, kFlags));
    // A string spec can't tell whether the text is JSON, so SetSourceProperty checks that when a
    // value arrives.
    g_object_class_install_property(
        objectClass, kData,
        g_param_spec_string(
            "data", "Data",
            "The data the page loads with, one JSON value: a graphic's load() gets it, a plain "
            "page's update() once it has loaded",
            nullptr, kFlags));
    g_object_class_install_property(
        objectClass, kAutoplay,
        g_param_spec_boolean(
            "autoplay", "Autoplay",
            "Play the page as soon as the element starts (the play action once it has loaded)", FALSE,
            kFlags));
    // The default must be a value of the enum; 0 is the "auto" entry.
    g_object_class_install_property(
        objectClass, kEngine,
        g_param_spec_enum("engine", "Engine", "The renderer's browser engine", EngineType(), 0, kFlags));
    g_object_class_install_property(
        objectClass, kOffline,
        g_param_spec_boolean(
            "offline", "Offline",
            "Not live: frame n shows page time n / rate, each made as soon as downstream took the last, the "
            "same every run (engine chromium); the run lasts num-buffers frames, or until the stream ends",
            FALSE, kFlags));
}

// Returns false only for an id it doesn't know, which lets the caller report it. Strings are
// copied into the struct, so the GValue may go away afterwards.
bool SetSourceProperty(SourceProperties& properties, guint id, const GValue* value) {
    if (std::int32_t* crop = Crop(properties, id)) {
        *crop = g_value_get_int(value);
        return true;
    }
    switch (id) {
        case kLocation: {
            const gchar* text = g_value_get_string(value);
            // NULL, which is also the declared default, is stored as an empty string and reads
            // back as one.
            properties.location = text != nullptr ? text : "";
            return true;
        }
        case kMode:
            properties.mode = static_cast<SourceMode>(g_value_get_enum(value));
            return true;
        case kFilters:
            properties.filters = g_value_get_boolean(value) != FALSE;
            return true;
        case kPremultiplied:
            properties.premultiplied = g_value_get_boolean(value) != FALSE;
            return true;
        case kData: {
            const gchar* text = g_value_get_string(value);
            const std::string data = text != nullptr ? text : "";
            // Empty or NULL data skips the check and clears the value. Text that fails it leaves
            // the earlier data in place, and the result is still true because the id was known.
            if (!data.empty() && !frame::IsBoundedJson(data)) {
                g_warning("quenvarsrc: the data %s; it keeps its value: %s", frame::JsonProblem(data).c_str(),
                          data.c_str());
                return true;
            }
            properties.data = data;
            return true;
        }
        case kAutoplay:
            properties.autoplay = g_value_get_boolean(value) != FALSE;
            return true;
        case kOffline:
            properties.offline = g_value_get_boolean(value) != FALSE;
            return true;
        case kEngine: {
            // GLib lets only the enum's own values through.
            const gint engine = g_value_get_enum(value);
            // The value doubles as the index into kEngines, so entries must stay in order of value
            // without gaps. For example, 2 stores "qtwebengine", while 0 stores an empty string
            // for the renderer's own choice.
            properties.engine = engine > 0 ? kEngines[engine].value_nick : "";
            return true;
        }
        default:
            return false;
    }
}

// Changes nothing in the properties; the caller must pass a GValue already initialised to the
// property's type.
bool GetSourceProperty(const SourceProperties& properties, guint id, GValue* value) {
    if (const std::int32_t* crop = Crop(properties, id)) {
        g_value_set_int(value, *crop);
        return true;
    }
    switch (id) {
        case kLocation:
            // g_value_set_string copies the text, so the GValue doesn't depend on the struct's
            // string.
            g_value_set_string(value, properties.location.c_str());
            return true;
        case kMode:
            g_value_set_enum(value, static_cast<gint>(properties.mode));
            return true;
        case kFilters:
            g_value_set_boolean(value, properties.filters);
            return true;
        case kPremultiplied:
            g_value_set_boolean(value, properties.premultiplied);
            return true;
        case kData:
            g_value_set_string(value, properties.data.c_str());
            return true;
        case kAutoplay:
            g_value_set_boolean(value, properties.autoplay);
            return true;
        case kOffline:
            g_value_set_boolean(value, properties.offline);
            return true;
        case kEngine:
            // Turns the stored name back into its enum value by searching from 1, past "auto", up
            // to the entry without a nick. So "chromium" gives 1.
            for (gint engine = 1; kEngines[engine].value_nick != nullptr; ++engine) {
                if (properties.engine == kEngines[engine].value_nick) {
                    g_value_set_enum(value, engine);
                    return true;
                }
            }
            // An empty name, or one the table doesn't hold, reads as "auto".
            g_value_set_enum(value, 0);
            return true;
        default:
            return false;
    }
}

}  // namespace quenvarsrc
