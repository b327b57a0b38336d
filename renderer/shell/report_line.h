#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace renderer {

// The renderer's own lines that go out at most, a second; the next after a pause says how many were not.
inline constexpr std::size_t kReportLinesPerSecond = 20;

// Writes "Vitrel: " + `text` as one of the renderer's lines (renderer/engine/renderer_lines.h): to the
// element that started the renderer, else on standard error through the process's debugger-output sink
// (which tests capture). The renderer's only output besides its pictures.
void ReportLine(std::string_view text);

// `text` fit for a report line: line breaks and other control characters become blanks, and a text longer
// than `limit` bytes is cut (at a character's start) and ends in "...".
std::string OneLine(std::string_view text, std::size_t limit = 500);

}  // namespace renderer
