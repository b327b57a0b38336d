/*
 * Counts lines in windows of one second, each starting with the first line let through after the
 * last window has run out, and carries the number held back over to the next line that passes.
 */
#include "renderer/engine/line_budget.h"

namespace engine {

bool LineBudget::Spend(std::size_t& heldBack) {
    const auto now = m_clock();
    if (m_spent == 0 || now - m_secondStart >= std::chrono::seconds(1)) {
        m_secondStart = now;
        m_spent = 0;
    }
    if (m_spent >= m_linesPerSecond) {
        ++m_heldBack;
        return false;
    }
    ++m_spent;
    heldBack = m_heldBack;
    m_heldBack = 0;
    return true;
}

std::string LeftOutLine(std::string_view prefix, std::size_t heldBack, std::string_view what) {
    std::string line(prefix);
    line += "(";
    line += std::to_string(heldBack);
    line += " more ";
    line += what;
    line += " were left out)";
    return line;
}

}  // namespace engine
