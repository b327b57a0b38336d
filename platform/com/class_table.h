#pragma once

// The process's class-object table: the stand-in for the system's activation service. A server publishes
// a class object under its class identifier; clients in the process then reach it by class identifier
// as an activation would. Publishing may be held back (suspended) so that several classes become
// available at the same moment, and a server that is going away suspends its classes so that no new
// activation reaches it while it ends.

#include "platform/com/unknown.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;

inline constexpr DWORD REGCLS_SINGLEUSE = 0x0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 0x1;
inline constexpr DWORD REGCLS_SUSPENDED = 0x4;

// Keeps a reference to `classObject` until the cookie is revoked. With REGCLS_SUSPENDED the class stays
// out of reach until CoResumeClassObjects. CO_E_NOTINITIALIZED on a thread outside every apartment.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags,
                              DWORD* cookie);
// CO_E_OBJNOTREG for a cookie that is not registered.
HRESULT CoRevokeClassObject(DWORD cookie);
// Every registered class of the process becomes reachable, or unreachable.
HRESULT CoResumeClassObjects();
HRESULT CoSuspendClassObjects();

// The class object registered for `clsid` in a context that `context` allows, queried for `iid`. With
// CLSCTX_LOCAL_SERVER, a class that this process does not publish is reached in its own server process,
// started from the registry when it is not running (see remote/local_activation.h).
// REGDB_E_CLASSNOTREG when none is registered; CO_E_SERVER_STOPPING when it is registered but suspended
// (there is no second server to start in its place).
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID iid, void** object);
// CoGetClassObject for IClassFactory, then its CreateInstance.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
