// The grouping and charting options dialog: its set-up, the layout rules of its options, the
// unique-column rule and the write of the chart options.
#include "vykbv/output/frmExcelSprelliCharting.h"

#include <cstdlib>

#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/win32/window.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/StoredVariables.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/frmYes.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Lets the user choose how a spreadsheet report is grouped, calculated and charted, and stores
// that choice under the favourite selected in the tree. SetUp fills the lists, loads the stored
// values or the defaults, and then runs optData_Click for the chosen data option. That method
// decides which frames, captions and column boxes apply, and ends in CheckUniqueColumns, which
// locks OK while two roles share a column. bLoadingOptions holds optData_Click back until the
// values are in place. The store is written when OK is clicked; until then the choice lives in the
// controls.
const char* kDataCaptions[] = {"יבוא נתונים", "הקבצה לפי עמודה אחת", "הקבצה לפי שתי עמודות", "יצירת טבלת ציר"};
// The position in both caption arrays is the control's index, and that index is also the number
// stored in ChartOptData and ChartOptCalc. Reordering the captions would change the meaning of
// stored options.
const char* kCalcCaptions[] = {"סכום",
                               "ספירה",
                               "ערך מקסימום",
                               "ערך מינימום",
                               "ערך ממוצע",
                               "מכפלה",
                               "ספירת מספר התאים הנומריים",
                               "סטיית תקן של הדגימה",
                               "סטיית תקן של האוכלוסיה",
                               "השתנות הדגימה",
                               "השתנות האוכלוסיה"};

// A stored whole number, or nothing when the text is not one.
bool StoredNumber(const std::string& text, long& out) {
    const std::string t = text::Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    out = std::strtol(t.c_str(), &end, 10);
    // The whole text must be used up: "12" is accepted, while "12a" stops at the "a" and is
    // refused.
    return *end == '\0';
}

} // namespace

frmExcelSprelliCharting::frmExcelSprelliCharting(Globals& g) : ChartOptionsDialog("frmExcelSprelliCharting"), g_(g) {
    SetCaption("אפשרויות הקבצת נתונים ותרשימים של Excel");
    SetBorderStyle(3);
    SetRightToLeft(true);
    SetShowInTaskbar(false);
    SetKeyPreview(true);
    SetHelpContextID(23000);
    frameMain.SetCaption("&אפשרויות יבוא נתונים:");
    FrameChart.SetCaption("ת&רשים:");
    frameColumn.SetCaption("הקבצת &עמודות:");
    frameCalculatedField.SetCaption("אפשרויות &שדות מחושבים:");
    chkDisplayChart.SetCaption("יצירת תרשים");
    lblSelectaChart.SetCaption("בחירת סוג התרשים:");
    lblCol1(2).SetCaption("עמודה עם שדה מחושב:");
    cmbChart.SetStyle(2);
    for (forms::Control* c : {static_cast<forms::Control*>(&chkDisplayChart),
                              static_cast<forms::Control*>(&lblSelectaChart), static_cast<forms::Control*>(&cmbChart)})
        c->SetContainer(&FrameChart);
    // The data options start disabled; SetUp enables those that the number of columns allows. Each
    // handler captures its own index by value, because the button reference is gone when the click
    // arrives.
    optData.OnEach([this](forms::OptionButton& b) {
        b.SetContainer(&frameMain);
        b.SetCaption(kDataCaptions[b.Index()]);
        b.SetEnabled(false);
        b.OnClick = [this, i = b.Index()] { optData_Click(i); };
    });
    optCalcMethod.OnEach([this](forms::OptionButton& b) {
        b.SetContainer(&frameCalculatedField);
        b.SetCaption(kCalcCaptions[b.Index()]);
        b.OnClick = [this, i = b.Index()] { optCalcMethod_Click(i); };
    });
    lblCol1.OnEach([this](forms::Label& l) { l.SetContainer(&frameColumn); });
    cmbCol1.OnEach([this](forms::ComboBox& c) {
        c.SetContainer(&frameColumn);
        c.SetStyle(2);
        c.OnClick = [this, i = c.Index()] { cmbCol1_Click(i); };
        c.OnChange = [this, i = c.Index()] { cmbCol1_Change(i); };
    });
    cmdOK.SetCaption("&אישור");
    cmdOK.SetDefault(true);
    cmdCancel.SetCaption("&ביטול");
    cmdHelp.SetCaption("&עזרה");
    forms::ApplyLayout(*this, Layout());
    chkDisplayChart.OnClick = [this] { chkDisplayChart_Click(); };
    cmdOK.OnClick = [this] { cmdOK_Click(); };
    cmdCancel.OnClick = [this] { cmdCancel_Click(); };
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, HelpContextID()); };
}

