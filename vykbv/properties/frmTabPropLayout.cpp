// Where the report properties dialog's controls sit, read from the right: each label right of
// its field, each browse button left of its box, the buttons below the tabs with Run at the right.
// Places on a tab or in a frame count from its corner; which tab or frame holds a control is set
// with its captions (LayOutControls).
#include "vykbv/properties/frmTabProp.h"

namespace vykbv {
namespace {

constexpr forms::Place kPlaces[] = {
    {"Tabstrip1", -1, 120, 120, 8445, 4920},
    {"Cmd", 0, 7350, 5145, 1215, 375},
    {"Cmd", 2, 6015, 5145, 1215, 375},
    {"Cmd", 3, 4680, 5145, 1215, 375},
    {"cmdHelp", -1, 3345, 5145, 1215, 375},
    // General
    {"lblReportName", -1, 6600, 645, 1605, 255},
    {"txtReportName", -1, 1560, 600, 4920, 315},
    {"LblObject", -1, 6600, 1065, 1605, 255},
    {"txtObject", -1, 1560, 1020, 4920, 315},
    {"cmdAddForm", 2, 240, 1005, 1215, 345},
    {"lblType", -1, 6600, 1485, 1605, 255},
    {"cmbServer", -1, 1560, 1440, 4920, 315},
    {"lblServer", -1, 6600, 1485, 1605, 255},
    {"chkViewVykObjectText", -1, 240, 1920, 7965, 300},
    {"lblNonSelect", -1, 240, 2340, 7965, 495},
    {"txtVykText", -1, 240, 2940, 7965, 1740},
    // Formatting
    {"frmFormatting", -1, 240, 600, 7965, 2100},
    {"OptUseForm", 0, 4320, 360, 3405, 300},
    {"lblForm", -1, 1560, 390, 2640, 255},
    {"cmdAddForm", 0, 240, 330, 1215, 345},
    {"OptUseForm", 1, 240, 780, 7485, 300},
    {"OptUseForm", 2, 240, 1140, 7485, 300},
    {"chkColumnHeaders", -1, 240, 1620, 7485, 300},
    // Output
    {"LblSelectApplication", -1, 6120, 585, 2085, 255},
    {"CmbOutput", -1, 1560, 540, 4440, 315},
    {"CmdOptions", -1, 240, 525, 1215, 345},
    {"frmOutPut", -1, 240, 960, 7965, 3180},
    {"OptFile", 0, 240, 270, 7485, 300},
    {"txtTempDir", 0, 1560, 585, 6165, 315},
    {"CmdExplorer", 1, 240, 570, 1215, 345},
    {"chkUseTempDirOnLocalMachine", -1, 240, 945, 7485, 300},
    {"LblStartFileName", -1, 5520, 1305, 2205, 255},
    {"txtStartFileName", -1, 3720, 1260, 1680, 315},
    {"LblEndFilename", -1, 1800, 1305, 1800, 255},
    {"cmbAppend", -1, 240, 1260, 1440, 315},
    {"OptFile", 1, 240, 1665, 7485, 300},
    {"txtFileLocation", 0, 1560, 1980, 6165, 315},
    {"CmdExplorer", 0, 240, 1965, 1215, 345},
    {"chkTemplate", -1, 240, 2385, 7485, 300},
    {"txtFileLocation", 1, 1560, 2700, 6165, 315},
    {"CmdExplorer", 3, 240, 2685, 1215, 345},
    {"chkOverWrite", -1, 4320, 4275, 3885, 300},
    {"ChkViewFile", -1, 240, 4275, 3960, 300},
    // Procedure
    {"ChkProcHasOutput", -1, 4200, 540, 4005, 300},
    {"ChkProcPostProcesssing", -1, 240, 540, 3840, 300},
    {"optProcOutput", 0, 240, 900, 7965, 300},
    {"frmProcVarOutput", -1, 240, 1230, 7965, 2700},
    {"chkProcOutput", 0, 240, 240, 7485, 300},
    {"txtTempDir", 1, 1560, 540, 6165, 315},
    {"CmdExplorer", 2, 240, 525, 1215, 345},
    {"chkProcUseTempLocalDir", -1, 240, 900, 7485, 300},
    {"lblProcStartFilename", -1, 5520, 1275, 2205, 255},
    {"TxtProcStartFilename", -1, 3720, 1230, 1680, 315},
    {"lblProcEndFileName", -1, 1800, 1275, 1800, 255},
    {"CmbProcEndFileName", -1, 240, 1230, 1440, 315},
    {"lblExtension", -1, 5520, 1635, 2205, 255},
    {"cmbExtension", -1, 3720, 1590, 1680, 315},
    {"chkProcOutput", 1, 240, 1950, 7485, 300},
    {"txtVarProcOutput", -1, 1560, 2265, 6165, 315},
    {"cmdProcOutput", 1, 240, 2250, 1215, 345},
    {"optProcOutput", 1, 240, 3990, 7965, 300},
    {"lblProcOutput", -1, 1560, 4365, 6645, 255},
    {"cmdProcOutput", 0, 240, 4320, 1215, 345},
    // Variables: the grid at the right, its buttons down its left side.
    {"LblVariables", -1, 240, 540, 7965, 255},
    {"MSFlexGrid1", -1, 1800, 840, 6405, 3900},
    {"TxtInput", -1, 1800, 840, 1500, 315},
    {"CmdResetVariableValues", -1, 240, 840, 1455, 345},
    {"cmdVarList", -1, 240, 1260, 1455, 345},
    {"cmdDate", -1, 240, 1680, 1455, 345},
    {"cmdPropigate", -1, 240, 2100, 1455, 345},
    // Miscellaneous: the stack's three boxes stand where the row limit would, which a stack hides;
    // for a single report the load hides them and lifts the mail frame to just below the limit.
    {"ChkSeperateMemorySpace", -1, 240, 540, 7965, 300},
    {"ChkNoMessages", -1, 240, 870, 7965, 300},
    {"chkSurpressAllMsg", -1, 240, 1200, 7965, 300},
    {"lblRestrictRows", -1, 4680, 1605, 3525, 255},
    {"txtRowLimit", -1, 3480, 1560, 1080, 315},
    {"VScroll1", -1, 3240, 1560, 240, 315},
    {"chkStackShowLast", -1, 240, 1530, 7965, 300},
    {"chkStopOnError", -1, 240, 1860, 7965, 300},
    {"chkPromptUpFront", -1, 240, 2190, 7965, 300},
    {"frmEMail", -1, 240, 2640, 7965, 1500},
    {"chkSendEmailUI", -1, 1560, 270, 6165, 300},
    {"cmdEmail", -1, 240, 255, 1215, 345},
    {"chkSendEmailJob", -1, 1560, 630, 6165, 300},
    {"chkAttachreport", -1, 1560, 990, 6165, 300},
    // Scheduling: the job list across the top, its buttons under it, then when the job runs.
    {"lvJobs", -1, 240, 540, 7965, 1500},
    {"cmdAdd", -1, 6705, 2100, 1500, 345},
    {"cmdDelete", -1, 5100, 2100, 1500, 345},
    {"cmdEditJob", -1, 3495, 2100, 1500, 345},
    {"cmdVariables", -1, 1890, 2100, 1500, 345},
    {"cmdEditVarValues", -1, 240, 2100, 1545, 345},
    {"frmVariableOptions", -1, 5640, 2580, 2565, 1320},
    {"lstDOW", -1, 3360, 2580, 2160, 1545},
    {"ChkAll", 0, 3360, 4185, 2160, 270},
    {"lstDOM", -1, 1440, 2580, 1800, 1545},
    {"ChkAll", 1, 1440, 4185, 1800, 270},
    {"lblHours", -1, 600, 2625, 480, 255},
    {"VScrollSch", -1, 1080, 2580, 240, 345},
    {"lblMinutes", -1, 600, 3045, 480, 255},
    {"VScrollSch1", -1, 1080, 3000, 240, 345},
    {"sbMain", -1, 240, 4500, 7965, 285},
    {"optFrequency", 0, 120, 270, 2325, 300},
    {"optFrequency", 1, 120, 600, 2325, 300},
    {"optFrequency", 2, 120, 930, 2325, 300},
    // Security
    {"lblPublicReports", -1, 240, 540, 7965, 255},
    {"lblUserID", -1, 6720, 945, 1485, 255},
    {"cmbUsers", -1, 3600, 900, 3000, 315},
    {"cmdAddRemove", 0, 2160, 885, 1335, 345},
    {"cmdAddRemove", 2, 720, 885, 1335, 345},
    {"lvUsers", -1, 2160, 1320, 6045, 2760},
    {"cmdAddRemove", 1, 720, 1320, 1335, 345},
    {"lblPermssions", -1, 240, 1860, 1815, 255},
    {"cmdOwnship", -1, 240, 3240, 1815, 345},
    {"chkCascadeDown", -1, 240, 4200, 7965, 300},
    {"chkPermissions", 0, 240, 2160, 1815, 300},
    {"chkPermissions", 1, 240, 2490, 1815, 300},
    {"chkPermissions", 2, 240, 2820, 1815, 300},
    // Global variables
    {"lblGV", -1, 240, 540, 7965, 255},
    {"MSFlexGrid2", -1, 1800, 840, 6405, 3900},
    {"Textx1", -1, 1800, 840, 1500, 315},
    {"cmdAddVar", -1, 240, 840, 1455, 345},
    {"cmdRemove", -1, 240, 1260, 1455, 345},
    // Vortiq
    {"lblName", -1, 6120, 585, 2085, 255},
    {"txtName", -1, 240, 540, 5760, 315},
    {"lblSeverity", -1, 6120, 1005, 2085, 255},
    {"txtSeverity", -1, 5160, 960, 840, 315},
};

} // namespace

const forms::FormLayout& frmTabProp::Layout() {
    static const forms::FormLayout layout{8805, 6015, vbStartUpOwner, kPlaces};
    return layout;
}

} // namespace vykbv
