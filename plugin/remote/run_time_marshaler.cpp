// IVqTitleRunTime on the wire.

#include "plugin/element/host_interfaces.h"
#include "plugin/remote/marshal_helpers.h"

namespace plugin::remote {

namespace {

using I = IVqTitleRunTime;

// TaskInfo travels whole, both ways: (cbSize, has a task, task, width, height, extra), after whether the
// caller gave a record at all (the element answers a missing one with its own report). A task the caller
// already set stays the caller's; a task the element fills in comes back.
void WriteTaskInfo(WireWriter& out, const TaskInfo& info) {
    // StubGetInfo and RunTimeProxy::GetInfo read these six fields back in this order, so the type
    // string, the writes and both readers change together. The flag records whether task was null,
    // which keeps a null task distinct from an empty one.
    out.OpenStruct("ubsiii");
    out.Ulong(info.cbSize);
    out.Bool(info.task != nullptr);
    out.Bstr(info.task);
    out.Long(info.width);
    out.Long(info.height);
    out.Long(info.extra);
    out.CloseContainer();
}

// Rebuilds the caller's record, lets the element work on it and sends it back whole. The struct is
// read even when hasRecord is false, because the message carries it either way; the flag only
// decides whether the element gets &info or null.
HRESULT StubGetInfo(IUnknown& target, StubCall& call) {
    WireReader& in = call.In();
    const bool hasRecord = in.Bool() != FALSE;
    in.EnterStruct("ubsiii");
    TaskInfo info{};
    info.cbSize = in.Ulong();
    const bool hasTask = in.Bool() != FALSE;
    com::UniqueBstr task(in.Bstr());
    // info.task only borrows the decoded string, which task frees on return. When the caller gave
    // no task it stays null.
    if (hasTask) info.task = task.get();
    info.width = in.Long();
    info.height = in.Long();
    info.extra = in.Long();
    in.ExitContainer();
    const HRESULT hr = static_cast<I&>(target).GetInfo(hasRecord ? &info : nullptr);
    // A pointer that differs from the borrowed one was put there by the element and is freed here
    // once the reply is written. An unchanged pointer is left to task, which avoids freeing it
    // twice.
    const com::UniqueBstr filled(info.task != task.get() ? info.task : nullptr);
    return call.Return(hr, [&](WireWriter& out) { WriteTaskInfo(out, info); });
}

HRESULT StubPutFramesPerSecond(IUnknown& target, StubCall& call) {
    return static_cast<I&>(target).put_FramesPerSecond(call.In().Double());
}

// Separate locals fix the order of the reads; as arguments of one call they could be evaluated in
// any order and mix up the three values.
HRESULT StubNotify(IUnknown& target, StubCall& call) {
    WireReader& in = call.In();
    const LONG state = in.Long();
    const LONG reserved1 = in.Long();
    const LONG reserved2 = in.Long();
    return static_cast<I&>(target).Notify(state, reserved1, reserved2);
}

// A row holds the member name, argument types and names, result types and names, and the stub. The
// types must agree with what stub and proxy read and write: GetMarker has "i" in and "i" out, so
// StubLongToLong reads one Long and writes one. get_FrameSize returns "(ii)", one struct of two
// numbers.
constexpr com::remote::StubMethod kMethods[] = {
    {"Init", "s", "eventName", "", "", StubPutBstr<I, &I::Init>},
    {"Uninit", "", "", "", "", StubNone<I, &I::Uninit>},
    {"get_Duration", "", "", "i", "frames", StubGetLong<I, &I::get_Duration>},
    {"get_FrameWidth", "", "", "i", "width", StubGetLong<I, &I::get_FrameWidth>},
    {"get_FrameHeight", "", "", "i", "height", StubGetLong<I, &I::get_FrameHeight>},
    {"get_Interlaced", "", "", "i", "interlaced", StubGetLong<I, &I::get_Interlaced>},
    {"get_FrameStep", "", "", "i", "step", StubGetLong<I, &I::get_FrameStep>},
    {"get_FileFilter", "", "", "s", "filter", StubGetBstr<I, &I::get_FileFilter>},
    {"get_Task", "", "", "s", "task", StubGetBstr<I, &I::get_Task>},
    {"put_Task", "s", "task", "", "", StubPutBstr<I, &I::put_Task>},
    {"GetInfo", "b(ubsiii)", "hasInfo,info", "(ubsiii)", "info", StubGetInfo},
    {"get_Position", "", "", "i", "frame", StubGetLong<I, &I::get_Position>},
    {"GetMarker", "i", "index", "i", "frame", StubLongToLong<I, &I::GetMarker>},
    {"Rewind", "", "", "", "", StubNone<I, &I::Rewind>},
    {"put_FramesPerSecond", "d", "fps", "", "", StubPutFramesPerSecond},
    {"Notify", "iii", "state,reserved1,reserved2", "", "", StubNotify},
    {"get_FrameSize", "", "", "(ii)", "size", StubGetSize<I, &I::get_FrameSize>},
    {"get_DroppedFrames", "", "", "i", "frames", StubGetLong<I, &I::get_DroppedFrames>},
};

class RunTimeProxy final : public HostProxy<IVqTitleRunTime> {
public:
    explicit RunTimeProxy(com::remote::ProxyManager& manager) : HostProxy(manager, "IVqTitleRunTime") {}

