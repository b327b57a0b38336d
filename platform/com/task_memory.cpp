/*
 * Passes straight to malloc and free; freeing null does nothing.
 */
#include "platform/com/task_memory.h"

#include <cstdlib>

void* CoTaskMemAlloc(std::size_t size) {
    return std::malloc(size);
}

void CoTaskMemFree(void* block) {
    std::free(block);
}
