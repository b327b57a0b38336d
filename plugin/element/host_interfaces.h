#pragma once

// The contract between a title engine (the host) and an external title element: the four interfaces
// the element implements, the callback the host implements, and the records they fill. Everything here
// crosses the boundary as it stands, so the method order and every record offset are fixed.

#include <cstddef>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/kernel/geometry.h"

// {B4AB2B04-4C45-4138-9B1F-8615D95CEF4E}
inline constexpr IID IID_IVqExternalTitle{
    0xB4AB2B04, 0x4C45, 0x4138, {0x9B, 0x1F, 0x86, 0x15, 0xD9, 0x5C, 0xEF, 0x4E}};
// {359A58C3-88F2-41F6-97BC-9D0A916143D6}
inline constexpr IID IID_IVqTitleRunTime{
    0x359A58C3, 0x88F2, 0x41F6, {0x97, 0xBC, 0x9D, 0x0A, 0x91, 0x61, 0x43, 0xD6}};
// {66A095FD-38F5-4D53-9F44-6DF04CBE5B17}
inline constexpr IID IID_IVqTitleVideoSource{
    0x66A095FD, 0x38F5, 0x4D53, {0x9F, 0x44, 0x6D, 0xF0, 0x4C, 0xBE, 0x5B, 0x17}};
// {FCACBE01-B2DE-4180-B3FF-953B8A5ACBE5}
inline constexpr IID IID_IVqTitleAudioSource{
    0xFCACBE01, 0xB2DE, 0x4180, {0xB3, 0xFF, 0x95, 0x3B, 0x8A, 0x5A, 0xCB, 0xE5}};
// {D3FC51C8-AAE0-460D-9D04-49DE9F430EB4}
inline constexpr IID IID_IVqTitleCallBack{
    0xD3FC51C8, 0xAAE0, 0x460D, {0x9D, 0x04, 0x49, 0xDE, 0x9F, 0x43, 0x0E, 0xB4}};

// The caller's buffer for the element type's 16 x 16 picture: `count` pixels of 4 bytes (B, G, R, A).
#pragma pack(push, 4)
struct IconBuffer {
    LONG count;
    BYTE* pixels;
};
#pragma pack(pop)
static_assert(sizeof(IconBuffer) == 12);
static_assert(offsetof(IconBuffer, count) == 0);
static_assert(offsetof(IconBuffer, pixels) == 4);

// What the host's property editor shows of one property. Kind 10 is a list: `values` holds the texts
// (VT_ARRAY | VT_BSTR) and the value is an index into them; kind 1 is a range: `values` holds the
// minimum and maximum (VT_ARRAY | VT_I4). The caller owns the record and everything in it.
struct PropertyInfo {
    LONG index;
    LONG kind;
    BSTR name;
    BSTR displayName;
    BSTR description;
    BSTR category;
    VARIANT defaultValue;
    VARIANT values;
    ULONG flags;
};
static_assert(sizeof(PropertyInfo) == 96);
static_assert(offsetof(PropertyInfo, index) == 0);
static_assert(offsetof(PropertyInfo, kind) == 4);
static_assert(offsetof(PropertyInfo, name) == 8);
static_assert(offsetof(PropertyInfo, displayName) == 16);
static_assert(offsetof(PropertyInfo, description) == 24);
static_assert(offsetof(PropertyInfo, category) == 32);
static_assert(offsetof(PropertyInfo, defaultValue) == 40);
static_assert(offsetof(PropertyInfo, values) == 64);
static_assert(offsetof(PropertyInfo, flags) == 88);

inline constexpr LONG kPropertyKindRange = 1;
inline constexpr LONG kPropertyKindList = 10;
inline constexpr ULONG kPropertyFlagCreationOption = 0x01;
inline constexpr ULONG kPropertyFlagEditable = 0x02;
inline constexpr ULONG kPropertyFlagList = 0x10;

// A task and its natural picture size (0 = not known); `cbSize` is set by the caller.
struct TaskInfo {
    ULONG cbSize;
    BSTR task;
    LONG width;
    LONG height;
    LONG extra;
};
static_assert(sizeof(TaskInfo) == 32);
static_assert(offsetof(TaskInfo, cbSize) == 0);
static_assert(offsetof(TaskInfo, task) == 8);
static_assert(offsetof(TaskInfo, width) == 16);
static_assert(offsetof(TaskInfo, height) == 20);
static_assert(offsetof(TaskInfo, extra) == 24);

// Binding, naming, geometry and properties of an element.
struct IVqExternalTitle : IUnknown {
    static constexpr const IID& kIid = IID_IVqExternalTitle;

