// The calculated-date dialog: its controls mirror one rule record; Sample evaluates it, OK stores it.
#include "vykbv/variables/frmDate.h"

#include <langinfo.h>
#include <locale.h>

#include "platform/com/conversions.h"
#include "platform/com/vberror.h"
#include "platform/win32/window.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/StoredVariables.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/ProductCalls.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

constexpr long kHelpContext = 22000;

using vyk::com::ByRef;

// Whole numbers as the rule's fields hold them; false for anything else.
bool WholeNumber(const std::string& text, int& out) {
    const std::string t = text::Trim(text);
    if (t.empty()) return false;
    std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i == t.size()) return false;
    for (std::size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return false;
    // At most five digits reach std::stoi, so it cannot overflow; the 16-bit range is tested
    // afterwards. "40000" passes here and fails below, "+7" gives 7, and "000001" is refused for
    // its length. When the range test fails, out has already been changed, so callers must look at
    // the result first.
    if (t.size() - i > 5) return false;
    out = std::stoi(t);
    return out >= -32768 && out <= 32767;
}

// Runs one step of applying a stored rule; a part that cannot be applied is skipped.
template <class F>
void Try(F&& step) {
    // Each part of a rule is applied in its own step, so an index that a list or button array
    // rejects leaves that one control at its default and the rest still goes on.
    try {
        step();
    } catch (...) {
    }
}

// The server's current timestamp as its first row's first value; false when the statement fails
// or gives nothing. Every step's failure leaves the query freed and the unit of work rolled back.
bool ServerTimestampText(Globals& g, std::int16_t server, std::string& stamp) {
    const vyk::com::Object& product = g.ServerList[server].oProduct;
    if (product.IsNothing()) return false;
    // -1 means that no query was opened. The cleanup below tests for it, so Close and FreeQuery
    // get only a handle that InitializeQuery returned.
    std::int32_t handle = -1;
    bool ok = false;
    try {
        std::int16_t kind = 0;
        std::string text = "SELECT CURRENT_TIMESTAMP";
        handle = ::CLng(product.Call("InitializeQuery", ByRef(kind), ByRef(text)));
        std::int32_t limit = 1;
        if (handle >= 0 && ::CLng(product.Call("Open", ByRef(handle), ByRef(limit), false)) == 0) {
            vyk::com::Variant block;
            std::int32_t count = 1;
            if (::CLng(product.Call("FetchNextRows", ByRef(handle), ByRef(block), ByRef(count))) == 0 && count > 0 &&
                block.IsArray()) {
                const vyk::com::Variant& value = block.Array().At({0, 0});
                stamp = value.IsNull() ? std::string() : ::CStr(value);
                // A null or blank timestamp counts as a failure, which makes CalculatedDateBase
                // fall back to the workstation's date.
                ok = !text::Trim(stamp).empty();
            }
        }
    } catch (const vyk::com::VbError&) {
        ok = false;
    }
    // This runs after success and after a caught VbError alike. The query is closed before it is
    // freed, and the rollback follows even when no handle was obtained.
    if (handle >= 0) {
        run::Quietly(product, "Close", handle);
        run::Quietly(product, "FreeQuery", handle);
    }
    run::Quietly(product, "rollback");
    return ok;
}

} // namespace

// Gives today's date by the server's clock only for source 1; any obstacle on the way (a bad
// index, no object, no connection, no usable timestamp) ends in the workstation's date, so the
// caller always has a date to calculate from.
std::chrono::year_month_day CalculatedDateBase(Globals& g, std::int16_t dateSource, int serverIndex) {
    if (dateSource != 1) return WorkstationToday();
    // Index 0 is treated as no server, though the list has an entry there. cmdSample_Click relies
    // on this when it passes 0 for a row without a record.
    if (serverIndex <= 0 || serverIndex >= static_cast<int>(g.ServerList.size())) return WorkstationToday();
    const auto server = static_cast<std::int16_t>(serverIndex);
    if (!EnsureServerObject(g, server)) return WorkstationToday();
    if (!EnsureServerConnected(g, server, false)) {
        HourglassOff(g);
        return WorkstationToday();
    }
    std::string stamp;
    if (!ServerTimestampText(g, server, stamp)) return WorkstationToday();
    return DateFromTimestampText(stamp).value_or(WorkstationToday());
}

