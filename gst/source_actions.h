#pragma once

// quenvarsrc's action signals: an application asks the page for its actions while the stream runs, as
// g_signal_emit_by_name(src, "play", 1, -1, FALSE, &taken).
//   update (gchararray data, gboolean skip-animation)
//   play   (gint delta, gint goto (-1: none), gboolean skip-animation)
//   next, reload
//   stop   (gboolean skip-animation)
//   custom (gchararray id, gchararray payload)
//   call   (gchararray name, gchararray text)
// Each returns TRUE when the action is queued for the page: it passed the checks every action passes
// (frame::ActionProblem) and the queue had room. FALSE, with a warning, when it is refused: before the
// stream has started, a value the checks refuse, or 1024 actions waiting already. Queuing never waits
// for the element: a thread of the source's own asks the element for them, in order.
//
// What became of each queued action comes as an element message on the bus, "quenvar-answer":
//   number          guint64  the n-th action queued by this source, from 1 (autoplay's play, when set, is
//                            the first), as an application counts its signals that returned TRUE; 0 for an
//                            action the element asked itself (a graphic's load)
//   id              guint64  the element's id of the action; 0 when it never reached the element
//   action          gchararray  its verb: update, play, next, stop, custom, reload, call, load
//   status          gchararray  done, failed (the page said no), refused (it never reached the page),
//                               lost (its renderer or server went before it answered)
//   status-code     gint     200 and the like when done, the page's own code, or 500, 400, 503
//   status-message  gchararray  why, when the page or the element said so; may be empty
//   result          gchararray  the graphic's result as JSON text, or NULL for none

#include <gst/gst.h>

#include <cstdint>

#include "common/action_answer.h"
#include "common/page_action.h"

namespace quenvarsrc {

// The name of the bus message of an answer.
inline constexpr const char* kAnswerMessage = "quenvar-answer";

// Queues `action` for the page of `element`; TRUE when it was queued. The action has passed the checks.
using AskPage = gboolean (*)(GstElement* element, const frame::PageAction& action);

void InstallActionSignals(GType type, AskPage ask);

// Posts the answer of the `number`-th action on the bus of `element`, from any thread.
void PostAnswer(GstElement* element, std::uint64_t number, const frame::ActionAnswer& answer);

}  // namespace quenvarsrc
