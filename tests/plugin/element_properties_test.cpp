// The seven properties as the host's property editor reads and writes them.

#include <gtest/gtest.h>

#include "platform/kernel/debug_output.h"
#include "tests/support/element_host.h"
#include "tests/support/test_element.h"

namespace {

using testing_support::ElementTest;
using testing_support::OwnedPropertyInfo;
using testing_support::TakeErrorInfo;

// Properties are reached by index alone, from 0 to 6, and the list exists only after Init, so the
// tests call Bind or Init before they expect a value. GetPropertyInfo gives the descriptive record
// with its texts, default and allowed values, while GetPropertyValue and SetPropertyValue deal
// with the current value. The first three properties are lists that accept only VT_I4; the four
// crop properties convert what they are given. Refusals are checked both by their HRESULT and by
// the error information left on the calling thread.
constexpr HRESULT kWrongType = static_cast<HRESULT>(0x800405EA);
const std::wstring kWrongTypeText = L"The type of the value do not correspond to properties type.";

// Reads a one-dimensional array of BSTR that starts at index 0.
std::vector<std::wstring> Texts(const VARIANT& list) {
    std::vector<std::wstring> texts;
    // SafeArrayGetUBound gives the last valid index, not a count, hence the <= in the loop. If it
    // fails, -1 leaves the result empty.
    LONG upper = -1;
    SafeArrayGetUBound(list.parray, 1, &upper);
    for (LONG i = 0; i <= upper; ++i) {
        BSTR text = nullptr;
        // For a BSTR array this returns a fresh copy of the string, which the caller must free;
        // the array keeps its own.
        SafeArrayGetElement(list.parray, &i, &text);
        texts.emplace_back(com::BstrView(text));
        SysFreeString(text);
    }
    return texts;
}

// Expects exactly two LONG elements, the lower and the upper bound. They are plain numbers, so
// unlike in Texts nothing has to be freed.
std::vector<LONG> Numbers(const VARIANT& range) {
    std::vector<LONG> numbers(2);
    for (LONG i = 0; i < 2; ++i) SafeArrayGetElement(range.parray, &i, &numbers[static_cast<std::size_t>(i)]);
    return numbers;
}

class ElementPropertiesTest : public ElementTest {
protected:
    // Uses EXPECT because the fatal ASSERT macros only work in functions returning void. The type
    // check matters, as lVal is meaningful only for VT_I4.
    LONG Value(LONG index) {
        com::Variant value;
        EXPECT_EQ(m_title->GetPropertyValue(index, &value), S_OK);
        EXPECT_EQ(value.vt, VT_I4);
        return value.lVal;
    }
};

TEST_F(ElementPropertiesTest, NoneBeforeInitSevenAfterInIndexOrder) {
    LONG count = -1;
    ASSERT_EQ(m_title->get_PropertyCount(&count), S_OK);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(Bind(), S_OK);
    ASSERT_EQ(m_title->get_PropertyCount(&count), S_OK);
    EXPECT_EQ(count, 7);
    // The host addresses properties by number, so this order is part of the contract: moving an
    // entry changes what an index means.
    const wchar_t* names[] = {L"hFilter",    L"vFilter",  L"AutoStart", L"TopCrop",
                              L"BottomCrop", L"LeftCrop", L"RightCrop"};
    const LONG defaults[] = {1, 1, 1, 0, 0, 0, 0};
    for (LONG i = 0; i < 7; ++i) {
        OwnedPropertyInfo info;
        ASSERT_EQ(m_title->GetPropertyInfo(i, &info), S_OK);
        EXPECT_EQ(info.index, i);
        EXPECT_EQ(com::BstrView(info.name), names[i]);
        EXPECT_EQ(Value(i), defaults[i]) << names[i];
    }
}

TEST_F(ElementPropertiesTest, RecordsOfAListAndARangeProperty) {
    ASSERT_EQ(Bind(), S_OK);
    using Choices = std::vector<std::wstring>;  // a list's
    using Bounds = std::vector<LONG>;           // a range's
    // For a list, choices is compared and bounds stays empty; for a range it is the other way
    // round.
    struct Record {
        LONG index;
        LONG kind;
        unsigned flags;
        const wchar_t* name;
        const wchar_t* displayName;
        const wchar_t* description;
        const wchar_t* category;
        LONG defaultValue;
        VARTYPE valuesType;
        Choices choices;
        Bounds bounds;
    };
    const Record records[] = {
        Record{0, 10, 0x12u, L"hFilter", L"Horizontal filter", L"Horizontal filter", L"2 Task", 1,
               VT_ARRAY | VT_BSTR, Choices{L"No", L"Yes"}, Bounds{}},
        Record{3, 1, 0x02u, L"TopCrop", L"Top crop", L"The number of pixels to crop from the top",
               L"3 Crop parameters", 0, VT_ARRAY | VT_I4, Choices{}, Bounds{0, 1000}},
    };
    for (const Record& r : records) {
        SCOPED_TRACE(testing::Message() << "property " << r.index);
        OwnedPropertyInfo info;
        ASSERT_EQ(m_title->GetPropertyInfo(r.index, &info), S_OK);
        EXPECT_EQ(info.index, r.index);
        EXPECT_EQ(info.kind, r.kind);
        EXPECT_EQ(info.flags, r.flags);
        EXPECT_EQ(com::BstrView(info.name), r.name);
        EXPECT_EQ(com::BstrView(info.displayName), r.displayName);
        EXPECT_EQ(com::BstrView(info.description), r.description);
        EXPECT_EQ(com::BstrView(info.category), r.category);
        EXPECT_EQ(info.defaultValue.vt, VT_I4);
        EXPECT_EQ(info.defaultValue.lVal, r.defaultValue);
        // Fatal on purpose: Texts and Numbers read parray straight from the VARIANT's union, which
        // is valid only if the type is the expected array.
        ASSERT_EQ(info.values.vt, r.valuesType);
        if (r.valuesType == (VT_ARRAY | VT_BSTR)) {
            EXPECT_EQ(Texts(info.values), r.choices);
        } else {
            EXPECT_EQ(Numbers(info.values), r.bounds);
        }
    }

    // The record is the caller's: a second one is a separate copy.
    OwnedPropertyInfo first, again;
    ASSERT_EQ(m_title->GetPropertyInfo(0, &first), S_OK);
    ASSERT_EQ(m_title->GetPropertyInfo(0, &again), S_OK);
    // Compares the addresses, not the texts, which are equal. Each caller frees its own record, so
    // a shared string or array would be freed twice.
    EXPECT_NE(again.name, first.name);
    EXPECT_NE(again.values.parray, first.values.parray);
}

TEST_F(ElementPropertiesTest, TextsComeInTheElementLanguageWhenBuilt) {
    struct Case {
        WORD language;
        LCID threadLocale;
        std::wstring displayName;
        std::wstring category;
        std::wstring yes;
    };
    // A non-zero element language decides alone, and 0 falls back to the thread's locale. A
    // language other than Russian gets the English texts, so 0x0407 gives English even on a
    // Russian thread.
    const Case cases[] = {
        {kLanguageRussian, kLanguageEnglishUS, L"Автозапуск", L"2 Задание", L"Да"},
        {0, kLanguageRussian, L"Автозапуск", L"2 Задание", L"Да"},
        {0, 0x0407, L"AutoStart", L"2 Task", L"Yes"},
        {0x0407, kLanguageRussian, L"AutoStart", L"2 Task", L"Yes"},
    };
    for (const auto& c : cases) {
        SetThreadLocale(c.threadLocale);
        // Each case needs a new element, because the texts are fixed once the list is built.
        const com::ComPtr<IVqExternalTitle> title = testing_support::CreateElement();
        ASSERT_EQ(title->Init(SIZE{2, 2}, m_callBack.Get(), TRUE, c.language), S_OK);
        SetThreadLocale(kLanguageEnglishUS);  // texts were loaded at Init; the thread no longer matters
        OwnedPropertyInfo info;
        ASSERT_EQ(title->GetPropertyInfo(2, &info), S_OK);
        // The name is the same in every language; only the display name, category and choices are
        // translated.
        EXPECT_EQ(com::BstrView(info.name), L"AutoStart");
        EXPECT_EQ(com::BstrView(info.displayName), c.displayName) << c.language << " " << c.threadLocale;
        EXPECT_EQ(com::BstrView(info.category), c.category);
        // The choices are No and Yes in that order, so the last one is the word for yes.
        EXPECT_EQ(Texts(info.values).back(), c.yes);
    }
}

TEST_F(ElementPropertiesTest, SettingValues) {
    ASSERT_EQ(Bind(), S_OK);
    struct Case {
        const char* what;
        LONG index;
        com::Variant value;
        HRESULT result;
        // The value read back after the call, also when the call is refused.
        LONG stored;
    };
    auto text = [](const wchar_t* t) {
        com::Variant v;
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(t);
        return v;
    };
    // Fills in a value only for VT_BOOL and VT_I2. A true VARIANT_BOOL is VARIANT_TRUE, which is
    // -1, so n cannot be stored as it is.
    auto typed = [](VARTYPE type, LONG n) {
        com::Variant v;
        v.vt = type;
        if (type == VT_BOOL) v.boolVal = n != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        if (type == VT_I2) v.iVal = static_cast<SHORT>(n);
        return v;
    };
    // The cases run in order on one element, so values carry over: property 4 takes 12 from the
    // digits and must still hold 12 after "twelve" is refused. A crop is limited only from below,
    // -5 becoming 0 while 5000 passes the range's upper bound of 1000. A list index is not checked
    // against the choices at all, so 7 is stored.
    const Case cases[] = {
        {"negative crop becomes 0", 3, com::Variant(-5), S_OK, 0},
        {"no cap at 1000", 3, com::Variant(5000), S_OK, 5000},
        {"digits convert", 4, text(L"12"), S_OK, 12},
        {"16-bit number converts", 5, typed(VT_I2, 33), S_OK, 33},
        {"letters do not convert", 4, text(L"twelve"), DISP_E_TYPEMISMATCH, 12},
        {"list takes VT_I4 only: boolean", 0, typed(VT_BOOL, 1), kWrongType, 1},
        {"list takes VT_I4 only: 16-bit", 1, typed(VT_I2, 0), kWrongType, 1},
        {"list takes VT_I4 only: text", 2, text(L"0"), kWrongType, 1},
        {"list index outside the list is kept", 0, com::Variant(7), S_OK, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_title->SetPropertyValue(c.index, c.value), c.result) << c.what;
        // Taken after every call, so that the record of one refusal cannot be mistaken for the
        // result of the next case.
        const auto info = TakeErrorInfo();
        if (FAILED(c.result)) {
            EXPECT_EQ(info.description, kWrongTypeText) << c.what;
            EXPECT_EQ(info.source, kElementProgId) << c.what;
            EXPECT_EQ(info.guid, GUID_NULL) << c.what;
        } else {
            EXPECT_FALSE(info.present) << c.what;
        }
        EXPECT_EQ(Value(c.index), c.stored) << c.what;
    }
    // The caller's text stays the caller's: the element converted its own copy.
    const com::Variant digits = text(L"40");
    // Were the conversion done in place, this variant would come back as VT_I4.
    ASSERT_EQ(m_title->SetPropertyValue(6, digits), S_OK);
    EXPECT_EQ(digits.vt, VT_BSTR);
    EXPECT_EQ(com::BstrView(digits.bstrVal), L"40");
}

TEST_F(ElementPropertiesTest, WrongTypeTextFollowsTheCallingThreadAndIsNotLogged) {
    ASSERT_EQ(Bind(kLanguageEnglishUS), S_OK);
    platform::DebugOutputCapture output;
    // The element was bound in English and its property texts stay so, but an error text is chosen
    // at the moment of failure from the calling thread's locale.
    SetThreadLocale(kLanguageRussian);
    com::Variant flag;
    flag.vt = VT_BOOL;
    flag.boolVal = VARIANT_TRUE;
    EXPECT_EQ(m_title->SetPropertyValue(2, flag), kWrongType);
    EXPECT_EQ(TakeErrorInfo().description, L"Тип запрашиваемого значения не соответствует типу свойства.");
    // Unlike an index out of bounds, which writes a line to the debug output, a wrong type is
    // reported to the caller only.
    EXPECT_TRUE(output.Lines().empty());
}

TEST_F(ElementPropertiesTest, DefaultStaysWhatItWasWhenBuilt) {
    ASSERT_EQ(Bind(), S_OK);
    ASSERT_EQ(m_title->SetPropertyValue(0, com::Variant(0)), S_OK);
    EXPECT_EQ(Value(0), 0);
    OwnedPropertyInfo info;
    ASSERT_EQ(m_title->GetPropertyInfo(0, &info), S_OK);
    // The current value is now 0, but the record still gives the 1 that was copied when the list
    // was built.
    EXPECT_EQ(info.defaultValue.lVal, 1);

    // GetPropertyValue frees what the caller's VARIANT held before.
    com::Variant value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"old");
    ASSERT_EQ(m_title->GetPropertyValue(0, &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 0);
}

TEST_F(ElementPropertiesTest, IndexOutsideTheListIsRefusedWithATextOfItsOwn) {
    // The unbound round has to come first, since both use the same element and a binding lasts.
    for (bool bound : {false, true}) {
        if (bound) {
            ASSERT_EQ(Bind(), S_OK);
        }
        // Before Init the list is empty, so even 0 is outside it. Afterwards 7 is the first index
        // past the end and -1 the last one before the start.
        for (LONG index : {-1, 7, bound ? 100 : 0}) {
            platform::DebugOutputCapture output;
            OwnedPropertyInfo info;
            // 42 here and 5 below are markers: a refused call must leave the caller's data as it
            // was, not clear it.
            info.index = 42;
            com::Variant value(5);
            EXPECT_EQ(m_title->GetPropertyInfo(index, &info), E_INVALIDARG) << index;
            EXPECT_EQ(info.index, 42);  // the record is left alone
            EXPECT_EQ(m_title->GetPropertyValue(index, &value), E_INVALIDARG) << index;
            EXPECT_EQ(value.lVal, 5);
            EXPECT_EQ(m_title->SetPropertyValue(index, com::Variant(1)), E_INVALIDARG) << index;
            // Taken once after three refusals; a thread holds only its latest error record, so
            // this one comes from SetPropertyValue.
            const auto info2 = TakeErrorInfo();
            // The element was never renamed, so the text shows the type name that get_Name falls
            // back to.
            EXPECT_EQ(info2.description, L"[Error in element 'Doz2']\r\nIndex of property is out of bounds.");
            EXPECT_EQ(info2.source, kElementProgId);
            // One line for each of the three refused calls. The capture is new for every index, so
            // the lines do not add up across the loop.
            EXPECT_EQ(output.Lines().size(), 3u);
        }
    }
    LONG count = 0;
    ASSERT_EQ(m_title->get_PropertyCount(&count), S_OK);
    EXPECT_EQ(count, 7);
}

}  // namespace
