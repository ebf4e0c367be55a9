// The main window: start-up with the single-instance test, the report tree built at load, lazy
// filling of server nodes, the busy lock, and the close that saves and releases what the copy holds.
#include "vykbv/mainwindow/FrmSelectQry.h"

#include <sstream>

#include "platform/com/activation.h"
#include "platform/com/conversions.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Screen.h"
#include "platform/win32/registry.h"
#include "platform/win32/window.h"
#include "platform/win32/winproc_compat.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Mutex.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/strings/Strings.h"
