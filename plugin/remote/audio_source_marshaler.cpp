// IVqTitleAudioSource on the wire. ReadSamples answers differently for missing buffers, so whether each
// pointer was given travels with the call.

#include "plugin/element/host_interfaces.h"
#include "plugin/remote/marshal_helpers.h"

namespace plugin::remote {

namespace {

using I = IVqTitleAudioSource;

HRESULT StubOpenAudio(IUnknown& target, StubCall& call) {
    WireReader& in = call.In();
    const LONG rate = in.Long();
    const LONG channels = in.Long();
    const LONG format = in.Long();
    // `enabled` goes both ways: the target sees the caller's value and may change it, and what it
    // leaves here is written to the reply.
    BOOL enabled = in.Bool();
    const HRESULT hr = static_cast<I&>(target).OpenAudio(rate, channels, format, &enabled);
    return call.Return(hr, [&](WireWriter& out) { out.Bool(enabled); });
}

HRESULT StubReadSamples(IUnknown& target, StubCall& call) {
    WireReader& in = call.In();
    const LONG position = in.Long();
    const LONG count = in.Long();
    const LONG channels = in.Long();
    // The two flags stand for the caller's pointers, which mean nothing in this process. They are
    // read in the order in which the proxy writes them, samples first.
    const bool hasSamples = in.Bool() != FALSE;
    const bool hasWritten = in.Bool() != FALSE;
    // No sample is ever written: a byte stands for the caller's buffer.
    BYTE sample = 0;
    // Stays 0 when the caller gave no pointer for it; the writer puts a number out all the same,
    // because the reply's signature has one "i" in either case.
    LONG written = 0;
    const HRESULT hr = static_cast<I&>(target).ReadSamples(
        position, count, channels, hasSamples ? &sample : nullptr, hasWritten ? &written : nullptr);
    return call.Return(hr, [&](WireWriter& out) { out.Long(written); });
}

HRESULT StubSeekAudio(IUnknown& target, StubCall& call) {
    WireReader& in = call.In();
    const LONG position = in.Long();
    const LONG origin = in.Long();
    LONG newPosition = 0;
    const HRESULT hr = static_cast<I&>(target).SeekAudio(position, origin, &newPosition);
    return call.Return(hr, [&](WireWriter& out) { out.Long(newPosition); });
}

// Each row holds the method's name, the signature and argument names of the request, the same two
// for the reply, and the stub that serves it. The letters are D-Bus types: "i" a 32-bit integer,
// "b" a boolean. A row, its stub and the proxy method below must agree on order and types, so a
// change to one needs the same change in the other two.
constexpr com::remote::StubMethod kMethods[] = {
    {"OpenAudio", "iiib", "sampleRate,channels,sampleFormat,enabled", "b", "enabled", StubOpenAudio},
    {"SetVolume", "i", "volume", "", "", StubPutLong<I, &I::SetVolume>},
    {"ReadSamples", "iiibb", "position,count,channels,hasSamples,hasWritten", "i", "written",
     StubReadSamples},
    {"SeekAudio", "ii", "position,origin", "i", "newPosition", StubSeekAudio},
};

class AudioSourceProxy final : public HostProxy<IVqTitleAudioSource> {
public:
    explicit AudioSourceProxy(com::remote::ProxyManager& manager)
        : HostProxy(manager, "IVqTitleAudioSource") {}

    HRESULT OpenAudio(LONG sampleRate, LONG channels, LONG sampleFormat, BOOL* enabled) override {
        // Checked before the call because the value behind the pointer is part of the request.
        if (enabled == nullptr) return E_POINTER;
        BOOL result = *enabled;
        const HRESULT hr = Call(
            "OpenAudio",
            [&](WireWriter& out) {
                out.Long(sampleRate);
                out.Long(channels);
                out.Long(sampleFormat);
                out.Bool(*enabled);
            },
            [&](WireReader& in) { result = in.Bool(); });
        // The caller's variable changes only on success; after a failed call it still holds what
        // was passed in.
        if (SUCCEEDED(hr)) *enabled = result;
        return hr;
    }
    HRESULT SetVolume(LONG volume) override { return PutLong("SetVolume", volume); }
    // Unlike the other methods with an out pointer, this one doesn't refuse null: the flags tell
    // the target which pointers are missing, and its own answer comes back. The sample buffer
    // itself is neither sent nor filled in.
    HRESULT ReadSamples(LONG position, LONG count, LONG channels, BYTE* samples, LONG* written) override {
        LONG result = 0;
        const HRESULT hr = Call(
            "ReadSamples",
            [&](WireWriter& out) {
                out.Long(position);
                out.Long(count);
                out.Long(channels);
                out.Bool(samples != nullptr);
                out.Bool(written != nullptr);
            },
            [&](WireReader& in) { result = in.Long(); });
        // The reply carries the number even when the caller gave no place for it, so the pointer
        // is tested again here.
        if (SUCCEEDED(hr) && written != nullptr) *written = result;
        return hr;
    }
    HRESULT SeekAudio(LONG position, LONG origin, LONG* newPosition) override {
        if (newPosition == nullptr) return E_POINTER;
        LONG result = 0;
        const HRESULT hr = Call(
            "SeekAudio",
            [&](WireWriter& out) {
                out.Long(position);
                out.Long(origin);
            },
            [&](WireReader& in) { result = in.Long(); });
        if (SUCCEEDED(hr)) *newPosition = result;
        return hr;
    }
};

const com::remote::InterfaceMarshaler kMarshaler{&IID_IVqTitleAudioSource, "IVqTitleAudioSource", kMethods,
                                                 MakeProxy<AudioSourceProxy>};
// Nothing refers to this object by name: its constructor, run during static initialisation, is its
// whole use. It takes kMarshaler, which therefore has to be defined above it.
const com::remote::MarshalerRegistration kRegistration(kMarshaler);

}  // namespace

}  // namespace plugin::remote
