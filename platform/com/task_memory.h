#pragma once

// The task allocator: memory that one side allocates and the other side frees (ProgIDFromCLSID's text).

#include <cstddef>

void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* block);
