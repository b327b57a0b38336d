#pragma once

// The system's message texts for the codes this system can produce: what FormatMessageW with
// FORMAT_MESSAGE_FROM_SYSTEM and FORMAT_MESSAGE_MAX_WIDTH_MASK gives, one line without a line break.

#include <optional>
#include <string>

#include "platform/kernel/basic_types.h"

namespace platform {

// `code` is an HRESULT or a system error number (which stands for its HRESULT_FROM_WIN32 form). The
// system texts exist in English only: language 0 (any) or an English language finds them, any other
// language finds nothing, as a system without that language pack answers.
std::optional<std::wstring> FormatSystemMessage(DWORD code, LANGID language);

}  // namespace platform
