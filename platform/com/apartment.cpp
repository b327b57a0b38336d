/*
 * Each thread counts its own entries and keeps the mode of its first; a different mode is refused
 * without being counted until CoUninitialize has brought the count back to zero.
 */
#include "platform/com/apartment.h"

namespace {

struct ThreadApartment {
    int entries = 0;
    bool apartmentThreaded = false;
};

thread_local ThreadApartment t_apartment;

}  // namespace

HRESULT CoInitializeEx(void* reserved, DWORD coInit) {
    if (reserved != nullptr) return E_INVALIDARG;
    const bool apartmentThreaded = (coInit & COINIT_APARTMENTTHREADED) != 0;
    if (t_apartment.entries > 0 && t_apartment.apartmentThreaded != apartmentThreaded)
        return RPC_E_CHANGED_MODE;
    t_apartment.apartmentThreaded = apartmentThreaded;
    // S_FALSE is also a counted entry.
    return ++t_apartment.entries == 1 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (t_apartment.entries > 0) --t_apartment.entries;
}
