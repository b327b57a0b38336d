#pragma once

// Plain value types of the browser-engine port.

#include <memory>
#include <vector>

namespace engine {

// Engine objects are shared by every holder and freed when the last reference goes.
template <class T>
using RefPtr = std::shared_ptr<T>;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

using RectList = std::vector<Rect>;

// What a paint shows: the page view itself, or a popup widget (a select list) drawn on its own.
enum class PaintElementType { View, Popup };

}  // namespace engine
