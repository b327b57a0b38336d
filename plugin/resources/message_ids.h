/*
 * Numbers the messages that code looks up in the plug-in's string tables, so the texts themselves
 * can differ by language. An identifier used as an error code must fit in 16 bits:
 * kPropertyIndexOutOfBounds is 1512, or 0x5E8, and becomes 0x800405E8.
 */
#pragma once

// Identifiers of the plug-in's string-table messages. An element message reported as an error has the
// code 0x80040000 + its identifier.

#include "platform/kernel/basic_types.h"

namespace plugin::msg {

inline constexpr UINT kTypeName = 101;         // "Doz2"
inline constexpr UINT kTypeDescription = 102;  // "Doz2 Viewer"
inline constexpr UINT kFileFilter = 103;
// For this property the name comes first, then the display name and the description; the crop
// properties below start with the display name instead. Use the constants, because an offset from
// the first number of a group picks different texts.
inline constexpr UINT kAutoStartName = 104;
inline constexpr UINT kAutoStartDisplayName = 105;
inline constexpr UINT kAutoStartDescription = 106;
inline constexpr UINT kCropCategory = 107;
// Display name before name here, as in the other three crop groups.
inline constexpr UINT kTopCropDisplayName = 108;
inline constexpr UINT kTopCropName = 109;
inline constexpr UINT kTopCropDescription = 110;
inline constexpr UINT kBottomCropDisplayName = 111;
inline constexpr UINT kBottomCropName = 112;
inline constexpr UINT kBottomCropDescription = 113;
inline constexpr UINT kLeftCropDisplayName = 114;
inline constexpr UINT kLeftCropName = 115;
inline constexpr UINT kLeftCropDescription = 116;
inline constexpr UINT kRightCropDisplayName = 117;
inline constexpr UINT kRightCropName = 118;
inline constexpr UINT kRightCropDescription = 119;
inline constexpr UINT kTaskCategory = 1154;
inline constexpr UINT kHFilterName = 1172;
inline constexpr UINT kHFilterDisplayName = 1173;
inline constexpr UINT kHFilterDescription = 1174;
inline constexpr UINT kVFilterName = 1175;
inline constexpr UINT kVFilterDisplayName = 1176;
inline constexpr UINT kVFilterDescription = 1177;
inline constexpr UINT kListNo = 1222;
inline constexpr UINT kListYes = 1223;
// Takes the element's name as a wide string and ends in a line break, so the message proper can
// follow on its own line.
inline constexpr UINT kElementHeader = 1511;  // "[Error in element '%ws']\r\n"
inline constexpr UINT kPropertyIndexOutOfBounds = 1512;
inline constexpr UINT kWrongValueType = 1514;
inline constexpr UINT kFifoThreadNotCreated = 1515;
inline constexpr UINT kFifoThreadAlreadyCreated = 1516;

}  // namespace plugin::msg