    // Binds the element to the host: the placement grid, the host's callback (an object that gives
    // IVqTitleCallBack), a flag of the host's and the language of the element's texts (0: the calling
    // thread's at each load).
    virtual HRESULT Init(SIZE grid, IUnknown* pICallBack, BOOL flag, WORD language) = 0;
    virtual HRESULT put_Name(BSTR name) = 0;
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_TypeName(BSTR* name) = 0;
    virtual HRESULT get_TypeDescription(BSTR* text) = 0;
    // The version of this contract the element speaks: 1.
    virtual HRESULT get_ContractVersion(LONG* version) = 0;
    virtual HRESULT get_PropertyCount(LONG* count) = 0;
    virtual HRESULT GetPropertyInfo(LONG index, PropertyInfo* info) = 0;
    virtual HRESULT GetPropertyValue(LONG index, VARIANT* value) = 0;
    // The element works on its own copy of `value`.
    virtual HRESULT SetPropertyValue(LONG index, VARIANT value) = 0;
    virtual HRESULT get_Size(SIZE* size) = 0;
    virtual HRESULT put_Size(SIZE size) = 0;
    virtual HRESULT put_Grid(SIZE grid) = 0;
    virtual HRESULT put_Location(POINT location) = 0;
    virtual HRESULT Hold() = 0;
    virtual HRESULT Unhold() = 0;
    virtual HRESULT GetIcon(IconBuffer* icon) = 0;
};

// Starting, stopping and describing the element's pictures.
struct IVqTitleRunTime : IUnknown {
    static constexpr const IID& kIid = IID_IVqTitleRunTime;

    // `eventName` names an event of the host's that must exist; the element holds it until Uninit.
    virtual HRESULT Init(BSTR eventName) = 0;
    virtual HRESULT Uninit() = 0;
    // The element's length in pictures: -1, it runs until it is stopped.
    virtual HRESULT get_Duration(LONG* frames) = 0;
    virtual HRESULT get_FrameWidth(LONG* width) = 0;
    virtual HRESULT get_FrameHeight(LONG* height) = 0;
    // 0: pictures are whole frames, not fields.
    virtual HRESULT get_Interlaced(LONG* interlaced) = 0;
    // 1: one picture per host frame at most.
    virtual HRESULT get_FrameStep(LONG* step) = 0;
    // The host's file dialog filter for tasks.
    virtual HRESULT get_FileFilter(BSTR* filter) = 0;
    virtual HRESULT get_Task(BSTR* task) = 0;
    virtual HRESULT put_Task(BSTR task) = 0;
    virtual HRESULT GetInfo(TaskInfo* pVal) = 0;
    // 0: a live page has no play position.
    virtual HRESULT get_Position(LONG* frame) = 0;
    // The picture of marker `index`: 0, a live page has none.
    virtual HRESULT GetMarker(LONG index, LONG* frame) = 0;
    // Nothing to rewind in a live page.
    virtual HRESULT Rewind() = 0;
    virtual HRESULT put_FramesPerSecond(double fps) = 0;
    // The host's state: 4 asks for a start, 2 for a start when the element starts by itself, 0 for a
    // stop; the other two values are the host's.
    virtual HRESULT Notify(LONG state, LONG reserved1, LONG reserved2) = 0;
    virtual HRESULT get_FrameSize(SIZE* size) = 0;
    // Pictures the element dropped: 0.
    virtual HRESULT get_DroppedFrames(LONG* frames) = 0;
};

// The picture hand-over.
struct IVqTitleVideoSource : IUnknown {
    static constexpr const IID& kIid = IID_IVqTitleVideoSource;

    // The delay of picture `frame` in host frames: 0.
    virtual HRESULT GetFrameDelay(LONG frame, LONG* delay) = 0;
    // Copies the waiting picture (B, G, R, A, rows bottom-up) into `pixels`, which holds `capacity`
    // pixels. Returns 0 after a copy, 1 when there is no picture source, 64 when the buffer is too small.
    virtual HRESULT GetFrame(LONG capacity, LONG* width, LONG* height, LONG* alpha, LONG* flag,
                             BYTE* pixels) = 0;
};

// Sound, which a web element does not deliver.
struct IVqTitleAudioSource : IUnknown {
    static constexpr const IID& kIid = IID_IVqTitleAudioSource;

    // Offers a format; *enabled says on return whether the element delivers sound in it.
    virtual HRESULT OpenAudio(LONG sampleRate, LONG channels, LONG sampleFormat, BOOL* enabled) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT ReadSamples(LONG position, LONG count, LONG channels, BYTE* samples, LONG* written) = 0;
    virtual HRESULT SeekAudio(LONG position, LONG origin, LONG* newPosition) = 0;
};

// The host's callback. The element calls it on its own thread; both results are ignored.
struct IVqTitleCallBack : IUnknown {
    static constexpr const IID& kIid = IID_IVqTitleCallBack;

    // The element's picture area changed; -1 means all of it.
    virtual HRESULT Invalidate(LONG area) = 0;
    // The host's own: the element never calls it.
    virtual HRESULT StateChanged(LONG state) = 0;
    // A new picture waits to be pulled with GetFrame.
    virtual HRESULT FrameReady() = 0;
};
