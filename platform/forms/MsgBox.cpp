// MsgBox and InputBox over the process's Host.
#include "platform/forms/MsgBox.h"

#include "platform/forms/App.h"
#include "platform/forms/Host.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/winproc.h"

namespace forms {

// The low three bits pick the row and bits 8 and 9 the column. For 260, 260 & 7 is 4 and (260 >>
// 8) & 3 is 1, which gives vbNo.
int DefaultAnswer(int buttons) {
    // Shorter sets repeat their last button, so a default beyond the end still names a button of
    // that box.
    static const int sets[6][3] = {{vbOK, vbOK, vbOK},       {vbOK, vbCancel, vbCancel}, {vbAbort, vbRetry, vbIgnore},
                                   {vbYes, vbNo, vbCancel}, {vbYes, vbNo, vbNo},         {vbRetry, vbCancel, vbCancel}};
    int set = buttons & 7;
    // Values 6 and 7 have no row and would index past the table; they count as a plain OK box.
    if (set > 5) set = 0;
    int which = (buttons >> 8) & 3;
    if (which > 2) which = 0;
    return sets[set][which];
}

} // namespace forms

int MsgBox(const std::string& Prompt, int Buttons, const std::string& Title, const std::string& HelpFile, int Context) {
    forms::MessageBoxShown box;
    box.Prompt = Prompt;
    box.Buttons = Buttons;
    box.Title = Title.empty() ? App.Title() : Title;
    box.HelpFile = HelpFile;
    box.Context = Context;
    // A message box takes the mouse capture away, as on Windows.
    ReleaseCapture();
    return forms::CurrentHost().MessageBox(box);
}

std::string InputBox(const std::string& Prompt, const std::string& Title, const std::string& Default, double, double,
                     const std::string& HelpFile, int Context) {
    forms::InputBoxShown box;
    box.Prompt = Prompt;
    box.Title = Title.empty() ? App.Title() : Title;
    box.Default = Default;
    box.HelpFile = HelpFile;
    box.Context = Context;
    ReleaseCapture();
    auto answer = forms::CurrentHost().InputBox(box);
    // A cancelled box and an empty entry both come back as "", so callers cannot tell them apart.
    return answer ? *answer : std::string();
}
