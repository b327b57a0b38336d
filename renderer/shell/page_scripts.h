#pragma once

// The scripts the renderer runs in the page, all made from the one source page_scripts.js: a plain page's
// function called for an action, the graphic document's driver, one method of a graphic, and its
// disposal. What goes into a script is base 64 (every text, the host's and ours), a secret of
// hexadecimal digits and numbers of ours, whose alphabets cannot end a string or a script, so no text of
// the host's can become script source. Each script but the driver tells its outcome on the console under
// the answer mark with its `secret` (see answer_mark.h), past the console's budget with the renderer's key.

#include <optional>
#include <string>
#include <string_view>

namespace renderer {

// Calls the function at `path` (identifiers joined by dots, resolved from the page's window, checked again
// in the page) with `text` as its one argument, or with none. A missing function, a throw, a rejected
// promise or one that is still pending after `limitMs` is a failure.
std::string PageCallScript(std::string_view secret, std::string_view path,
                           const std::optional<std::string>& text, int limitMs);

// The driver of a graphic whose main module is at `main` (relative to the folder), for a script element
// of the graphic's document: it imports the module, defines its default export as a custom element, adds
// one full frame, and takes the graphic's calls one after the other, each waited for before the next.
std::string GraphicDriverScript(std::string_view main);

// Asks the graphic for `method`(params): its answer ({statusCode, statusMessage, result}) is the outcome;
// one that takes longer than `limitMs` has failed, and the next call goes ahead.
std::string GraphicCallScript(std::string_view secret, std::string_view method, std::string_view paramsJson,
                              int limitMs);

// Takes the graphic out of the document and calls its dispose(); done within `limitMs` whatever the
// graphic does.
std::string GraphicDisposeScript(std::string_view secret, int limitMs);

}  // namespace renderer
