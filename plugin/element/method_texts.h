#pragma once

// The method texts with which the element's guarded calls name themselves in error reports. Hosts'
// support staff search logs for them, so they keep the form that names the element's class in full.

#define QUENVAR_TITLE_BASE_METHOD(name)                                                                      \
    "CVqTMExternalTitleBase<class CVqTMExtRTPlugIn,&struct _GUID const CLSID_VqTMExtRTPlugIn,&struct _GUID " \
    "const LIBID_QuenvarLib,101>::" name

namespace element::method_text {

inline constexpr const char* kInit = QUENVAR_TITLE_BASE_METHOD("Init");
inline constexpr const char* kGetName = QUENVAR_TITLE_BASE_METHOD("get_Name");
inline constexpr const char* kGetTypeName = QUENVAR_TITLE_BASE_METHOD("get_TypeName");
inline constexpr const char* kGetSize = QUENVAR_TITLE_BASE_METHOD("get_Size");
inline constexpr const char* kRunTimeInit = "CVqTMExtRTPlugIn::Init";
inline constexpr const char* kRunTimeUninit = "CVqTMExtRTPlugIn::Uninit";
inline constexpr const char* kGetInfo = "CVqTMExtRTPlugIn::GetInfo";

}  // namespace element::method_text

#undef QUENVAR_TITLE_BASE_METHOD
