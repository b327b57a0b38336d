#pragma once

// Error information: the record that a failing call leaves for its caller on the calling thread
// (interface identifier, source, description, help file, help context). GetErrorInfo takes it away.

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

inline constexpr IID IID_IErrorInfo{
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ICreateErrorInfo{
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ISupportErrorInfo{
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

struct IErrorInfo : IUnknown {
    static constexpr const IID& kIid = IID_IErrorInfo;

    virtual HRESULT GetGUID(GUID* guid) = 0;
    // Each text comes out as a new BSTR owned by the caller (null when the text was never set).
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
    static constexpr const IID& kIid = IID_ICreateErrorInfo;

    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPCOLESTR source) = 0;
    virtual HRESULT SetDescription(LPCOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPCOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
    static constexpr const IID& kIid = IID_ISupportErrorInfo;

    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};

// A new, empty error record answering both interfaces.
HRESULT CreateErrorInfo(ICreateErrorInfo** record);
// Replaces the calling thread's record (null clears it). `reserved` must be 0.
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* record);
// Hands the calling thread's record to the caller and clears it: S_OK with the record, or S_FALSE and
// null when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** record);
