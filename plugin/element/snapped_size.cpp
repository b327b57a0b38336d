/*
 * Rounds a requested size to the grid and then applies the minimums, replacing the held size only
 * if the outcome differs. The grid is read at each Assign, so a changed grid affects the held size
 * only at the next one.
 */
#include "plugin/element/snapped_size.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace element {

namespace {

LONG SnapComponent(LONG value, LONG step) {
    // In 64 bits: value + step / 2 must not overflow.
    const std::int64_t v = value;
    const std::int64_t g = step;
    const std::int64_t sign = (v > 0) - (v < 0);
    // With step 8, 12 gives (12 + 4) / 8 * 8 = 16, and -12 gives -16, since division truncates
    // toward zero.
    std::int64_t snapped = (v + sign * g / 2) / g * g;
    const std::int64_t magnitude = g < 0 ? -g : g;
    if (snapped > std::numeric_limits<LONG>::max()) snapped -= magnitude;
    if (snapped < std::numeric_limits<LONG>::min()) snapped += magnitude;
    return static_cast<LONG>(snapped);
}

}  // namespace

SIZE SnapToGrid(SIZE request, SIZE grid) {
    SIZE result = request;
    if (grid.cx != 0 && grid.cy != 0) {
        result.cx = SnapComponent(request.cx, grid.cx);
        result.cy = SnapComponent(request.cy, grid.cy);
    }
    // The minimums come last and may leave the grid: height 17 on step 16 snaps to 16, then
    // becomes 20.
    result.cx = std::max(result.cx, kMinimumWidth);
    result.cy = std::max(result.cy, kMinimumHeight);
    return result;
}

bool SnappedSize::Assign(SIZE request) {
    const SIZE snapped = SnapToGrid(request, m_grid);
    if (snapped == m_value) return false;
    m_value = snapped;
    return true;
}

}  // namespace element
