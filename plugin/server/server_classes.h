#pragma once

// What the server offers: its class table (one class, the title element) and its component categories,
// and the publishing of the class objects while the server serves.

#include <span>
#include <vector>

#include "platform/com/component_categories.h"
#include "platform/kernel/basic_types.h"

namespace server {

struct ServerClass {
    const CLSID& clsid;
    // The class object of `clsid` queried for the given interface.
    HRESULT (*getClassObject)(REFCLSID clsid, REFIID iid, void** object);
    // The class's registration script (a compiled-in resource number).
    UINT registrationScript;
    std::span<const CATID> implementedCategories;
};

struct ServerCategory {
    const CATID& id;
    const wchar_t* description;
    LCID locale;
};

std::span<const ServerClass> ServerClasses();
std::span<const ServerCategory> ServerCategories();

// The class objects published in the process's class table while the server serves. Revoked at the
// latest when the object goes.
class PublishedClassObjects {
public:
    PublishedClassObjects() = default;
    ~PublishedClassObjects() { Revoke(); }
    PublishedClassObjects(const PublishedClassObjects&) = delete;
    PublishedClassObjects& operator=(const PublishedClassObjects&) = delete;

    // Registers every class suspended, stopping at the first failure, then resumes them all at once so
    // that they become reachable together. The first failure, or S_OK.
    HRESULT Publish();
    // Revokes in order; the first failure stops it, and the rest wait for the next call.
    HRESULT Revoke();

private:
    std::vector<DWORD> m_cookies;
};

}  // namespace server
