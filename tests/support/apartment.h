#pragma once

// The calling thread in the multithreaded apartment for a test's life, as a host's thread is.

#include "platform/com/apartment.h"

namespace testing_support {

struct Apartment {
    Apartment() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~Apartment() { CoUninitialize(); }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
};

}  // namespace testing_support
