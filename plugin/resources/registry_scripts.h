#pragma once

// The registration scripts, compiled in from the .rgs files beside this one: 8-bit text in the registrar's
// language, looked up by resource number as the registrar finds its "REGISTRY" resources.

#include <optional>
#include <string_view>

#include "platform/kernel/basic_types.h"

namespace plugin {

// The server process's AppID entries (app_id.rgs).
inline constexpr UINT kAppIdRegistrationScript = 100;
// The element class's entries (element_class.rgs).
inline constexpr UINT kElementClassRegistrationScript = 101;

// Nothing for a number that names no script.
std::optional<std::string_view> RegistryScript(UINT id);

}  // namespace plugin
