/*
 * Keeps class objects in one mutex-guarded map keyed by cookie and answers activation from it.
 * Registering adds an entry and hands out its cookie, revoking by that cookie drops the entry's
 * reference, and suspending or resuming sets a flag on the entries. CoCreateInstance goes through
 * CoGetClassObject, which searches the map and turns to a local server only when no entry matches
 * and the context permits one.
 */
#include "platform/com/class_table.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/remote/local_activation.h"

namespace {

struct Registration {
    CLSID clsid;
    com::ComPtr<IUnknown> classObject;
    DWORD context;
    bool suspended;
};

class ClassTable {
public:
    static ClassTable& Instance() {
        static ClassTable table;
        return table;
    }

    DWORD Add(Registration registration) {
        std::lock_guard lock(m_mutex);
        // Zero is skipped because CoRegisterClassObject leaves it in the cookie on failure. Once
        // the counter has wrapped, cookies still in use are skipped as well.
        do {
            ++m_lastCookie;
        } while (m_lastCookie == 0 || m_entries.count(m_lastCookie) != 0);
        m_entries.emplace(m_lastCookie, std::move(registration));
        return m_lastCookie;
    }

    HRESULT Remove(DWORD cookie) {
        // Declared outside the locked block so that its destructor runs after the mutex is free;
        // std::mutex is not recursive, so a callback into the table under the lock would deadlock.
        com::ComPtr<IUnknown> revoked;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_entries.find(cookie);
            if (found == m_entries.end()) return CO_E_OBJNOTREG;
            revoked = std::move(found->second.classObject);
            m_entries.erase(found);
        }
        // The last release of a class object may call back into the table: outside the lock.
        return S_OK;
    }

    void SetSuspended(bool suspended) {
        std::lock_guard lock(m_mutex);
        // Touches only the entries present now; a class registered later starts with the state its
        // own flags ask for.
        for (auto& [cookie, entry] : m_entries) entry.suspended = suspended;
    }

    HRESULT Find(REFCLSID clsid, DWORD context, com::ComPtr<IUnknown>& classObject) {
        std::lock_guard lock(m_mutex);
        HRESULT result = REGDB_E_CLASSNOTREG;
        for (const auto& [cookie, entry] : m_entries) {
            // One shared context bit is enough: an entry with 0x4 matches a request for 0x5, but
            // not one for 0x1.
            if (entry.clsid != clsid || (entry.context & context) == 0) continue;
            if (entry.suspended) {
                // The search goes on, since a later entry for the same class may be active; this
                // code is returned only if every match is suspended.
                result = CO_E_SERVER_STOPPING;
                continue;
            }
            // The copy takes its reference under the lock, so a revoke on another thread cannot
            // drop the last one before the caller queries the object.
            classObject = entry.classObject;
            return S_OK;
        }
        return result;
    }

private:
    std::mutex m_mutex;
    std::map<DWORD, Registration> m_entries;
    DWORD m_lastCookie = 0;
};

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags,
                              DWORD* cookie) {
    if (cookie == nullptr) return E_INVALIDARG;
    *cookie = 0;
    if (classObject == nullptr) return E_INVALIDARG;
    if (!com::CurrentThreadHasApartment()) return CO_E_NOTINITIALIZED;
    *cookie = ClassTable::Instance().Add(
        {clsid, com::ComPtr<IUnknown>(classObject), context, (flags & REGCLS_SUSPENDED) != 0});
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    return ClassTable::Instance().Remove(cookie);
}

HRESULT CoResumeClassObjects() {
    ClassTable::Instance().SetSuspended(false);
    return S_OK;
}

HRESULT CoSuspendClassObjects() {
    ClassTable::Instance().SetSuspended(true);
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!com::CurrentThreadHasApartment()) return CO_E_NOTINITIALIZED;
    com::ComPtr<IUnknown> classObject;
    const HRESULT hr = ClassTable::Instance().Find(clsid, context, classObject);
    // A class this process does not serve may have a server of its own to start.
    if (hr == REGDB_E_CLASSNOTREG && (context & CLSCTX_LOCAL_SERVER) != 0)
        return com::remote::GetLocalServerClassObject(clsid, iid, object);
    if (FAILED(hr)) return hr;
    return classObject->QueryInterface(iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    com::ComPtr<IClassFactory> factory;
    if (const HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.PutVoid());
        FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(outer, iid, object);
}
