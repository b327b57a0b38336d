/*
 * Carries COM calls between two processes over one D-Bus connection, on which either end can call
 * the other. An outgoing call goes through Invoke, which writes the arguments, waits for the reply
 * and turns an error reply back into an HRESULT; an incoming one is posted to the pool and reaches
 * Dispatch, which resolves its path to an object, runs the stub method and sends the answer.
 * Objects cross as paths: Export counts the references the peer holds on a local object, and
 * Import finds or makes the proxy for a peer's path. Threads share the export and proxy tables
 * under m_mutex, and exported objects are let go outside that lock. Report lines travel beside the
 * calls as signals, from SendReport to DeliverSignal.
 */
#include "platform/com/remote/object_connection.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/com/class_table.h"
#include "platform/com/error_info.h"
#include "platform/com/remote/error_text.h"
#include "platform/com/remote/marshaler.h"
#include "platform/com/remote/stub_call.h"
#include "platform/kernel/utf8.h"

namespace com::remote {

namespace {

using platform::dbus::Message;

constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
// These names serve both directions: Dispatch and DispatchUnknown send them, and FromWireError
// turns them back into HRESULTs at the calling end.
constexpr const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* kUnknownInterfaceError = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// IUnknown on the wire: references are counted per connection, so that a peer that goes takes exactly
// its own with it.
constexpr StubMethod kUnknownMethods[] = {
    {"QueryInterface", "s", "iid", "", "", nullptr},
    {"AddRef", "", "", "u", "references", nullptr},
    {"Release", "u", "count", "u", "references", nullptr},
};

// Covers error replies that carry no HRESULT text, where only the error's name tells what
// happened. A missing interface and a missing method both become E_NOINTERFACE; a null name or one
// not listed becomes RPC_E_SERVERFAULT.
HRESULT FromWireError(const char* name) {
    if (name == nullptr) return RPC_E_SERVERFAULT;
    if (std::strcmp(name, kUnknownObject) == 0) return RPC_E_DISCONNECTED;
    if (std::strcmp(name, kUnknownMethod) == 0 || std::strcmp(name, kUnknownInterfaceError) == 0)
        return E_NOINTERFACE;
    if (std::strcmp(name, kInvalidArgs) == 0) return E_INVALIDARG;
    if (std::strcmp(name, "org.freedesktop.DBus.Error.NoMemory") == 0) return E_OUTOFMEMORY;
    return RPC_E_SERVERFAULT;
}

// Sets the calling thread's error information from a failed call's answer.
HRESULT ReadHresultError(sd_bus_message* reply) {
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    // Only an error named kHresultErrorName has a text made by FailureText; for any other, the
    // message is free text and is not parsed.
    if (error == nullptr || error->name == nullptr || std::strcmp(error->name, kHresultErrorName) != 0)
        return FromWireError(error != nullptr ? error->name : nullptr);
    const std::optional<CallFailure> failure =
        ParseFailureText(error->message != nullptr ? error->message : "");
    // The name promised an HRESULT, but the text has neither of the two forms, so the answer
    // counts as malformed.
    if (!failure) return RPC_X_BAD_STUB_DATA;
    if (failure->information) {
        const CallFailure::Information& information = *failure->information;
        ComPtr<ICreateErrorInfo> record;
        if (SUCCEEDED(CreateErrorInfo(record.Put()))) {
            record->SetGUID(information.iid);
            record->SetSource(information.source.c_str());
            record->SetDescription(information.description.c_str());
            ComPtr<IErrorInfo> info;
            if (SUCCEEDED(record.As(info))) SetErrorInfo(0, info.Get());
        }
    }
    // An error reply must never look like success to the proxy: if its text holds a success code
    // such as S_OK, the caller gets RPC_E_SERVERFAULT.
    return FAILED(failure->hr) ? failure->hr : RPC_E_SERVERFAULT;
}

// The length of the one complete type at the start of a valid signature.
std::size_t CompleteTypeLength(const char* signature) {
    // An array is 'a' plus one complete element type. For "a{sv}i" this gives 1 + 4 = 5, so the
    // next type starts at 'i'.
    if (signature[0] == 'a') return 1 + CompleteTypeLength(signature + 1);
    if (signature[0] != '(' && signature[0] != '{') return 1;
    std::size_t length = 1;
    // Both kinds of bracket share one depth count, which is enough for a valid signature. The
    // increment still runs after the closing bracket has brought the depth to 0, so that bracket
    // is counted: "{sv}" gives 4.
    for (int depth = 1; depth > 0 && signature[length] != '\0'; ++length) {
        if (signature[length] == '(' || signature[length] == '{') ++depth;
        if (signature[length] == ')' || signature[length] == '}') --depth;
    }
    return length;
}

// Walks the types of `signature` and the comma-separated `names` side by side. A type without a
// name gets one from its position: "su" with the names "count" yields "count" of type s and "arg1"
// of type u. Surplus names are ignored.
void AppendArguments(std::string& xml, const char* signature, const char* names, const char* direction) {
    std::vector<std::string> nameList;
    for (const char* at = names; *at != '\0';) {
        const char* end = std::strchr(at, ',');
        nameList.emplace_back(at, end != nullptr ? end - at : std::strlen(at));
        at = end != nullptr ? end + 1 : at + std::strlen(at);
    }
    std::size_t index = 0;
    for (const char* at = signature; *at != '\0'; ++index) {
        const std::size_t length = CompleteTypeLength(at);
        const std::string type(at, length);
        at += length;
        const std::string name = index < nameList.size() ? nameList[index] : "arg" + std::to_string(index);
        xml += "   <arg name=\"" + name + "\" type=\"" + type + "\" direction=\"" + direction + "\"/>\n";
    }
}

void AppendInterface(std::string& xml, const std::string& name, std::span<const StubMethod> methods) {
    xml += " <interface name=\"" + name + "\">\n";
    for (const StubMethod& method : methods) {
        xml += "  <method name=\"" + std::string(method.name) + "\">\n";
        AppendArguments(xml, method.inSignature, method.inNames, "in");
        // The HRESULT leads the reply's values but is left out of outSignature, so it is added
        // here, ahead of the other results.
        xml += "   <arg name=\"hresult\" type=\"i\" direction=\"out\"/>\n";
        AppendArguments(xml, method.outSignature, method.outNames, "out");
        xml += "  </method>\n";
    }
    xml += " </interface>\n";
}

}  // namespace

// Prepares the reply and keeps it for Dispatch to take and send. A failure becomes an error reply
// and `results` is not called; a success code, S_FALSE included, is written first and the results
// follow. Call it on the thread where the method ran, since ErrorReply reads that thread's error
// information.
HRESULT StubCall::Return(HRESULT hr, const std::function<void(WireWriter&)>& results) {
    if (FAILED(hr)) {
        m_reply = m_connection.ErrorReply(m_call, hr);
        return hr;
    }
    Message reply = m_connection.Bus().NewReturn(m_call);
    if (!reply) return hr;
    WireWriter out(reply.Get());
    out.Long(hr);
    if (results) results(out);
    // Stored only once the results are complete: if `results` throws a WireError, no half-written
    // reply is left behind and Dispatch answers with an error instead.
    m_reply = std::move(reply);
    return hr;
}

// The null path gives a null pointer. For any other, the 1 stands for the reference the peer's
// Export counted when it handed out this path.
ComPtr<IUnknown> StubCall::ImportObject(const std::string& path) {
    ComPtr<IUnknown> object;
    if (path != kNullObjectPath) m_connection.Import(path, 1, IID_IUnknown, object.PutVoid());
    return object;
}

std::string StubCall::ExportObject(IUnknown* object) {
    return m_connection.Export(object);
}

// Both ends are opened here; they differ in `side`, in the served class and in who is told of the
// close. The handlers hold weak pointers because the connection owns the bus that holds them:
// strong ones would form a cycle, and the connection would never be destroyed.
std::shared_ptr<ObjectConnection> ObjectConnection::Open(platform::UniqueFd socket, platform::dbus::Side side,
                                                         std::optional<CLSID> servedClass,
                                                         std::function<void()> onClosed) {
    std::shared_ptr<ObjectConnection> connection(new ObjectConnection());
    connection->m_onClosed = std::move(onClosed);
    // Set before the first call can arrive: the reader starts with the bus.
    connection->m_servedClass = servedClass;
    std::weak_ptr<ObjectConnection> weak = connection;
    platform::dbus::ConnectionHandlers handlers;
    handlers.onCall = [weak](Message call) {
        if (auto self = weak.lock()) {
            auto shared = std::make_shared<Message>(std::move(call));
            // The task holds the connection itself, so it stays alive until this call is
            // dispatched, and its last reference may go on a pool thread. The message sits behind
            // a shared_ptr, so copying the std::function copies no message.
            self->m_pool.Post([self, shared] { self->Dispatch(*shared); });
        }
    };
    // Signals are delivered in the handler and not through the pool, whose threads could let a
    // later line overtake an earlier one.
    handlers.onSignal = [weak](Message signal) {
        if (auto self = weak.lock()) self->DeliverSignal(signal);
    };
    handlers.onClosed = [weak] {
        if (auto self = weak.lock()) {
            self->ReleaseExports();
            // Emptied before it is called, so the owner is told of the close at most once, after
            // the exports are gone.
            if (self->m_onClosed) std::exchange(self->m_onClosed, nullptr)();
        }
    };
    connection->m_bus = platform::dbus::Connection::Open(socket.Release(), side, std::move(handlers));
    // Started only after m_bus is set, since a call that arrives at once makes Dispatch send its
    // answer through m_bus.
    connection->m_bus->Start();
    return connection;
}

// The served class is what makes Resolve answer kClassObjectPath; without one, a peer reaches only
// the objects exported to it.
std::shared_ptr<ObjectConnection> ObjectConnection::Serve(platform::UniqueFd socket, const CLSID& clsid,
                                                          std::function<void()> onClosed) {
    return Open(std::move(socket), platform::dbus::Side::kServer, clsid, std::move(onClosed));
}

std::shared_ptr<ObjectConnection> ObjectConnection::Connect(platform::UniqueFd socket) {
    return Open(std::move(socket), platform::dbus::Side::kClient, std::nullopt, nullptr);
}

// By now the handlers' weak pointers no longer lock, so the close handler cannot release the
// exports and it has to happen here. m_bus is null if Open was left by an exception before setting
// it.
ObjectConnection::~ObjectConnection() {
    if (m_bus) m_bus->Close();
    ReleaseExports();
}

// Runs when the bus closes and again from the destructor; the second run finds empty tables.
// m_exportPaths must be emptied together with m_exports, because its keys are plain pointers that
// only the entries there keep valid.
void ObjectConnection::ReleaseExports() {
    std::map<std::string, Exported> released;
    std::shared_ptr<void> classObjectState;
    {
        std::lock_guard lock(m_mutex);
        released.swap(m_exports);
        m_exportPaths.clear();
        classObjectState.swap(m_classObjectState);
    }
    // Final releases run here, outside the lock: they may call back into this connection.
    for (auto& [path, exported] : released) StopForwarding(exported);
}

// Subscribes to the lines of an object that has IReportLines; other objects are left as they are.
// Export calls this with m_mutex held, and SendReport does not take that mutex, so a line reported
// from within AdviseLines does not wait on it.
void ObjectConnection::ForwardLines(Exported& exported, const std::string& path) {
    if (FAILED(exported.object->QueryInterface(IID_IReportLines, exported.reports.PutVoid())) ||
        !exported.reports)
        return;
    // The object keeps `forward` while m_exports keeps the object; a strong pointer here would
    // make the two hold each other.
    std::weak_ptr<ObjectConnection> weak = weak_from_this();
    const auto forward = [weak, path](ReportKind kind, const std::string& text) {
        if (auto self = weak.lock()) self->SendReport(path, kind, text);
    };
    // `reports` stays set only when the subscription succeeded, so that StopForwarding can take a
    // set pointer to mean a valid cookie.
    if (FAILED(exported.reports->AdviseLines(forward, &exported.reportsCookie))) exported.reports.Reset();
}

// Does nothing for an entry without a subscription, which includes the empty one that
// DispatchUnknown passes when references remain.
void ObjectConnection::StopForwarding(Exported& exported) {
    if (exported.reports) exported.reports->UnadviseLines(exported.reportsCookie);
    exported.reports.Reset();
}

// The signal is sent from the object's own path, by which the other end finds the proxy, and its
// member name tells an answer from a line. If the signal cannot be built, the report is dropped.
void ObjectConnection::SendReport(const std::string& path, ReportKind kind, const std::string& text) {
    Message signal = m_bus->NewSignal(path, kReportsInterface,
                                      kind == ReportKind::kAnswer ? kReportsAnswer : kReportsLine);
    if (!signal || sd_bus_message_append_basic(signal.Get(), 's', text.c_str()) < 0) return;
    m_bus->Send(signal);
}

void ObjectConnection::DeliverSignal(const Message& signal) {
    ReportKind kind = ReportKind::kLine;
    if (sd_bus_message_is_signal(signal.Get(), kReportsInterface, kReportsAnswer) > 0)
        kind = ReportKind::kAnswer;
    else if (sd_bus_message_is_signal(signal.Get(), kReportsInterface, kReportsLine) <= 0)
        return;
    if (sd_bus_message_has_signature(signal.Get(), "s") <= 0) return;
    const char* path = sd_bus_message_get_path(signal.Get());
    // Points into the message, so it is valid only as long as `signal` is.
    const char* line = nullptr;
    if (path == nullptr || sd_bus_message_read_basic(signal.Get(), 's', &line) <= 0 || line == nullptr)
        return;
    std::shared_ptr<ReportListeners> listeners;
    {
        // A manager listed here is alive: its last release waits for this lock to leave the list.
        std::lock_guard lock(m_mutex);
        const auto found = m_proxies.find(path);
        if (found == m_proxies.end()) return;
        listeners = found->second->Listeners();
    }
    // Told outside the lock, so that a listener may call into this connection; the shared pointer
    // keeps the list alive even if the proxy goes meanwhile.
    listeners->Tell(kind, line);
}

// Gives the one proxy of a path, so that a remote object keeps one identity on this side.
// `remoteReferences` is the number of references the peer has counted along with this path: 1 for
// a path received in a call, 0 for the class object, whose references are not counted.
HRESULT ObjectConnection::Import(const std::string& path, ULONG remoteReferences, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    ComPtr<IUnknown> identity;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_proxies.find(path);
        // On success this has added a local reference, which Attach takes over. A manager whose
        // last release has begun is not revived; a new one takes its place below.
        if (found != m_proxies.end() && found->second->AddRefUnlessEnding()) {
            found->second->AddRemoteReferences(remoteReferences);
            identity = ComPtr<IUnknown>::Attach(found->second);
        } else {
            ProxyManager* manager = ProxyManager::Create(shared_from_this(), path, remoteReferences);
            if (manager == nullptr) return E_OUTOFMEMORY;
            // May replace the entry of a manager that is ending, which is why ForgetProxy compares
            // pointers before it erases.
            m_proxies[path] = manager;
            identity = ComPtr<IUnknown>::Attach(manager);
        }
    }
    // Queried outside the lock: if the interface is missing, dropping `identity` can be the
    // manager's last release, which needs m_mutex to leave the table.
    return identity->QueryInterface(iid, object);
}