std::string CalculatedDateNow(Globals& g, const std::string& ruleText, int serverIndex) {
    CalculatedDateRule rule;
    // The separator set here matters only when the rule text cannot be parsed; otherwise the whole
    // default rule is replaced by the stored one.
    rule.Separator = "-";
    if (const auto stored = ParseCalculatedDateRule(ruleText)) rule = *stored;
    return EvaluateCalculatedDate(rule, CalculatedDateBase(g, rule.DateSource, serverIndex));
}

void PutMarkerInGrid(forms::FlexGrid& grid, const std::string& marker) {
    grid.SetText(marker);
    // The marker goes into text boxes named TxtInput on the grid's parent as well as into the
    // current cell, so the box does not keep showing the old value. Null entries and controls of
    // another type are passed over.
    for (forms::Control* control : grid.Parent().Controls())
        if (control && control->Name() == "TxtInput")
            if (auto* input = dynamic_cast<forms::TextBox*>(control)) input->SetText(marker);
}

frmDate::frmDate(Globals& g) : forms::Form("frmDate"), g_(g) {
    SetBorderStyle(3);
    SetShowInTaskbar(false);
    SetRightToLeft(true);
    SetKeyPreview(true);
    SetHelpContextID(kHelpContext);
    SetCaption("ערך להחלפה עבור תאריך");
    for (forms::Control* c : {static_cast<forms::Control*>(&frmDay), static_cast<forms::Control*>(&frmWeek),
                              static_cast<forms::Control*>(&frmMonth), static_cast<forms::Control*>(&frmQuarter)})
        c->SetContainer(&frmMain);
    optDate.OnEach([this](forms::OptionButton& b) {
        b.SetContainer(&frmMain);
        // The index is copied into the handler when it is made, so each button reports its own
        // number. The handlers also hold the form's address, so the form must stay where it is
        // while its controls live.
        b.OnClick = [this, i = b.Index()] { optDate_Click(i); };
    });
    cmbNdays.SetStyle(2);
    cmbNdays.SetContainer(&frmDay);
    Label5.SetContainer(&frmDay);
    lstDOW.SetContainer(&frmWeek);
    optDOM.OnEach([this](forms::OptionButton& b) {
        b.SetContainer(&frmWeek);
        b.OnClick = [this, i = b.Index()] {
            // The button's index is stored directly as the rule's occurrence, so the order of the
            // captions in SetCaptions must agree with the meaning of those numbers.
            rule_.Occurrence = static_cast<std::int16_t>(i);
            rule_.Value = static_cast<std::int16_t>(lstDOW.ListIndex());
        };
    });
    optDOM(0).SetValue(true);
    cmbMonth.SetStyle(2);
    cmbMonth.SetContainer(&frmMonth);
    lblMonth.SetContainer(&frmMonth);
    optMonth.OnEach([this](forms::OptionButton& b) {
        b.SetContainer(&frmMonth);
        b.OnClick = [this, i = b.Index()] {
            rule_.MonthDay = static_cast<std::int16_t>(i);
            rule_.Value = static_cast<std::int16_t>(cmbMonth.ListIndex());
        };
    });
    optMonth(0).SetValue(true);
    cmbQuarter.SetStyle(2);
    cmbFiscal.SetStyle(2);
    for (forms::Control* c : {static_cast<forms::Control*>(&cmbQuarter), static_cast<forms::Control*>(&Label3),
                              static_cast<forms::Control*>(&cmbFiscal), static_cast<forms::Control*>(&Label4)})
        c->SetContainer(&frmQuarter);
    cmbDateFormat.SetStyle(2);
    cmbDateSep.SetStyle(0);
    for (forms::Control* c : {static_cast<forms::Control*>(&cmbDateFormat), static_cast<forms::Control*>(&lbldateFormat),
                              static_cast<forms::Control*>(&cmbDateSep), static_cast<forms::Control*>(&Label1)})
        c->SetContainer(&frmFormat);
    optDateFrom.OnEach([this](forms::OptionButton& b) {
        b.SetContainer(&frmFormat);
        b.OnClick = [this, i = b.Index()] { rule_.DateSource = static_cast<std::int16_t>(i); };
    });
    optDateFrom(0).SetValue(true);
    txtSampleDate.SetLocked(true);
    cmdOK.SetDefault(true);
    cmdCancel.SetCancel(true);
    sbMain.AddPanel();
    SetCaptions();
    forms::ApplyLayout(*this, Layout());

    cmbDateFormat.OnClick = [this] { rule_.Layout = static_cast<std::int16_t>(cmbDateFormat.ListIndex()); };
    // The separator can be picked from the list or typed in, and these are two different events;
    // both have to update the rule.
    cmbDateSep.OnClick = [this] { rule_.Separator = cmbDateSep.Text(); };
    cmbDateSep.OnChange = [this] { rule_.Separator = cmbDateSep.Text(); };
    cmbFiscal.OnClick = [this] { rule_.FiscalStart = static_cast<std::int16_t>(cmbFiscal.ListIndex()); };
    cmbQuarter.OnClick = [this] { rule_.Quarter = static_cast<std::int16_t>(cmbQuarter.ListIndex()); };
    // Days, weekday and months share rule_.Value, so each of the three lists may write it only
    // while its own kind is selected. Without the test, NowSetUp filling the month list would
    // overwrite a value chosen for days.
    cmbNdays.OnClick = [this] {
        if (optDate(0).Value()) rule_.Value = static_cast<std::int16_t>(cmbNdays.ListIndex());
    };
    lstDOW.OnClick = [this] {
        if (optDate(1).Value()) rule_.Value = static_cast<std::int16_t>(lstDOW.ListIndex());
    };
    cmbMonth.OnClick = [this] {
        if (optDate(2).Value()) rule_.Value = static_cast<std::int16_t>(cmbMonth.ListIndex());
    };
    cmdSample.OnClick = [this] { cmdSample_Click(); };
    cmdOK.OnClick = [this] { cmdOK_Click(); };
    cmdCancel.OnClick = [this] { Unload(); };
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, kHelpContext); };
}

