// IVqTitleCallBack on the wire, the other way round: the host exports its callback and the element's
// thread calls it through a proxy in the server.

#include "plugin/element/host_interfaces.h"
#include "plugin/remote/marshal_helpers.h"

namespace plugin::remote {

namespace {

using I = IVqTitleCallBack;

constexpr com::remote::StubMethod kMethods[] = {
    {"Invalidate", "i", "area", "", "", StubPutLong<I, &I::Invalidate>},
    {"StateChanged", "i", "state", "", "", StubPutLong<I, &I::StateChanged>},
    {"FrameReady", "", "", "", "", StubNone<I, &I::FrameReady>},
};

class CallBackProxy final : public HostProxy<IVqTitleCallBack> {
public:
    explicit CallBackProxy(com::remote::ProxyManager& manager) : HostProxy(manager, "IVqTitleCallBack") {}

    HRESULT Invalidate(LONG area) override { return PutLong("Invalidate", area); }
    HRESULT StateChanged(LONG state) override { return PutLong("StateChanged", state); }
    HRESULT FrameReady() override { return Call("FrameReady"); }
};

const com::remote::InterfaceMarshaler kMarshaler{&IID_IVqTitleCallBack, "IVqTitleCallBack", kMethods,
                                                 MakeProxy<CallBackProxy>};
const com::remote::MarshalerRegistration kRegistration(kMarshaler);

}  // namespace

}  // namespace plugin::remote
