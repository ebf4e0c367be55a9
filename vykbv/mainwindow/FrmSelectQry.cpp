// The main window's shell: brand settings, caption, the stored window handle, and the end of an
// unattended start (whose command-line work the main window will carry out).
#include "vykbv/mainwindow/FrmSelectQry.h"

#include "platform/forms/MessageLoop.h"
#include "platform/win32/window.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {

FrmSelectQry::FrmSelectQry(Globals& g) : forms::Form("FrmSelectQry"), g_(g) {}

FrmSelectQry::~FrmSelectQry() {
    if (g_.MainWindow == this) g_.MainWindow = nullptr;
}

void FrmSelectQry::Form_Load() {
    SetBrandSettings(g_);
    g_.AppTitle = LoadResString(1);
    SetCaption(g_.AppTitle);
    g_.MainWindow = this;
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
    if (g_.bUnattended) {
        // Nothing of the run list, separate-process or scheduled run is carried out yet: the copy
        // ends once it has loaded.
        forms::MessageLoop::Get().Post([this] { Unload(); });
    } else {
        Show();
    }
}

void FrmSelectQry::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

} // namespace vykbv
