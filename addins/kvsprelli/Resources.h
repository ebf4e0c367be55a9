// The Sprelli add-in library's own resources: its string table and the connection dialog's template.
#pragma once

#include "platform/win32/types.h"

#include <string>

namespace kvsprelli {

inline constexpr UINT IDD_CONNECTION = 265;
inline constexpr int IDC_STATUS = 10118;
inline constexpr int IDC_CONNECTION_HELP = 10113;
inline constexpr UINT ID_CONNECT = 5161;

inline constexpr UINT IDS_INITIALIZING = 34646;
inline constexpr UINT IDS_HOST_APPLICATION = 34728;
inline constexpr UINT IDS_ADDIN_APPLICATION = 34729;
inline constexpr UINT IDS_MENU_COMMAND = 34747;
inline constexpr UINT IDS_SPRELLI = 34748;
inline constexpr UINT IDS_READ_ERROR = 40204;
inline constexpr UINT IDS_FORMAT_ERROR = 40205;
inline constexpr UINT IDS_INTERNAL_10 = 40206;
inline constexpr UINT IDS_INTERNAL_9 = 40207;
inline constexpr UINT IDS_INTERNAL_2 = 40208;
inline constexpr UINT IDS_STARTING = 40209;
inline constexpr UINT IDS_CANNOT_START = 40210;
inline constexpr UINT IDS_START_NO_MEMORY = 40211;
inline constexpr UINT IDS_START_NOT_FOUND = 40212;
inline constexpr UINT IDS_CANNOT_OPEN = 40213;
inline constexpr UINT IDS_WAITING = 40214;

// The library's module, registered with its strings and dialog on first use.
HINSTANCE Module();
// String id of the library (UTF-8); empty when it has none.
std::string LoadText(UINT id);

} // namespace kvsprelli
