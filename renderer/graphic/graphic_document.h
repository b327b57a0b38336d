#pragma once

// The document a graphic is shown in: transparent, full frame, with our driver script (see
// renderer/shell/page_scripts.h), which runs before anything of the graphic and through which the
// renderer calls the graphic's methods.

#include <string>
#include <string_view>

namespace renderer {

// The scheme the graphic and its document are served on, and the address of the document.
inline constexpr std::string_view kGraphicScheme = "vitrel-graphic";
inline constexpr std::string_view kGraphicDocumentUrl = "vitrel-graphic://graphic/";

// The document for the graphic whose main module is at `main` (relative to the folder).
std::string GraphicDocument(std::string_view main);

}  // namespace renderer
