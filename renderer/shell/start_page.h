#pragma once

// The page a browser window opens on, with an address field. A page of data may not send itself to a
// file, so the page does not navigate: it tells the typed text on its console, as the open mark under a
// secret of the window's handler (the form of answer_mark.h), and the handler loads it as a browser's
// address bar does, where a path opens that file. Only the start page knows the secret: no page it opens
// can make the window load anything.

#include <optional>
#include <string>
#include <string_view>

namespace renderer {

inline constexpr std::string_view kOpenMark = "vitrel:open:";

// The start page as a data: address whose script tells its texts under `secret`.
std::string StartPage(std::string_view secret);

// What console message `message` asks the window to open when it is the open mark of `secret` (a JSON
// string): the text as typed, or the absolute path of the file it names relative to the working folder.
// None for any other message, or for an empty text.
std::optional<std::string> TypedAddress(std::string_view message, std::string_view secret);

}  // namespace renderer
