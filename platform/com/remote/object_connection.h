#pragma once

// Objects across one connection to a peer process. Each end exports the objects it hands over (the
// server its class object and elements, the host its callback), each under an object path, counting the
// references the peer holds; and imports the peer's objects as proxies. A call that arrives runs on a
// thread of the connection's pool, never on the reader, so either end may call the other from inside a
// call without a deadlock. When the connection ends, every reference the peer held is released at once
// and every call still waiting returns RPC_E_DISCONNECTED.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/remote/dispatch_pool.h"
#include "platform/com/remote/proxy.h"
#include "platform/dbus/connection.h"
#include "platform/kernel/unique_fd.h"

namespace com::remote {

class ObjectConnection : public std::enable_shared_from_this<ObjectConnection> {
public:
    // The server's end: serves the class object that the process's class table holds for `clsid` at
    // the class object's path. `onClosed` runs once the peer has gone and its references are released.
    static std::shared_ptr<ObjectConnection> Serve(platform::UniqueFd socket, const CLSID& clsid,
                                                   std::function<void()> onClosed);
    // The host's end.
    static std::shared_ptr<ObjectConnection> Connect(platform::UniqueFd socket);
    ~ObjectConnection();
    ObjectConnection(const ObjectConnection&) = delete;
    ObjectConnection& operator=(const ObjectConnection&) = delete;

    // The peer's object at `path`, of which the peer handed over `remoteReferences`, queried for `iid`.
    HRESULT Import(const std::string& path, ULONG remoteReferences, REFIID iid, void** object);
    // One more reference of the peer's to `object`; its path ("/" for null).
    std::string Export(IUnknown* object);

    // RPC_E_DISCONNECTED when the connection ends first, RPC_E_TIMEOUT past `deadline`.
    HRESULT Invoke(const std::string& path, const char* wireInterface, const char* member,
                   const WriteArguments& arguments, const ReadResults& results,
                   std::chrono::milliseconds deadline = kCallDeadline);
    // Whether the peer process answers at all within `deadline` (its reader answers, not its objects).
    platform::dbus::CallEnd Ping(std::chrono::milliseconds deadline) { return m_bus->Ping(deadline); }
    // A manager whose last reference went: the next import of `path` makes a new one.
    void ForgetProxy(const std::string& path, const ProxyManager* manager);

    // A failed call's answer, carrying the calling thread's error information.
    platform::dbus::Message ErrorReply(const platform::dbus::Message& call, HRESULT hr);
    platform::dbus::Connection& Bus() const { return *m_bus; }
    bool IsClosed() const { return m_bus->IsClosed(); }
    void Close() { m_bus->Close(); }

private:
    struct Exported {
        ComPtr<IUnknown> object;
        ULONG references = 0;
        std::shared_ptr<void> stubState;
        // The object's lines, forwarded to the peer while it holds the object.
        ComPtr<IReportLines> reports;
        DWORD reportsCookie = 0;
    };

    ObjectConnection() = default;
    static std::shared_ptr<ObjectConnection> Open(platform::UniqueFd socket, platform::dbus::Side side,
                                                  std::optional<CLSID> servedClass,
                                                  std::function<void()> onClosed);
    void Dispatch(const platform::dbus::Message& call);
    platform::dbus::Message DispatchUnknown(const platform::dbus::Message& call, const std::string& path,
                                            IUnknown& target, const char* member);
    std::string Introspect(const std::string& path);
    // The object at `path` with its stub state, or null.
    ComPtr<IUnknown> Resolve(const std::string& path, HRESULT& failure, std::shared_ptr<void>** state);
    void ReleaseExports();
    // Starts forwarding the lines of an object just exported at `path`; m_mutex held.
    void ForwardLines(Exported& exported, const std::string& path);
    static void StopForwarding(Exported& exported);
    void SendReport(const std::string& path, ReportKind kind, const std::string& text);
    void DeliverSignal(const platform::dbus::Message& signal);

    std::shared_ptr<platform::dbus::Connection> m_bus;
    std::optional<CLSID> m_servedClass;
    std::function<void()> m_onClosed;
    DispatchPool m_pool;

    std::mutex m_mutex;
    std::map<std::string, Exported> m_exports;
    std::map<IUnknown*, std::string> m_exportPaths;  // by identity
    std::uint64_t m_lastExport = 0;
    std::map<std::string, ProxyManager*> m_proxies;
    std::shared_ptr<void> m_classObjectState;  // what the peer holds of the class object (server locks)
};

}  // namespace com::remote
