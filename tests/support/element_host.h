#pragma once

// A host in the test's process: creates elements through the class object, and offers callbacks with and
// without the callback interface.

#include <atomic>

#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/error_info.h"
#include "platform/kernel/thread_locale.h"
#include "plugin/element/element_class.h"
#include "plugin/element/host_interfaces.h"
#include "plugin/element/identifiers.h"
#include "tests/support/scoped_registry.h"

namespace testing_support {

class FakeCallBack final : public com::ComObject<FakeCallBack, IVqTitleCallBack> {
public:
    HRESULT Invalidate(LONG) override { return S_OK; }
    HRESULT StateChanged(LONG) override { return S_OK; }
    HRESULT FrameReady() override { return S_OK; }
};

// An object a confused host might pass: it answers IUnknown but not IVqTitleCallBack.
class NotACallBack final : public com::ComObject<NotACallBack, ISupportErrorInfo> {
public:
    HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_FALSE; }
};

// A PropertyInfo that frees what the element wrote into it.
struct OwnedPropertyInfo : PropertyInfo {
    OwnedPropertyInfo() : PropertyInfo{} {}
    ~OwnedPropertyInfo() {
        SysFreeString(name);
        SysFreeString(displayName);
        SysFreeString(description);
        SysFreeString(category);
        VariantClear(&defaultValue);
        VariantClear(&values);
    }
    OwnedPropertyInfo(const OwnedPropertyInfo&) = delete;
    OwnedPropertyInfo& operator=(const OwnedPropertyInfo&) = delete;
};

// References held on an object other than the caller's own one.
inline ULONG OtherReferences(IUnknown* object) {
    object->AddRef();
    return object->Release() - 1;
}

inline com::ComPtr<IClassFactory> ElementClassObject() {
    com::ComPtr<IClassFactory> factory;
    element::GetElementClassObject(CLSID_VqTMExtRTPlugIn, IID_IClassFactory, factory.PutVoid());
    return factory;
}

inline com::ComPtr<IVqExternalTitle> CreateElement() {
    com::ComPtr<IVqExternalTitle> title;
    ElementClassObject()->CreateInstance(nullptr, IID_IVqExternalTitle, title.PutVoid());
    return title;
}

// An English thread, a registered ProgID (the source of error information) and a fresh element.
class ElementTest : public testing::Test {
protected:
    void SetUp() override {
        SetThreadLocale(kLanguageEnglishUS);
        m_registry.Store().SetValue(L"HKCR\\CLSID\\" + com::GuidToString(CLSID_VqTMExtRTPlugIn) + L"\\ProgID",
                                    L"", kElementProgId);
        m_title = CreateElement();
        ASSERT_TRUE(m_title);
    }

    HRESULT Bind(WORD language = kLanguageEnglishUS) {
        return m_title->Init(SIZE{2, 2}, m_callBack.Get(), TRUE, language);
    }

    ScopedRegistry m_registry;
    com::ComPtr<FakeCallBack> m_callBack = com::MakeComObject<FakeCallBack>();
    com::ComPtr<IVqExternalTitle> m_title;
};

}  // namespace testing_support
