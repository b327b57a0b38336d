#pragma once

// An action for the page at a time into the run, as titlehost's --call gives it: on the host's clock in a
// run on air, on the page's own time in an offline run.

#include "common/page_action.h"

namespace host {

struct TimedAction {
    double seconds = 0;  // into the run; 0: as soon as the element runs
    frame::PageAction action;
};

}  // namespace host
