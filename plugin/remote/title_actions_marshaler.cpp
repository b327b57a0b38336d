// IVqTitleActions on the wire: a host in another process asks the page for actions as one in the
// server's process would.

#include "plugin/element/title_actions.h"
#include "plugin/remote/marshal_helpers.h"

namespace plugin::remote {

namespace {

using I = IVqTitleActions;

// Reads the arguments in the order the proxy's Update writes them, text then flag; the wire order
// must change on both sides together. The UniqueBstr frees the text after the target's call.
HRESULT StubUpdate(IUnknown& target, StubCall& call) {
    const com::UniqueBstr data(call.In().Bstr());
    const BOOL skip = call.In().Bool();
    return static_cast<I&>(target).Update(data.get(), skip);
}

// Each value is read in a statement of its own: C++ leaves the order of evaluating call arguments
// open, so reads inside the call could swap delta and step.
HRESULT StubPlay(IUnknown& target, StubCall& call) {
    const LONG delta = call.In().Long();
    const LONG step = call.In().Long();
    const BOOL skip = call.In().Bool();
    return static_cast<I&>(target).Play(delta, step, skip);
}

// With a single argument there is no order to keep, so it can be read inside the call.
HRESULT StubStop(IUnknown& target, StubCall& call) {
    return static_cast<I&>(target).Stop(call.In().Bool());
}

// Serves the methods that take two texts, Custom and Call; the method is a template argument, so
// each gets a plain function that fits the table.
template <HRESULT (I::*Method)(BSTR, BSTR)>
HRESULT StubTwoTexts(IUnknown& target, StubCall& call) {
    const com::UniqueBstr first(call.In().Bstr());
    const com::UniqueBstr second(call.In().Bstr());
    return (static_cast<I&>(target).*Method)(first.get(), second.get());
}

HRESULT StubSetData(IUnknown& target, StubCall& call) {
    const com::UniqueBstr data(call.In().Bstr());
    return static_cast<I&>(target).SetData(data.get());
}

HRESULT StubGetResults(IUnknown& target, StubCall& call) {
    // Start at zero so that the writer below has defined values even if the target sets none.
    LONG done = 0, failed = 0;
    const HRESULT hr = static_cast<I&>(target).GetResults(&done, &failed);
    // The results go out as done, then failed, the order in which the proxy's GetResults reads
    // them.
    return call.Return(hr, [&](WireWriter& out) {
        out.Long(done);
        out.Long(failed);
    });
}

HRESULT StubAsk(IUnknown& target, StubCall& call) {
    const com::UniqueBstr line(call.In().Bstr());
    ULONGLONG id = 0;
    const HRESULT hr = static_cast<I&>(target).Ask(line.get(), &id);
    return call.Return(hr, [&](WireWriter& out) { out.Uint64(id); });
}

// Takes the id to start after and returns one text, which the target allocates and this side must
// free.
HRESULT StubGetAnswers(IUnknown& target, StubCall& call) {
    const ULONGLONG after = call.In().Uint64();
    BSTR answers = nullptr;
    const HRESULT hr = static_cast<I&>(target).GetAnswers(after, &answers);
    // Owned before the reply is written, so the text is freed on every way out, and only after the
    // writer has used it.
    const com::UniqueBstr owned(answers);
    return call.Return(hr, [&](WireWriter& out) { out.Bstr(owned.get()); });
}

// Each row holds the method's name, the letters and names of its inputs, those of its outputs, and
// its stub. In the letters s is a text, i a LONG, b a BOOL and t a 64-bit number. The name must
// match the string the proxy sends, and the letters must follow the order of the reads and writes:
// Play's "iib" is two LONGs and a BOOL.
constexpr com::remote::StubMethod kMethods[] = {
    {"Update", "sb", "data,skipAnimation", "", "", StubUpdate},
    {"Play", "iib", "delta,step,skipAnimation", "", "", StubPlay},
    {"Next", "", "", "", "", StubNone<I, &I::Next>},
    {"Stop", "b", "skipAnimation", "", "", StubStop},
    {"Custom", "ss", "id,payload", "", "", StubTwoTexts<&I::Custom>},
    {"Reload", "", "", "", "", StubNone<I, &I::Reload>},
    {"Call", "ss", "name,text", "", "", StubTwoTexts<&I::Call>},
    {"SetData", "s", "data", "", "", StubSetData},
    {"GetResults", "", "", "ii", "done,failed", StubGetResults},
    {"SetEngine", "s", "name", "", "", StubPutBstr<I, &I::SetEngine>},
    {"GetEngine", "", "", "s", "name", StubGetBstr<I, &I::GetEngine>},
    {"Ask", "s", "line", "t", "id", StubAsk},
    {"GetAnswers", "t", "after", "s", "answers", StubGetAnswers},
    {"SetHistory", "s", "history", "", "", StubPutBstr<I, &I::SetHistory>},
};

// Of the proxy's own: the interface's Call would hide the proxy's Call.
class TitleActionsProxy final : public com::remote::ProxyOf<IVqTitleActions> {
public:
    explicit TitleActionsProxy(com::remote::ProxyManager& manager) : ProxyOf(manager, "IVqTitleActions") {}

