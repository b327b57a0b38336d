#pragma once

// Activation of a class whose server is another process: the class's LocalServer32 command line from
// the registry, the server's endpoint for this user, and one connection per class for the whole process.

#include "platform/com/guid.h"

namespace com::remote {

// The class object of `clsid` in its local server, queried for `iid`; the server is started (its
// registered command line with "-Embedding") when nobody listens. REGDB_E_CLASSNOTREG when the class has
// no LocalServer32; CO_E_SERVER_EXEC_FAILURE when the program cannot start, ends, or does not listen within
// kServerStartBound.
HRESULT GetLocalServerClassObject(REFCLSID clsid, REFIID iid, void** object);

inline constexpr int kServerStartBoundMs = 5000;

}  // namespace com::remote
