#pragma once

// The properties of quenvarsrc. They are read when the element is made (at the start of the stream and
// whenever its caps change), so they may be changed in the NULL and READY states.

#include <glib-object.h>

#include <cstdint>
#include <string>

namespace quenvarsrc {

// Where the element object is made.
enum class SourceMode {
    kAuto,       // in the plug-in server when it can be reached, else in this process
    kServer,     // in the plug-in server, started from its registration when it is not running
    kInProcess,  // in this process
};

struct SourceProperties {
    std::string location;  // an address, or the path of an HTML file
    SourceMode mode = SourceMode::kAuto;
    std::int32_t topCrop = 0;
    std::int32_t bottomCrop = 0;
    std::int32_t leftCrop = 0;
    std::int32_t rightCrop = 0;
    bool filters = true;         // the element's hFilter and vFilter
    bool premultiplied = false;  // hand the element's premultiplied alpha on as it is
    std::string data;            // one JSON value the page loads with; empty: none
    bool autoplay = false;       // play the page as soon as the element starts
    std::string engine;          // the renderer's browser engine; empty: the renderer's default
    // Frames on the page's own time, as fast as downstream takes them, instead of a live source.
    bool offline = false;
};

void InstallSourceProperties(GObjectClass* objectClass);

// False for an id that is not one of these properties. Data that is not one JSON value is refused with a
// warning, and the property keeps its value.
bool SetSourceProperty(SourceProperties& properties, guint id, const GValue* value);
bool GetSourceProperty(const SourceProperties& properties, guint id, GValue* value);

}  // namespace quenvarsrc
