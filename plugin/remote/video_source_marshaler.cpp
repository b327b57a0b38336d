// IVqTitleVideoSource on the wire. Pictures never travel in a message: the proxy hands the server a
// picture buffer once (BindFrameBuffer) and GetFrame copies straight into it; the proxy then copies to
// the caller's `pixels` only when they are not that buffer. A host may bind buffers of its own as well
// (BindFrameBufferAt, each under a slot of its own): GetFrame into one of them is written there by the
// server and not copied at all.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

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

// The buffers a host bound for this element on this connection, by their slot: 0 is the proxy's own
// (GetFrameBuffer), the others the host's (BindFrameBuffer).
struct BoundBuffers {
    std::mutex mutex;
    std::map<std::uint32_t, PictureBuffer> slots;
};

BoundBuffers* Bound(StubCall& call) {
    std::shared_ptr<void>* state = call.State();
    if (state == nullptr) return nullptr;
    // One stub state per object and connection; the first call makes it (calls of one host may overlap).
    static std::mutex s_making;
    std::lock_guard lock(s_making);
    if (!*state) *state = std::make_shared<BoundBuffers>();
    return static_cast<BoundBuffers*>(state->get());
}

HRESULT Bind(StubCall& call, std::uint32_t slot) {
    int fd = -1;
    if (sd_bus_message_read_basic(call.In().Get(), 'h', &fd) <= 0)
        throw com::remote::WireError("bad descriptor");
    std::uint64_t bytes = 0;
    if (sd_bus_message_read_basic(call.In().Get(), 't', &bytes) <= 0)
        throw com::remote::WireError("bad size");
    BoundBuffers* bound = Bound(call);
    if (bound == nullptr) return E_UNEXPECTED;
    PictureBuffer buffer = PictureBuffer::Map(fd, static_cast<std::size_t>(bytes));
    if (!buffer) return E_INVALIDARG;
    std::lock_guard lock(bound->mutex);
    const std::size_t hosts = bound->slots.size() - bound->slots.count(0);
    if (slot != 0 && !bound->slots.contains(slot) && hosts >= ISharedFrameBuffer::kMaxBound)
        return E_OUTOFMEMORY;
    bound->slots[slot] = std::move(buffer);
    return S_OK;
}

std::uint32_t Slot(StubCall& call) {
    std::uint32_t slot = 0;
    if (sd_bus_message_read_basic(call.In().Get(), 'u', &slot) <= 0) throw com::remote::WireError("bad slot");
    return slot;
}

HRESULT StubBindFrameBuffer(IUnknown&, StubCall& call) {
    return Bind(call, 0);
}

HRESULT StubBindFrameBufferAt(IUnknown&, StubCall& call) {
    const std::uint32_t slot = Slot(call);
    // Slot 0 is the proxy's own.
    if (slot == 0) return E_INVALIDARG;
    return Bind(call, slot);
}

HRESULT StubUnbindFrameBuffer(IUnknown&, StubCall& call) {
    const std::uint32_t slot = Slot(call);
    BoundBuffers* bound = Bound(call);
    if (bound == nullptr) return E_UNEXPECTED;
    std::lock_guard lock(bound->mutex);
    return bound->slots.erase(slot) == 1 ? S_OK : E_INVALIDARG;
}

HRESULT GetFrameInto(IUnknown& target, StubCall& call, std::uint32_t slot) {
    const LONG capacity = call.In().Long();
    BoundBuffers* bound = Bound(call);
    if (bound == nullptr) return E_UNEXPECTED;
    std::lock_guard lock(bound->mutex);
    const auto found = bound->slots.find(slot);
    // The element writes `capacity` pixels at most: the buffer must hold them.
    if (capacity < 0 || found == bound->slots.end() ||
        static_cast<std::size_t>(capacity) * 4 > found->second.Bytes())
        return E_INVALIDARG;
    LONG width = 0, height = 0, alpha = 0, flag = 0;
    const HRESULT hr =
        static_cast<I&>(target).GetFrame(capacity, &width, &height, &alpha, &flag, found->second.Data());
    return call.Return(hr, [&](WireWriter& out) {
        out.Long(width);
        out.Long(height);
        out.Long(alpha);
        out.Long(flag);
    });
}

HRESULT StubGetFrame(IUnknown& target, StubCall& call) {
    return GetFrameInto(target, call, 0);
}

HRESULT StubGetFrameAt(IUnknown& target, StubCall& call) {
    const std::uint32_t slot = Slot(call);
    return GetFrameInto(target, call, slot);
}

