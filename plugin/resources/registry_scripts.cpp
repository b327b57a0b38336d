#include "plugin/resources/registry_scripts.h"

namespace plugin {

namespace {

// The build writes each script's bytes as character literals (embed_text.cmake).
constexpr char kAppId[] = {
#include "app_id.rgs.inc"
};
constexpr char kElementClass[] = {
#include "element_class.rgs.inc"
};

}  // namespace

std::optional<std::string_view> RegistryScript(UINT id) {
    switch (id) {
        case kAppIdRegistrationScript:
            return std::string_view(kAppId, sizeof kAppId);
        case kElementClassRegistrationScript:
            return std::string_view(kElementClass, sizeof kElementClass);
        default:
            return std::nullopt;
    }
}

}  // namespace plugin
