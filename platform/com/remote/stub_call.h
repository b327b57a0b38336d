#pragma once

// One incoming call as its stub sees it: the arguments to read, the answer to give, and the objects of
// the connection it came on (an interface reference in the arguments becomes a proxy of the caller's
// object; state that a stub keeps per object, such as the caller's picture buffer).

#include <functional>
#include <memory>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/remote/wire.h"
#include "platform/dbus/message.h"

namespace com::remote {

class ObjectConnection;

class StubCall {
public:
    StubCall(ObjectConnection& connection, const platform::dbus::Message& call, std::shared_ptr<void>* state)
        : m_connection(connection), m_call(call), m_in(call.Get()), m_state(state) {}

    WireReader& In() { return m_in; }
    // The answer: a failure with the calling thread's error information, or `hr` followed by what
    // `results` writes.
    HRESULT Return(HRESULT hr, const std::function<void(WireWriter&)>& results = {});
    // The caller's object at `path` ("/" gives null), for as long as the result is held.
    ComPtr<IUnknown> ImportObject(const std::string& path);
    // Hands `object` to the caller (one reference of the caller's); its path.
    std::string ExportObject(IUnknown* object);
    // The stub's own state for this object on this connection (empty at first); null for objects that
    // keep none (the class object).
    std::shared_ptr<void>* State() { return m_state; }

    // What Return built; the dispatcher sends it.
    platform::dbus::Message TakeReply() { return std::move(m_reply); }

private:
    ObjectConnection& m_connection;
    const platform::dbus::Message& m_call;
    WireReader m_in;
    std::shared_ptr<void>* m_state;
    platform::dbus::Message m_reply;
};

}  // namespace com::remote
