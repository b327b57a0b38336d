#include "platform/com/global_interface_table.h"

#include <map>
#include <mutex>

#include "platform/com/com_object.h"

namespace {

class GlobalInterfaceTable final : public com::ComObject<GlobalInterfaceTable, IGlobalInterfaceTable> {
public:
    HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) override {
        if (cookie == nullptr) return E_INVALIDARG;
        *cookie = 0;
        if (object == nullptr) return E_INVALIDARG;
        // Registering under an identifier the object does not answer is refused, as the system does.
        com::ComPtr<IUnknown> registered;
        if (const HRESULT hr = object->QueryInterface(iid, registered.PutVoid()); FAILED(hr)) return hr;
        std::lock_guard lock(m_mutex);
        do {
            ++m_lastCookie;
        } while (m_lastCookie == 0 || m_entries.count(m_lastCookie) != 0);
        m_entries.emplace(m_lastCookie, std::move(registered));
        *cookie = m_lastCookie;
        return S_OK;
    }

    HRESULT RevokeInterfaceFromGlobal(DWORD cookie) override {
        com::ComPtr<IUnknown> revoked;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_entries.find(cookie);
            if (found == m_entries.end()) return E_INVALIDARG;
            revoked = std::move(found->second);
            m_entries.erase(found);
        }
        // The last release of the object may run its final release: outside the table's lock.
        return S_OK;
    }

    HRESULT GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** object) override {
        if (object == nullptr) return E_INVALIDARG;
        *object = nullptr;
        com::ComPtr<IUnknown> registered;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_entries.find(cookie);
            if (found == m_entries.end()) return E_INVALIDARG;
            registered = found->second;
        }
        return registered->QueryInterface(iid, object);
    }

private:
    std::mutex m_mutex;
    std::map<DWORD, com::ComPtr<IUnknown>> m_entries;
    DWORD m_lastCookie = 0;
};

}  // namespace

HRESULT GetStdGlobalInterfaceTable(IGlobalInterfaceTable** table) {
    if (table == nullptr) return E_POINTER;
    // Never destroyed: threads may still use it while the process's static objects go away.
    static IGlobalInterfaceTable* const process = com::MakeComObject<GlobalInterfaceTable>().Detach();
    *table = process;
    if (process == nullptr) return E_OUTOFMEMORY;
    process->AddRef();
    return S_OK;
}
