// The Sprelli add-in library's string table and dialog template.
#include "addins/kvsprelli/Resources.h"

#include "addins/common/ConnectionDialog.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/module.h"

#include <map>

namespace kvsprelli {
namespace {

// Keeps the library's strings and its dialog template in code and registers them as a resource
// module. The first call of Module runs Register, and later calls return the same handle. LoadText
// obtains its handle through Module, so the strings are registered before the first lookup
// whichever function is called first.
const std::map<UINT, std::u16string>& Strings() {
    // Strings with a line feed hold a caption and then left, top, width and height, the form
    // CControlInfo::ParseLayout takes. In 34637 the caption is empty and only the place is given.
    static const std::map<UINT, std::u16string> strings{
        {33470, u"%1 rows of %2 columns of data are available.\n120,120,4200,200"},
        {34636, u"&Cancel\n4450,560,1125,350"},
        {34637, u"\n120,680,4200,280"},
        {34638, u"&Destination range for returned data:\n120,400,4200,200"},
        {34640, u"&Help\n4450,1000,1125,350"},
        {34641, u"&Include column headings\n120,1080,4200,200"},
        {34642, u"Include &row numbers\n120,1380,4200,200"},
        {34644, u"&OK\n4450,120,1125,350"},
        {34645, u"Vyk for Windows Add-In\n0,0,5770,2070"},
        {34646, u"Initializing..."},
        {34728, u"Vyk for Windows"},
        {34729, u"Vyk for Windows Add-In"},
        {34747, u"Retrieve Data with Vyk for Windows..."},
        {34748, u"Sprelli"},
        {34749, u"Vyk for Windows Add-In"},
        {40204, u"Read error on data transfer file."},
        {40205, u"Invalid data format in data transfer file."},
        {40206, u"An internal error (#10) occurred."},
        {40207, u"An internal error (#9) occurred."},
        {40208, u"An internal error (#2) occurred."},
        {40209, u"Starting Vyk for Windows..."},
        {40210, u"Unable to start Vyk for Windows."},
        {40211, u"Unable to start Vyk for Windows because insufficient memory is available."},
        {40212, u"Unable to start Vyk for Windows because the program cannot be found."},
        {40213, u"Unable to open data transfer file."},
        {40214, u"Waiting for Vyk for Windows..."},
        {40215, u"An unexpected exception condition occurred while installing or uninstalling the Vyk for Windows Add-In for Sprelli."},
        {40216, u"An error occurred while installing or uninstalling the Vyk for Windows Add-In for Sprelli."},
    };
    return strings;
}

HINSTANCE Register() {
    // The strings are registered first because the dialog template needs the resulting module
    // handle.
    HINSTANCE module = vyk::mfc::RegisterResourceModule("kvsprelli", Strings());
    using vyk::mfc::ControlKind;
    using vyk::mfc::DialogUnitsToPixelsX;
    using vyk::mfc::DialogUnitsToPixelsY;
    const auto box = addins::DialogUnitsBox;
    vyk::mfc::DialogTemplate connection;
    connection.caption = "Vyk for Windows Add-In";
    // Sizes are given in dialog units and converted to pixels. The two buttons are centred in the
    // width of 150: they span 22 to 72 and 78 to 128, which leaves 22 on either side.
    connection.size = CSize{DialogUnitsToPixelsX(150), DialogUnitsToPixelsY(74)};
    connection.items = {
        {IDC_STATUS, ControlKind::Static, "", box(6, 6, 138, 42)},
        {IDCANCEL, ControlKind::PushButton, "Cancel", box(22, 54, 50, 14)},
        {IDC_CONNECTION_HELP, ControlKind::PushButton, "&Help", box(78, 54, 50, 14)},
    };
    vyk::mfc::RegisterDialogTemplate(module, IDD_CONNECTION, std::move(connection));
    return module;
}

} // namespace

HINSTANCE Module() {
    // A local static is initialised once even when several threads arrive together, so the module
    // is not registered twice.
    static const HINSTANCE module = Register();
    return module;
}

std::string LoadText(UINT id) {
    CStringA text;
    // The result is not tested: for an unknown id the text simply stays empty.
    text.LoadString(id, Module());
    return std::string(text.GetString());
}

} // namespace kvsprelli
