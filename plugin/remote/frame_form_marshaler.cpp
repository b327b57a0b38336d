// IVqTitleFrameForm on the wire: a host in another process asks for its pictures' form as one in the
// server's process would; the server's GetFrame then writes them in that form into the host's buffer.

#include "plugin/element/frame_form.h"
#include "plugin/remote/marshal_helpers.h"

namespace plugin::remote {

namespace {

using I = IVqTitleFrameForm;

constexpr com::remote::StubMethod kMethods[] = {
    {"SetFrameForm", "i", "form", "", "", StubPutLong<I, &I::SetFrameForm>},
};

class FrameFormProxy final : public HostProxy<IVqTitleFrameForm> {
public:
    explicit FrameFormProxy(com::remote::ProxyManager& manager) : HostProxy(manager, "IVqTitleFrameForm") {}

    HRESULT SetFrameForm(LONG form) override { return PutLong("SetFrameForm", form); }
};

const com::remote::InterfaceMarshaler kMarshaler{&IID_IVqTitleFrameForm, "IVqTitleFrameForm", kMethods,
                                                 MakeProxy<FrameFormProxy>};
const com::remote::MarshalerRegistration kRegistration(kMarshaler);

}  // namespace

}  // namespace plugin::remote
