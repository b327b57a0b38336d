#include "renderer/shell/load_error_reporter.h"

#include "renderer/shell/report_line.h"

namespace renderer {

void LoadErrorReporter::OnLoadError(const engine::RefPtr<engine::Browser>&,
                                    const engine::RefPtr<engine::Frame>&, int errorCode,
                                    const std::string& errorText, const std::string& failedUrl) {
    // A load cancelled by a newer one is no failure.
    if (errorCode == engine::kErrAborted) return;
    ReportLine("cannot load " + failedUrl + ": " + errorText + " (" + std::to_string(errorCode) + ")");
}

}  // namespace renderer