    HRESULT Init(BSTR eventName) override { return PutBstr("Init", eventName); }
    HRESULT Uninit() override { return Call("Uninit"); }
    HRESULT get_Duration(LONG* frames) override { return GetLong("get_Duration", frames); }
    HRESULT get_FrameWidth(LONG* width) override { return GetLong("get_FrameWidth", width); }
    HRESULT get_FrameHeight(LONG* height) override { return GetLong("get_FrameHeight", height); }
    HRESULT get_Interlaced(LONG* interlaced) override { return GetLong("get_Interlaced", interlaced); }
    HRESULT get_FrameStep(LONG* step) override { return GetLong("get_FrameStep", step); }
    HRESULT get_FileFilter(BSTR* filter) override { return GetBstr("get_FileFilter", filter); }
    HRESULT get_Task(BSTR* task) override { return GetBstr("get_Task", task); }
    HRESULT put_Task(BSTR task) override { return PutBstr("put_Task", task); }
    // result starts as a copy of the caller's record, so a task pointer already in it survives the
    // reply. With task null and a reply of "a", filled takes the new string and the caller ends up
    // owning it; with task already set, the returned string is dropped and only the other fields
    // are updated.
    HRESULT GetInfo(TaskInfo* pVal) override {
        const TaskInfo none{};
        const TaskInfo& given = pVal != nullptr ? *pVal : none;
        TaskInfo result = given;
        BSTR filled = nullptr;
        const HRESULT hr = Call(
            "GetInfo",
            [&](WireWriter& out) {
                out.Bool(pVal != nullptr);
                WriteTaskInfo(out, given);
            },
            [&](WireReader& in) {
                in.EnterStruct("ubsiii");
                result.cbSize = in.Ulong();
                const bool hasTask = in.Bool() != FALSE;
                com::UniqueBstr task(in.Bstr());
                if (hasTask && given.task == nullptr) filled = task.release();
                result.width = in.Long();
                result.height = in.Long();
                result.extra = in.Long();
                in.ExitContainer();
            });
        // A failed call leaves *pVal as it was, and a string decoded before the failure is freed.
        if (FAILED(hr)) {
            SysFreeString(filled);
            return hr;
        }
        if (filled != nullptr) result.task = filled;
        if (pVal != nullptr) {
            *pVal = result;
        } else {
            // Without a record there is nobody to take the string over.
            SysFreeString(filled);
        }
        return hr;
    }
    HRESULT get_Position(LONG* frame) override { return GetLong("get_Position", frame); }
    HRESULT GetMarker(LONG index, LONG* frame) override { return LongToLong("GetMarker", index, frame); }
    HRESULT Rewind() override { return Call("Rewind"); }
    HRESULT put_FramesPerSecond(double fps) override {
        return Call("put_FramesPerSecond", [&](WireWriter& out) { out.Double(fps); });
    }
    HRESULT Notify(LONG state, LONG reserved1, LONG reserved2) override {
        return Call("Notify", [&](WireWriter& out) {
            out.Long(state);
            out.Long(reserved1);
            out.Long(reserved2);
        });
    }
    HRESULT get_FrameSize(SIZE* size) override { return GetSize("get_FrameSize", size); }
    HRESULT get_DroppedFrames(LONG* frames) override { return GetLong("get_DroppedFrames", frames); }
};

// Must stay above kRegistration: objects in one source file are initialised from top to bottom,
// and the registration's constructor takes this marshaler.
const com::remote::InterfaceMarshaler kMarshaler{&IID_IVqTitleRunTime, "IVqTitleRunTime", kMethods,
                                                 MakeProxy<RunTimeProxy>};
const com::remote::MarshalerRegistration kRegistration(kMarshaler);

}  // namespace

}  // namespace plugin::remote
