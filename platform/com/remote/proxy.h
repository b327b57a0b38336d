#pragma once

// The caller's side of a remote object. A ProxyManager stands for one object of the peer (one object
// path) and is its identity here; it makes an interface proxy the first time an interface is asked for
// and the peer confirms it, and every interface proxy counts its references on the manager. When the last
// reference goes, the manager gives back every remote reference it was handed, in one call.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/remote/marshaler.h"
#include "platform/com/remote/wire.h"
#include "platform/com/report_lines.h"
#include "platform/com/report_listeners.h"
#include "platform/com/unknown.h"

namespace com::remote {

class ObjectConnection;

using WriteArguments = std::function<void(WireWriter&)>;
using ReadResults = std::function<void(WireReader&)>;

class ProxyManager final : public IUnknown {
public:
    // A new manager holding its first local reference and `remoteReferences` of the peer's.
    static ProxyManager* Create(std::shared_ptr<ObjectConnection> connection, std::string path,
                                ULONG remoteReferences);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // A new local reference unless the manager is already ending.
    bool AddRefUnlessEnding();
    // The peer handed this object over once more.
    void AddRemoteReferences(ULONG count) { m_remoteReferences.fetch_add(count); }

    const std::string& Path() const { return m_path; }
    ObjectConnection& Connection() const { return *m_connection; }
    // Calls `member` of interface `wireInterface` on the peer's object: writes the arguments, waits,
    // reads the results of a success; brings a failure's error information to the calling thread.
    HRESULT Invoke(const char* wireInterface, const char* member, const WriteArguments& arguments,
                   const ReadResults& results, std::chrono::milliseconds deadline);
    std::shared_ptr<ObjectConnection> SharedConnection() const { return m_connection; }
    // Who hears the lines the peer's object tells (IReportLines, answered here).
    const std::shared_ptr<ReportListeners>& Listeners() const { return m_listeners; }

private:
    ProxyManager(std::shared_ptr<ObjectConnection> connection, std::string path, ULONG remoteReferences);
    ~ProxyManager();
    // An interface proxy made before answers `iid` (under m_mutex).
    bool AnswerLocally(REFIID iid, void** object);

    std::shared_ptr<ObjectConnection> m_connection;
    std::string m_path;
    std::atomic<ULONG> m_references{1};
    std::atomic<ULONG> m_remoteReferences;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<InterfaceProxy>> m_proxies;

    class ReportLines final : public IReportLines {
    public:
        explicit ReportLines(ProxyManager& manager) : m_manager(manager) {}
        HRESULT QueryInterface(REFIID iid, void** object) override {
            return m_manager.QueryInterface(iid, object);
        }
        ULONG AddRef() override { return m_manager.AddRef(); }
        ULONG Release() override { return m_manager.Release(); }
        HRESULT AdviseLines(Listener listener, DWORD* cookie) override {
            return m_manager.m_listeners->Advise(std::move(listener), cookie);
        }
        HRESULT UnadviseLines(DWORD cookie) override { return m_manager.m_listeners->Unadvise(cookie); }

    private:
        ProxyManager& m_manager;
    };
    std::shared_ptr<ReportListeners> m_listeners = std::make_shared<ReportListeners>();
    ReportLines m_reportLines{*this};
};

// The connection that `object` is a proxy on; null for an object of this process. For a host that
// watches whether the process behind its objects is still there.
std::shared_ptr<ObjectConnection> ConnectionOf(IUnknown* object);

class InterfaceProxy {
public:
    InterfaceProxy(ProxyManager& manager, const char* interfaceName)
        : m_manager(manager), m_wireInterface(std::string(kInterfacePrefix) + interfaceName) {}
    virtual ~InterfaceProxy() = default;
    InterfaceProxy(const InterfaceProxy&) = delete;
    InterfaceProxy& operator=(const InterfaceProxy&) = delete;

    // This proxy's pointer for `iid`, without a reference; null when it does not implement it.
    virtual void* Answer(REFIID iid) = 0;

protected:
    ProxyManager& Manager() const { return m_manager; }
    HRESULT Call(const char* member, const WriteArguments& arguments = {}, const ReadResults& results = {}) {
        return m_manager.Invoke(m_wireInterface.c_str(), member, arguments, results, kCallDeadline);
    }
    // For a call that must come back sooner than a control call (a picture pull on the host's clock).
    HRESULT CallWithin(std::chrono::milliseconds deadline, const char* member,
                       const WriteArguments& arguments, const ReadResults& results) {
        return m_manager.Invoke(m_wireInterface.c_str(), member, arguments, results, deadline);
    }

private:
    ProxyManager& m_manager;
    std::string m_wireInterface;
};

// An interface proxy for `Interface`: identity and references are the manager's.
template <typename Interface>
class ProxyOf : public InterfaceProxy, public Interface {
public:
    ProxyOf(ProxyManager& manager, const char* interfaceName) : InterfaceProxy(manager, interfaceName) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return Manager().QueryInterface(iid, object);
    }
    ULONG AddRef() override { return Manager().AddRef(); }
    ULONG Release() override { return Manager().Release(); }
    void* Answer(REFIID iid) override {
        return iid == Interface::kIid ? static_cast<Interface*>(this) : nullptr;
    }
};

}  // namespace com::remote
