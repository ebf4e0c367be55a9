// The Sprelli add-in's connection dialog: it obtains a transfer file from the desktop program.
#pragma once

#include "addins/common/ConnectionDialog.h"

#include <string>

namespace kvsprelli {

class CConnectionDlg : public addins::ConnectionDialog {
    DECLARE_DYNAMIC(CConnectionDlg)

public:
    // The dialog from the library's own template; IDOK once the desktop program named a file and
    // no error was recorded.
    CConnectionDlg(CWnd* pParent, const std::string& clientApplicationName);
};

} // namespace kvsprelli
