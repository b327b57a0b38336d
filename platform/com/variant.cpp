/*
 * Manages what a VARIANT owns by its vt tag. Clearing and copying each list the types they know
 * and refuse others with DISP_E_BADVARTYPE, so a new type has to be added to both. Copying and
 * converting finish the new value before they clear the destination, which keeps the old one on
 * failure. Conversion sends doubles and texts through one shared rounding and range check.
 */
#include "platform/com/variant.h"

#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <limits>
#include <string>

namespace {

constexpr VARTYPE kBstrArray = VT_ARRAY | VT_BSTR;
constexpr VARTYPE kI4Array = VT_ARRAY | VT_I4;

HRESULT RoundToLong(long double value, LONG* out) {
    // NaN compares false with both limits below and would otherwise reach the cast.
    if (std::isnan(value)) return DISP_E_OVERFLOW;
    const long double rounded = std::nearbyint(value);  // the default rounding mode: half to even
    // Tested after rounding: 2147483647.4 becomes 2147483647 and fits, while 2147483647.5 becomes
    // 2147483648 and overflows.
    if (rounded < std::numeric_limits<LONG>::min() || rounded > std::numeric_limits<LONG>::max()) {
        return DISP_E_OVERFLOW;
    }
    *out = static_cast<LONG>(rounded);
    return S_OK;
}

// Checks the grammar itself and collects a plain ASCII copy for strtold, so forms that strtold
// would accept alone, such as `inf` or `0x10`, are refused. ` -1.5e1 ` is collected as `-1.5e1`
// and gives -15.
HRESULT ParseLong(std::wstring_view text, LONG* out) {
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    };
    auto digits = [&](std::string& into) {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') into += static_cast<char>(text[i++]);
        return i - start;
    };
    std::string number;
    skipBlanks();
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) number += static_cast<char>(text[i++]);
    std::size_t mantissaDigits = digits(number);
    if (i < text.size() && text[i] == L'.') {
        number += '.';
        ++i;
        mantissaDigits += digits(number);
    }
    // One digit on either side of the point is enough: `5.` and `.5` pass, a lone `-` or `.` does
    // not.
    if (mantissaDigits == 0) return DISP_E_TYPEMISMATCH;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        number += 'e';
        ++i;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) number += static_cast<char>(text[i++]);
        // strtold would read `1e` as 1 and ignore the rest; here a started exponent needs a digit.
        if (digits(number) == 0) return DISP_E_TYPEMISMATCH;
    }
    skipBlanks();
    // Whatever follows the number and its blanks, as in `12 3`, makes the whole text no number.
    if (i != text.size()) return DISP_E_TYPEMISMATCH;
    // strtold reads an over-long number as infinity, which the range check turns into an overflow.
    return RoundToLong(std::strtold(number.c_str(), nullptr), out);
}

HRESULT ToLong(const VARIANT& source, LONG* out) {
    switch (source.vt) {
        case VT_EMPTY:
            *out = 0;
            return S_OK;
        case VT_I2:
            *out = source.iVal;
            return S_OK;
        case VT_I4:
            *out = source.lVal;
            return S_OK;
        case VT_BOOL:
            *out = source.boolVal;
            return S_OK;
        case VT_R8:
            return RoundToLong(source.dblVal, out);
        case VT_BSTR:
            return ParseLong(com::BstrView(source.bstrVal), out);
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

}  // namespace

void VariantInit(VARIANT* value) {
    if (value == nullptr) return;
    *value = VARIANT{};
    value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value) {
    if (value == nullptr) return E_INVALIDARG;
    switch (value->vt) {
        case VT_BSTR:
            SysFreeString(value->bstrVal);
            break;
        case VT_UNKNOWN:
            if (value->punkVal != nullptr) value->punkVal->Release();
            break;
        case kBstrArray:
        case kI4Array:
            // A locked array stops the clearing here, with tag and pointer still in place.
            if (const HRESULT hr = SafeArrayDestroy(value->parray); FAILED(hr)) return hr;
            break;
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R8:
        case VT_BOOL:
            break;
        default:
            return DISP_E_BADVARTYPE;
    }
    VariantInit(value);
    return S_OK;
}

// `destination` must already be a valid VARIANT, since its old contents are cleared; raw memory
// needs VariantInit first.
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) {
    if (destination == nullptr || source == nullptr) return E_INVALIDARG;
    if (destination == source) return S_OK;
    // The bitwise copy is complete for plain values. The cases below replace each owned pointer
    // with a duplicate, or add a reference for an interface.
    VARIANT copy = *source;
    switch (source->vt) {
        case VT_BSTR:
            if (source->bstrVal != nullptr) {
                copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
                if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
            }
            break;
        case VT_UNKNOWN:
            if (copy.punkVal != nullptr) copy.punkVal->AddRef();
            break;
        case kBstrArray:
        case kI4Array:
            if (source->parray != nullptr) {
                if (const HRESULT hr = SafeArrayCopy(source->parray, &copy.parray); FAILED(hr)) return hr;
            }
            break;
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R8:
        case VT_BOOL:
            break;
        default:
            return DISP_E_BADVARTYPE;
    }
    if (const HRESULT hr = VariantClear(destination); FAILED(hr)) {
        // The duplicate has no other owner yet, so it is released before the error is returned.
        VariantClear(&copy);
        return hr;
    }
    *destination = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT /*flags*/, VARTYPE type) {
    if (destination == nullptr || source == nullptr) return E_INVALIDARG;
    if (type == source->vt) return VariantCopy(destination, source);
    if (type != VT_I4) return DISP_E_BADVARTYPE;
    LONG value = 0;
    if (const HRESULT hr = ToLong(*source, &value); FAILED(hr)) return hr;
    // The number is already in `value`, so the text it came from may be freed here when both
    // arguments are the same VARIANT.
    if (const HRESULT hr = VariantClear(destination); FAILED(hr)) return hr;
    destination->vt = VT_I4;
    destination->lVal = value;
    return S_OK;
}
