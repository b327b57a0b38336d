/*
 * Marshals interface pointers within one process by writing the pointer itself into the buffer,
 * together with a reference that the buffer then owns. An outer object creates the marshaler,
 * keeps the inner IUnknown it gets back, and queries that for IMarshal. Each successful
 * MarshalInterface must be followed by exactly one UnmarshalInterface or ReleaseMarshalData, which
 * gives up the buffer's reference.
 */
#include "platform/com/free_threaded_marshaler.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// The inner object of the aggregate. Its own IUnknown counts the outer object's single reference; its
// IMarshal forwards identity and counting to the outer object, as every interface of an aggregate must.
class FreeThreadedMarshaler final : public IMarshal {
  public:
    // The outer object is not counted here: it owns this object through the inner IUnknown, and a
    // reference back would form a cycle that keeps both alive.
    explicit FreeThreadedMarshaler(IUnknown* outer) : m_outer(outer), m_inner(this) {}

    IUnknown* Inner() { return &m_inner; }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return m_outer->QueryInterface(iid, object);
    }
    ULONG AddRef() override { return m_outer->AddRef(); }
    ULONG Release() override { return m_outer->Release(); }

    HRESULT GetUnmarshalClass(REFIID, void*, DWORD destContext, CLSID* unmarshalClass) override {
        if (unmarshalClass == nullptr) return E_POINTER;
        // A raw pointer has meaning only in its own address space, so other destinations are
        // refused here, in GetMarshalSizeMax and in MarshalInterface.
        if (destContext != MSHCTX_INPROC) return E_NOTIMPL;
        *unmarshalClass = CLSID_InProcFreeMarshaler;
        return S_OK;
    }
    HRESULT GetMarshalSizeMax(REFIID, void*, DWORD destContext, DWORD* size) override {
        if (size == nullptr) return E_POINTER;
        if (destContext != MSHCTX_INPROC) return E_NOTIMPL;
        *size = sizeof(IUnknown*);
        return S_OK;
    }
    HRESULT MarshalInterface(void* buffer, DWORD size, REFIID iid, void* object, DWORD destContext) override {
        if (buffer == nullptr || object == nullptr) return E_POINTER;
        if (destContext != MSHCTX_INPROC) return E_NOTIMPL;
        if (size < sizeof(IUnknown*)) return E_INVALIDARG;
        IUnknown* reference = nullptr;
        if (const HRESULT hr =
                static_cast<IUnknown*>(object)->QueryInterface(iid, reinterpret_cast<void**>(&reference));
            FAILED(hr)) {
            return hr;
        }
        // The reference gained from the query is not released, since it now belongs to the buffer.
        // Copying bytes also spares the buffer any alignment requirement.
        std::memcpy(buffer, &reference, sizeof reference);
        return S_OK;
    }
    HRESULT UnmarshalInterface(const void* buffer, DWORD size, REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        IUnknown* reference = Read(buffer, size);
        if (reference == nullptr) return E_INVALIDARG;
        const HRESULT hr = reference->QueryInterface(iid, object);
        // Comes after the query because the buffer's reference may be the last one. It is dropped
        // even when the query fails, so the buffer must not be used again.
        reference->Release();
        return hr;
    }
    // For a buffer that will not be unmarshaled: drops the reference it holds.
    HRESULT ReleaseMarshalData(const void* buffer, DWORD size) override {
        IUnknown* reference = Read(buffer, size);
        if (reference == nullptr) return E_INVALIDARG;
        reference->Release();
        return S_OK;
    }
    HRESULT DisconnectObject(DWORD) override { return S_OK; }

  private:
    class InnerUnknown final : public IUnknown {
      public:
        explicit InnerUnknown(FreeThreadedMarshaler* owner) : m_owner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** object) override {
            if (object == nullptr) return E_POINTER;
            *object = nullptr;
            if (iid == IID_IUnknown) {
                *object = static_cast<IUnknown*>(this);
                AddRef();
                return S_OK;
            }
            if (iid == IID_IMarshal) {
                *object = static_cast<IMarshal*>(m_owner);
                // Counts through the owner and so on the outer object, where the matching Release
                // through IMarshal also lands; the inner count stays as it was.
                m_owner->AddRef();
                return S_OK;
            }
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return m_references.fetch_add(1) + 1; }
        ULONG Release() override {
            const ULONG remaining = m_references.fetch_sub(1) - 1;
            // This object is a member of the owner and is destroyed with it, so only the local
            // `remaining` is used afterwards.
            if (remaining == 0) delete m_owner;
            return remaining;
        }

      private:
        FreeThreadedMarshaler* m_owner;
        // Starts at 1 for the reference that CoCreateFreeThreadedMarshaler hands out without an
        // AddRef.
        std::atomic<ULONG> m_references{1};
    };

    // Null stands for a missing or too short buffer, or for a null pointer stored in it; both
    // callers turn it into E_INVALIDARG.
    static IUnknown* Read(const void* buffer, DWORD size) {
        if (buffer == nullptr || size < sizeof(IUnknown*)) return nullptr;
        IUnknown* reference = nullptr;
        std::memcpy(&reference, buffer, sizeof reference);
        return reference;
    }

    IUnknown* const m_outer;
    InnerUnknown m_inner;
};

}  // namespace

HRESULT CoCreateFreeThreadedMarshaler(IUnknown* outer, IUnknown** marshaler) {
    if (marshaler == nullptr) return E_POINTER;
    *marshaler = nullptr;
    // A marshaler of its own identity would answer for nobody.
    if (outer == nullptr) return E_INVALIDARG;
    auto* created = new (std::nothrow) FreeThreadedMarshaler(outer);
    if (created == nullptr) return E_OUTOFMEMORY;
    *marshaler = created->Inner();
    return S_OK;
}
