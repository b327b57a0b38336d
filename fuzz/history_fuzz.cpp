// The history a begin message (or a host's SetHistory) hands on, and the actions learnt on top of it:
// whatever the JSON holds, reading it and handing it on again must neither crash nor grow past its bound,
// and a history handed on reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/bounded_json.h"
#include "common/title_history.h"

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nlohmann::json value = frame::ParseBoundedJson({reinterpret_cast<const char*>(data), size});
    if (value.is_discarded()) return 0;
    frame::TitleHistory history = frame::TitleHistory::FromBegin(value);
    // A message that is an array of actions is learnt one by one; any other value as one action.
    if (value.is_array())
        for (const nlohmann::json& action : value) history.Record(action);
    else
        history.Record(value);
    Check(history.Calls().size() <= frame::TitleHistory::kMaxCalls);
    const nlohmann::json begin = history.Begin();
    const frame::TitleHistory again = frame::TitleHistory::FromBegin(begin);
    Check(again.Begin() == begin);
    return 0;
}
