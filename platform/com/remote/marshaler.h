#pragma once

// What the wire knows of an interface: its D-Bus name, the methods its stub answers (with their
// signatures, so that a call of the wrong shape is refused before it reaches the object) and how to make
// its proxy. Marshalers register themselves once per process; both ends of a connection find them by
// interface identifier or by D-Bus name.

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/com/unknown.h"

namespace com::remote {

class StubCall;
class ProxyManager;
class InterfaceProxy;

struct StubMethod {
    const char* name;
    // The call's arguments, and their names for introspection (comma-separated).
    const char* inSignature;
    const char* inNames;
    // The reply's values after the leading HRESULT, and their names.
    const char* outSignature;
    const char* outNames;
    // Reads the arguments from `call`, calls `target` and answers through `call`.
    HRESULT (*invoke)(IUnknown& target, StubCall& call);
};

struct InterfaceMarshaler {
    const IID* iid;
    // The interface's own name: on the wire "org.quenvar.<name>".
    const char* name;
    std::span<const StubMethod> methods;
    std::unique_ptr<InterfaceProxy> (*createProxy)(ProxyManager& manager);
    // Local interfaces the proxy answers besides `iid` (they need no remote interface of their own).
    std::span<const IID* const> localExtras = {};
};

// Registers `marshaler` for the life of the process (a static object per interface).
struct MarshalerRegistration {
    explicit MarshalerRegistration(const InterfaceMarshaler& marshaler);
};

const InterfaceMarshaler* FindMarshaler(REFIID iid);
const InterfaceMarshaler* FindMarshalerByWireName(std::string_view wireInterface);
std::vector<const InterfaceMarshaler*> Marshalers();

}  // namespace com::remote
