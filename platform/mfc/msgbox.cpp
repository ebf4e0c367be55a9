// AfxMessageBox over the form runtime's MsgBox.
#include "platform/mfc/msgbox.h"

#include "platform/mfc/CString.h"

#include "platform/forms/App.h"
#include "platform/forms/MsgBox.h"

// Shows message boxes through the form runtime's MsgBox; the overload taking a string id loads the
// string and then goes through the text overload.
int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp) {
    return MsgBox(lpszText != nullptr ? lpszText : "", static_cast<int>(nType), "", nIDHelp != 0 ? App.HelpFile() : "",
                  static_cast<int>(nIDHelp));
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CStringA text;
    text.LoadString(nIDPrompt, nullptr);
    // With nIDPrompt 5 and nIDHelp left at -1, the help id becomes 5.
    return AfxMessageBox(text.GetString(), nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}
