// The Excel add-in's command in Excel: its registration, its menu command on the worksheet menu
// bar and its toolbar button.
#pragma once

#include <string>

namespace kvexcel {

// The major version of the running Excel (7 when it cannot be told).
int ExcelVersion();
// REGISTER of the command; `helpTopic` is the command's help reference or empty. False when
// Excel refuses.
bool RegisterCommand(const std::string& helpTopic);
bool AddMenuCommand();
void RemoveMenuCommand();
bool AddToolbarButton();
void RemoveToolbarButton();

} // namespace kvexcel