void frmDate::SetCaptions() {
    frmMain.SetCaption("תאריך מחושב");
    const char* const kinds[] = {"לפי &ימים", "לפי ימי ה&שבוע", "לפי &חודש", "לפי &רבעון"};
    optDate.OnEach([&](forms::OptionButton& b) { b.SetCaption(kinds[b.Index()]); });
    frmDay.SetCaption("ימים");
    Label5.SetCaption("מספר ימים לפני התאריך הנוכחי:");
    frmWeek.SetCaption("ימי השבוע");
    const char* const occurrences[] = {"המופע האחרון בחודש הנוכחי", "המופע הראשון בחודש הנוכחי",
                                       "המופע האחרון בחודש הקודם", "המופע הראשון בחודש הקודם"};
    optDOM.OnEach([&](forms::OptionButton& b) { b.SetCaption(occurrences[b.Index()]); });
    frmMonth.SetCaption("חודש");
    lblMonth.SetCaption("חודשים לפני החודש הנוכחי:");
    optMonth(0).SetCaption("לפי היום הראשון בחודש");
    optMonth(1).SetCaption("לפי היום האחרון בחודש");
    frmQuarter.SetCaption("רבעון");
    Label3.SetCaption("מתחילת:");
    Label4.SetCaption("שנת הכספים מתחילה ב:");
    frmFormat.SetCaption("אפשרויות תבנית תאריך");
    lbldateFormat.SetCaption("תבנית תאריך:");
    Label1.SetCaption("מפריד תאריך:");
    optDateFrom(0).SetCaption("תאריך תחנת העבודה כתאריך הנוכחי");
    optDateFrom(1).SetCaption("תאריך שרת מסד הנתונים כתאריך הנוכחי");
    cmdSample.SetCaption("הצגת &דוגמה");
    Label2.SetCaption("תאריך לדוגמה:");
    cmdOK.SetCaption("&אישור");
    cmdCancel.SetCaption("&ביטול");
    cmdHelp.SetCaption("&עזרה");
}

