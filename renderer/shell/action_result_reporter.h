#pragma once

// Turns what action scripts report on the page's console into answers to the element: a failure
// ("action NAME failed: MESSAGE"), an action done, a page disposed of. Every other console message is
// left to the engine.

#include "renderer/engine/client.h"

namespace renderer {

class ActionResultReporter : public engine::DisplayHandler {
public:
    bool OnConsoleMessage(const engine::RefPtr<engine::Browser>& browser, engine::ConsoleLevel level,
                          const std::string& message) override;
};

}  // namespace renderer
