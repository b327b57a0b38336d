/*
 * Checks the COM value types by round trips and by ownership: GUIDs and their text, counted
 * strings, variant conversion and copying, and one-dimensional arrays. The tests mix the plain
 * C-style calls with the owning wrappers UniqueBstr and Variant, so who frees each value matters
 * throughout. Failure cases start from outputs with a known value, which shows whether a refused
 * call cleared them or left them alone. Each test builds its own values and shares no state with
 * the others.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace {

TEST(Guid, TextFormBothWays) {
    const GUID guid{0x6B2E0A41, 0x93C4, 0x4D0F, {0x8A, 0x57, 0x2C, 0x1E, 0x5F, 0x60, 0xB7, 0xD9}};
    EXPECT_EQ(com::GuidToString(guid), L"{6B2E0A41-93C4-4D0F-8A57-2C1E5F60B7D9}");
    EXPECT_EQ(com::GuidFromString(L"{6b2e0a41-93c4-4d0f-8a57-2c1e5f60b7d9}"), guid);

    // The text takes 38 characters: 32 digits, 4 hyphens and 2 braces. With the terminator that
    // makes 39, which is also the count returned. A buffer of 38 is refused with 0 and not filled
    // with a cut text.
    wchar_t buffer[39];
    EXPECT_EQ(StringFromGUID2(guid, buffer, 39), 39);
    EXPECT_STREQ(buffer, L"{6B2E0A41-93C4-4D0F-8A57-2C1E5F60B7D9}");
    EXPECT_EQ(StringFromGUID2(guid, buffer, 38), 0);

    // In turn: no braces, one digit short, a wrong separator, and a character that is not
    // hexadecimal.
    for (const wchar_t* bad :
         {L"6B2E0A41-93C4-4D0F-8A57-2C1E5F60B7D9", L"{6B2E0A41-93C4-4D0F-8A57-2C1E5F60B7D}",
          L"{6B2E0A41+93C4-4D0F-8A57-2C1E5F60B7D9}", L"{6B2E0A41-93C4-4D0F-8A57-2C1E5F60B7DG}"}) {
        // Starts from a real value, so GUID_NULL afterwards proves that the failed parse cleared
        // the output.
        CLSID parsed = guid;
        EXPECT_EQ(CLSIDFromString(bad, &parsed), CO_E_CLASSSTRING) << bad;
        EXPECT_EQ(parsed, GUID_NULL);
    }
}

TEST(Guid, FreshGuidsAreRandomVersionFour) {
    std::set<std::wstring> seen;
    for (int i = 0; i < 100; ++i) {
        const GUID guid = com::NewGuid();
        // The top four bits of Data3 hold the version, and the top two bits of Data4[0] hold the
        // variant, which must be binary 10.
        EXPECT_EQ(guid.Data3 >> 12, 4);
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
        seen.insert(com::GuidToString(guid));
    }
    // The set drops duplicates, so 100 entries mean that no two were equal.
    EXPECT_EQ(seen.size(), 100u);
}

TEST(Bstr, LengthPrefixCarriesEmbeddedNulls) {
    const wchar_t text[] = {L'a', L'\0', L'b'};
    com::UniqueBstr value(SysAllocStringLen(text, 3));
    EXPECT_EQ(SysStringLen(value.get()), 3u);
    // The byte length follows the platform's wchar_t: 12 where it is four bytes wide, 6 where it
    // is two.
    EXPECT_EQ(SysStringByteLen(value.get()), 3 * sizeof(wchar_t));
    // A terminator follows the text but is not part of the counted length.
    EXPECT_EQ(value.get()[3], L'\0');
    EXPECT_EQ(com::BstrView(value.get()), std::wstring_view(text, 3));

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    // A null source with a length gives that many zeroed characters, whereas
    // SysAllocString(nullptr) gives no string at all.
    com::UniqueBstr zeroed(SysAllocStringLen(nullptr, 2));
    EXPECT_EQ(com::BstrView(zeroed.get()), std::wstring_view(L"\0\0", 2));
}

TEST(Variant, ChangeTypeToI4FollowsTheConversionRules) {
    struct Case {
        const char* what;
        VARIANT source;
        HRESULT hr;
        LONG value;
    };
    // The returned variant owns its string; the loop below frees it with VariantClear once the
    // case is done.
    auto text = [](const wchar_t* t) {
        VARIANT v{};
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(t);
        return v;
    };
    auto make = [](VARTYPE vt, auto assign) {
        VARIANT v{};
        v.vt = vt;
        assign(v);
        return v;
    };
    // Halves round to the even neighbour from text and double alike: 2.5 gives 2 and 3.5 gives 4.
    // True gives -1, the value of VARIANT_TRUE. Text that is a number but does not fit is an
    // overflow, while text that is no number is a type mismatch. An empty variant converts to 0,
    // but a null one is refused.
    Case cases[] = {
        {"digits", text(L"12"), S_OK, 12},
        {"blanks and sign", text(L"  -42 "), S_OK, -42},
        {"plus sign", text(L"+7"), S_OK, 7},
        {"fraction rounds half to even", text(L"2.5"), S_OK, 2},
        {"exponent", text(L"1e3"), S_OK, 1000},
        {"largest", text(L"2147483647"), S_OK, 2147483647},
        {"letters", text(L"abc"), DISP_E_TYPEMISMATCH, 0},
        {"digits then letters", text(L"12px"), DISP_E_TYPEMISMATCH, 0},
        {"empty text", text(L""), DISP_E_TYPEMISMATCH, 0},
        {"only blanks", text(L"   "), DISP_E_TYPEMISMATCH, 0},
        {"too large", text(L"2147483648"), DISP_E_OVERFLOW, 0},
        {"far too large", text(L"99999999999999999999999"), DISP_E_OVERFLOW, 0},
        {"too small", text(L"-2147483649"), DISP_E_OVERFLOW, 0},
        {"empty", make(VT_EMPTY, [](VARIANT&) {}), S_OK, 0},
        {"short", make(VT_I2, [](VARIANT& v) { v.iVal = -3; }), S_OK, -3},
        {"true", make(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }), S_OK, -1},
        {"double half", make(VT_R8, [](VARIANT& v) { v.dblVal = 3.5; }), S_OK, 4},
        {"double out of range", make(VT_R8, [](VARIANT& v) { v.dblVal = 3e9; }), DISP_E_OVERFLOW, 0},
        {"null", make(VT_NULL, [](VARIANT&) {}), DISP_E_TYPEMISMATCH, 0},
    };
    for (Case& c : cases) {
        // A fresh, empty result for each case, so that VT_EMPTY after a failure shows it was not
        // written.
        com::Variant result;
        const HRESULT hr = VariantChangeType(&result, &c.source, 0, VT_I4);
        EXPECT_EQ(hr, c.hr) << c.what;
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(result.vt, VT_I4) << c.what;
            EXPECT_EQ(result.lVal, c.value) << c.what;
        } else {
            EXPECT_EQ(result.vt, VT_EMPTY) << c.what;  // untouched on failure
        }
        VariantClear(&c.source);
    }
}

TEST(Variant, ChangeTypeInPlaceFreesTheText) {
    VARIANT value{};
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L" 5");
    // Source and destination are the same variant, so the text has to be read before the number
    // replaces it. Afterwards the variant holds a plain number and needs no clearing.
    ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_I4), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 5);
    // Conversion to text is not offered, even from a valid number.
    EXPECT_EQ(VariantChangeType(&value, &value, 0, VT_BSTR), DISP_E_BADVARTYPE);
}

TEST(Variant, CopyOfATextArrayIsDeep) {
    com::Variant list;
    list.vt = VT_ARRAY | VT_BSTR;
    // From here the variant owns the array, and clearing it destroys the array with its texts.
    list.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(list.parray, nullptr);
    com::UniqueBstr no = com::MakeBstr(L"No"), yes = com::MakeBstr(L"Yes");
    LONG index = 0;
    // The array stores its own copy of the string, so no and yes still free theirs at the end of
    // the test.
    ASSERT_EQ(SafeArrayPutElement(list.parray, &index, no.get()), S_OK);
    index = 1;
    ASSERT_EQ(SafeArrayPutElement(list.parray, &index, yes.get()), S_OK);

    com::Variant copy(list);
    ASSERT_NE(copy.parray, list.parray);
    VariantClear(&list);  // the copy must not share the texts

    LONG lower = -1, upper = -1;
    EXPECT_EQ(SafeArrayGetLBound(copy.parray, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(copy.parray, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 1);
    BSTR element = nullptr;
    // The index is still 1 from the last put, so this reads the second text. The element comes
    // back as a copy that the caller must free, hence the owner below.
    EXPECT_EQ(SafeArrayGetElement(copy.parray, &index, &element), S_OK);
    com::UniqueBstr owned(element);
    EXPECT_EQ(com::BstrView(element), L"Yes");
    // One past the upper bound of 1.
    index = 2;
    EXPECT_EQ(SafeArrayGetElement(copy.parray, &index, &element), DISP_E_BADINDEX);
}

TEST(SafeArray, RangeOfTwoLongsAndRefusedShapes) {
    SAFEARRAY* range = SafeArrayCreateVector(VT_I4, 0, 2);
    ASSERT_NE(range, nullptr);
    LONG values[] = {0, 1000};
    // Numbers are passed by address, unlike strings, which are passed as the BSTR itself.
    for (LONG i = 0; i < 2; ++i) ASSERT_EQ(SafeArrayPutElement(range, &i, &values[i]), S_OK);
    VARTYPE type = 0;
    EXPECT_EQ(SafeArrayGetVartype(range, &type), S_OK);
    EXPECT_EQ(type, VT_I4);
    EXPECT_EQ(SafeArrayGetDim(range), 1u);
    LONG index = 1, read = 0;
    EXPECT_EQ(SafeArrayGetElement(range, &index, &read), S_OK);
    EXPECT_EQ(read, 1000);
    // A bare array has no owner, so it is destroyed by hand.
    EXPECT_EQ(SafeArrayDestroy(range), S_OK);

    // Vectors start at index 0 here, and doubles are not a supported element type; both requests
    // give null.
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, 1, 2), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_R8, 0, 2), nullptr);
}

}  // namespace
