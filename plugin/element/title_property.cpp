/*
 * Keeps a property's fixed description in COM types and hands the host copies of it, while the
 * value itself stays behind two callbacks. A derived constructor packs its allowed values into a
 * SAFEARRAY, which the base keeps as a VARIANT beside the texts and the default. Reads go through
 * the getter into a VT_I4; writes go through a derived SetValue, which checks or converts the type
 * before Store calls the setter. Construction fails by throwing _com_error, GetValue and Describe
 * by returning an HRESULT.
 */
#include "plugin/element/title_property.h"

#include <cstring>

#include "platform/com/com_error.h"
#include "plugin/diagnostics/resource_error.h"
#include "plugin/resources/message_ids.h"

namespace element {

namespace {

com::UniqueBstr MakeText(const std::wstring& text) {
    com::UniqueBstr made = com::MakeBstr(text);
    if (!made) throw _com_error(E_OUTOFMEMORY);
    return made;
}

UniqueSafeArray MakeArray(VARTYPE type, ULONG count) {
    // Indices run from 0 to count - 1; a count of 0 still gives an array, with no elements.
    UniqueSafeArray array(SafeArrayCreateVector(type, 0, count));
    if (!array) throw _com_error(E_OUTOFMEMORY);
    return array;
}

UniqueSafeArray MakeTextArray(std::span<const std::wstring> texts) {
    UniqueSafeArray array = MakeArray(VT_BSTR, static_cast<ULONG>(texts.size()));
    for (LONG i = 0; i < static_cast<LONG>(texts.size()); ++i) {
        const com::UniqueBstr text = MakeText(texts[static_cast<std::size_t>(i)]);
        // For VT_BSTR the call takes the string itself, not a pointer to it, and stores its own
        // copy, so `text` can be freed after each turn.
        if (const HRESULT hr = SafeArrayPutElement(array.get(), &i, text.get()); FAILED(hr))
            throw _com_error(hr);
    }
    return array;
}

// Element 0 holds the minimum and element 1 the maximum, so a range of 0 to 100 becomes {0, 100}.
UniqueSafeArray MakeRangeArray(LONG minimum, LONG maximum) {
    UniqueSafeArray array = MakeArray(VT_I4, 2);
    const LONG bounds[] = {minimum, maximum};
    for (LONG i = 0; i < 2; ++i) {
        if (const HRESULT hr = SafeArrayPutElement(array.get(), &i, const_cast<LONG*>(&bounds[i]));
            FAILED(hr)) {
            throw _com_error(hr);
        }
    }
    return array;
}

// A BSTR copy for the host's record; null stays null.
HRESULT CopyText(BSTR source, BSTR* copy) {
    *copy = nullptr;
    if (source == nullptr) return S_OK;
    *copy = SysAllocStringLen(source, SysStringLen(source));
    return *copy != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Works on a partly filled record, since SysFreeString accepts null and VariantClear accepts
// VT_EMPTY. The final zeroing drops the freed pointers, so they cannot be freed a second time.
void ClearRecord(PropertyInfo* info) {
    SysFreeString(info->name);
    SysFreeString(info->displayName);
    SysFreeString(info->description);
    SysFreeString(info->category);
    VariantClear(&info->defaultValue);
    VariantClear(&info->values);
    std::memset(static_cast<void*>(info), 0, sizeof *info);
}

}  // namespace

TitleProperty::TitleProperty(LONG kind, ULONG flags, const PropertyTexts& texts, LONG defaultValue,
                             UniqueSafeArray values, VARTYPE valueType, const CLSID& classId,
                             PropertySetter setter, PropertyGetter getter)
    : m_kind(kind),
      m_name(MakeText(texts.name)),
      m_displayName(MakeText(texts.displayName)),
      m_description(MakeText(texts.description)),
      m_category(MakeText(texts.category)),
      m_defaultValue(defaultValue),
      m_flags(flags),
      m_classId(classId),
      m_setter(std::move(setter)),
      m_getter(std::move(getter)) {
    // The type must name the array's real element type: VT_BSTR gives VT_ARRAY | VT_BSTR.
    // Ownership moves only here, after the initialisers that can throw; until then `values` frees
    // the array itself.
    m_values.vt = static_cast<VARTYPE>(VT_ARRAY | valueType);
    m_values.parray = values.release();
}

HRESULT TitleProperty::GetValue(VARIANT* value) {
    LONG current = 0;
    if (const HRESULT hr = m_getter(&current); FAILED(hr)) return hr;
    if (value == nullptr) return E_POINTER;
    // A failed read has already returned, leaving the caller's variant as it was. Clearing looks
    // at the old type, so the variant must be initialised.
    if (const HRESULT hr = VariantClear(value); FAILED(hr)) return hr;
    value->vt = VT_I4;
    value->lVal = current;
    return S_OK;
}

HRESULT TitleProperty::Describe(LONG index, PropertyInfo* info) const {
    if (info == nullptr) return E_POINTER;
    // Old content is overwritten, not freed, so the record must own nothing on entry. VariantCopy
    // clears its target first and ClearRecord may run after any failed step; both need the zeros.
    std::memset(static_cast<void*>(info), 0, sizeof *info);
    info->index = index;
    info->kind = m_kind;
    HRESULT hr = CopyText(m_name.get(), &info->name);
    if (SUCCEEDED(hr)) hr = CopyText(m_displayName.get(), &info->displayName);
    if (SUCCEEDED(hr)) hr = CopyText(m_description.get(), &info->description);
    if (SUCCEEDED(hr)) hr = CopyText(m_category.get(), &info->category);
    if (SUCCEEDED(hr)) hr = VariantCopy(&info->defaultValue, &m_defaultValue);
    if (SUCCEEDED(hr)) hr = VariantCopy(&info->values, &m_values);
    if (FAILED(hr)) {
        ClearRecord(info);
        return hr;
    }
    info->flags = m_flags;
    return S_OK;
}

HRESULT TitleProperty::RefuseType(HRESULT failure) const {
    return diagnostics::ReportResourceError(m_classId, plugin::msg::kWrongValueType, failure);
}

ListProperty::ListProperty(const PropertyTexts& texts, std::span<const std::wstring> choices,
                           LONG defaultValue, const CLSID& classId, PropertySetter setter,
                           PropertyGetter getter)
    : TitleProperty(kPropertyKindList, kPropertyFlagEditable | kPropertyFlagList, texts, defaultValue,
                    MakeTextArray(choices), VT_BSTR, classId, std::move(setter), std::move(getter)) {}

HRESULT ListProperty::SetValue(const VARIANT* value) {
    if (value == nullptr) return E_POINTER;
    // Nothing is converted here: a VT_I2 of 2 or the text "2" is refused, and the setter is not
    // called.
    if (value->vt != VT_I4) return RefuseType(S_OK);
    return Store(value->lVal);
}

RangeProperty::RangeProperty(const PropertyTexts& texts, LONG minimum, LONG maximum, LONG defaultValue,
                             const CLSID& classId, PropertySetter setter, PropertyGetter getter)
    : TitleProperty(kPropertyKindRange, kPropertyFlagEditable, texts, defaultValue,
                    MakeRangeArray(minimum, maximum), VT_I4, classId, std::move(setter), std::move(getter)) {}

HRESULT RangeProperty::SetValue(const VARIANT* value) {
    if (value == nullptr) return E_POINTER;
    if (value->vt == VT_I4) return Store(value->lVal);
    com::Variant converted;
    // Converts into a local, so the caller's variant stays unchanged: the text "12" is stored as
    // 12, while a double of 3e9 overflows and is refused.
    if (const HRESULT hr = VariantChangeType(&converted, value, 0, VT_I4); FAILED(hr)) return RefuseType(hr);
    return Store(converted.lVal);
}

}  // namespace element
