#pragma once

// The descriptor of one element property: its texts, kind, default and allowed values, and the two
// element accessors through which alone its value is read and written.

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"
#include "plugin/element/host_interfaces.h"

namespace element {

// An element accessor bound to its element.
using PropertySetter = std::function<HRESULT(LONG value)>;
using PropertyGetter = std::function<HRESULT(LONG* value)>;

struct SafeArrayDestroyer {
    void operator()(SAFEARRAY* array) const { SafeArrayDestroy(array); }
};
using UniqueSafeArray = std::unique_ptr<SAFEARRAY, SafeArrayDestroyer>;

struct PropertyTexts {
    std::wstring name;
    std::wstring displayName;
    std::wstring description;
    std::wstring category;
};

class TitleProperty {
public:
    virtual ~TitleProperty() = default;
    TitleProperty(const TitleProperty&) = delete;
    TitleProperty& operator=(const TitleProperty&) = delete;

    // VT_I4 of the getter's value into `value`, whose old content is cleared first.
    virtual HRESULT GetValue(VARIANT* value);
    // Refuses a value of the wrong type with message 1514 as error information, whose source is the
    // ProgID of the element class.
    virtual HRESULT SetValue(const VARIANT* value) = 0;

    // Fills the host's record with copies; on failure the record is left empty.
    HRESULT Describe(LONG index, PropertyInfo* info) const;

    LONG Kind() const { return m_kind; }
    ULONG Flags() const { return m_flags; }

protected:
    // Throws _com_error when a text cannot be made. `defaultValue` is the field's value now; `values` is
    // an array of `valueType`.
    TitleProperty(LONG kind, ULONG flags, const PropertyTexts& texts, LONG defaultValue,
                  UniqueSafeArray values, VARTYPE valueType, const CLSID& classId, PropertySetter setter,
                  PropertyGetter getter);

    HRESULT Store(LONG value) { return m_setter(value); }
    HRESULT RefuseType(HRESULT failure) const;

private:
    const LONG m_kind;
    com::UniqueBstr m_name;
    com::UniqueBstr m_displayName;
    com::UniqueBstr m_description;
    com::UniqueBstr m_category;
    com::Variant m_defaultValue;
    com::Variant m_values;
    const ULONG m_flags;
    const CLSID m_classId;
    PropertySetter m_setter;
    PropertyGetter m_getter;
};

// A choice among texts; the value is the index of the chosen text and must arrive as VT_I4. An index
// outside the list is stored as it comes: the host's editor only offers the list.
class ListProperty final : public TitleProperty {
public:
    ListProperty(const PropertyTexts& texts, std::span<const std::wstring> choices, LONG defaultValue,
                 const CLSID& classId, PropertySetter setter, PropertyGetter getter);

    HRESULT SetValue(const VARIANT* value) override;
};

// A number from `minimum` to `maximum`, as the host's editor offers it; any value that converts to a
// 32-bit number reaches the setter, which decides what to keep.
class RangeProperty final : public TitleProperty {
public:
    RangeProperty(const PropertyTexts& texts, LONG minimum, LONG maximum, LONG defaultValue,
                  const CLSID& classId, PropertySetter setter, PropertyGetter getter);

    HRESULT SetValue(const VARIANT* value) override;
};

}  // namespace element
