#pragma once

// Our own interface for offline runs: instead of pictures on the wall clock, the element's renderer makes
// picture n at page time start + n / rate, as fast as it can, each once the host has taken the last
// (FrameReady and GetFrame as on air: nothing skipped, nothing repeated), with the page's whole time its
// own (common/offline_run.h). The host's timed actions take effect in the first picture of their time.

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

// {8C1F6A52-3E47-4B9D-A2C8-5F0E7D61B394}
inline constexpr IID IID_IVqTitleOffline{
    0x8C1F6A52, 0x3E47, 0x4B9D, {0xA2, 0xC8, 0x5F, 0x0E, 0x7D, 0x61, 0xB3, 0x94}};

struct IVqTitleOffline : IUnknown {
    static constexpr const IID& kIid = IID_IVqTitleOffline;

    // A run at rateNumerator / rateDenominator pictures a second from `startSeconds` of page time, for
    // `pictures` pictures (0: until the element is stopped). Taken at the next renderer launch, as
    // SetEngine is; a rate of 0 / 0 goes back to pictures on the wall clock. E_INVALIDARG for a run that
    // cannot be made (frame::OfflineRunError says which).
    virtual HRESULT SetOffline(LONG rateNumerator, LONG rateDenominator, double startSeconds,
                               LONG pictures) = 0;
    // An action in its line form, as Ask takes it, carried out before the first picture whose page time
    // is `seconds` or later. In a run on the wall clock it is carried out as Ask's.
    virtual HRESULT AskAt(double seconds, BSTR line, ULONGLONG* id) = 0;
};
