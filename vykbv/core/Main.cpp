// Main: start-up in its order, ending with the loaded main window.
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/StartUp.h"

#include "platform/forms/Form.h"

namespace vykbv {

std::unique_ptr<MainWindowHost> Main(Globals& g, MainWindowMaker makeMainWindow) {
    HourglassOn(g);
    ParseCommandLine(g);
    EndStartThatCannotRun(g);
    RepairCancelServerRegistration(g);
    std::unique_ptr<MainWindowHost> mainWindow = makeMainWindow(g);
    mainWindow->Window().Load();
    g.bSuppressTreeEvents = false;
    HourglassOff(g);
    return mainWindow;
}

} // namespace vykbv
