#pragma once

#include <string>
#include <vector>

namespace engine::qt {

// Makes `schemes` known to the engine; before the application is made.
void RegisterSchemes(const std::vector<std::string>& schemes);

}  // namespace engine::qt
