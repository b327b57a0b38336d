#pragma once

#include <string_view>

namespace renderer {

// Writes "Vitrel: " + `text` as one line on standard error, in one write, through the process's
// debugger-output sink (which tests capture). The renderer's only output besides its pictures.
void ReportLine(std::string_view text);

}  // namespace renderer
