#pragma once

// The document a graphic is shown in: transparent, full frame, with our driver script. The driver imports
// the graphic's main module, defines its default export as a custom element, adds one full frame, and
// offers window.__vitrelGraphic, through which the renderer calls the graphic's methods one after the
// other, each waited for (within a bound) before the next. Each call reports its outcome on the console
// with the marks of page_call_script.h.

#include <string>
#include <string_view>

namespace renderer {

// The scheme the graphic and its document are served on, and the address of the document.
inline constexpr std::string_view kGraphicScheme = "vitrel-graphic";
inline constexpr std::string_view kGraphicDocumentUrl = "vitrel-graphic://graphic/";

// The document for the graphic whose main module is at `main` (relative to the folder).
std::string GraphicDocument(std::string_view main);

// The script that asks the graphic for `method`(params) under the action name `action` (both base 64 in
// a fixed template, as are the parameters: no text of the host's becomes script). `count`: a success is
// reported as an action done. `limitMs`: how long the graphic may take before the call counts as failed
// and the next one goes ahead.
std::string GraphicCallScript(std::string_view action, std::string_view method, std::string_view paramsJson,
                              bool count, int limitMs);

// The script that takes the graphic out of the document and calls its dispose(), then reports the
// disposal, within `limitMs` whatever the graphic does.
std::string GraphicDisposeScript(int limitMs);

}  // namespace renderer