// Keeps a plain pointer without owning the grid, which must outlive its use by this dialog.
// Without a grid CurrentRow gives 0 and cmdOK_Click places no marker.
void frmDate::setMSflex(forms::FlexGrid& grid) { grid_ = &grid; }

void frmDate::setSchJob(bool jobMode, const std::string& setName) {
    bJobMode_ = jobMode;
    sJobSet_ = setName;
}

void frmDate::Form_Load() { InitFormAppearance(g_, *this); }

void frmDate::Form_Activate() { SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd()))); }

void frmDate::Form_KeyDown(int& KeyCode, int Shift) {
    (void)Shift;
    if (KeyCode == 112) ShowHelpTopic(g_, kHelpContext);
}

std::string frmDate::NodeKey() const {
    if (!g_.Tree) return std::string();
    const auto node = g_.Tree->SelectedNode();
    return node ? node->Key : std::string();
}

namespace {

// An abbreviated weekday (ABDAY_1..7) or month (ABMON_1..12) name in the program's language,
// Hebrew: from the system's Hebrew locale where it is installed, else as that locale writes them,
// so a machine set up in another language does not put English names in the Hebrew dialog.
std::string HebrewName(nl_item item) {
    // The locale is opened once, on the first call, and kept for the life of the program; later
    // calls reuse the result, including a null one.
    static const locale_t hebrew = newlocale(LC_ALL_MASK, "he_IL.UTF-8", static_cast<locale_t>(nullptr));
    if (hebrew != static_cast<locale_t>(nullptr)) return nl_langinfo_l(item, hebrew);
    static const char* const days[] = {"א׳", "ב׳", "ג׳", "ד׳", "ה׳", "ו׳", "ש׳"};
    static const char* const months[] = {"ינו", "פבר", "מרץ", "אפר", "מאי", "יונ", "יול", "אוג", "ספט", "אוק", "נוב", "דצמ"};
    // The fallback turns the item into an array index, which needs the weekday and month constants
    // to be consecutive. ABDAY_1 is Sunday and gives the first entry; ABMON_3 gives index 2,
    // March.
    if (item >= ABDAY_1 && item <= ABDAY_7) return days[item - ABDAY_1];
    if (item >= ABMON_1 && item <= ABMON_12) return months[item - ABMON_1];
    return nl_langinfo(item);
}

} // namespace

int frmDate::CurrentRow() const { return grid_ ? grid_->Row() : 0; }

