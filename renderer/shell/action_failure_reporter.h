#pragma once

// Turns the failures that action scripts report on the page's console into the renderer's lines:
// "action NAME failed: MESSAGE". Every other console message is left to the engine.

#include "renderer/engine/client.h"

namespace renderer {

class ActionFailureReporter : public engine::DisplayHandler {
public:
    bool OnConsoleMessage(const engine::RefPtr<engine::Browser>& browser, engine::ConsoleLevel level,
                          const std::string& message) override;
};

}  // namespace renderer
