// The property list as the host's editor reads and writes it: by index only.

#include "plugin/element/external_title_base.h"
#include "plugin/resources/message_ids.h"

namespace element {

void CVqTMExternalTitleBase::AddProperty(std::unique_ptr<TitleProperty> property) {
    std::lock_guard lock(m_stateLock);
    m_properties.push_back(std::move(property));
}

TitleProperty* CVqTMExternalTitleBase::FindProperty(LONG index) const {
    std::lock_guard lock(m_stateLock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_properties.size()) return nullptr;
    // Properties live until the last Release, so the pointer outlasts the lock.
    return m_properties[static_cast<std::size_t>(index)].get();
}

HRESULT CVqTMExternalTitleBase::RefusePropertyIndex() {
    // A standard code the host can act on, and a text that says what was wrong.
    return ReportErrorId(plugin::msg::kPropertyIndexOutOfBounds, E_INVALIDARG, true);
}

HRESULT CVqTMExternalTitleBase::get_PropertyCount(LONG* count) {
    if (count == nullptr) return E_POINTER;
    std::lock_guard lock(m_stateLock);
    *count = static_cast<LONG>(m_properties.size());
    return S_OK;
}

HRESULT CVqTMExternalTitleBase::GetPropertyInfo(LONG index, PropertyInfo* info) {
    if (info == nullptr) return E_POINTER;
    TitleProperty* property = FindProperty(index);
    if (property == nullptr) return RefusePropertyIndex();
    return property->Describe(index, info);
}

HRESULT CVqTMExternalTitleBase::GetPropertyValue(LONG index, VARIANT* value) {
    TitleProperty* property = FindProperty(index);
    if (property == nullptr) return RefusePropertyIndex();
    return property->GetValue(value);
}

HRESULT CVqTMExternalTitleBase::SetPropertyValue(LONG index, VARIANT value) {
    TitleProperty* property = FindProperty(index);
    if (property == nullptr) return RefusePropertyIndex();
    com::Variant copy;
    if (const HRESULT hr = VariantCopy(&copy, &value); FAILED(hr)) return hr;
    return property->SetValue(&copy);
}

}  // namespace element
