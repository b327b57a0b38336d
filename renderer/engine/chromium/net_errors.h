#pragma once

// The protocol names a failed load by the engine's error name ("net::ERR_NAME_NOT_RESOLVED"); the port
// reports Chromium's number beside it, as the other binding does.

#include <string_view>

namespace engine::chromium {

// The number of a network error name; -2 (ERR_FAILED) for a name not known here.
int NetErrorCode(std::string_view errorText);

}  // namespace engine::chromium
