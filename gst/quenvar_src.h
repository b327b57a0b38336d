#pragma once

// quenvarsrc: a live GStreamer source that puts a web page on air through one Quenvar element, made
// through the element's class object in the plug-in server or in this process, and pushes each picture
// the element hands over as a video/x-raw BGRA buffer on the pipeline's clock.

#include <gst/base/gstpushsrc.h>

G_BEGIN_DECLS

#define GST_TYPE_QUENVAR_SRC (gst_quenvar_src_get_type())
G_DECLARE_FINAL_TYPE(GstQuenvarSrc, gst_quenvar_src, GST, QUENVAR_SRC, GstPushSrc)

G_END_DECLS
