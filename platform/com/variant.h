#pragma once

// VARIANT: a tagged value of the types the host's interfaces carry (empty, 16- and 32-bit integers,
// double, boolean, text, interface, and arrays of texts or 32-bit integers). 24 bytes, as the host's
// records lay it out.

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_ARRAY = 0x2000,
};

using VARIANT_BOOL = SHORT;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        SHORT iVal;
        LONG lVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        SAFEARRAY* parray;
        struct {
            void* pvRecord;
            void* pRecInfo;
        } record;  // not used; gives the union its full width
    };
};
static_assert(sizeof(VARIANT) == 24);

void VariantInit(VARIANT* value);
// Frees what the value owns (text, array, interface reference) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* value);
// Clears `destination`, then makes it a deep copy of `source`.
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);
// Converts to `type` following the system's rules; `destination` may be `source`. The one conversion
// the element needs is to VT_I4:
//   VT_EMPTY -> 0; VT_I2, VT_BOOL -> the value (true is -1); VT_R8 -> rounded half to even;
//   VT_BSTR -> a decimal number with optional blanks around it, a sign, a fraction (rounded half to
//   even) and an exponent;
//   text that is not a number (letters, empty) and VT_NULL, interfaces or arrays -> DISP_E_TYPEMISMATCH;
//   a value outside the 32-bit range -> DISP_E_OVERFLOW.
// Any other target type than the source's own or VT_I4 gives DISP_E_BADVARTYPE. On failure
// `destination` is left as it was. `flags` is accepted for shape and ignored.
HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT flags, VARTYPE type);

namespace com {

// A VARIANT that clears itself.
class Variant : public VARIANT {
public:
    Variant() { VariantInit(this); }
    explicit Variant(LONG value) : Variant() { vt = VT_I4, lVal = value; }
    Variant(const Variant& other) : Variant() { VariantCopy(this, &other); }
    Variant& operator=(const Variant& other) {
        if (this != &other) VariantCopy(this, &other);
        return *this;
    }
    ~Variant() { VariantClear(this); }
};

}  // namespace com
