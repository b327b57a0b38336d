#pragma once

// IClassFactory: the class object through which clients create objects of one class.

#include "platform/com/unknown.h"

inline constexpr IID IID_IClassFactory{
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IClassFactory : IUnknown {
    static constexpr const IID& kIid = IID_IClassFactory;

    // `outer` is the controlling object of an aggregate; a class that cannot be aggregated refuses it.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    // Keeps the server running (TRUE) or lets it go again (FALSE), whether or not objects exist.
    virtual HRESULT LockServer(BOOL lock) = 0;
};
