// IVqTitleVideoSource on the wire. Pictures never travel in a message: the proxy hands the server a
// picture buffer once (BindFrameBuffer) and GetFrame copies straight into it; the proxy then copies to
// the caller's `pixels` only when they are not that buffer.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "plugin/element/host_interfaces.h"
#include "plugin/remote/marshal_helpers.h"
#include "plugin/remote/picture_buffer.h"
#include "plugin/remote/shared_frame_buffer.h"

namespace plugin::remote {

namespace {

using I = IVqTitleVideoSource;

// A pull copies one picture in the server; a server that takes longer is stuck or stopped, and the host's
// clock must not wait for it.
constexpr std::chrono::milliseconds kPullDeadline{1'000};

// The buffer a host bound for this element on this connection.
struct BoundBuffer {
    std::mutex mutex;
    PictureBuffer buffer;
};

BoundBuffer* Bound(StubCall& call) {
    std::shared_ptr<void>* state = call.State();
    if (state == nullptr) return nullptr;
    // One stub state per object and connection; the first call makes it (calls of one host may overlap).
    static std::mutex s_making;
    std::lock_guard lock(s_making);
    if (!*state) *state = std::make_shared<BoundBuffer>();
    return static_cast<BoundBuffer*>(state->get());
}

HRESULT StubBindFrameBuffer(IUnknown&, StubCall& call) {
    int fd = -1;
    if (sd_bus_message_read_basic(call.In().Get(), 'h', &fd) <= 0)
        throw com::remote::WireError("bad descriptor");
    std::uint64_t bytes = 0;
    if (sd_bus_message_read_basic(call.In().Get(), 't', &bytes) <= 0)
        throw com::remote::WireError("bad size");
    BoundBuffer* bound = Bound(call);
    if (bound == nullptr) return E_UNEXPECTED;
    PictureBuffer buffer = PictureBuffer::Map(fd, static_cast<std::size_t>(bytes));
    if (!buffer) return E_INVALIDARG;
    std::lock_guard lock(bound->mutex);
    bound->buffer = std::move(buffer);
    return S_OK;
}

HRESULT StubGetFrame(IUnknown& target, StubCall& call) {
    const LONG capacity = call.In().Long();
    BoundBuffer* bound = Bound(call);
    if (bound == nullptr) return E_UNEXPECTED;
    std::lock_guard lock(bound->mutex);
    // The element writes `capacity` pixels at most: the buffer must hold them.
    if (capacity < 0 || !bound->buffer || static_cast<std::size_t>(capacity) * 4 > bound->buffer.Bytes())
        return E_INVALIDARG;
    LONG width = 0, height = 0, alpha = 0, flag = 0;
    const HRESULT hr =
        static_cast<I&>(target).GetFrame(capacity, &width, &height, &alpha, &flag, bound->buffer.Data());
    return call.Return(hr, [&](WireWriter& out) {
        out.Long(width);
        out.Long(height);
        out.Long(alpha);
        out.Long(flag);
    });
}

constexpr com::remote::StubMethod kMethods[] = {
    {"GetFrameDelay", "i", "frame", "i", "delay", StubLongToLong<I, &I::GetFrameDelay>},
    {"GetFrame", "i", "capacity", "iiii", "width,height,alpha,flag", StubGetFrame},
    {"BindFrameBuffer", "ht", "buffer,bytes", "", "", StubBindFrameBuffer},
};

class VideoSourceProxy final : public HostProxy<IVqTitleVideoSource>, public ISharedFrameBuffer {
public:
    explicit VideoSourceProxy(com::remote::ProxyManager& manager)
        : HostProxy(manager, "IVqTitleVideoSource") {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return Manager().QueryInterface(iid, object);
    }
    ULONG AddRef() override { return Manager().AddRef(); }
    ULONG Release() override { return Manager().Release(); }
    void* Answer(REFIID iid) override {
        if (iid == IID_ISharedFrameBuffer) return static_cast<ISharedFrameBuffer*>(this);
        return HostProxy::Answer(iid);
    }

    HRESULT GetFrameDelay(LONG frame, LONG* delay) override {
        return LongToLong("GetFrameDelay", frame, delay);
    }

    HRESULT GetFrame(LONG capacity, LONG* width, LONG* height, LONG* alpha, LONG* flag,
                     BYTE* pixels) override {
        if (width == nullptr || height == nullptr || alpha == nullptr || flag == nullptr) return E_POINTER;
        std::lock_guard lock(m_mutex);
        if (capacity < 0) capacity = 0;
        // The shared buffer itself, with a capacity beyond it: a new buffer would leave `pixels` unmapped.
        if (pixels != nullptr && pixels == m_buffer.Data() &&
            static_cast<std::size_t>(capacity) * 4 > m_buffer.Bytes())
            return E_INVALIDARG;
        if (const HRESULT hr = EnsureBuffer(capacity); FAILED(hr)) return hr;
        LONG w = 0, h = 0, a = 0, f = 0;
        const HRESULT hr = CallWithin(
            kPullDeadline, "GetFrame", [&](WireWriter& out) { out.Long(capacity); },
            [&](WireReader& in) {
                w = in.Long();
                h = in.Long();
                a = in.Long();
                f = in.Long();
            });
        if (FAILED(hr)) return hr;
        *width = w, *height = h, *alpha = a, *flag = f;
        if (pixels != nullptr && pixels != m_buffer.Data()) {
            // A copy fills width x height pixels; "no picture" clears the whole buffer.
            std::size_t bytes = 0;
            if (hr == 0 && w > 0 && h > 0)
                bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
            if (hr == 1) bytes = static_cast<std::size_t>(capacity) * 4;
            std::memcpy(pixels, m_buffer.Data(), std::min(bytes, static_cast<std::size_t>(capacity) * 4));
        }
        return hr;
    }

    HRESULT GetFrameBuffer(LONG capacity, BYTE** pixels) override {
        if (pixels == nullptr) return E_POINTER;
        *pixels = nullptr;
        if (capacity < 0) return E_INVALIDARG;
        std::lock_guard lock(m_mutex);
        if (const HRESULT hr = EnsureBuffer(capacity); FAILED(hr)) return hr;
        *pixels = m_buffer.Data();
        return S_OK;
    }

private:
    // A buffer for `capacity` pixels, bound on the server; kept while it is large enough.
    HRESULT EnsureBuffer(LONG capacity) {
        const std::size_t bytes = std::max<std::size_t>(static_cast<std::size_t>(capacity) * 4, 4);
        if (m_buffer && m_buffer.Bytes() >= bytes) return S_OK;
        if (bytes > PictureBuffer::kMaxBytes) return E_INVALIDARG;
        PictureBuffer buffer = PictureBuffer::Create(bytes);
        if (!buffer) return E_OUTOFMEMORY;
        const HRESULT hr = Call("BindFrameBuffer", [&](WireWriter& out) {
            const int fd = buffer.Fd();
            const std::uint64_t size = buffer.Bytes();
            if (sd_bus_message_append_basic(out.Get(), 'h', &fd) < 0 ||
                sd_bus_message_append_basic(out.Get(), 't', &size) < 0)
                throw com::remote::WireError("cannot hand the buffer over");
        });
        if (FAILED(hr)) return hr;
        m_buffer = std::move(buffer);
        return S_OK;
    }

    std::mutex m_mutex;
    PictureBuffer m_buffer;
};

constexpr const IID* kExtras[] = {&IID_ISharedFrameBuffer};
const com::remote::InterfaceMarshaler kMarshaler{&IID_IVqTitleVideoSource, "IVqTitleVideoSource", kMethods,
                                                 MakeProxy<VideoSourceProxy>, kExtras};
const com::remote::MarshalerRegistration kRegistration(kMarshaler);

}  // namespace

}  // namespace plugin::remote
