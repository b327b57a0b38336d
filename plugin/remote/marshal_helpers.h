/*
 * Splits common method shapes into two halves: stub templates unpack arguments, call the real
 * object and pack its results, while HostProxy helpers pack arguments, send them under a member
 * name and unpack the reply. The stubs take the interface and method as template parameters, so an
 * instantiation is a plain function that fits a marshaler's method table. Both halves must handle
 * the same values in the same order. A proxy class derives from HostProxy, forwards its overrides
 * to the helpers and is created through MakeProxy.
 */
#pragma once

// The shapes that most methods of the host's interfaces share, for their stubs and proxies: a value out,
// a value in, nothing at all. A proxy refuses a null out-pointer with E_POINTER before anything travels.

#include "platform/com/remote/proxy.h"
#include "platform/com/remote/stub_call.h"

namespace plugin::remote {

using com::remote::StubCall;
using com::remote::WireReader;
using com::remote::WireWriter;

template <typename I, HRESULT (I::*Method)()>
HRESULT StubNone(IUnknown& target, StubCall&) {
    return (static_cast<I&>(target).*Method)();
}

template <typename I, HRESULT (I::*Method)(LONG*)>
HRESULT StubGetLong(IUnknown& target, StubCall& call) {
    LONG value = 0;
    const HRESULT hr = (static_cast<I&>(target).*Method)(&value);
    return call.Return(hr, [&](WireWriter& out) { out.Long(value); });
}

template <typename I, HRESULT (I::*Method)(LONG)>
HRESULT StubPutLong(IUnknown& target, StubCall& call) {
    return (static_cast<I&>(target).*Method)(call.In().Long());
}

template <typename I, HRESULT (I::*Method)(BSTR*)>
HRESULT StubGetBstr(IUnknown& target, StubCall& call) {
    BSTR value = nullptr;
    const HRESULT hr = (static_cast<I&>(target).*Method)(&value);
    // The method hands over a string that its caller must free; owned does so on leaving, after
    // Return has written value.
    const com::UniqueBstr owned(value);
    return call.Return(hr, [&](WireWriter& out) { out.Bstr(value); });
}

template <typename I, HRESULT (I::*Method)(BSTR)>
HRESULT StubPutBstr(IUnknown& target, StubCall& call) {
    // The decoded string belongs to this stub; the method borrows it for the length of the call.
    const com::UniqueBstr value(call.In().Bstr());
    return (static_cast<I&>(target).*Method)(value.get());
}

template <typename I, HRESULT (I::*Method)(SIZE*)>
HRESULT StubGetSize(IUnknown& target, StubCall& call) {
    SIZE value{};
    const HRESULT hr = (static_cast<I&>(target).*Method)(&value);
    return call.Return(hr, [&](WireWriter& out) { out.Size(value); });
}

template <typename I, HRESULT (I::*Method)(SIZE)>
HRESULT StubPutSize(IUnknown& target, StubCall& call) {
    return (static_cast<I&>(target).*Method)(call.In().Size());
}

template <typename I, HRESULT (I::*Method)(LONG, LONG*)>
HRESULT StubLongToLong(IUnknown& target, StubCall& call) {
    const LONG argument = call.In().Long();
    LONG value = 0;
    const HRESULT hr = (static_cast<I&>(target).*Method)(argument, &value);
    return call.Return(hr, [&](WireWriter& out) { out.Long(value); });
}

// The proxy's side of the same shapes.
template <typename Interface>
class HostProxy : public com::remote::ProxyOf<Interface> {
public:
    using com::remote::ProxyOf<Interface>::ProxyOf;

protected:
    using com::remote::ProxyOf<Interface>::Call;
    using com::remote::ProxyOf<Interface>::CallWithin;

    // result starts at 0 and is stored whatever hr says, so the caller finds 0 when the call fails
    // before a reply is read. GetSize and LongToLong work the same way; GetBstr does not.
    HRESULT GetLong(const char* member, LONG* value) {
        if (value == nullptr) return E_POINTER;
        LONG result = 0;
        const HRESULT hr = Call(member, {}, [&](WireReader& in) { result = in.Long(); });
        *value = result;
        return hr;
    }
    HRESULT PutLong(const char* member, LONG value) {
        return Call(member, [&](WireWriter& out) { out.Long(value); });
    }
    HRESULT GetBstr(const char* member, BSTR* value) {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        BSTR result = nullptr;
        const HRESULT hr = Call(member, {}, [&](WireReader& in) { result = in.Bstr(); });
        // Only success passes ownership to the caller. On failure a string that was already
        // decoded is freed here, and *value stays null as set above.
        if (SUCCEEDED(hr)) {
            *value = result;
        } else {
            SysFreeString(result);
        }
        return hr;
    }
    HRESULT PutBstr(const char* member, BSTR value) {
        return Call(member, [&](WireWriter& out) { out.Bstr(value); });
    }
    HRESULT GetSize(const char* member, SIZE* value) {
        if (value == nullptr) return E_POINTER;
        SIZE result{};
        const HRESULT hr = Call(member, {}, [&](WireReader& in) { result = in.Size(); });
        *value = result;
        return hr;
    }
    HRESULT PutSize(const char* member, SIZE value) {
        return Call(member, [&](WireWriter& out) { out.Size(value); });
    }
    HRESULT LongToLong(const char* member, LONG argument, LONG* value) {
        if (value == nullptr) return E_POINTER;
        LONG result = 0;
        const HRESULT hr = Call(
            member, [&](WireWriter& out) { out.Long(argument); },
            [&](WireReader& in) { result = in.Long(); });
        *value = result;
        return hr;
    }
};

template <typename Proxy>
std::unique_ptr<com::remote::InterfaceProxy> MakeProxy(com::remote::ProxyManager& manager) {
    return std::make_unique<Proxy>(manager);
}

}  // namespace plugin::remote
