#pragma once

// quenvarsrc's action signals: an application asks the page for its actions while the stream runs, as
// g_signal_emit_by_name(src, "play", 1, -1, FALSE, &taken). Each returns TRUE when the element took the
// action; the element carries them out in order once the page has loaded.
//   update (gchararray data, gboolean skip-animation)
//   play   (gint delta, gint goto (-1: none), gboolean skip-animation)
//   next, reload
//   stop   (gboolean skip-animation)
//   custom (gchararray id, gchararray payload)
//   call   (gchararray name, gchararray text)

#include <gst/gst.h>

#include "host/basics/host_action.h"

namespace quenvarsrc {

// Asks the page of `element` for `action`; TRUE when its element took it.
using AskPage = gboolean (*)(GstElement* element, const host::HostAction& action);

void InstallActionSignals(GType type, AskPage ask);

}  // namespace quenvarsrc