// Called with a manager that is going. If Import has already put a newer one at the same path, the
// entry is no longer this manager's and stays.
void ObjectConnection::ForgetProxy(const std::string& path, const ProxyManager* manager) {
    std::lock_guard lock(m_mutex);
    if (auto found = m_proxies.find(path); found != m_proxies.end() && found->second == manager)
        m_proxies.erase(found);
}

// Gives the object's path and counts one more reference for the peer each time. Null, or an object
// that does not answer for IUnknown, gives the null path.
std::string ObjectConnection::Export(IUnknown* object) {
    if (object == nullptr) return kNullObjectPath;
    ComPtr<IUnknown> identity;
    // COM identity is the IUnknown pointer, so two different interface pointers to one object lead
    // to the same path.
    if (FAILED(object->QueryInterface(IID_IUnknown, identity.PutVoid())) || !identity) return kNullObjectPath;
    std::lock_guard lock(m_mutex);
    if (auto found = m_exportPaths.find(identity.Get()); found != m_exportPaths.end()) {
        // The peer owes one release for each time it received the path: after two exports, it
        // takes a Release of 2, or two of 1, to end the entry.
        ++m_exports[found->second].references;
        return found->second;
    }
    // Numbers are not taken up again when an entry ends, so a late call to an old path finds no
    // object instead of a newer one.
    const std::string path = kObjectPathPrefix + std::to_string(++m_lastExport);
    m_exportPaths[identity.Get()] = path;
    Exported& exported = m_exports[path];
    exported.object = identity;
    exported.references = 1;
    ForwardLines(exported, path);
    return path;
}

