#pragma once

// Per-thread locale. Every thread starts with the process locale, which comes from the environment's
// locale variables (LC_ALL, then LC_MESSAGES, then LANG): Russian gives 0x0419, anything else 0x0409.

#include <string_view>

#include "platform/kernel/basic_types.h"

LCID GetThreadLocale();
// Always succeeds here; the result keeps the familiar BOOL shape for callers.
BOOL SetThreadLocale(LCID locale);

namespace platform {

// The locale that a POSIX locale name ("ru_RU.UTF-8", "C", "") stands for.
LCID LocaleFromPosixName(std::string_view name);

// The locale every new thread starts with.
LCID ProcessDefaultLocale();

}  // namespace platform
