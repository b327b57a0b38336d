#pragma once

// ComPtr: holds one reference to an interface and drops it when it goes.

#include <cstddef>
#include <utility>

#include "platform/com/unknown.h"

namespace com {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference.
    explicit ComPtr(T* pointer) : m_pointer(pointer) {
        if (m_pointer != nullptr) m_pointer->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_pointer) {}
    ComPtr(ComPtr&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_pointer, other.m_pointer);
        return *this;
    }
    ~ComPtr() { Reset(); }

    // Adopts a reference the caller already owns.
    static ComPtr Attach(T* pointer) {
        ComPtr result;
        result.m_pointer = pointer;
        return result;
    }
    // Hands the reference over to the caller.
    T* Detach() { return std::exchange(m_pointer, nullptr); }
    void Reset() {
        if (T* pointer = std::exchange(m_pointer, nullptr)) pointer->Release();
    }
    // For out-parameters: releases what is held and gives the slot to fill with an owned reference.
    T** Put() {
        Reset();
        return &m_pointer;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    T* Get() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

    // QueryInterface for U.
    template <typename U>
    HRESULT As(ComPtr<U>& result) const {
        if (m_pointer == nullptr) return E_POINTER;
        return m_pointer->QueryInterface(U::kIid, result.PutVoid());
    }

    // Copies out a new reference for an out-parameter.
    HRESULT CopyTo(T** out) const {
        if (out == nullptr) return E_POINTER;
        *out = m_pointer;
        if (m_pointer != nullptr) m_pointer->AddRef();
        return S_OK;
    }

private:
    T* m_pointer = nullptr;
};

}  // namespace com
