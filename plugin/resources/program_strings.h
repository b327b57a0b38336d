#pragma once

// The plug-in's own string table (English as the neutral language, Russian as 0x0419).

#include "platform/kernel/string_table.h"

namespace plugin {

const platform::StringTable& ProgramStrings();

}  // namespace plugin
