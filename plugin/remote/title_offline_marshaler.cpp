// IVqTitleOffline on the wire: a host in another process asks for an offline run as one in the server's
// process would.

#include "plugin/element/title_offline.h"
#include "plugin/remote/marshal_helpers.h"

namespace plugin::remote {

namespace {

using I = IVqTitleOffline;

HRESULT StubSetOffline(IUnknown& target, StubCall& call) {
    // Read into locals one by one, since C++ leaves the evaluation order of function arguments
    // open; the order must match what the proxy writes.
    const LONG numerator = call.In().Long();
    const LONG denominator = call.In().Long();
    const double start = call.In().Double();
    const LONG pictures = call.In().Long();
    return static_cast<I&>(target).SetOffline(numerator, denominator, start, pictures);
}

HRESULT StubAskAt(IUnknown& target, StubCall& call) {
    const double seconds = call.In().Double();
    // Owns the string read from the message and frees it when the stub returns, so the target has
    // it on loan for the call.
    const com::UniqueBstr line(call.In().Bstr());
    ULONGLONG id = 0;
    const HRESULT hr = static_cast<I&>(target).AskAt(seconds, line.get(), &id);
    return call.Return(hr, [&](WireWriter& out) { out.Uint64(id); });
}

// Signatures use D-Bus type codes: "iidi" is two 32-bit integers, a double and another 32-bit
// integer, "t" an unsigned 64-bit id. Names and codes must agree with the proxy's calls below.
constexpr com::remote::StubMethod kMethods[] = {
    {"SetOffline", "iidi", "rateNumerator,rateDenominator,startSeconds,pictures", "", "", StubSetOffline},
    {"AskAt", "ds", "seconds,line", "t", "id", StubAskAt},
};

class TitleOfflineProxy final : public com::remote::ProxyOf<IVqTitleOffline> {
public:
    explicit TitleOfflineProxy(com::remote::ProxyManager& manager) : ProxyOf(manager, "IVqTitleOffline") {}

    HRESULT SetOffline(LONG rateNumerator, LONG rateDenominator, double startSeconds,
                       LONG pictures) override {
        // The empty last argument is the reply reader: only the HRESULT comes back.
        return CallWithin(com::remote::kCallDeadline, "SetOffline",
                          [&](WireWriter& out) {
                              out.Long(rateNumerator);
                              out.Long(rateDenominator);
                              out.Double(startSeconds);
                              out.Long(pictures);
                          },
                          {});
    }
    HRESULT AskAt(double seconds, BSTR line, ULONGLONG* id) override {
        if (id == nullptr) return E_POINTER;
        *id = 0;
        // The reply lands in a local first, so the caller's id stays 0 whenever the call fails.
        ULONGLONG given = 0;
        const HRESULT hr = CallWithin(
            com::remote::kCallDeadline, "AskAt",
            [&](WireWriter& out) {
                out.Double(seconds);
                out.Bstr(line);
            },
            [&](WireReader& in) { given = in.Uint64(); });
        if (SUCCEEDED(hr)) *id = given;
        return hr;
    }
};

const com::remote::InterfaceMarshaler kMarshaler{&IID_IVqTitleOffline, "IVqTitleOffline", kMethods,
                                                 MakeProxy<TitleOfflineProxy>};
// Defined after kMarshaler because objects in one source file are initialised in order of
// definition.
const com::remote::MarshalerRegistration kRegistration(kMarshaler);

}  // namespace

}  // namespace plugin::remote
