#include "platform/com/remote/marshaler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/com/remote/wire.h"

namespace com::remote {

namespace {

// Registrations are static objects of the libraries that hold marshalers. The table has nothing to
// destroy: a dispatch thread that looks a marshaler up while the process exits (after static destructors
// have begun) still finds it whole.
constexpr std::size_t kMaxMarshalers = 64;
constinit std::array<std::atomic<const InterfaceMarshaler*>, kMaxMarshalers> g_marshalers{};
constinit std::atomic<std::size_t> g_registered{0};

}  // namespace

// Defined beside the class object's proxy and stub: the one interface the wire itself needs.
extern const InterfaceMarshaler kClassFactoryMarshaler;

MarshalerRegistration::MarshalerRegistration(const InterfaceMarshaler& marshaler) {
    const std::size_t slot = g_registered.fetch_add(1);
    // More interfaces than the table holds is a fault of the build, found at the first start.
    if (slot >= kMaxMarshalers) std::abort();
    g_marshalers[slot].store(&marshaler, std::memory_order_release);
}

std::vector<const InterfaceMarshaler*> Marshalers() {
    std::vector<const InterfaceMarshaler*> all{&kClassFactoryMarshaler};
    const std::size_t registered = std::min(g_registered.load(), kMaxMarshalers);
    for (std::size_t slot = 0; slot < registered; ++slot)
        if (const InterfaceMarshaler* marshaler = g_marshalers[slot].load(std::memory_order_acquire))
            all.push_back(marshaler);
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
