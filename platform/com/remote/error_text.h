#pragma once

// A failed call's answer as one line of text, the whole body of the D-Bus error, so that standard tools
// (which show an error's text only when the body is a single string) print what went wrong, while a
// proxy still gets the HRESULT and the error information back exactly:
//
//   without error information:  HRESULT 0x80070057
//   with it:                    <description> (HRESULT 0x80070057 from "<source>", interface {GUID})
//
// The source has '\' and '"' written with a '\' before them. The description stands as it is, so it is
// found from the end: a tail of fixed length, then back to the source's opening quote, the only '"' in
// it that no odd run of '\' precedes.

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/guid.h"

namespace com::remote {

struct CallFailure {
    struct Information {
        std::wstring source;
        std::wstring description;
        GUID iid{};
    };
    HRESULT hr = E_FAIL;
    std::optional<Information> information;
};

std::string FailureText(const CallFailure& failure);
// Empty when `text` has neither form.
std::optional<CallFailure> ParseFailureText(std::string_view text);

}  // namespace com::remote
