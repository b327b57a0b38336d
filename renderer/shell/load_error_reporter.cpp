#include "renderer/shell/load_error_reporter.h"

#include "renderer/shell/report_line.h"

namespace renderer {

void LoadErrorReporter::OnLoadError(const engine::RefPtr<engine::Browser>&,
                                    const engine::RefPtr<engine::Frame>&, int errorCode,
                                    const std::string& errorText, const std::string& failedUrl) {
    // A load cancelled by a newer one is no failure.
    if (errorCode == engine::kErrAborted) return;
    ReportLine(LoadFailure(errorCode, errorText, failedUrl));
}

std::string LoadFailure(int errorCode, const std::string& errorText, const std::string& failedUrl) {
    std::string line = "cannot load ";
    line += failedUrl;
    line += ": ";
    if (errorCode >= engine::kFirstErrorStatus) {
        line += "the server answered ";
        line += std::to_string(errorCode);
        if (!errorText.empty()) line.append(" ").append(OneLine(errorText, 200));
        return line;
    }
    line += errorText;
    line += " (";
    line += std::to_string(errorCode);
    line += ')';
    return line;
}

}  // namespace renderer
