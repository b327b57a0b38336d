#include "renderer/shell/report_line.h"

#include <string>

#include "platform/kernel/debug_output.h"
#include "platform/kernel/utf8.h"

namespace renderer {

void ReportLine(std::string_view text) {
    std::string line = "Vitrel: ";
    line.append(text);
    line.push_back('\n');
    OutputDebugStringW(platform::FromUtf8(line).c_str());
}

}  // namespace renderer
