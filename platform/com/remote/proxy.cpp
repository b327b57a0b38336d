/*
 * Stands in for a peer's objects in this process. A query is answered by the manager itself, then
 * by the interface proxies already made, and only then by a call to the peer, whose consent adds a
 * new interface proxy to the list. Two counts run side by side: local references decide how long
 * the manager lives, remote ones are what it owes the peer at the end. Calls leave through Invoke,
 * which adds the object's path and hands them to the connection.
 */
#include "platform/com/remote/proxy.h"

#include <new>

#include "platform/com/guid.h"
#include "platform/com/remote/object_connection.h"
#include "platform/kernel/utf8.h"

namespace com::remote {

namespace {

// Asked of an object to learn whether it is a proxy of this layer: answered by the manager itself.
// {4C2B9E17-7A0D-4B53-8E6F-1D9A3C5B7E24}
constexpr IID kIidProxyManager{0x4C2B9E17, 0x7A0D, 0x4B53, {0x8E, 0x6F, 0x1D, 0x9A, 0x3C, 0x5B, 0x7E, 0x24}};

}  // namespace

// The manager comes back as an IUnknown pointer, so the cast from void* goes through IUnknown,
// matching what QueryInterface stored. The connection is copied out before the reference taken by
// the query is given back.
std::shared_ptr<ObjectConnection> ConnectionOf(IUnknown* object) {
    if (object == nullptr) return nullptr;
    void* manager = nullptr;
    if (FAILED(object->QueryInterface(kIidProxyManager, &manager)) || manager == nullptr) return nullptr;
    auto* proxy = static_cast<ProxyManager*>(static_cast<IUnknown*>(manager));
    std::shared_ptr<ObjectConnection> connection = proxy->SharedConnection();
    proxy->Release();
    return connection;
}

ProxyManager* ProxyManager::Create(std::shared_ptr<ObjectConnection> connection, std::string path,
                                   ULONG remoteReferences) {
    return new (std::nothrow) ProxyManager(std::move(connection), std::move(path), remoteReferences);
}

ProxyManager::ProxyManager(std::shared_ptr<ObjectConnection> connection, std::string path,
                           ULONG remoteReferences)
    : m_connection(std::move(connection)), m_path(std::move(path)), m_remoteReferences(remoteReferences) {}

ProxyManager::~ProxyManager() = default;

ULONG ProxyManager::AddRef() {
    return m_references.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Zero is final: Release is already tearing the manager down, and a plain AddRef would hand out a
// pointer about to be deleted. A failed exchange reloads count, so the zero test runs again on the
// fresh value.
bool ProxyManager::AddRefUnlessEnding() {
    ULONG count = m_references.load(std::memory_order_relaxed);
    do {
        if (count == 0) return false;
    } while (!m_references.compare_exchange_weak(count, count + 1, std::memory_order_acquire,
                                                 std::memory_order_relaxed));
    return true;
}

ULONG ProxyManager::Release() {
    const ULONG remaining = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining != 0) return remaining;
    m_connection->ForgetProxy(m_path, this);
    // A manager made with 1 remote reference and given 1 more twice sends a single Release
    // carrying 3. The call still uses m_path and m_connection, so the delete has to come after it.
    if (const ULONG handed = m_remoteReferences.exchange(0); handed != 0 && !m_connection->IsClosed()) {
        // Given back before this returns, as one process would have ended the object by now.
        Invoke(
            kUnknownInterface, "Release", [handed](WireWriter& out) { out.Ulong(handed); }, nullptr,
            kCallDeadline);
    }
    delete this;
    return 0;
}

bool ProxyManager::AnswerLocally(REFIID iid, void** object) {
    for (const auto& proxy : m_proxies) {
        if (void* answer = proxy->Answer(iid)) {
            *object = answer;
            AddRef();
            return true;
        }
    }
    return false;
}

HRESULT ProxyManager::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == kIidProxyManager) {
        *object = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    if (iid == IID_IReportLines) {
        *object = static_cast<IReportLines*>(&m_reportLines);
        AddRef();
        return S_OK;
    }
    {
        std::lock_guard lock(m_mutex);
        if (AnswerLocally(iid, object)) return S_OK;
    }
    const InterfaceMarshaler* marshaler = FindMarshaler(iid);
    if (marshaler == nullptr) return E_NOINTERFACE;
    const std::string iidText = platform::ToUtf8(GuidToString(*marshaler->iid));
    // m_mutex is not held while the peer is asked, so a slow answer does not block other threads
    // querying interfaces already made. Only success or failure matters: no results are read and
    // the remote count stays as it is.
    if (const HRESULT hr = Invoke(
            kUnknownInterface, "QueryInterface", [&](WireWriter& out) { out.Utf8(iidText); }, nullptr,
            kCallDeadline);
        FAILED(hr)) {
        return hr;
    }
    std::lock_guard lock(m_mutex);
    // Another thread may have made it meanwhile.
    if (AnswerLocally(iid, object)) return S_OK;
    std::unique_ptr<InterfaceProxy> proxy = marshaler->createProxy(*this);
    if (!proxy) return E_OUTOFMEMORY;
    *object = proxy->Answer(iid);
    // Moving the unique_ptr leaves the proxy where it is, so the pointer taken above stays valid.
    m_proxies.push_back(std::move(proxy));
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT ProxyManager::Invoke(const char* wireInterface, const char* member, const WriteArguments& arguments,
                             const ReadResults& results, std::chrono::milliseconds deadline) {
    return m_connection->Invoke(m_path, wireInterface, member, arguments, results, deadline);
}

}  // namespace com::remote
