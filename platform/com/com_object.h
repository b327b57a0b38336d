#pragma once

// The reference-counting core: ComObject<Derived, Interfaces...> implements IUnknown for a class that
// implements the given interfaces, and MakeComObject creates one holding the first reference. The object
// deletes itself at its last Release, after its FinalRelease; nothing else in the system deletes a COM
// object.

#include <atomic>
#include <new>
#include <utility>

#include "platform/com/com_ptr.h"

namespace com {

template <typename Derived, typename First, typename... Rest>
class ComObject : public First, public Rest... {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown) {
            *object = static_cast<First*>(this);
        } else if (!Find<First, Rest...>(iid, object)) {
            *object = static_cast<Derived*>(this)->QueryExtraInterface(iid);
            if (*object == nullptr) return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }
    // A new reference, unless the last one is already gone and the object is ending: for a holder that
    // must not keep the object alive between its uses, and knows by other means that its memory is
    // still there.
    bool AddRefUnlessEnding() {
        ULONG count = m_references.load(std::memory_order_relaxed);
        do {
            if (count == 0 || count >= kEnding) return false;
        } while (!m_references.compare_exchange_weak(count, count + 1, std::memory_order_acquire,
                                                     std::memory_order_relaxed));
        return true;
    }
    ULONG Release() override {
        const ULONG remaining = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (remaining == 0) {
            // Whatever FinalRelease lets go of may call back with AddRef and Release: a count far from 0
            // keeps those from ending the object a second time.
            m_references.store(kEnding, std::memory_order_relaxed);
            FinalRelease();
            delete static_cast<Derived*>(this);
        }
        return remaining;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    // A derived class answers identifiers beyond its interface list (base interfaces) here.
    void* QueryExtraInterface(REFIID) { return nullptr; }
    // The last Release calls this while the whole object still exists, so that the most derived class
    // can end its work before any part of it is destroyed.
    virtual void FinalRelease() {}

private:
    template <typename Interface, typename... More>
    bool Find(REFIID iid, void** object) {
        if (iid == Interface::kIid) {
            *object = static_cast<Interface*>(this);
            return true;
        }
        if constexpr (sizeof...(More) > 0) {
            return Find<More...>(iid, object);
        } else {
            return false;
        }
    }

    static constexpr ULONG kEnding = 1U << 30;
    std::atomic<ULONG> m_references{0};
};

// Creates an object; the result holds its first reference. Null when memory runs out.
template <typename T, typename... Args>
ComPtr<T> MakeComObject(Args&&... args) {
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    return ComPtr<T>(object);
}

}  // namespace com