void frmExcelSprelliCharting::Form_Load() {
    InitFormAppearance(g_, *this);
    cmdHelp.SetEnabled(true);
}

void frmExcelSprelliCharting::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

// Help follows the form's current topic, so the one SetUp puts in place for Sprelli mode is used
// here too.
void frmExcelSprelliCharting::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode == 112) ShowHelpTopic(g_, HelpContextID());
}

// Checks the stored values against the controls before they are loaded: a ChartOptData of 4 fails,
// as the options end at 3. For the lists -1 is valid and means no selection. The column values are
// held to the 16-bit maximum here, not to iColumnCount.
bool frmExcelSprelliCharting::StoredValuesFit() {
    const std::string key = FavoriteKeyPath(g_, sFavoriteKey);
    const auto inRange = [&](const char* name, long low, long high) {
        long v = 0;
        // A text that is no number reads as 0, which every list and option has.
        if (!StoredNumber(GetRegValue(g_, HKEY_CURRENT_USER, key, name), v)) return true;
        return v >= low && v <= high;
    };
    return inRange("ChartOptData", 0, 3) && inRange("ChartOptCalc", 0, 10) && inRange("ChartChkChart", 0, 1) &&
           inRange("ChartCmbChart", -1, 9) && inRange("ChartCmbCol11", -1, 32767) &&
           inRange("ChartCmbCol12", -1, 32767) && inRange("ChartCmbCol13", -1, 32767);
}

void frmExcelSprelliCharting::SetUp() {
    // Set before any value changes, so that optData_Click does not rearrange the frames from
    // half-loaded options.
    bLoadingOptions = true;
    if (text::EqualsNoCase(text::Trim(strIcon), "Sprelli")) {
        bSprelliTarget = true;
        SetHelpContextID(23100);
        // Leaves the first five methods, from sum to average, on offer in Sprelli mode.
        for (int i = 5; i <= 10; ++i) optCalcMethod(i).SetVisible(false);
        SetCaption(LoadResString(41042));
        optData(3).SetCaption(LoadResString(41041));
    }
    cmbChart.Clear();
    // Ten entries with the indexes 0 to 9, the upper limit that StoredValuesFit applies to
    // ChartCmbChart.
    for (int id = 41026; id <= 41035; ++id) cmbChart.AddItem(LoadResString(id));
    // iColumnCount is the highest index, so the loop includes it: a value of 2 adds three entries.
    // A column without a name still gets an empty entry, which keeps each list index equal to its
    // column index.
    for (int i = 0; i <= iColumnCount; ++i) {
        const std::string name = static_cast<std::size_t>(i) < vColumnNames.size() ? vColumnNames[i] : std::string();
        cmbCol1.OnEach([&](forms::ComboBox& c) { c.AddItem(name, i); });
    }
    // Each data option needs enough columns for its roles: one column allows plain import, two add
    // grouping by one column, three add grouping by two and the pivot table.
    optData(0).SetEnabled(true);
    if (iColumnCount >= 1) optData(1).SetEnabled(true);
    if (iColumnCount >= 2) {
        optData(2).SetEnabled(true);
        optData(3).SetEnabled(true);
    }
    if (iColumnCount == 0) EnableFrameControls(FrameChart, false);

    sFavoriteKey.clear();
    if (g_.Tree != nullptr)
        if (auto node = g_.Tree->SelectedNode()) sFavoriteKey = node->Key;
    // ChartOptData stands for the whole set: when it is empty, nothing counts as stored and the
    // defaults apply without a message.
    const std::string stored =
        GetRegValue(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, sFavoriteKey), "ChartOptData");
    if (stored.empty()) {
        SetUpDefaultValues();
    } else if (!StoredValuesFit()) {
        MsgBox(LoadResString(41024), g_.MsgBoxRtlFlags | vbInformation, g_.AppTitle);
        SetUpDefaultValues();
    } else {
        LoadChartOptions(g_, this, sFavoriteKey, true, iColumnCount);
    }
    bLoadingOptions = false;
    // Clicks were ignored during loading, so the handler of the selected option runs now to bring
    // frames, captions and column boxes in line with it.
    for (int i = 0; i < 4; ++i) {
        if (optData(i).Value()) {
            optData_Click(i);
            break;
        }
    }
}

