/*
 * Writes the renderer's own lines under a budget a second shared by the threads that report, and
 * turns text into a form that stays on one line.
 */
#include "renderer/shell/report_line.h"

#include <mutex>
#include <string>

#include "renderer/engine/line_budget.h"
#include "renderer/engine/renderer_lines.h"

namespace renderer {

void ReportLine(std::string_view text) {
    // Lines come from the UI thread and the action reader's.
    static std::mutex mutex;
    static engine::LineBudget budget(kReportLinesPerSecond);
    // Held until the line is written, so the count of lines left out stands directly before the
    // line that ended the pause.
    const std::lock_guard lock(mutex);
    std::size_t heldBack = 0;
    if (!budget.Spend(heldBack)) return;
    if (heldBack > 0) engine::WriteLine(engine::LeftOutLine("Vitrel: ", heldBack, "lines"));
    engine::WriteLine("Vitrel: " + std::string(text));
}

std::string OneLine(std::string_view text, std::size_t limit) {
    static constexpr std::string_view kLineSeparator = "\xE2\x80\xA8", kParagraphSeparator = "\xE2\x80\xA9";
    std::string line;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        const bool continuation = (c & 0xC0) == 0x80;
        if (line.size() >= limit && !continuation) {
            line += "...";
            break;
        }
        const std::string_view here = text.substr(k);
        if (here.starts_with(kLineSeparator) || here.starts_with(kParagraphSeparator)) {
            line.push_back(' ');
            // With the loop's own step this passes all three bytes of the separator.
            k += 2;
        } else {
            line.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
        }
    }
    return line;
}

}  // namespace renderer
