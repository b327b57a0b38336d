#pragma once

// The QuenvarLib type library (resource "TYPELIB" 1): it names the element class for clients that browse
// type information. The element's own interfaces belong to the host and are not described here.

#include "platform/com/type_library.h"

namespace plugin {

const com::TypeLibrary& ProgramTypeLibrary();

}  // namespace plugin