// Makes one blocking call. The HRESULT returned is the remote method's own, or one that says why
// no usable answer came: a timeout, a lost connection or a badly shaped message.
HRESULT ObjectConnection::Invoke(const std::string& path, const char* wireInterface, const char* member,
                                 const WriteArguments& arguments, const ReadResults& results,
                                 std::chrono::milliseconds deadline) {
    Message call = m_bus->NewCall(path, wireInterface, member);
    if (!call) return RPC_E_DISCONNECTED;
    try {
        WireWriter out(call.Get());
        if (arguments) arguments(out);
    } catch (const WireError&) {
        // A value could not be written; nothing has been sent yet, so the peer never sees this
        // call.
        return DISP_E_BADVARTYPE;
    }
    const platform::dbus::CallReply answer = m_bus->Call(std::move(call), deadline);
    if (answer.end == platform::dbus::CallEnd::kTimedOut) return RPC_E_TIMEOUT;
    const Message& reply = answer.message;
    // No message although the deadline did not pass: the connection ended before the answer came.
    if (!reply) return RPC_E_DISCONNECTED;
    // Also sets this thread's error information when the answer carries some, so the caller sees
    // it as after a local call.
    if (sd_bus_message_is_method_error(reply.Get(), nullptr) > 0) return ReadHresultError(reply.Get());
    try {
        WireReader in(reply.Get());
        const HRESULT hr = in.Long();
        if (results) results(in);
        return hr;
    } catch (const WireError&) {
        // The peer has already answered here, so its method may have taken effect although the
        // results could not be read.
        return RPC_X_BAD_STUB_DATA;
    }
}

