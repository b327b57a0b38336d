#pragma once

// One message of the element's action stream, as the renderer reads it: an action for the page in the
// shared form (common/page_action.h) with the element's id of it, or one of the renderer's own two:
//   {"action": "begin", ...the history (common/title_history.h), "load": N}   opens every stream
//   {"action": "dispose"}                                                   comes before the renderer ends
// A page action's id is the number its answer carries (see common/action_answer.h): a whole number above
// 0. begin's "load" is the id the load of the first document after it is answered under.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/page_action.h"
#include "common/title_history.h"

namespace renderer {

struct Action {
    enum class Kind { Page, Begin, Dispose };

    Kind kind = Kind::Page;
    frame::PageAction page;  // Page
    std::uint64_t id = 0;    // Page: the element's id of it; 0: it carried none, and nobody is answered
    std::optional<std::int64_t> atUs;  // Page: in an offline run, the page time it is due at
    std::uint64_t load = 0;            // Begin: the id its first load is answered under; 0: none is asked
    frame::TitleHistory history;       // Begin
};

// A message that holds no action: why (one line's worth), and the id and verb to answer it under as
// refused when it gave an id that can be read (0 when it did not: it is only said).
struct Refusal {
    std::uint64_t id = 0;
    std::string verb;
    std::string why;
};

// The action one message holds, or why it holds none.
std::variant<Action, Refusal> ParseAction(std::string_view json);

}  // namespace renderer
