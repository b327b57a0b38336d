#pragma once

// CVqTMExtRTPlugIn: the web-page element. It adds to the base the seven properties a page needs on air:
// the two smoothing filters, the autostart switch and the four crop margins.

#include <atomic>

#include "plugin/element/external_title_base.h"

namespace element {

class CVqTMExtRTPlugIn : public CVqTMExternalTitleBase {
  public:
    CVqTMExtRTPlugIn();

    HRESULT TitleFinalConstruct() override;

    // The only way a property reaches its field. Crop margins keep max(value, 0) and have no upper cap;
    // the switches keep what they are given.
    virtual HRESULT SetTopCrop(LONG value);
    virtual HRESULT GetTopCrop(LONG* value);
    virtual HRESULT SetBottomCrop(LONG value);
    virtual HRESULT GetBottomCrop(LONG* value);
    virtual HRESULT SetLeftCrop(LONG value);
    virtual HRESULT GetLeftCrop(LONG* value);
    virtual HRESULT SetRightCrop(LONG value);
    virtual HRESULT GetRightCrop(LONG* value);
    virtual HRESULT SetHFilter(LONG value);
    virtual HRESULT GetHFilter(LONG* value);
    virtual HRESULT SetVFilter(LONG value);
    virtual HRESULT GetVFilter(LONG* value);
    virtual HRESULT SetAutoStart(LONG value);
    virtual HRESULT GetAutoStart(LONG* value);

  protected:
    ~CVqTMExtRTPlugIn() override;

    // Written by the host's property calls and read by the picture hand-over, the start rule and the
    // launch on other threads: each is one 32-bit value, written whole.
    std::atomic<LONG> m_hFilter{1};
    std::atomic<LONG> m_vFilter{1};
    std::atomic<BYTE> m_startRequested{0};
    std::atomic<LONG> m_autoStart{1};
    std::atomic<LONG> m_topCrop{0};
    std::atomic<LONG> m_bottomCrop{0};
    std::atomic<LONG> m_leftCrop{0};
    std::atomic<LONG> m_rightCrop{0};
};

}  // namespace element
