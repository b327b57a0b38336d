/*
 * Creates objects through the creator given at construction and passes server locks on to the
 * ServerModule, which is shared by the process.
 */
#include "plugin/server/class_object.h"

#include "plugin/server/server_module.h"

namespace server {

HRESULT ClassObject::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Objects are created standalone only; by now *object is already null for the caller.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return m_create(iid, object);
}

HRESULT ClassObject::LockServer(BOOL lock) {
    if (lock) {
        ServerModule::Instance().LockServer();
        return S_OK;
    }
    return ServerModule::Instance().UnlockServer() ? S_OK : E_UNEXPECTED;
}

}  // namespace server
