/*
 * Holds the fixed tables of classes and categories and puts the class objects into the process's
 * class table. Publish walks the class table and keeps a cookie for each successful registration;
 * Revoke uses up those cookies in the same order, so none is revoked twice.
 */
#include "plugin/server/server_classes.h"

#include "platform/com/class_table.h"
#include "platform/com/com_ptr.h"
#include "plugin/element/element_class.h"
#include "plugin/element/identifiers.h"

namespace server {

namespace {

// The class entry below keeps a view of this array, not a copy, so it must stay in static storage.
constexpr CATID kElementCategories[] = {CATID_ExternalTitlePlugIns};

const ServerClass kClasses[] = {
    {CLSID_VqTMExtRTPlugIn, &element::GetElementClassObject, kElementRegistrationScript, kElementCategories},
};

// The description for the system default locale, which every other locale falls back to.
const ServerCategory kCategories[] = {
    {CATID_ExternalTitlePlugIns, L"Marrowind Titles Korvane2 PlugIns Category", 0x0800},
};

}  // namespace

std::span<const ServerClass> ServerClasses() {
    return kClasses;
}

std::span<const ServerCategory> ServerCategories() {
    return kCategories;
}

HRESULT PublishedClassObjects::Publish() {
    HRESULT result = S_OK;
    for (const ServerClass& entry : ServerClasses()) {
        com::ComPtr<IUnknown> classObject;
        result = entry.getClassObject(entry.clsid, IID_IUnknown, classObject.PutVoid());
        if (FAILED(result)) break;
        DWORD cookie = 0;
        result = CoRegisterClassObject(entry.clsid, classObject.Get(), CLSCTX_LOCAL_SERVER,
                                       REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie);
        if (FAILED(result)) break;
        m_cookies.push_back(cookie);
    }
    // Runs after a failure too, so that classes registered before it still become reachable. The
    // earlier failure takes precedence in the result.
    const HRESULT resumed = CoResumeClassObjects();
    return FAILED(result) ? result : resumed;
}

HRESULT PublishedClassObjects::Revoke() {
    HRESULT result = S_OK;
    // Counts attempts, including a failed one: with three cookies and a failure on the second it
    // ends at 2, and only the third is kept.
    std::size_t done = 0;
    while (done < m_cookies.size() && SUCCEEDED(result)) result = CoRevokeClassObject(m_cookies[done++]);
    // A cookie that failed is not tried again; those after it are left for the next call.
    m_cookies.erase(m_cookies.begin(), m_cookies.begin() + static_cast<std::ptrdiff_t>(done));
    return result;
}

}  // namespace server
