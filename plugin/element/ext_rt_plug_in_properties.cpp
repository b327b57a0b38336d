// The seven properties of the web-page element, built once in the element language.

#include <string>

#include "plugin/element/ext_rt_plug_in.h"
#include "plugin/resources/message_ids.h"

namespace element {

namespace {

namespace msg = plugin::msg;

// Picks the property class a row becomes: a choice between two texts, or a number between the crop
// limits.
enum class Kind { kList, kRange };

// One property as plain data: message ids for its four texts and pointers to the member functions
// that set and read its value. A member pointer names no element, so one constant table serves
// every element; TitleFinalConstruct binds it to `this`.
struct PropertyRow {
    Kind kind;
    UINT name;
    UINT displayName;
    UINT description;
    UINT category;
    HRESULT (CVqTMExtRTPlugIn::*setter)(LONG);
    HRESULT (CVqTMExtRTPlugIn::*getter)(LONG*);
};

// In index order: the host addresses properties by index alone.
const PropertyRow kProperties[] = {
    {Kind::kList, msg::kHFilterName, msg::kHFilterDisplayName, msg::kHFilterDescription, msg::kTaskCategory,
     &CVqTMExtRTPlugIn::SetHFilter, &CVqTMExtRTPlugIn::GetHFilter},
    {Kind::kList, msg::kVFilterName, msg::kVFilterDisplayName, msg::kVFilterDescription, msg::kTaskCategory,
     &CVqTMExtRTPlugIn::SetVFilter, &CVqTMExtRTPlugIn::GetVFilter},
    {Kind::kList, msg::kAutoStartName, msg::kAutoStartDisplayName, msg::kAutoStartDescription,
     msg::kTaskCategory, &CVqTMExtRTPlugIn::SetAutoStart, &CVqTMExtRTPlugIn::GetAutoStart},
    {Kind::kRange, msg::kTopCropName, msg::kTopCropDisplayName, msg::kTopCropDescription, msg::kCropCategory,
     &CVqTMExtRTPlugIn::SetTopCrop, &CVqTMExtRTPlugIn::GetTopCrop},
    {Kind::kRange, msg::kBottomCropName, msg::kBottomCropDisplayName, msg::kBottomCropDescription,
     msg::kCropCategory, &CVqTMExtRTPlugIn::SetBottomCrop, &CVqTMExtRTPlugIn::GetBottomCrop},
    {Kind::kRange, msg::kLeftCropName, msg::kLeftCropDisplayName, msg::kLeftCropDescription,
     msg::kCropCategory, &CVqTMExtRTPlugIn::SetLeftCrop, &CVqTMExtRTPlugIn::GetLeftCrop},
    {Kind::kRange, msg::kRightCropName, msg::kRightCropDisplayName, msg::kRightCropDescription,
     msg::kCropCategory, &CVqTMExtRTPlugIn::SetRightCrop, &CVqTMExtRTPlugIn::GetRightCrop},
};

constexpr LONG kCropMinimum = 0;
constexpr LONG kCropMaximum = 1000;

}  // namespace

// Walks kProperties from top to bottom, so the order of the rows decides the order of the
// element's list: moving a row moves the property the host reaches by that index.
HRESULT CVqTMExtRTPlugIn::TitleFinalConstruct() {
    // Loaded once before the loop, because the list rows all offer the same two texts.
    const std::wstring choices[] = {LoadMessage(msg::kListNo, false), LoadMessage(msg::kListYes, false)};
    for (const PropertyRow& row : kProperties) {
        const PropertyTexts texts{LoadMessage(row.name, false), LoadMessage(row.displayName, false),
                                  LoadMessage(row.description, false), LoadMessage(row.category, false)};
        // The plain `this` takes no reference. A counted one would let the element's own property
        // list keep the element alive, and its last release would never come.
        PropertySetter setter = [this, set = row.setter](LONG value) { return (this->*set)(value); };
        PropertyGetter getter = [this, get = row.getter](LONG* value) { return (this->*get)(value); };
        // The element's present value becomes the property's first one, so the list agrees with
        // whatever was set before Init. It stays 0 if the getter writes nothing.
        LONG current = 0;
        (this->*row.getter)(&current);
        if (row.kind == Kind::kList) {
            AddProperty(std::make_unique<ListProperty>(texts, choices, current, ClassId(), std::move(setter),
                                                       std::move(getter)));
        } else {
            AddProperty(std::make_unique<RangeProperty>(texts, kCropMinimum, kCropMaximum, current, ClassId(),
                                                        std::move(setter), std::move(getter)));
        }
    }
    return S_OK;
}

}  // namespace element
