// The plug-in library GStreamer loads: it registers the quenvarsrc element.

#include <gst/gst.h>

// GStreamer's plug-in description names the package it came with.
#define PACKAGE "quenvar"

#include "gst/quenvar_src.h"

namespace {

gboolean RegisterElements(GstPlugin* plugin) {
    return gst_element_register(plugin, "quenvarsrc", GST_RANK_NONE, GST_TYPE_QUENVAR_SRC);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quenvar,
                  "A live web page as a video source, through the Quenvar title element", RegisterElements,
                  "1.0", "unknown", PACKAGE, "Quenvar")
