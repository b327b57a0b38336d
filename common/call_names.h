#pragma once

// The functions of a plain page a host may call by name (see IVqTitleActions::Call): a path of plain
// identifiers looked up from the page's window, given the host's text as a string. The element checks a
// name before it queues the call and the renderer again before it builds the script, so a stream that
// did not come through the element is held to the same rule.

#include <cstddef>
#include <string_view>

namespace frame {

// The longest name a call may give, in bytes.
inline constexpr std::size_t kMaxCallName = 256;

// True when `path` is one or more plain JavaScript identifiers joined by dots (ASCII letters, digits,
// "_" and "$", not starting with a digit), at most kMaxCallName long.
bool IsIdentifierPath(std::string_view path);

// True when `path` names a function that makes script of a text (eval, Function, setTimeout,
// setInterval, document.write, document.writeln, anything under location), also when reached through
// the window's names for itself and others' (window., self., globalThis., top., parent., frames.,
// opener.), a document's window (document.defaultView.) or an element's document (x.ownerDocument.),
// and any path through a constructor (x.constructor.constructor is Function): a call would run the
// host's text as script instead of handing it over as a string. The page's own objects keep their names
// (titles.location.set is the page's).
bool MakesScript(std::string_view path);

}  // namespace frame
