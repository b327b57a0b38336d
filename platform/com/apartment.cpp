#include "platform/com/apartment.h"

#include <atomic>

namespace {

struct ThreadApartment {
    DWORD model = COINIT_MULTITHREADED;
    unsigned initialisations = 0;
};

thread_local ThreadApartment t_apartment;

// Successful CoInitializeEx calls in the multithreaded model, across all threads, not yet undone.
std::atomic<unsigned> g_multithreadedHolds{0};

}  // namespace

HRESULT CoInitializeEx(void*, DWORD model) {
    model = (model & COINIT_APARTMENTTHREADED) != 0 ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
    if (t_apartment.initialisations != 0 && t_apartment.model != model) return RPC_E_CHANGED_MODE;
    t_apartment.model = model;
    if (model == COINIT_MULTITHREADED) g_multithreadedHolds.fetch_add(1);
    return t_apartment.initialisations++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (t_apartment.initialisations == 0) return;
    --t_apartment.initialisations;
    if (t_apartment.model == COINIT_MULTITHREADED) g_multithreadedHolds.fetch_sub(1);
}

namespace com {

bool CurrentThreadHasApartment() {
    return t_apartment.initialisations != 0 || g_multithreadedHolds.load() != 0;
}

}  // namespace com
