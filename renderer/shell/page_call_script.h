#pragma once

// The script that calls a function of the page for an action. It is one fixed template: the only things
// put into it are base-64 texts (the action's name, the function's identifier path and its text), whose
// alphabet cannot end a string or a script, so no text of the host's can become script source.

#include <optional>
#include <string>
#include <string_view>

namespace renderer {

// A failure the call script reports on the page's console starts with this, then the action's name,
// a colon and the message.
inline constexpr std::string_view kActionFailedMark = "vitrel:action-failed:";
// An action carried out: this, then the action's name.
inline constexpr std::string_view kActionDoneMark = "vitrel:action-done:";
// The page's graphic has been disposed of.
inline constexpr std::string_view kDisposedMark = "vitrel:disposed";

// Calls the function at `path` (identifiers joined by dots, resolved from the page's window, checked again
// in the page) with `text` as its one argument, or with none; a missing function, a throw or a rejected
// promise is reported under `action`.
std::string PageCallScript(std::string_view action, std::string_view path,
                           const std::optional<std::string>& text);

}  // namespace renderer