// Must run on the thread where the call failed, as the error information belongs to the thread.
// Without any, the reply holds the bare HRESULT.
Message ObjectConnection::ErrorReply(const Message& call, HRESULT hr) {
    ComPtr<IErrorInfo> info;
    GetErrorInfo(0, info.Put());
    CallFailure failure{hr, std::nullopt};
    if (info) {
        CallFailure::Information& information = failure.information.emplace();
        BSTR text = nullptr;
        if (SUCCEEDED(info->GetSource(&text)) && text != nullptr) information.source = BstrView(text);
        SysFreeString(text);
        // Cleared so that a failing GetDescription does not leave the source string to be freed a
        // second time; freeing null does nothing.
        text = nullptr;
        if (SUCCEEDED(info->GetDescription(&text)) && text != nullptr)
            information.description = BstrView(text);
        SysFreeString(text);
        info->GetGUID(&information.iid);
    }
    return m_bus->NewError(call, kHresultErrorName, FailureText(failure));
}

// Three outcomes: an object; null with a failed `failure`, when the class table refuses; or null
// with S_OK, when the path names nothing here. Callers therefore look at `failure` first. `state`
// receives the slot that holds the stub's state for this object.
ComPtr<IUnknown> ObjectConnection::Resolve(const std::string& path, HRESULT& failure,
                                           std::shared_ptr<void>** state) {
    *state = nullptr;
    failure = S_OK;
    if (m_servedClass && path == kClassObjectPath) {
        // Asked of the class table at every call: a suspended class takes no new activations.
        ComPtr<IUnknown> classObject;
        failure = CoGetClassObject(*m_servedClass, CLSCTX_LOCAL_SERVER, nullptr, IID_IUnknown,
                                   classObject.PutVoid());
        *state = &m_classObjectState;
        return classObject;
    }
    std::lock_guard lock(m_mutex);
    const auto found = m_exports.find(path);
    if (found == m_exports.end()) return nullptr;
    *state = &found->second.stubState;
    // The copy holds its own reference, so the object outlives the lock even if another thread
    // handles the peer's Release during the call.
    return found->second.object;
}

