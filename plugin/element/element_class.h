#pragma once

// How a host reaches the element class: its class object, as the server publishes it and as a host in
// the same process (tests, the reference host) asks for it directly.

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace element {

// A new element, finally constructed, queried for `iid`.
HRESULT CreateElement(REFIID iid, void** object);

// The class object of CLSID_VqTMExtRTPlugIn queried for `iid` (IClassFactory); CLASS_E_CLASSNOTAVAILABLE
// for any other class.
HRESULT GetElementClassObject(REFCLSID clsid, REFIID iid, void** object);

}  // namespace element
