#pragma once

// An object with lines to tell whoever holds it: an element's diagnostics. Answered in this process only
// and never carried as an interface: an element answers it itself; a connection that hands an object to
// another process forwards that object's lines to it, where the object's proxy answers it and hands them
// to its own listeners. So a host hears the lines of its own objects, in its process or not, and of no
// one else's.

#include <functional>
#include <string>

#include "platform/com/unknown.h"
#include "platform/kernel/basic_types.h"

// {8E1C7A52-0B3D-4F6E-A9C4-5D2E7B1F3A60}
inline constexpr IID IID_IReportLines{
    0x8E1C7A52, 0x0B3D, 0x4F6E, {0xA9, 0xC4, 0x5D, 0x2E, 0x7B, 0x1F, 0x3A, 0x60}};

// What a report holds: a diagnostic line, or an answer to one of the actions the object was asked for
// (its JSON form, see common/action_answer.h).
enum class ReportKind { kLine, kAnswer };

struct IReportLines : IUnknown {
    static constexpr const IID& kIid = IID_IReportLines;
    // One report in UTF-8 (a line without its line end), on whatever thread has it. Must not block for
    // long and must not call back into the object.
    using Listener = std::function<void(ReportKind kind, const std::string& text)>;

    // `listener` gets every report from now on until it is withdrawn with `*cookie`.
    virtual HRESULT AdviseLines(Listener listener, DWORD* cookie) = 0;
    // After this returns, the listener is not called any more; E_INVALIDARG for an unknown cookie.
    virtual HRESULT UnadviseLines(DWORD cookie) = 0;
};
