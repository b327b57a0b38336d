#pragma once

// The free-threaded marshaler: an object aggregates it to say that it may be called directly from any
// thread of the process. Handing such an object to another thread of the same process passes the
// pointer itself, never a proxy. This platform has no cross-process marshaling, so streams give way to
// a caller's byte buffer and only the in-process context is served.

#include "platform/com/unknown.h"

inline constexpr IID IID_IMarshal{
    0x00000003, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr CLSID CLSID_InProcFreeMarshaler{
    0x0000033A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Destination contexts: only MSHCTX_INPROC is served.
inline constexpr DWORD MSHCTX_LOCAL = 0;
inline constexpr DWORD MSHCTX_INPROC = 3;

struct IMarshal : IUnknown {
    static constexpr const IID& kIid = IID_IMarshal;

    virtual HRESULT GetUnmarshalClass(REFIID iid, void* object, DWORD destContext, CLSID* unmarshalClass) = 0;
    virtual HRESULT GetMarshalSizeMax(REFIID iid, void* object, DWORD destContext, DWORD* size) = 0;
    // Writes a reference to `object` (an interface of type `iid`) into `buffer`; the data holds that
    // reference until it is unmarshaled or released.
    virtual HRESULT MarshalInterface(void* buffer, DWORD size, REFIID iid, void* object,
                                     DWORD destContext) = 0;
    // Reads the data back as an interface of type `iid`; the data's own reference is given up.
    virtual HRESULT UnmarshalInterface(const void* buffer, DWORD size, REFIID iid, void** object) = 0;
    // Drops the data's reference without unmarshaling it.
    virtual HRESULT ReleaseMarshalData(const void* buffer, DWORD size) = 0;
    virtual HRESULT DisconnectObject(DWORD reserved) = 0;
};

// Creates the marshaler as an inner object of `outer`: its IMarshal answers with the outer object's
// identity and reference count, and `marshaler` receives the inner object's own IUnknown, which the
// outer object keeps and releases at its end. The outer object is not referenced.
HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler);
