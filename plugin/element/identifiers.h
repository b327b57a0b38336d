#pragma once

// The fixed identifiers of the plug-in, used alike by the element, the class table, the registration
// scripts and the type library: they must never change once hosts have registered the plug-in.

#include "platform/com/guid.h"

// {CB5744D6-B1AA-47F3-A10D-E08785001DF8}
inline constexpr CLSID CLSID_VqTMExtRTPlugIn{
    0xCB5744D6, 0xB1AA, 0x47F3, {0xA1, 0x0D, 0xE0, 0x87, 0x85, 0x00, 0x1D, 0xF8}};
// {43EA371B-4A74-41DB-BF8A-C7FC067C633A}: the server process.
inline constexpr GUID APPID_Quenvar{
    0x43EA371B, 0x4A74, 0x41DB, {0xBF, 0x8A, 0xC7, 0xFC, 0x06, 0x7C, 0x63, 0x3A}};
// {3D108AA7-6ED9-4626-A389-CE5B49463251}: the QuenvarLib type library.
inline constexpr GUID LIBID_QuenvarLib{
    0x3D108AA7, 0x6ED9, 0x4626, {0xA3, 0x89, 0xCE, 0x5B, 0x49, 0x46, 0x32, 0x51}};
// {2F0E6FC0-29C6-44DF-AE53-768D12C88BBA}: the category under which hosts look for external title
// plug-ins; the element class declares that it implements it.
inline constexpr GUID CATID_ExternalTitlePlugIns{
    0x2F0E6FC0, 0x29C6, 0x44DF, {0xAE, 0x53, 0x76, 0x8D, 0x12, 0xC8, 0x8B, 0xBA}};

inline constexpr const wchar_t* kElementProgId = L"Quenvar.VqTMExtRTPlugIn.1";
inline constexpr const wchar_t* kElementVersionIndependentProgId = L"Quenvar.VqTMExtRTPlugIn";

// The registration script of the element class.
inline constexpr unsigned kElementRegistrationScript = 101;