// Brings the dialog to its defaults and then lays the stored rule over them. The lists must be
// filled before LoadDateRule, which selects entries by position, and a part that the rule does not
// supply keeps the default set here.
void frmDate::NowSetUp() {
    lstDOW.Clear();
    for (int i = 0; i < 7; ++i) lstDOW.AddItem(HebrewName(static_cast<nl_item>(ABDAY_1 + i)));
    lstDOW.SetListIndex(0);
    cmbFiscal.Clear();
    for (int i = 0; i < 12; ++i) cmbFiscal.AddItem(HebrewName(static_cast<nl_item>(ABMON_1 + i)));
    cmbFiscal.SetListIndex(0);
    cmbNdays.Clear();
    // Starting at 0 makes the list position equal to the number shown, so ListIndex can be stored
    // as the count of days. The month list below works the same way.
    for (int i = 0; i <= 365; ++i) cmbNdays.AddItem(std::to_string(i));
    cmbNdays.SetListIndex(0);
    cmbMonth.Clear();
    for (int i = 0; i <= 12; ++i) cmbMonth.AddItem(std::to_string(i));
    cmbMonth.SetListIndex(0);
    cmbDateSep.Clear();
    for (const char* s : {"-", "/", "\\", ".", ":"}) cmbDateSep.AddItem(s);
    cmbDateSep.SetListIndex(0);
    rule_.Separator = cmbDateSep.Text();
    cmbDateFormat.Clear();
    for (int id = 41048; id <= 41059; ++id) cmbDateFormat.AddItem(LoadResString(id));
    cmbDateFormat.SetListIndex(0);
    cmbQuarter.Clear();
    for (int id = 41060; id <= 41063; ++id) cmbQuarter.AddItem(LoadResString(id));
    cmbQuarter.SetListIndex(0);
    sbMain.Panels(1).Text = LoadResString(41074);
    if (!LoadDateRule()) {
        // Setting a button that is already on is not relied on to raise a click, so in that case
        // the handler is called directly. Otherwise the frames and the rule's kind would not be
        // brought into line.
        if (optDate(0).Value()) optDate_Click(0);
        else optDate(0).SetValue(true);
    }
}

// Finds the rule for the grid's current row: in g.PromptRowInfo when the dialog works on the
// array, else in the registry under the selected node's key, or under the job set below it in job
// mode. An empty result makes NowSetUp keep its defaults.
std::string frmDate::RuleTextOfCurrentRow() {
    const int n = CurrentRow();
    if (bPlaceDataInArray) {
        return n >= 0 && n < static_cast<int>(g_.PromptRowInfo.size()) ? g_.PromptRowInfo[n].Rule : std::string();
    }
    std::string path = FavoriteKeyPath(g_, NodeKey());
    if (bJobMode_) {
        // Without a set name the path would end in a bare backslash, so a job without a set simply
        // has no stored rule.
        if (sJobSet_.empty()) return std::string();
        path += "\\" + sJobSet_;
    }
    return text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, path, "VarX" + std::to_string(n)));
}

bool frmDate::LoadDateRule() {
    const std::string text = RuleTextOfCurrentRow();
    if (text.empty()) return false;
    const std::vector<std::string> parts = SplitAtDoubleBars(text);
    // Nine parts are needed because the steps below go up to part 9; a shorter text is rejected
    // before any control is touched.
    if (parts.size() < 9) return false;
    // Part numbers count from 1, hence the - 1. A part that is not a whole number is skipped like
    // one whose step throws, so a partly unusable rule still loads, and the method returns true.
    auto number = [&](int part, auto&& apply) {
        int v = 0;
        if (WholeNumber(parts[part - 1], v)) Try([&] { apply(v); });
    };
    number(1, [&](int v) { cmbDateFormat.SetListIndex(v); });
    Try([&] {
        cmbDateSep.SetText(parts[1]);
        rule_.Separator = parts[1];
    });
    number(3, [&](int v) { cmbFiscal.SetListIndex(v); });
    number(4, [&](int v) { cmbQuarter.SetListIndex(v); });
    // Selecting the kind runs optDate_Click, which enables the matching frame and sets rule_.Kind.
    // The switch at the end depends on that number.
    number(6, [&](int v) {
        forms::OptionButton& kind = optDate(v);
        if (kind.Value()) optDate_Click(v);
        else kind.SetValue(true);
    });
    number(7, [&](int v) { optDateFrom(v).SetValue(true); });
    number(8, [&](int v) { optDOM(v).SetValue(true); });
    number(9, [&](int v) { optMonth(v).SetValue(true); });
    // Part 5 comes last on purpose. Its list depends on the kind from part 6, and the clicks
    // raised by parts 6, 8 and 9 overwrite rule_.Value with a list position. For kind 1 and value
    // 3, optDate_Click first stores the weekday list's 0; only then are the list and the record
    // set to 3.
    number(5, [&](int v) {
        switch (rule_.Kind) {
        case 0: cmbNdays.SetListIndex(v); break;
        case 1: lstDOW.SetListIndex(v); break;
        default: cmbMonth.SetListIndex(v); break;
        }
        // The value control may already have been at that place, so no click updated the record.
        rule_.Value = static_cast<std::int16_t>(v);
    });
    return true;
}