constexpr com::remote::StubMethod kMethods[] = {
    {"GetFrameDelay", "i", "frame", "i", "delay", StubLongToLong<I, &I::GetFrameDelay>},
    {"GetFrame", "i", "capacity", "iiii", "width,height,alpha,flag", StubGetFrame},
    {"BindFrameBuffer", "ht", "buffer,bytes", "", "", StubBindFrameBuffer},
    {"BindFrameBufferAt", "uht", "slot,buffer,bytes", "", "", StubBindFrameBufferAt},
    {"UnbindFrameBuffer", "u", "slot", "", "", StubUnbindFrameBuffer},
    {"GetFrameAt", "ui", "slot,capacity", "iiii", "width,height,alpha,flag", StubGetFrameAt},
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
        // A buffer of the host's that the server holds: written there, nothing to copy.
        if (const auto hosts = m_hosts.find(pixels); pixels != nullptr && hosts != m_hosts.end()) {
            if (static_cast<std::size_t>(capacity) * 4 > hosts->second.bytes) return E_INVALIDARG;
            return Pull("GetFrameAt", hosts->second.slot, capacity, width, height, alpha, flag);
        }
        // The shared buffer itself, with a capacity beyond it: a new buffer would leave `pixels` unmapped.
        if (pixels != nullptr && pixels == m_buffer.Data() &&
            static_cast<std::size_t>(capacity) * 4 > m_buffer.Bytes())
            return E_INVALIDARG;
        if (const HRESULT hr = EnsureBuffer(capacity); FAILED(hr)) return hr;
        const HRESULT hr = Pull("GetFrame", std::nullopt, capacity, width, height, alpha, flag);
        if (FAILED(hr)) return hr;
        if (pixels != nullptr && pixels != m_buffer.Data()) {
            // A copy fills width x height pixels; "no picture" clears the whole buffer.
            std::size_t bytes = 0;
            if (hr == 0 && *width > 0 && *height > 0)
                bytes = static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 4;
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

    HRESULT BindFrameBuffer(int fd, std::size_t bytes, BYTE* pixels) override {
        if (pixels == nullptr || fd < 0 || bytes == 0) return E_INVALIDARG;
        std::lock_guard lock(m_mutex);
        if (m_hosts.contains(pixels) || pixels == m_buffer.Data()) return E_INVALIDARG;
        if (m_hosts.size() >= kMaxBound) return E_OUTOFMEMORY;
        const std::uint32_t slot = m_nextSlot++;
        const HRESULT hr = Call("BindFrameBufferAt", [&](WireWriter& out) {
            const std::uint64_t size = bytes;
            if (sd_bus_message_append_basic(out.Get(), 'u', &slot) < 0 ||
                sd_bus_message_append_basic(out.Get(), 'h', &fd) < 0 ||
                sd_bus_message_append_basic(out.Get(), 't', &size) < 0)
                throw com::remote::WireError("cannot hand the buffer over");
        });
        if (FAILED(hr)) return hr;
        m_hosts[pixels] = {slot, bytes};
        return S_OK;
    }

    HRESULT UnbindFrameBuffer(BYTE* pixels) override {
        std::lock_guard lock(m_mutex);
        const auto found = m_hosts.find(pixels);
        if (found == m_hosts.end()) return E_INVALIDARG;
        const std::uint32_t slot = found->second.slot;
        m_hosts.erase(found);
        return Call("UnbindFrameBuffer", [&](WireWriter& out) {
            if (sd_bus_message_append_basic(out.Get(), 'u', &slot) < 0)
                throw com::remote::WireError("cannot name the buffer");
        });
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

    // GetFrame on the wire, into the proxy's own buffer or into the host's buffer at `slot`.
    HRESULT Pull(const char* member, std::optional<std::uint32_t> slot, LONG capacity, LONG* width,
                 LONG* height, LONG* alpha, LONG* flag) {
        LONG w = 0, h = 0, a = 0, f = 0;
        const HRESULT hr = CallWithin(
            kPullDeadline, member,
            [&](WireWriter& out) {
                if (slot && sd_bus_message_append_basic(out.Get(), 'u', &*slot) < 0)
                    throw com::remote::WireError("cannot name the buffer");
                out.Long(capacity);
            },
            [&](WireReader& in) {
                w = in.Long();
                h = in.Long();
                a = in.Long();
                f = in.Long();
            });
        if (FAILED(hr)) return hr;
        *width = w, *height = h, *alpha = a, *flag = f;
        return hr;
    }

    struct HostBuffer {
        std::uint32_t slot;
        std::size_t bytes;
    };

    std::mutex m_mutex;
    PictureBuffer m_buffer;
    std::map<const BYTE*, HostBuffer> m_hosts;  // the host's buffers the server holds, by their mapping here
    std::uint32_t m_nextSlot = 1;               // 0 is m_buffer's
};

constexpr const IID* kExtras[] = {&IID_ISharedFrameBuffer};
const com::remote::InterfaceMarshaler kMarshaler{&IID_IVqTitleVideoSource, "IVqTitleVideoSource", kMethods,
                                                 MakeProxy<VideoSourceProxy>, kExtras};
const com::remote::MarshalerRegistration kRegistration(kMarshaler);

}  // namespace

}  // namespace plugin::remote