// Ends the loading state itself, so optData_Click works from here on. The preselected columns
// differ: 0 and 1 for two columns, 0, 1 and 2 for three or more, which satisfies the unique-column
// rule. A single column gets no selection.
void frmExcelSprelliCharting::SetUpDefaultValues() {
    bLoadingOptions = false;
    optData(0).SetValue(true);
    optCalcMethod(0).SetValue(true);
    if (iColumnCount == 1) {
        cmbCol1(0).SetListIndex(0);
        cmbCol1(1).SetListIndex(1);
    } else if (iColumnCount >= 2) {
        for (int i = 0; i < 3; ++i) cmbCol1(i).SetListIndex(i);
    }
    cmbChart.SetListIndex(0);
}

void frmExcelSprelliCharting::optData_Click(int Index) {
    if (bLoadingOptions) return;
    if (Index == 0) {
        // Plain import uses columns only as the source of a chart, so their frame follows the
        // check box.
        EnableFrameControls(frameColumn, chkDisplayChart.Value() == 1);
        EnableFrameControls(frameCalculatedField, false);
        cmdOK.SetEnabled(true);
        EnableFrameControls(FrameChart, true);
        if (chkDisplayChart.Value() == 1) {
            lblCol1(0).SetCaption(LoadResString(41022));
            lblCol1(1).SetCaption(LoadResString(41023));
            cmbCol1(2).SetVisible(false);
            lblCol1(2).SetVisible(false);
        }
    } else if ((Index == 1 || Index == 2) && bSprelliTarget) {
        // In Sprelli mode a chart is offered for plain import and the pivot table, but not with
        // grouped data.
        EnableFrameControls(FrameChart, false);
        EnableFrameControls(frameColumn, true);
        EnableFrameControls(frameCalculatedField, true);
    } else {
        EnableFrameControls(frameColumn, true);
        EnableFrameControls(frameCalculatedField, true);
        EnableFrameControls(FrameChart, true);
    }
    // Caption 41019 goes to the last visible box: the second one when grouping by one column, the
    // third for the other two layouts.
    if (Index == 1) {
        cmbCol1(2).SetVisible(false);
        lblCol1(2).SetVisible(false);
        lblCol1(0).SetCaption(LoadResString(41017));
        lblCol1(1).SetCaption(LoadResString(41019));
    } else if (Index == 2 || Index == 3) {
        cmbCol1(2).SetEnabled(true);
        lblCol1(0).SetCaption(LoadResString(Index == 2 ? 41017 : bSprelliTarget ? 41043 : 41020));
        lblCol1(1).SetCaption(LoadResString(Index == 2 ? 41018 : bSprelliTarget ? 41044 : 41021));
        lblCol1(2).SetCaption(LoadResString(41019));
        lblCol1(2).SetVisible(true);
        cmbCol1(2).SetVisible(true);
    }
    // Methods hidden in Sprelli mode stay out of reach after the frame is enabled again.
    if (bSprelliTarget)
        for (int i = 5; i <= 10; ++i) optCalcMethod(i).SetVisible(false);
    // Runs last because the rule depends on which boxes the lines above left visible and enabled.
    CheckUniqueColumns();
}