void frmDate::optDate_Click(int index) {
    // Besides recording the kind, the handler takes over the value that the newly chosen frame
    // already shows. Otherwise a number picked for another kind would stay in the rule: 200 days,
    // for example, would be read as a weekday.
    rule_.Kind = static_cast<std::int16_t>(index);
    cmbNdays.SetEnabled(index == 0);
    switch (index) {
    case 0:
        rule_.Value = static_cast<std::int16_t>(cmbNdays.ListIndex());
        ShowKindFrame("frmDay");
        break;
    case 1:
        rule_.Value = static_cast<std::int16_t>(lstDOW.ListIndex());
        ShowKindFrame("frmWeek");
        break;
    case 2:
        rule_.Value = static_cast<std::int16_t>(cmbMonth.ListIndex());
        ShowKindFrame("frmMonth");
        break;
    // Quarters use their own two fields, so rule_.Value keeps whatever it held before.
    default:
        rule_.Quarter = static_cast<std::int16_t>(cmbQuarter.ListIndex());
        rule_.FiscalStart = static_cast<std::int16_t>(cmbFiscal.ListIndex());
        ShowKindFrame("frmQuarter");
        break;
    }
}

void frmDate::ShowKindFrame(const std::string& frameName) {
    // The outer frame first: it enables the kind frames placed in it, which are then set apart.
    for (forms::Frame* frame : {&frmMain, &frmFormat, &frmDay, &frmWeek, &frmMonth, &frmQuarter}) {
        const std::string& name = frame->Name();
        // The outer and the format frames stay enabled for every kind; among the four kind frames
        // only the named one does.
        EnableFrameControls(*frame, name == frameName || name == "frmFormat" || name == "frmMain");
    }
}

void frmDate::cmdSample_Click() {
    int server = iServerIndex;
    if (bPlaceDataInArray) {
        const int n = CurrentRow();
        // In array mode each row can belong to a different server, so the index comes from the
        // row's record. A row without one gives 0, and the sample is then based on the
        // workstation's date.
        server = n >= 0 && n < static_cast<int>(g_.PromptRowInfo.size()) ? g_.PromptRowInfo[n].ServerIndex : 0;
    }
    const std::int16_t source = optDateFrom(1).Value() ? 1 : 0;
    txtSampleDate.SetText(EvaluateCalculatedDate(rule_, CalculatedDateBase(g_, source, server)));
}

void frmDate::cmdOK_Click() {
    // A bar in the separator would split the stored rule at the wrong place.
    const std::string separator = StorableDateSeparator(rule_.Separator);
    if (separator != rule_.Separator) {
        // The corrected separator goes into the rule and back into the box, so what is stored and
        // what the dialog shows agree.
        rule_.Separator = separator;
        cmbDateSep.SetText(separator);
    }
    const std::string text = CalculatedDateRuleText(rule_);
    const int n = CurrentRow();
    if (bPlaceDataInArray) {
        // Only the record in memory changes here; it reaches the registry when
        // SaveStackVariableRecords is given the records, and then only if the row still shows the
        // marker.
        if (n >= 0 && n < static_cast<int>(g_.PromptRowInfo.size())) g_.PromptRowInfo[n].Rule = text;
    } else {
        SaveRegValueText(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, NodeKey()), "VarX" + std::to_string(n), text);
    }
    // The rule is stored before the marker appears. SaveReportVariableRecords later looks for
    // exactly this pair, the marker in the row and a rule under the row's number, to keep the rule
    // when the records are rewritten.
    if (grid_) PutMarkerInGrid(*grid_, LoadResString(41064));
    Unload();
}

} // namespace vykbv
