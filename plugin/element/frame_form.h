#pragma once

// Our own interface of the element: the form of the pictures GetFrame hands over. By default they are as
// the host contract has them, rows bottom-up and colours premultiplied by alpha; a host whose consumers
// take top-down frames with straight alpha (GStreamer's and ffmpeg's BGRA) asks for those instead, so that
// the picture GetFrame writes into its memory is already the frame it hands on, with no copy of its own.

#include "common/frame_form.h"
#include "platform/com/unknown.h"

// {3A7D52E1-9B46-4C0F-8E13-6D2F0A9B7C58}
inline constexpr IID IID_IVqTitleFrameForm{
    0x3A7D52E1, 0x9B46, 0x4C0F, {0x8E, 0x13, 0x6D, 0x2F, 0x0A, 0x9B, 0x7C, 0x58}};

struct IVqTitleFrameForm : IUnknown {
    static constexpr const IID& kIid = IID_IVqTitleFrameForm;

    // frame::FrameForm's flags, or'ed; taken from the next GetFrame on. E_INVALIDARG for any other bit.
    virtual HRESULT SetFrameForm(LONG form) = 0;
};
