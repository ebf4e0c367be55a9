// Main: start-up in its order, ending with the loaded main window.
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/mainwindow/FrmSelectQry.h"

namespace vykbv {

std::unique_ptr<FrmSelectQry> Main(Globals& g) {
    HourglassOn(g);
    ParseCommandLine(g);
    EndStartThatCannotRun(g);
    RepairCancelServerRegistration(g);
    auto mainWindow = std::make_unique<FrmSelectQry>(g);
    mainWindow->Load();
    g.bSuppressTreeEvents = false;
    HourglassOff(g);
    return mainWindow;
}

} // namespace vykbv
