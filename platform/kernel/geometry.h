#pragma once

// SIZE and POINT: pairs of signed 32-bit values, as the host's interfaces pass them.

#include "platform/kernel/basic_types.h"

struct SIZE {
    LONG cx;
    LONG cy;

    friend constexpr bool operator==(const SIZE&, const SIZE&) = default;
};
static_assert(sizeof(SIZE) == 8);

struct POINT {
    LONG x;
    LONG y;

    friend constexpr bool operator==(const POINT&, const POINT&) = default;
};
static_assert(sizeof(POINT) == 8);
