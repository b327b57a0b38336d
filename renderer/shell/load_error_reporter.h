#pragma once

// Region mode's answer to a failed load: one line naming the address and the error. It shows no page of
// its own, so the picture stays transparent rather than putting an error page on air.

#include "renderer/engine/client.h"

namespace renderer {

// "cannot load URL: TEXT (CODE)".
std::string LoadFailure(int errorCode, const std::string& errorText, const std::string& failedUrl);

class LoadErrorReporter : public engine::LoadHandler {
public:
    void OnLoadError(const engine::RefPtr<engine::Browser>& browser,
                     const engine::RefPtr<engine::Frame>& frame, int errorCode, const std::string& errorText,
                     const std::string& failedUrl) override;
};

}  // namespace renderer