    // The writer captures by reference, which suits a call that runs it before returning; the
    // order here is the one StubUpdate reads.
    HRESULT Update(BSTR data, BOOL skipAnimation) override {
        return Send("Update", [&](WireWriter& out) {
            out.Bstr(data);
            out.Bool(skipAnimation);
        });
    }
    HRESULT Play(LONG delta, LONG step, BOOL skipAnimation) override {
        return Send("Play", [&](WireWriter& out) {
            out.Long(delta);
            out.Long(step);
            out.Bool(skipAnimation);
        });
    }
    HRESULT Next() override { return Send("Next"); }
    HRESULT Stop(BOOL skipAnimation) override {
        return Send("Stop", [&](WireWriter& out) { out.Bool(skipAnimation); });
    }
    HRESULT Custom(BSTR id, BSTR payload) override {
        return Send("Custom", [&](WireWriter& out) {
            out.Bstr(id);
            out.Bstr(payload);
        });
    }
    HRESULT Reload() override { return Send("Reload"); }
    HRESULT Call(BSTR name, BSTR text) override {
        return Send("Call", [&](WireWriter& out) {
            out.Bstr(name);
            out.Bstr(text);
        });
    }

    HRESULT SetData(BSTR data) override {
        return Send("SetData", [&](WireWriter& out) { out.Bstr(data); });
    }
    HRESULT GetResults(LONG* done, LONG* failed) override {
        // Null pointers are refused here, before a call is made, as the results could not be
        // delivered.
        if (done == nullptr || failed == nullptr) return E_POINTER;
        // The reply is read into locals and copied out only on success, so a failed call leaves
        // both of the caller's values as they were, never one new and one old.
        LONG doneCount = 0, failedCount = 0;
        const HRESULT hr = CallWithin(com::remote::kCallDeadline, "GetResults", {}, [&](WireReader& in) {
            doneCount = in.Long();
            failedCount = in.Long();
        });
        if (SUCCEEDED(hr)) {
            *done = doneCount;
            *failed = failedCount;
        }
        return hr;
    }

    HRESULT SetEngine(BSTR name) override {
        return Send("SetEngine", [&](WireWriter& out) { out.Bstr(name); });
    }
    HRESULT GetEngine(BSTR* name) override {
        if (name == nullptr) return E_POINTER;
        *name = nullptr;
        // Holds the text while the outcome is open: success releases it to the caller, who then
        // has to free it, and failure frees it here. The caller's pointer was set to null first,
        // so it never holds a stale value after a failure.
        com::UniqueBstr engine;
        const HRESULT hr = CallWithin(com::remote::kCallDeadline, "GetEngine", {},
                                      [&](WireReader& in) { engine.reset(in.Bstr()); });
        if (SUCCEEDED(hr)) *name = engine.release();
        return hr;
    }

    HRESULT Ask(BSTR line, ULONGLONG* id) override {
        if (id == nullptr) return E_POINTER;
        *id = 0;
        // Filled by the reader and passed on only on success; a failed call leaves the caller with
        // 0.
        ULONGLONG given = 0;
        const HRESULT hr = CallWithin(
            com::remote::kCallDeadline, "Ask", [&](WireWriter& out) { out.Bstr(line); },
            [&](WireReader& in) { given = in.Uint64(); });
        if (SUCCEEDED(hr)) *id = given;
        return hr;
    }
    // Sends the id as a 64-bit value and takes the text back under the same ownership rule as
    // GetEngine.
    HRESULT GetAnswers(ULONGLONG after, BSTR* answers) override {
        if (answers == nullptr) return E_POINTER;
        *answers = nullptr;
        com::UniqueBstr text;
        const HRESULT hr = CallWithin(
            com::remote::kCallDeadline, "GetAnswers", [&](WireWriter& out) { out.Uint64(after); },
            [&](WireReader& in) { text.reset(in.Bstr()); });
        if (SUCCEEDED(hr)) *answers = text.release();
        return hr;
    }
    HRESULT SetHistory(BSTR history) override {
        return Send("SetHistory", [&](WireWriter& out) { out.Bstr(history); });
    }

private:
    // For methods whose only result is the HRESULT: it passes no reader for a reply. The default
    // for arguments serves Next and Reload, which have none. The deadline is the one the methods
    // with results use, so a change of waiting time has to cover both.
    HRESULT Send(const char* member, const com::remote::WriteArguments& arguments = {}) {
        return CallWithin(com::remote::kCallDeadline, member, arguments, {});
    }
};

const com::remote::InterfaceMarshaler kMarshaler{&IID_IVqTitleActions, "IVqTitleActions", kMethods,
                                                 MakeProxy<TitleActionsProxy>};
// Its constructor runs during static initialisation. It stands below kMarshaler because objects in
// one source file are initialised in the order of their definitions, and it is given that object.
const com::remote::MarshalerRegistration kRegistration(kMarshaler);

}  // namespace

}  // namespace plugin::remote
