#pragma once

// The class object of a class the server offers: creates its objects for clients and takes their
// LockServer calls. References held on the class object itself do not keep the process alive.

#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"

namespace server {

// Creates one object and queries it for `iid`; on failure nothing is left behind and *object is null.
using InstanceCreator = HRESULT (*)(REFIID iid, void** object);

class ClassObject final : public com::ComObject<ClassObject, IClassFactory> {
public:
    explicit ClassObject(InstanceCreator create) : m_create(create) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

private:
    const InstanceCreator m_create;
};

// The creation function for a class T: a new T, its final construction (T::FinalConstruct), then the
// interface. A failing step destroys the new object and returns the failure.
template <typename T>
HRESULT CreateComInstance(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    com::ComPtr<T> created = com::MakeComObject<T>();
    if (!created) return E_OUTOFMEMORY;
    if (const HRESULT hr = created->FinalConstruct(); FAILED(hr)) return hr;
    return created->QueryInterface(iid, object);
}

}  // namespace server
