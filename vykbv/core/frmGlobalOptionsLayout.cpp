// Where the global options dialog's controls sit: the four tabs over the whole window, each with
// its frame; the buttons along the bottom, OK at the reading side (the right).
#include "vykbv/core/frmGlobalOptions.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"SSTab1", -1, 120, 120, 7080, 6480},
    // Tab 1: the activity log. The dialog reads right to left: labels at the right of their boxes.
    {"fraLog", -1, 120, 480, 6840, 2040},
    {"ChkUseErrortextfile", -1, 240, 360, 6360, 285},
    {"lblErrorFileLocation", -1, 4560, 885, 2040, 255},
    {"txtErrorFileLocation", -1, 1560, 840, 2880, 315},
    {"cmdBrowseForfolder", -1, 240, 825, 1215, 345},
    {"cmdDeleteErrorFile", 0, 4920, 1440, 1680, 375},
    {"cmdDeleteErrorFile", 1, 3120, 1440, 1680, 375},
    // Tab 2: defaults of favourites copied from a server.
    {"fraFavCopy", -1, 120, 480, 6840, 5880},
    {"chkFavCopyNoMessage", -1, 240, 300, 6360, 255},
    {"chkFavCopyNoErrorMessages", -1, 240, 570, 6360, 255},
    {"chkFavCopyViewFile", -1, 240, 840, 6360, 255},
    {"chkFavCopyOverWriteFile", -1, 240, 1110, 6360, 255},
    {"lblOutput", -1, 4680, 1455, 1920, 255},
    {"CmbOutput", -1, 1800, 1410, 2760, 315},
    {"cmdOptions", -1, 240, 1395, 1440, 345},
    {"frmOutPut", -1, 120, 1860, 6600, 2520},
    {"OptFile", 0, 120, 300, 6360, 285},
    {"txtTempDir", -1, 1560, 630, 4920, 315},
    {"CmdExplorer", 1, 240, 615, 1215, 345},
    {"chkUseTempDirOnLocalMachine", -1, 120, 1020, 6360, 285},
    {"lblStartFileName", -1, 3480, 1380, 3000, 255},
    {"txtStartFileName", -1, 3480, 1650, 3000, 315},
    {"lblAppend", -1, 240, 1380, 3000, 255},
    {"cmbAppend", -1, 240, 1650, 3000, 315},
    {"OptFile", 1, 5040, 2085, 1440, 285},
    {"txtFileLocation", -1, 1560, 2070, 3360, 315},
    {"CmdExplorer", 0, 240, 2055, 1215, 345},
    {"fraFormat", -1, 120, 4440, 6600, 1320},
    {"lblFormat", -1, 120, 300, 6360, 255},
    {"OptUseForm", 1, 3360, 630, 3120, 285},
    {"OptUseForm", 2, 120, 630, 3120, 285},
    {"chkColumnHeaders", -1, 120, 930, 3120, 285},
    // Tab 3: defaults of new folders.
    {"fraFolder", -1, 120, 480, 6840, 2280},
    {"chkOnlyError", -1, 240, 360, 6360, 285},
    {"chkSurpressAllMessages", -1, 240, 720, 6360, 285},
    {"chkFavCopyPromptForVariables", -1, 240, 1080, 6360, 285},
    {"chkFavCopyNoReportDisplay", -1, 240, 1440, 6360, 285},
    {"chkStopOnError", -1, 240, 1800, 6360, 285},
    // Tab 4: the notices.
    {"fraPrompts", -1, 120, 480, 6840, 2640},
    {"chkMisc", 0, 240, 360, 6360, 285},
    {"chkMisc", 1, 240, 720, 6360, 285},
    {"chkInetWizard", -1, 240, 1080, 6360, 285},
    {"chkFolderEmailMsg", -1, 240, 1440, 6360, 285},
    {"chkReportFormatting", -1, 240, 1800, 6360, 285},
    {"chkChartUniqueCols", -1, 240, 2160, 6360, 285},
    {"Cmd", 0, 5985, 6765, 1215, 375},
    {"Cmd", 2, 4650, 6765, 1215, 375},
    {"cmdHelp", -1, 3315, 6765, 1215, 375},
};

} // namespace

const forms::FormLayout& frmGlobalOptions::Layout() {
    static const forms::FormLayout layout{7440, 7680, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
