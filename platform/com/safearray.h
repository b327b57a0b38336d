#pragma once

// SAFEARRAY, one-dimensional with lower bound 0, of BSTR or signed 32-bit elements: what property value
// lists need. An array of BSTR owns its texts.

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

using VARTYPE = USHORT;

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

// Null unless `type` is VT_BSTR or VT_I4 and `lowerBound` is 0. Elements start zeroed (null texts).
SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG count);
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// A deep copy: texts are copied.
HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type);
UINT SafeArrayGetDim(SAFEARRAY* array);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);
// `value` points to a LONG, or is the BSTR itself (which is copied), as the system's call takes it.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* index, void* value);
// Writes a LONG, or a new BSTR copy that the caller owns, to `value`.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* index, void* value);
