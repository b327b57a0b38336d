#pragma once

// The process's Global Interface Table: interface pointers registered under a cookie, so that any thread
// can get the object back later. All of the server's threads share one apartment model here, so the
// table hands back the registered object itself (queried for the asked identifier).

#include "platform/com/unknown.h"

inline constexpr IID IID_IGlobalInterfaceTable{
    0x00000146, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr CLSID CLSID_StdGlobalInterfaceTable{
    0x00000323, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IGlobalInterfaceTable : IUnknown {
    static constexpr const IID& kIid = IID_IGlobalInterfaceTable;

    // Keeps a reference to `object` until the cookie is revoked. Cookies are never 0.
    virtual HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) = 0;
    // E_INVALIDARG for a cookie that is not registered.
    virtual HRESULT RevokeInterfaceFromGlobal(DWORD cookie) = 0;
    // A new reference for `iid`; E_INVALIDARG for an unknown cookie.
    virtual HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** object) = 0;
};

// The process's table (one for the process's whole life), as creating CLSID_StdGlobalInterfaceTable gives.
HRESULT GetStdGlobalInterfaceTable(IGlobalInterfaceTable** table);
