#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace frame {

// `text` with its percent escapes ("%20") decoded, as the path of a file:// address; nothing when an
// escape is broken.
std::optional<std::string> DecodePercentEscapes(std::string_view text);

}  // namespace frame
