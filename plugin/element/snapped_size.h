#pragma once

// An element size that follows its grid: every assignment rounds each component to the nearest multiple
// of its grid step (halves away from zero; a grid with a zero step leaves both components alone) and then
// raises the width to at least 8 and the height to at least 20. A size that was never assigned is (0, 0).

#include "platform/kernel/geometry.h"

namespace element {

inline constexpr LONG kMinimumWidth = 8;
inline constexpr LONG kMinimumHeight = 20;

// The rule alone. A result past the 32-bit range steps one grid step back toward zero.
SIZE SnapToGrid(SIZE request, SIZE grid);

class SnappedSize {
public:
    // Keeps a reference to `grid`, which must outlive the size.
    explicit SnappedSize(const SIZE& grid) : m_grid(grid) {}
    SnappedSize(const SnappedSize&) = delete;
    SnappedSize& operator=(const SnappedSize&) = delete;

    // True when the snapped size differs from the one held (which it then replaces).
    bool Assign(SIZE request);
    SIZE Value() const { return m_value; }

private:
    const SIZE& m_grid;
    SIZE m_value{0, 0};
};

}  // namespace element