// Only plain import arranges its column boxes by the check box; the other options look the same
// either way.
void frmExcelSprelliCharting::chkDisplayChart_Click() {
    if (optData(0).Value()) optData_Click(0);
}

// A stored method of 7 passes StoredValuesFit but has no visible button in Sprelli mode, so during
// loading it falls back to method 0.
void frmExcelSprelliCharting::optCalcMethod_Click(int Index) {
    if (Index > 4 && bSprelliTarget && bLoadingOptions) optCalcMethod(0).SetValue(true);
}

void frmExcelSprelliCharting::cmbCol1_Click(int) { CheckUniqueColumns(); }
void frmExcelSprelliCharting::cmbCol1_Change(int) { CheckUniqueColumns(); }

void frmExcelSprelliCharting::CheckUniqueColumns() {
    // Before the form is visible no notice can appear, so SetUp stays silent. Plain import is
    // exempt from the rule.
    if (!Visible() || optData(0).Value()) return;
    bool holds = true;
    if (cmbCol1(2).Visible()) {
        const int a = cmbCol1(0).ListIndex(), b = cmbCol1(1).ListIndex(), c = cmbCol1(2).ListIndex();
        // Selections 0, 1, 0 fail because the first and third match. Two boxes without a selection
        // are both -1 and count as equal too.
        holds = a != b && a != c && b != c;
    } else if (cmbCol1(1).Enabled()) {
        holds = cmbCol1(0).ListIndex() != cmbCol1(1).ListIndex();
    }
    if (holds) {
        cmdOK.SetEnabled(true);
        return;
    }
    cmdOK.SetEnabled(false);
    // This setting suppresses the notice only; OK stays disabled until the columns differ.
    if (text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, g_.SettingsRoot + "GlobalOptions",
                               "bChart_NeedtoSetUniqueColValues")) == "1")
        return;
    frmYes notice(g_);
    notice.sMainMessage = LoadResString(41025);
    notice.lHelpContextID = 41025;
    notice.sCaption = LoadResString(41037);
    notice.sChkNoMoreMessages = LoadResString(41038);
    notice.bChartUniqueColsCalledMe = true;
    HourglassOff(g_);
    notice.Load();
    DoEvents();
    notice.Show(vbModal, this);
    DoEvents();
}

// Writes list positions, not names. An empty selection goes out as -1, which StoredValuesFit
// accepts, and the third column is saved even while its box is hidden.
void frmExcelSprelliCharting::SaveChartOptions() {
    const std::string key = FavoriteKeyPath(g_, sFavoriteKey);
    const auto save = [&](const char* name, long v) {
        SaveRegValueText(g_, HKEY_CURRENT_USER, key, name, std::to_string(v));
    };
    for (int i = 0; i < 4; ++i)
        if (optData(i).Value()) {
            save("ChartOptData", i);
            break;
        }
    for (int i = 0; i <= 10; ++i)
        if (optCalcMethod(i).Value()) {
            save("ChartOptCalc", i);
            break;
        }
    save("ChartChkChart", chkDisplayChart.Value());
    save("ChartCmbChart", cmbChart.ListIndex());
    save("ChartCmbCol11", cmbCol1(0).ListIndex());
    save("ChartCmbCol12", cmbCol1(1).ListIndex());
    save("ChartCmbCol13", cmbCol1(2).ListIndex());
}

void frmExcelSprelliCharting::cmdOK_Click() {
    // Saving reads the controls, so it comes before the form is unloaded.
    SaveChartOptions();
    Unload();
}

void frmExcelSprelliCharting::cmdCancel_Click() { Unload(); }

} // namespace vykbv
