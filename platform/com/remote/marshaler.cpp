/*
 * Keeps a process-wide list of interface marshalers and looks them up by interface identifier or
 * by D-Bus name. Static registrations add pointers to it, and both lookups search a copy that
 * begins with the class factory's marshaler, so the first match wins.
 */
#include "platform/com/remote/marshaler.h"

#include <mutex>
#include <string>

#include "platform/com/remote/wire.h"

namespace com::remote {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<const InterfaceMarshaler*> marshalers;
};

// Built on first use, so a static registration in another source file can run before this file's
// own statics.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

// Defined beside the class object's proxy and stub: the one interface the wire itself needs.
extern const InterfaceMarshaler kClassFactoryMarshaler;

MarshalerRegistration::MarshalerRegistration(const InterfaceMarshaler& marshaler) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.marshalers.push_back(&marshaler);
}

// Returns a copy, so callers walk it without holding the mutex; the marshalers themselves are
// shared and must outlive it.
std::vector<const InterfaceMarshaler*> Marshalers() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::vector<const InterfaceMarshaler*> all{&kClassFactoryMarshaler};
    all.insert(all.end(), registry.marshalers.begin(), registry.marshalers.end());
    return all;
}

const InterfaceMarshaler* FindMarshaler(REFIID iid) {
    for (const InterfaceMarshaler* marshaler : Marshalers()) {
        if (*marshaler->iid == iid) return marshaler;
        for (const IID* extra : marshaler->localExtras)
            if (*extra == iid) return marshaler;
    }
    return nullptr;
}

const InterfaceMarshaler* FindMarshalerByWireName(std::string_view wireInterface) {
    const std::string_view prefix = kInterfacePrefix;
    if (!wireInterface.starts_with(prefix)) return nullptr;
    wireInterface.remove_prefix(prefix.size());
    for (const InterfaceMarshaler* marshaler : Marshalers())
        if (wireInterface == marshaler->name) return marshaler;
    return nullptr;
}

}  // namespace com::remote
