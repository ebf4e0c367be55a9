// The Excel add-in's user-interface resource library, chosen by language when the add-in is
// loaded, and the ids of its texts and its connection dialog.
#pragma once

#include "platform/win32/types.h"

#include <string>

namespace kvexcel {

inline constexpr UINT IDD_MAIN = 131;
inline constexpr int IDC_MAIN_STATUS = 10212;
inline constexpr UINT IDC_MAIN_HELP = 10211;
inline constexpr UINT ID_MAIN_CONNECT = 5005;
inline constexpr DWORD kCommandHelpContext = 4013;

inline constexpr UINT IDS_CLIENT_NAME = 33061;
inline constexpr UINT IDS_ROWS_AVAILABLE = 33063;
inline constexpr UINT IDS_DLG_CANCEL = 33064;
inline constexpr UINT IDS_DLG_REFEDIT = 33065;
inline constexpr UINT IDS_DLG_DESTINATION = 33066;
inline constexpr UINT IDS_DLG_HELP = 33072;
inline constexpr UINT IDS_DLG_HEADINGS = 33073;
inline constexpr UINT IDS_DLG_ROWNUMBERS = 33074;
inline constexpr UINT IDS_MENU = 33075;
inline constexpr UINT IDS_DLG_OK = 33076;
inline constexpr UINT IDS_DLG_TITLE = 33077;
inline constexpr UINT IDS_CATEGORY = 33078;
inline constexpr UINT IDS_FUNCTION_TEXT = 33079;
inline constexpr UINT IDS_MACRO_TYPE = 33080;
inline constexpr UINT IDS_PROCEDURE = 33081;
inline constexpr UINT IDS_TYPE_TEXT = 33082;
inline constexpr UINT IDS_LONG_NAME = 33083;
inline constexpr UINT IDS_MENU_SEPARATOR_ROW = 33084;
inline constexpr UINT IDS_COMMAND_MACRO = 33085;
inline constexpr UINT IDS_COMMAND = 33086;
inline constexpr UINT IDS_COMMAND_STATUS = 33087;
inline constexpr UINT IDS_SEPARATOR = 33089;
inline constexpr UINT IDS_TOOL_GAP = 33097;
inline constexpr UINT IDS_TOOL_ENABLED = 33098;
inline constexpr UINT IDS_TOOL_MACRO = 33099;
inline constexpr UINT IDS_TOOL_STATUS = 33100;
inline constexpr UINT IDS_TOOL_TIP = 33101;
inline constexpr UINT IDS_TOOL_ID = 33102;
inline constexpr UINT IDS_ERROR_TITLE = 33104;
inline constexpr UINT IDS_NO_DATA = 40144;
inline constexpr UINT IDS_STOP_QUESTION = 40145;
inline constexpr UINT IDS_BAD_DESTINATION = 40146;
inline constexpr UINT IDS_CANNOT_OPEN = 40147;
inline constexpr UINT IDS_READ_ERROR = 40148;
inline constexpr UINT IDS_SKIP_ERROR = 40149;
inline constexpr UINT IDS_INTERNAL_10 = 40150;
inline constexpr UINT IDS_INTERNAL_9 = 40151;
inline constexpr UINT IDS_INTERNAL_2 = 40152;
inline constexpr UINT IDS_STARTING = 40153;
inline constexpr UINT IDS_CANNOT_START = 40154;
inline constexpr UINT IDS_START_NO_MEMORY = 40155;
inline constexpr UINT IDS_START_NOT_FOUND = 40156;
inline constexpr UINT IDS_INSTALL_EXCEPTION = 40157;
inline constexpr UINT IDS_INSTALL_FAILED = 40158;
inline constexpr UINT IDS_WAITING = 40159;

// The language whose library is wanted: "UILanguage" of the product's options, else the
// system's; mapped onto the languages the product ships.
std::string UserInterfaceLanguage();
// The language code as the product ships it (one of its 19), from any abbreviation.
std::string ShippedLanguage(const std::string& abbreviation);

// Chooses and loads the library (the first time; afterwards the one loaded). Null, after the
// message box "Resource dll could not be loaded.", when none can be loaded: the add-in then
// refuses to load.
HINSTANCE LoadResources();
// The library loaded, or null.
HINSTANCE Resources();
// A text of the library (UTF-8); empty without the library or the string.
std::string LoadText(UINT id);
// The help file "vykwin.hlp" in the add-in's own folder, and a help reference "<file>!<context>".
std::string HelpFile();
std::string HelpReference(DWORD context);
// The add-in's own file's drive and folder, with the final separator.
std::string OwnFolder();
// Forgets the library (the add-in is unloaded).
void FreeResources();

} // namespace kvexcel
