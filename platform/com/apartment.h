#pragma once

// Apartment bookkeeping: a thread enters an apartment model before it makes COM calls and leaves it as
// often as it entered. Every thread here reaches every object directly, so the model is only recorded,
// for the answers a thread gets when it enters a second time.

#include "platform/com/hresult.h"

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// S_OK for the thread's first entry, S_FALSE for a further one in the same model, RPC_E_CHANGED_MODE
// (not counted) for a different model. `reserved` must be null.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
// Leaves one entry; the thread is outside any apartment after the last one.
void CoUninitialize();
