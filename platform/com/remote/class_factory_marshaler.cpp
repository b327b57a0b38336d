// The class object on the wire: creating objects in the server and keeping the server running. An
// object made by CreateInstance arrives as a path with one reference of the caller's; the server locks
// that LockServer takes are the caller's too, and go with its connection.

#include <mutex>

#include "platform/com/class_factory.h"
#include "platform/com/guid.h"
#include "platform/com/remote/marshaler.h"
#include "platform/com/remote/object_connection.h"
#include "platform/com/remote/stub_call.h"
#include "platform/kernel/utf8.h"

namespace com::remote {

namespace {

// LockServer(TRUE) calls a peer made and has not undone; given back when the peer goes.
class ServerLocks {
public:
    explicit ServerLocks(ComPtr<IClassFactory> factory) : m_factory(std::move(factory)) {}
    ~ServerLocks() {
        for (; m_count > 0; --m_count) m_factory->LockServer(FALSE);
    }
    ServerLocks(const ServerLocks&) = delete;
    ServerLocks& operator=(const ServerLocks&) = delete;

    HRESULT Lock(BOOL lock) {
        std::lock_guard guard(m_mutex);
        if (!lock && m_count == 0) return E_UNEXPECTED;
        const HRESULT hr = m_factory->LockServer(lock);
        if (SUCCEEDED(hr)) m_count += lock ? 1 : -1;
        return hr;
    }

private:
    std::mutex m_mutex;
    ComPtr<IClassFactory> m_factory;
    int m_count = 0;
};

HRESULT StubCreateInstance(IUnknown& target, StubCall& call) {
    const std::optional<GUID> iid = GuidFromString(platform::FromUtf8(call.In().Utf8()));
    if (!iid) return E_INVALIDARG;
    ComPtr<IUnknown> created;
    const HRESULT hr = static_cast<IClassFactory&>(target).CreateInstance(nullptr, *iid, created.PutVoid());
    if (FAILED(hr)) return hr;
    const std::string path = call.ExportObject(created.Get());
    return call.Return(hr, [&](WireWriter& out) { out.ObjectPath(path); });
}

HRESULT StubLockServer(IUnknown& target, StubCall& call) {
    const BOOL lock = call.In().Bool();
    std::shared_ptr<void>* state = call.State();
    if (state == nullptr) return static_cast<IClassFactory&>(target).LockServer(lock);
    if (!*state)
        *state = std::make_shared<ServerLocks>(ComPtr<IClassFactory>(&static_cast<IClassFactory&>(target)));
    return static_cast<ServerLocks*>(state->get())->Lock(lock);
}

constexpr StubMethod kMethods[] = {
    {"CreateInstance", "s", "iid", "o", "object", StubCreateInstance},
    {"LockServer", "b", "lock", "", "", StubLockServer},
};

class ClassFactoryProxy final : public ProxyOf<IClassFactory> {
public:
    explicit ClassFactoryProxy(ProxyManager& manager) : ProxyOf(manager, "IClassFactory") {}

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // An aggregate's parts must share one process.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        const std::string iidText = platform::ToUtf8(GuidToString(iid));
        std::string path;
        const HRESULT hr = Call(
            "CreateInstance", [&](WireWriter& out) { out.Utf8(iidText); },
            [&](WireReader& in) { path = in.ObjectPath(); });
        if (FAILED(hr)) return hr;
        if (path == kNullObjectPath) return E_UNEXPECTED;
        return Manager().Connection().Import(path, 1, iid, object);
    }
    HRESULT LockServer(BOOL lock) override {
        return Call("LockServer", [&](WireWriter& out) { out.Bool(lock); });
    }
};

}  // namespace

extern const InterfaceMarshaler kClassFactoryMarshaler;
const InterfaceMarshaler kClassFactoryMarshaler{&IID_IClassFactory, "IClassFactory", kMethods,
                                                [](ProxyManager& manager) -> std::unique_ptr<InterfaceProxy> {
                                                    return std::make_unique<ClassFactoryProxy>(manager);
                                                }};

}  // namespace com::remote
