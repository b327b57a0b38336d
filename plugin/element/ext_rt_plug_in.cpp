/*
 * Hands the channel's answers and log lines to the element, and moves the host's seven properties
 * in and out of atomic fields without taking m_lock. Crop margins are clamped on the way in, while
 * the filters and the autostart switch are kept as given. A launch reads the crops once for its
 * region's geometry, so a later change waits for the next renderer. The filters are read again for
 * each picture copied.
 */
#include "plugin/element/ext_rt_plug_in.h"

#include <algorithm>

#include "platform/kernel/utf8.h"
#include "plugin/element/identifiers.h"

namespace element {

namespace {

// Null is refused before the field is read, so a getter given no place to write returns E_POINTER.
HRESULT Read(const std::atomic<LONG>& field, LONG* value) {
    if (value == nullptr) return E_POINTER;
    *value = field.load();
    return S_OK;
}

}  // namespace

CVqTMExtRTPlugIn::CVqTMExtRTPlugIn()
    : CVqTMExternalTitleBase(CLSID_VqTMExtRTPlugIn),
      m_answers(kKeptAnswers),
      // What the renderer says of its page is the element's to report, like its own failures: so the host
      // that holds the element hears it, and no other.
      m_channel([this](const frame::ActionAnswer& answer) { TakeAnswer(answer); },
                [this](const std::string& line) { LogMessage(platform::FromUtf8(line), E_FAIL); }) {}

CVqTMExtRTPlugIn::~CVqTMExtRTPlugIn() = default;

HRESULT CVqTMExtRTPlugIn::SetTopCrop(LONG value) {
    // A margin of -5 is kept as 0, and 40 stays 40. Both arguments of std::max must have one type,
    // so this relies on LONG being int.
    m_topCrop = std::max(value, 0);
    return S_OK;
}
HRESULT CVqTMExtRTPlugIn::GetTopCrop(LONG* value) {
    return Read(m_topCrop, value);
}
HRESULT CVqTMExtRTPlugIn::SetBottomCrop(LONG value) {
    m_bottomCrop = std::max(value, 0);
    return S_OK;
}
HRESULT CVqTMExtRTPlugIn::GetBottomCrop(LONG* value) {
    return Read(m_bottomCrop, value);
}
HRESULT CVqTMExtRTPlugIn::SetLeftCrop(LONG value) {
    m_leftCrop = std::max(value, 0);
    return S_OK;
}
HRESULT CVqTMExtRTPlugIn::GetLeftCrop(LONG* value) {
    return Read(m_leftCrop, value);
}
HRESULT CVqTMExtRTPlugIn::SetRightCrop(LONG value) {
    m_rightCrop = std::max(value, 0);
    return S_OK;
}
HRESULT CVqTMExtRTPlugIn::GetRightCrop(LONG* value) {
    return Read(m_rightCrop, value);
}
HRESULT CVqTMExtRTPlugIn::SetHFilter(LONG value) {
    // CopyFrame only compares this with 0, so 2 or -1 smooths just as 1 does.
    m_hFilter = value;
    return S_OK;
}
HRESULT CVqTMExtRTPlugIn::GetHFilter(LONG* value) {
    return Read(m_hFilter, value);
}
HRESULT CVqTMExtRTPlugIn::SetVFilter(LONG value) {
    m_vFilter = value;
    return S_OK;
}
HRESULT CVqTMExtRTPlugIn::GetVFilter(LONG* value) {
    return Read(m_vFilter, value);
}
HRESULT CVqTMExtRTPlugIn::SetAutoStart(LONG value) {
    m_autoStart = value;
    return S_OK;
}
HRESULT CVqTMExtRTPlugIn::GetAutoStart(LONG* value) {
    return Read(m_autoStart, value);
}

}  // namespace element
