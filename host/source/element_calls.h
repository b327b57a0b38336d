#pragma once

// What the host makes of a failed call to its element: the text for the user, and whether a later try or a
// new server may mend it.

#include <string>

#include "platform/com/unknown.h"

namespace host {

// "WHAT failed (0x80070057): DESCRIPTION", the description being the calling thread's error information.
std::string Describe(HRESULT hr, const char* what);

// Failures of the way to the server, which a new server or a later try may mend; any other failure is the
// element's own answer, and it would give the same answer again.
bool Passing(HRESULT hr);

}  // namespace host