// Runs on a pool thread, so several calls can be in here at once, even for the same object. The
// interface name picks the route: bus greeting, introspection, reference counting, and last the
// registered marshalers.
void ObjectConnection::Dispatch(const Message& call) {
    const char* pathText = sd_bus_message_get_path(call.Get());
    const char* interface = sd_bus_message_get_interface(call.Get());
    const char* member = sd_bus_message_get_member(call.Get());
    const std::string path = pathText != nullptr ? pathText : "";
    const auto fail = [&](const char* name, const std::string& text) {
        m_bus->Send(m_bus->NewError(call, name, text));
    };
    if (interface == nullptr || member == nullptr)
        return fail(kUnknownMethod, "no interface or method named");

    // Tools written for a bus greet it first: answer as a bus would, with a name for the caller.
    if (std::strcmp(interface, "org.freedesktop.DBus") == 0) {
        if (std::strcmp(member, "Hello") != 0) return fail(kUnknownMethod, member);
        Message reply = m_bus->NewReturn(call);
        if (reply) {
            // Unique bus names begin with a colon. One fixed name will do, because this connection
            // has a single peer.
            sd_bus_message_append_basic(reply.Get(), 's', ":1.1");
            m_bus->Send(reply);
        }
        return;
    }
    // Answered before the path is resolved, since "/" and "/obj" can be introspected though no
    // object is there.
    if (std::strcmp(interface, kIntrospectable) == 0) {
        if (std::strcmp(member, "Introspect") != 0) return fail(kUnknownMethod, member);
        Message reply = m_bus->NewReturn(call);
        if (reply) {
            sd_bus_message_append_basic(reply.Get(), 's', Introspect(path).c_str());
            m_bus->Send(reply);
        }
        return;
    }

    HRESULT failure = S_OK;
    std::shared_ptr<void>* state = nullptr;
    const ComPtr<IUnknown> target = Resolve(path, failure, &state);
    if (FAILED(failure)) {
        // Pool threads serve one call after another; clearing keeps leftover error information out
        // of this answer, which then holds only the HRESULT.
        SetErrorInfo(0, nullptr);
        return (void)m_bus->Send(ErrorReply(call, failure));
    }
    if (!target) return fail(kUnknownObject, "no object " + path);

    // Handled apart from the marshalers: the entries in kUnknownMethods have no function to invoke
    // and only describe the interface for Introspect.
    if (std::strcmp(interface, kUnknownInterface) == 0) {
        m_bus->Send(DispatchUnknown(call, path, *target.Get(), member));
        return;
    }
    const InterfaceMarshaler* marshaler = FindMarshalerByWireName(interface);
    ComPtr<IUnknown> typed;
    // The marshaler gives the identifier and the object must agree to it; an interface unknown
    // here and one the object lacks are answered alike.
    if (marshaler == nullptr || FAILED(target->QueryInterface(*marshaler->iid, typed.PutVoid())))
        return fail(kUnknownInterfaceError, std::string(path) + " has no interface " + interface);
    const StubMethod* method = nullptr;
    for (const StubMethod& candidate : marshaler->methods)
        if (std::strcmp(candidate.name, member) == 0) method = &candidate;
    if (method == nullptr) return fail(kUnknownMethod, std::string(interface) + " has no method " + member);
    // Checked before the stub reads anything, so it finds the types it expects: a method taking
    // "su" that is called with "s" is refused here and never reaches the object.
    if (sd_bus_message_has_signature(call.Get(), method->inSignature) <= 0)
        return fail(kInvalidArgs, std::string(member) + " takes (" + method->inSignature + ")");

    // The answer carries this call's error information only.
    SetErrorInfo(0, nullptr);
    StubCall stub(*this, call, state);
    HRESULT hr;
    try {
        hr = method->invoke(*typed.Get(), stub);
    } catch (const WireError& error) {
        return fail(kInvalidArgs, error.what());
    }
    Message reply = stub.TakeReply();
    // The method did not answer through the stub. Its HRESULT alone then makes the reply, with the
    // error information it set if it failed.
    if (!reply) {
        stub.Return(hr);
        reply = stub.TakeReply();
    }
    m_bus->Send(reply);
}

