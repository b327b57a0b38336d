/*
 * Holds the one constant description of the type library that both registering and unregistering
 * read.
 */
#include "plugin/resources/type_library.h"

#include "plugin/element/identifiers.h"

namespace plugin {

const com::TypeLibrary& ProgramTypeLibrary() {
    // Constant-initialised, so the returned reference stays valid for the whole run.
    // Unregistration looks the library up by this guid, version, lcid and syskind; after a change
    // here it no longer names an earlier registration.
    static constexpr com::TypeLibrary kLibrary{
        .attributes = {.guid = LIBID_QuenvarLib,
                       .lcid = 0x0409,
                       .syskind = SYS_WIN64,
                       .wMajorVerNum = 1,
                       .wMinorVerNum = 0,
                       .wLibFlags = 0},
        .name = L"QuenvarLib",
        .helpString = L"Quenvar 1.0 Type Library",
        .helpFile = L"",
        .coclass = {.clsid = CLSID_VqTMExtRTPlugIn,
                    .name = L"VqTMExtRTPlugIn",
                    .helpString = L"VqTMExtRTPlugIn Class"},
    };
    return kLibrary;
}

}  // namespace plugin
