/*
 * Derives a locale from the environment and keeps a changeable copy for each thread;
 * SetThreadLocale changes the calling thread's copy alone.
 */
#include "platform/kernel/thread_locale.h"

#include <cstdlib>

namespace platform {

LCID LocaleFromPosixName(std::string_view name) {
    // The language is the part before any territory, codeset or modifier: "ru", "ru_RU.UTF-8", "ru@x".
    const std::string_view language = name.substr(0, name.find_first_of("_.@"));
    return MAKELCID(language == "ru" ? kLanguageRussian : kLanguageEnglishUS);
}

LCID ProcessDefaultLocale() {
    // Worked out once, on the first call; later changes to the environment are not seen.
    static const LCID locale = [] {
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(variable);
            // A variable that is set but empty counts as unset, so the next one is tried.
            if (value != nullptr && *value != '\0') return LocaleFromPosixName(value);
        }
        return MAKELCID(kLanguageEnglishUS);
    }();
    return locale;
}

}  // namespace platform

namespace {
thread_local LCID t_locale = platform::ProcessDefaultLocale();
}

LCID GetThreadLocale() {
    return t_locale;
}

BOOL SetThreadLocale(LCID locale) {
    t_locale = locale;
    return TRUE;
}