// Builds the answer and leaves sending it to Dispatch. The method must match in name and
// signature; otherwise the reply is an unknown-method error.
Message ObjectConnection::DispatchUnknown(const Message& call, const std::string& path, IUnknown& target,
                                          const char* member) {
    const bool classObject = path == kClassObjectPath;
    try {
        WireReader in(call.Get());
        if (std::strcmp(member, "QueryInterface") == 0 && sd_bus_message_has_signature(call.Get(), "s") > 0) {
            const std::optional<GUID> iid = GuidFromString(platform::FromUtf8(in.Utf8()));
            ComPtr<IUnknown> answer;
            HRESULT hr = iid ? target.QueryInterface(*iid, answer.PutVoid()) : E_INVALIDARG;
            // An interface the object has but no marshaler knows could not be called from the
            // other side, so it is refused. IUnknown needs no marshaler.
            if (SUCCEEDED(hr) && *iid != IID_IUnknown && FindMarshaler(*iid) == nullptr) hr = E_NOINTERFACE;
            SetErrorInfo(0, nullptr);
            if (FAILED(hr)) return ErrorReply(call, hr);
            Message reply = m_bus->NewReturn(call);
            // Only the yes crosses the wire. The queried pointer is dropped and no reference is
            // counted, because the peer's references belong to the object's path and not to its
            // interfaces.
            if (reply) WireWriter(reply.Get()).Long(S_OK);
            return reply;
        }
        // The class object has no entry in m_exports and is not counted: AddRef and Release on it
        // change nothing and answer 1.
        ULONG remaining = 1;
        if (std::strcmp(member, "AddRef") == 0 && sd_bus_message_has_signature(call.Get(), "") > 0) {
            if (!classObject) {
                // Only while the object is still exported: one whose last reference has just gone is
                // on its way out, and a new entry would outlive it.
                std::lock_guard lock(m_mutex);
                const auto found = m_exports.find(path);
                if (found == m_exports.end())
                    return m_bus->NewError(call, kUnknownObject, "no object " + path);
                remaining = ++found->second.references;
            }
        } else if (std::strcmp(member, "Release") == 0 && sd_bus_message_has_signature(call.Get(), "u") > 0) {
            const ULONG count = in.Ulong();
            // Both are declared outside the lock's block, so what they take over is let go after
            // m_mutex is free.
            ComPtr<IUnknown> released;
            Exported ended;
            if (!classObject) {
                std::lock_guard lock(m_mutex);
                const auto found = m_exports.find(path);
                // Refused as a whole, leaving the count unchanged; subtracting more than is held
                // would wrap the unsigned count around and keep the object exported.
                if (found == m_exports.end() || count == 0 || count > found->second.references)
                    return m_bus->NewError(call, kInvalidArgs, "more references released than held");
                // With 3 held, a Release of 2 leaves 1 and the entry stays; a further Release of 1
                // leaves 0 and ends it.
                remaining = found->second.references -= count;
                if (remaining == 0) {
                    // Moved out first, so the erase below destroys only an emptied entry. The path
                    // must leave m_exportPaths too: a stale key would make Export hand out a dead
                    // path for a new object at the same address.
                    ended = std::move(found->second);
                    released = std::move(ended.object);
                    m_exportPaths.erase(released.Get());
                    m_exports.erase(found);
                }
            }
            StopForwarding(ended);
            // The object's final release, if this was it, happens before the answer: as in one process.
            released.Reset();
        } else {
            return m_bus->NewError(
                call, kUnknownMethod,
                std::string(kUnknownInterface) + "." + member + " with this signature does not exist");
        }
        Message reply = m_bus->NewReturn(call);
        if (reply) {
            WireWriter out(reply.Get());
            out.Long(S_OK);
            out.Ulong(remaining);
        }
        return reply;
    } catch (const WireError& error) {
        return m_bus->NewError(call, kInvalidArgs, error.what());
    }
}

