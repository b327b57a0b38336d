#pragma once

// Apartment bookkeeping: which threads have joined COM and in which model. Every thread of the server
// runs in the one multithreaded apartment; a thread that never called CoInitializeEx still belongs to it
// while any thread of the process holds it open, as the system treats such threads.

#include "platform/com/hresult.h"

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// S_OK for the thread's first call, S_FALSE for a further one in the same model (each must be matched by
// CoUninitialize), RPC_E_CHANGED_MODE when the thread is already in the other model (not counted).
HRESULT CoInitializeEx(void* reserved, DWORD model);
// Undoes one successful CoInitializeEx of the calling thread; does nothing on a thread that has none.
void CoUninitialize();

namespace com {

// Whether the calling thread may use COM now: it has joined an apartment itself, or the process's
// multithreaded apartment is open.
bool CurrentThreadHasApartment();

}  // namespace com