// Describes what lies at `path`: "/" lists the top nodes, "/obj" the exported objects, and an
// object's path its interfaces. A path that resolves to nothing gives an empty node and no error.
std::string ObjectConnection::Introspect(const std::string& path) {
    std::string xml =
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n";
    HRESULT failure = S_OK;
    std::shared_ptr<void>* state = nullptr;
    const ComPtr<IUnknown> target = path == "/" ? nullptr : Resolve(path, failure, &state);
    if (target) {
        xml +=
            " <interface name=\"org.freedesktop.DBus.Introspectable\">\n  <method name=\"Introspect\">\n"
            "   <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n  </method>\n </interface>\n";
        xml +=
            " <interface name=\"org.freedesktop.DBus.Peer\">\n  <method name=\"Ping\"/>\n"
            "  <method name=\"GetMachineId\">\n   <arg name=\"machine_uuid\" type=\"s\" "
            "direction=\"out\"/>\n  </method>\n </interface>\n";
        AppendInterface(xml, kUnknownInterface, kUnknownMethods);
        // The object is asked for every interface that has a marshaler, so the list shows just
        // what Dispatch would accept for it.
        for (const InterfaceMarshaler* marshaler : Marshalers()) {
            ComPtr<IUnknown> typed;
            if (SUCCEEDED(target->QueryInterface(*marshaler->iid, typed.PutVoid())))
                AppendInterface(xml, std::string(kInterfacePrefix) + marshaler->name, marshaler->methods);
        }
        // Added by hand because it consists of signals, which no marshaler's method table
        // describes.
        ComPtr<IReportLines> reports;
        if (SUCCEEDED(target->QueryInterface(IID_IReportLines, reports.PutVoid())) && reports) {
            xml += " <interface name=\"";
            xml += kReportsInterface;
            xml += "\">\n  <signal name=\"";
            xml += kReportsLine;
            xml += "\">\n   <arg name=\"line\" type=\"s\"/>\n  </signal>\n  <signal name=\"";
            xml += kReportsAnswer;
            xml += "\">\n   <arg name=\"answer\" type=\"s\"/>\n  </signal>\n </interface>\n";
        }
    }
    if (path == "/") {
        // Child names are relative to their parent, hence the + 1 that skips the leading slash;
        // below, the common prefix is cut off for the same reason.
        if (m_servedClass) xml += " <node name=\"" + std::string(kClassObjectPath + 1) + "\"/>\n";
        xml += " <node name=\"obj\"/>\n";
    } else if (path == "/obj") {
        std::lock_guard lock(m_mutex);
        for (const auto& [exported, entry] : m_exports)
            xml += " <node name=\"" + exported.substr(std::strlen(kObjectPathPrefix)) + "\"/>\n";
    }
    return xml + "</node>\n";
}

}  // namespace com::remote
