// The print settings dialog: its load from a stored set, its controls' behaviour, the font and
// print setup dialogs, and the write of the set.
#include "vykbv/output/frmPrint.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/com/vberror.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Printer.h"
#include "platform/win32/window.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/StoredVariables.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/ReportDialogView.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Edits one set of print settings, either a favourite's or the global defaults. Form_Load finds
// the set and spreads it over the controls; SaveReg gathers it again when OK is clicked. The font
// lives in Settings, as its box is a locked display, while numbers, check boxes, page options and
// printer are read back from the controls. The printer setup dialog therefore passes its results
// through Settings into the controls. Two flags, bLoading_ and bResettingBar_, keep the spin bars
// from reacting to changes the code makes itself.
constexpr const char* kDefaultPrinter = "Default Printer";

// A spin bar rests at its centre, and a move to either side counts as one step, after which it
// returns. The centre sets only the bar's range, not the number in the box.
struct SpinRule {
    int centre;
    double step;
    const char* noNumber; // what a spin puts into a box without a number
    const char* reset;    // what leaving such a box puts there
};

// Indexes 0 and 1 are page length and width, 2 to 5 the margins in inches, and 6 the copies. The
// same index selects the text box, the spin bar and the rule.
SpinRule RuleOf(int index) {
    if (index <= 1) return {60, 1, "60", "60"};
    if (index == 6) return {1, 1, "1", "1"};
    return {30, 0.01, "0.3", "0.5"};
}

// The product takes copies, lines and characters in 16 bits and margins in thousandths of an inch
// in 16 bits: values beyond what it can take are brought back into range here rather than failing
// the print later.
double Clamped(int index, double v) {
    // Copies need at least 1, the other boxes at least 0. Counts are rounded to whole numbers
    // while margins keep their decimals: 2.4 lines become 2, and a margin of 40 becomes 32.767.
    if (index == 6) return v < 1 ? 1 : (v > 32767 ? 32767 : std::nearbyint(v));
    if (index <= 1) return v < 0 ? 0 : (v > 32767 ? 32767 : std::nearbyint(v));
    return v < 0 ? 0 : (v > 32.767 ? 32.767 : v);
}

std::string Flag(bool v) { return v ? "True" : "False"; }

} // namespace

// These are the names SaveReg writes, in the same order, so a setting added to one belongs in the
// other. The list is built on the first call and the reference stays valid afterwards.
const std::vector<std::string>& PrintSettingsFieldNames() {
    static const std::vector<std::string> kNames = {
        "bBold",       "bItalic",     "bDateTime",  "bPageNumbers", "bUseFormSettings", "bPortLand", "bPageLength",
        "bPageWidth",  "iPagelength", "iPageWidth", "iBottom",      "iLeft",            "iRight",    "iTop",
        "iCopies",     "sPrinter",    "sFont",      "iFontSize",    "sFontScript"};
    return kNames;
}

// Gives the fewest digits that read back as the same number, with a decimal point whatever the
// locale: 60 gives "60" and 0.49 gives "0.49". The shorter of plain and exponent form is used, so
// 100000 would become "1e+05", while whole numbers up to 32767 stay plain.
std::string ShortestDecimal(double value) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

frmPrint::frmPrint(Globals& g, ReportDialogView* tabProp) : forms::Form("frmPrint"), g_(g), tabProp_(tabProp) {
    SetCaption("אפשרויות הדפסה");
    SetBorderStyle(3);
    SetShowInTaskbar(false);
    SetRightToLeft(true);
    SetKeyPreview(true);
    frmPrinter.SetCaption("אפשרויות מדפסת:");
    lblPrinter.SetCaption("בחירת &מדפסת");
    CmbOutput.SetStyle(2);
    cmdPrint.SetCaption("&אפשרויות");
    chkUseForm.SetCaption("שימוש בהגדרות עמוד ה&טופס");
    frmFont.SetCaption("אפשרויות גופן:");
    txtFont.SetLocked(true);
    CmdFont.SetCaption("א&פשרויות");
    frmPageWidth.SetCaption("רוחב עמוד:");
    frmPagelength.SetCaption("אורך עמוד:");
    frmMargin.SetCaption("שוליים (אינ'צים):");
    frmCopies.SetCaption("עותקים:");
    frmOrientation.SetCaption("כיווניות:");
    frmOther.SetCaption("אפשרויות נוספות:");
    const char* lengthCaptions[] = {"&התאמה לעמוד מדפסת", "&שורות:", "&רציף", "התאמה ל&עמוד מדפסת", "&תווים:", "&רציף"};
    for (int i = 0; i < 6; ++i) {
        optPagelength(i).SetCaption(lengthCaptions[i]);
        // The two choices are separate groups: choosing a length leaves the width alone.
        optPagelength(i).SetContainer(i < 3 ? &frmPagelength : &frmPageWidth);
    }
    for (forms::Control* c : {static_cast<forms::Control*>(&lblPrinter), static_cast<forms::Control*>(&CmbOutput),
                              static_cast<forms::Control*>(&cmdPrint), static_cast<forms::Control*>(&chkUseForm)})
        c->SetContainer(&frmPrinter);
    txtFont.SetContainer(&frmFont);
    CmdFont.SetContainer(&frmFont);
    for (int i = 0; i < 7; ++i) {
        forms::Frame* frame = i == 0 ? &frmPagelength : i == 1 ? &frmPageWidth : i == 6 ? &frmCopies : &frmMargin;
        txtLines(i).SetContainer(frame);
        VScroll1(i).SetContainer(frame);
        const SpinRule rule = RuleOf(i);
        VScroll1(i).SetMin(0);
        // With a centre of 60 the bar runs from 0 to 120 and rests in the middle, leaving room to
        // move both ways. The large change of 20 still counts as one step, because VScroll1_Change
        // looks only at the side of the centre.
        VScroll1(i).SetMax(rule.centre * 2);
        VScroll1(i).SetValue(rule.centre);
        VScroll1(i).SetLargeChange(20);
    }
    optPortLand(0).SetCaption("ל&אורך");
    optPortLand(1).SetCaption("לר&וחב");
    optPortLand(0).SetValue(true);
    Picture1.SetContainer(&frmOrientation);
    optPortLand.OnEach([this](forms::OptionButton& b) {
        b.SetContainer(&frmOrientation);
        b.OnClick = [this, i = b.Index()] { optPortLand_Click(i); };
    });
    chkDateTime(0).SetCaption("הכללת &תאריך ושעה");
    chkDateTime(1).SetCaption("הכללת מספר &עמוד");
    chkDateTime.OnEach([this](forms::CheckBox& b) { b.SetContainer(&frmOther); });
    Cmd(0).SetCaption("&אישור");
    Cmd(0).SetDefault(true);
    Cmd(2).SetCaption("&ביטול");
    cmdHelp.SetCaption("&עזרה");
    // The labels begin at index 2, hence the subtraction below. The order top, bottom, left,
    // right, copies matches the text boxes 2 to 6.
    const char* lineCaptions[] = {"&עליונים", "&תחתונים", "&שמאליים", "&ימניים", "&מספר עותקים:"};
    lblLines.OnEach([&](forms::Label& l) {
        l.SetCaption(lineCaptions[l.Index() - 2]);
        l.SetContainer(l.Index() == 6 ? &frmCopies : &frmMargin);
    });
    forms::ApplyLayout(*this, Layout());
    Cmd.OnEach([this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { Cmd_Click(i); }; });
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, 6000); };
    cmdPrint.OnClick = [this] { ShowPrinter(*this); };
    CmdFont.OnClick = [this] { ShowFontDialog(); };
    chkUseForm.OnClick = [this] { chkUseForm_Click(); };
    VScroll1.OnEach([this](forms::VScrollBar& b) { b.OnChange = [this, i = b.Index()] { VScroll1_Change(i); }; });
    txtLines.OnEach([this](forms::TextBox& b) {
        b.OnGotFocus = [this, i = b.Index()] { txtLines_GotFocus(i); };
        b.OnLostFocus = [this, i = b.Index()] { txtLines_LostFocus(i); };
    });
}

// Builds display text only; the store receives the separate Settings fields. A missing style
// leaves its space behind: Arial, 12, italic but not bold gives "Arial 12  Italic" with two
// spaces.
std::string frmPrint::FontText() const {
    return Settings.sFont + " " + std::to_string(Settings.iFontSize) + " " + (Settings.bBold ? "Bold" : "") + " " +
           (Settings.bItalic ? "Italic" : "");
}

void frmPrint::Form_Load() {
    // Filling the boxes and bars below must not count as spinning, so VScroll1_Change ignores
    // changes until this is cleared.
    bLoading_ = true;
    InitFormAppearance(g_, *this);
    // A key set by the opener wins over the selected tree node. The choice stays local here;
    // TargetKeyPath makes it again when saving.
    std::string key = sKey;
    if (!bGetDefaultSettings && key.empty() && g_.Tree != nullptr)
        if (auto node = g_.Tree->SelectedNode()) key = node->Key;
    // The settings come from the first source that has them: the favourite, then the global
    // defaults, then SetDefaultPrintSettings. Settings is emptied before each attempt, so nothing
    // from a failed read is mixed into the next.
    Settings = PrintSettings{};
    bool found = GetPrintSettings(g_, key, bGetDefaultSettings, Settings);
    if (!found && !bGetDefaultSettings) {
        Settings = PrintSettings{};
        found = GetPrintSettings(g_, std::string(), true, Settings);
    }
    if (!found) {
        Settings = PrintSettings{};
        found = SetDefaultPrintSettings(g_, Settings);
    }
    if (!found) {
        MsgBox(LoadResString(40001), vbOKOnly | g_.MsgBoxRtlFlags, g_.AppTitle);
        bLoading_ = false;
        // With no settings at all the form unloads itself while loading, which is why
        // ShowReportPrintSettings tests Loaded before showing it.
        Unload();
        return;
    }

    // An index outside its options can only come from an edited store: the built-in choice.
    const int orientation = Settings.bPortLand == 0 || Settings.bPortLand == 1 ? Settings.bPortLand : 1;
    optPortLand(orientation).SetValue(true);
    // The store holds the option index 0 or 1, whereas the printer dialog works with 1 or 2. This
    // call moves Settings.bPortLand to the second form.
    optPortLand_Click(orientation);
    optPagelength(Settings.bPageLength >= 0 && Settings.bPageLength <= 2 ? Settings.bPageLength : 2).SetValue(true);
    // The width options have the indexes 3 to 5. Values below 1 select 3, while 1, 2 and anything
    // above 5 select 5.
    const int width = Settings.bPageWidth < 1 ? 3 : (Settings.bPageWidth <= 5 && Settings.bPageWidth >= 3 ? Settings.bPageWidth : 5);
    optPagelength(width).SetValue(true);
    txtLines(0).SetText(std::to_string(Settings.iPagelength));
    txtLines(1).SetText(std::to_string(Settings.iPageWidth));

    CmbOutput.Clear();
    // This entry takes index 0, so printer number i stands at i + 1 in the list.
    CmbOutput.AddItem(kDefaultPrinter);
    int current = -1;
    // When the printers cannot be read, the dialog still opens with the entries added so far.
    try {
        const std::string now = ::Printer.DeviceName();
        for (int i = 0; i < ::Printers.Count(); ++i) {
            CmbOutput.AddItem(::Printers(i).DeviceName);
            if (::Printers(i).DeviceName == now) current = i + 1;
        }
    } catch (const vyk::com::VbError&) {
    }
    // The stored printer is looked up by its exact name. If it is gone, the current printer is
    // selected, and if that is unknown too, the list stays without a selection.
    int chosen = Settings.sPrinter.empty() ? -1 : CmbOutput.FindExact(Settings.sPrinter);
    if (chosen < 0) chosen = current;
    if (chosen >= 0) CmbOutput.SetListIndex(chosen);

    txtLines(4).SetText(ShortestDecimal(Settings.iLeft));
    txtLines(5).SetText(ShortestDecimal(Settings.iRight));
    txtLines(2).SetText(ShortestDecimal(Settings.iTop));
    txtLines(3).SetText(ShortestDecimal(Settings.iBottom));
    txtLines(6).SetText(std::to_string(Settings.iCopies));
    if (Settings.bUseFormSettings) chkUseForm.SetValue(1);
    if (Settings.bDateTime) chkDateTime(0).SetValue(1);
    if (Settings.bPageNumbers) chkDateTime(1).SetValue(1);
    txtFont.SetText(FontText());
    // Opened from the report's properties with its first form option off, the form's page settings
    // cannot apply, so the box is cleared and locked. This comes after the stored value has been
    // set, which it overrides.
    if (bFrmTabPropCalledme && tabProp_ != nullptr && !tabProp_->OptUseForm(0).Value()) {
        chkUseForm.SetValue(0);
        chkUseForm.SetEnabled(false);
    }
    bLoading_ = false;
}

void frmPrint::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void frmPrint::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode == 112) ShowHelpTopic(g_, 6000);
}

// Turns the option index 0 or 1 into the orientation 1 or 2 that ShowPrinter hands to the dialog
// and ApplyPrinterChoice turns back.
void frmPrint::optPortLand_Click(int Index) {
    Settings.bPortLand = static_cast<std::int16_t>(Index == 1 ? 2 : 1);
    Picture1.SetPicture(forms::Picture{Index == 1 ? "Land" : "Port"});
}

// The form's own page settings replace font, page size, margins, orientation and the other
// options, so those frames are disabled. Printer and copies stay available.
void frmPrint::chkUseForm_Click() {
    const bool enabled = chkUseForm.Value() != 1;
    for (forms::Frame* frame : {&frmFont, &frmPageWidth, &frmPagelength, &frmMargin, &frmOrientation, &frmOther})
        EnableFrameControls(*frame, enabled);
}

// Below the centre raises the number and above it lowers it, as the upper arrow reduces a scroll
// bar's value. Without a number in the box, raising inserts the rule's starting value and lowering
// changes nothing. No upper limit applies here; leaving the box and saving both enforce it.
void frmPrint::VScroll1_Change(int Index) {
    if (bLoading_ || bResettingBar_) return;
    const SpinRule rule = RuleOf(Index);
    forms::TextBox& box = txtLines(Index);
    const int value = VScroll1(Index).Value();
    double number = 0;
    const bool numeric = ParsePrintNumber(box.Text(), number);
    // Rounding to thousandths keeps the decimal steps of the margins readable (0.5 - 0.01 = 0.49).
    const auto stepped = [&](double v) { return std::nearbyint(v * 1000.0) / 1000.0; };
    if (value < rule.centre) {
        box.SetText(numeric ? ShortestDecimal(stepped(number + rule.step)) : rule.noNumber);
    } else if (value > rule.centre && numeric) {
        number = stepped(number - rule.step);
        // Copies stop at 1 and the other boxes at 0. A margin of 0.3 lowered to 0.29 also rounds
        // below 1 but is kept, because it is not negative.
        if (std::nearbyint(number) < 1) {
            if (Index == 6) number = 1;
            else if (number < 0) number = 0;
        }
        box.SetText(ShortestDecimal(number));
    }
    // Moving the bar back is itself a change, and without the flag it could enter this handler
    // again.
    bResettingBar_ = true;
    VScroll1(Index).SetValue(rule.centre);
    bResettingBar_ = false;
}

void frmPrint::txtLines_GotFocus(int Index) {
    forms::TextBox& box = txtLines(Index);
    box.SetSelStart(0);
    box.SetSelLength(static_cast<int>(box.Text().size()));
}

// A box without a number gets its reset value, which for margins is 0.5, not the 0.3 a spin would
// insert. A number within range keeps the text as typed; one outside is replaced, so 0 copies
// become 1.
void frmPrint::txtLines_LostFocus(int Index) {
    forms::TextBox& box = txtLines(Index);
    double number = 0;
    if (!ParsePrintNumber(box.Text(), number)) {
        box.SetText(RuleOf(Index).reset);
        return;
    }
    const double clamped = Clamped(Index, number);
    if (clamped != number) box.SetText(ShortestDecimal(clamped));
}

// Besides returning the path, this settles sKey: it is cleared for the global defaults and
// otherwise filled from the selected tree node if still empty.
std::string frmPrint::TargetKeyPath() {
    if (bGetDefaultSettings) {
        sKey.clear();
        return g_.SettingsRoot + "GlobalOptions";
    }
    if (sKey.empty() && g_.Tree != nullptr)
        if (auto node = g_.Tree->SelectedNode()) sKey = node->Key;
    return FavoriteKeyPath(g_, sKey);
}

bool frmPrint::SaveReg(const std::string& key) {
    // A given key replaces the current one, while an empty one keeps it. For the global defaults
    // TargetKeyPath drops it again.
    if (!key.empty()) sKey = key;
    const std::string path = TargetKeyPath();
    // The boxes are written as checked numbers, so that the print step never meets a value it
    // cannot pass on.
    const auto box = [this](int i) {
        double number = 0;
        // Repeats the check made on leaving a box, so saving does not depend on the focus having
        // moved: an unreadable margin is stored as 0.5.
        if (!ParsePrintNumber(txtLines(i).Text(), number)) ParsePrintNumber(RuleOf(i).reset, number);
        return ShortestDecimal(Clamped(i, number));
    };
    // If no option of a group is selected, the last one is written, the same choice Form_Load
    // makes for a value above its range.
    int length = 2, width = 5;
    for (int i = 0; i < 3; ++i)
        if (optPagelength(i).Value()) length = i;
    for (int i = 3; i < 6; ++i)
        if (optPagelength(i).Value()) width = i;
    // The orientation is written as the option index 0 or 1, the form Form_Load expects, and not
    // as the 1 or 2 kept in Settings.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"bBold", Flag(Settings.bBold)},
        {"bItalic", Flag(Settings.bItalic)},
        {"bDateTime", Flag(chkDateTime(0).Value() == 1)},
        {"bPageNumbers", Flag(chkDateTime(1).Value() == 1)},
        {"bUseFormSettings", Flag(chkUseForm.Value() == 1)},
        {"bPortLand", optPortLand(1).Value() ? "1" : "0"},
        {"bPageLength", std::to_string(length)},
        {"bPageWidth", std::to_string(width)},
        {"iPagelength", box(0)},
        {"iPageWidth", box(1)},
        {"iBottom", box(3)},
        {"iLeft", box(4)},
        {"iRight", box(5)},
        {"iTop", box(2)},
        {"iCopies", box(6)},
        {"sPrinter", CmbOutput.Text()},
        {"sFont", Settings.sFont},
        {"iFontSize", std::to_string(Settings.iFontSize)},
        {"sFontScript", std::to_string(Settings.iFontScript)},
    };
    bool ok = true;
    // One failed write does not stop the rest; the result is false if at least one failed.
    for (const auto& [name, value] : values)
        if (!SaveRegValueText(g_, HKEY_CURRENT_USER, path, name, value)) ok = false;
    return ok;
}

// Selects the first printer with exactly this name. Without a match, as when no device is called
// "Default Printer", or when the printers cannot be read, the current one stays selected.
void frmPrint::SetCurrentPrinter(const std::string& name) {
    try {
        for (int i = 0; i < ::Printers.Count(); ++i) {
            if (::Printers(i).DeviceName == name) {
                forms::SetCurrentPrinter(i);
                return;
            }
        }
    } catch (const vyk::com::VbError&) {
    }
}

void frmPrint::ShowFontDialog() {
    // Comes first because the fallback font below is taken from the current printer.
    SetCurrentPrinter(text::Trim(CmbOutput.Text()));
    try {
        CommonDialog1.SetFlags(0x16043);
        // Makes cancelling raise an error, which skips the assignments after ShowFont and so
        // leaves Settings untouched.
        CommonDialog1.SetCancelError(true);
        CommonDialog1.SetFontName(!txtFont.Text().empty() ? Settings.sFont : ::Printer.FontName());
        CommonDialog1.SetFontSize(Settings.iFontSize > 0 ? Settings.iFontSize : 14);
        CommonDialog1.SetFontBold(Settings.bBold);
        CommonDialog1.SetFontItalic(Settings.bItalic);
        CommonDialog1.SetMin(10);
        CommonDialog1.SetMax(72);
        CommonDialog1.ShowFont();
        Settings.sFont = text::Trim(text::UpToNul(CommonDialog1.FontName()));
        Settings.bBold = CommonDialog1.FontBold();
        Settings.bItalic = CommonDialog1.FontItalic();
        // Settings keeps whole sizes, so 11.25 becomes 11.
        Settings.iFontSize = static_cast<std::int16_t>(std::nearbyint(CommonDialog1.FontSize()));
        txtFont.SetText(FontText());
    } catch (const vyk::com::VbError& e) {
        if (e.Number() == 32755) return; // cancelled: nothing changes
        MsgBox(e.Description(), vbInformation | g_.MsgBoxRtlFlags, Caption());
    }
}

void frmPrint::ShowPrinter(forms::Form& owner) {
    if (owner.hWnd() == nullptr) return;
    // The "Default Printer" entry is not a device name, so the current printer's name is used in
    // its place.
    std::string name = CmbOutput.Text() == kDefaultPrinter ? std::string() : CmbOutput.Text();
    try {
        if (name.empty()) name = ::Printer.DeviceName();
    } catch (const vyk::com::VbError&) {
    }
    name = text::Trim(name).substr(0, 32);
    SetCurrentPrinter(name);
    double copies = 1;
    // An unreadable number of copies opens the dialog with 1, whatever the failed parse left in
    // the variable.
    if (!ParsePrintNumber(txtLines(6).Text(), copies)) copies = 1;
    try {
        CommonDialog1.SetFlags(0xC004C);
        CommonDialog1.SetCancelError(true);
        // With this on, the dialog's choice becomes the current printer, which is why its name is
        // read from Printer below and not from the dialog.
        CommonDialog1.SetPrinterDefault(true);
        CommonDialog1.SetOrientation(Settings.bPortLand);
        CommonDialog1.SetCopies(static_cast<int>(copies));
        CommonDialog1.ShowPrinter();
    } catch (const vyk::com::VbError&) {
        return; // cancelled: nothing changes
    }
    try {
        Settings.sPrinter = text::UpToNul(::Printer.DeviceName());
        Settings.iCopies = static_cast<std::int16_t>(CommonDialog1.Copies());
        Settings.bPortLand = static_cast<std::int16_t>(CommonDialog1.Orientation());
        // SaveReg takes printer, orientation and copies from the controls, so the new Settings
        // values must be carried over to them.
        ApplyPrinterChoice("Printer");
    } catch (const vyk::com::VbError&) {
    }
}

void frmPrint::ApplyPrinterChoice(const std::string& what) {
    if (what != "Printer") return;
    const int at = CmbOutput.FindExact(Settings.sPrinter);
    // A printer missing from the list leaves the earlier selection in place.
    if (at >= 0) CmbOutput.SetListIndex(at);
    if (Settings.bPortLand > 0 && Settings.bPortLand <= 2) {
        // Orientation 1 or 2 becomes option 0 or 1; anything else leaves the buttons as they are.
        const int option = Settings.bPortLand - 1;
        optPortLand(option).SetValue(true);
        optPortLand_Click(option);
    }
    txtLines(6).SetText(std::to_string(Settings.iCopies));
}

void frmPrint::Cmd_Click(int Index) {
    // The empty key keeps the one already set, or lets TargetKeyPath find it. Other indexes close
    // the dialog without writing.
    if (Index == 0) SaveReg(std::string());
    Unload();
}

void ShowReportPrintSettings(Globals& g, ReportDialogView& owner) {
    try {
        frmPrint print(g, &owner);
        // Must be set before Load, because Form_Load reads it to decide whether the form's page
        // settings may be chosen.
        print.bFrmTabPropCalledme = true;
        print.Load();
        DoEvents();
        if (print.Loaded()) print.Show(vbModal, &owner.Window);
    } catch (const vyk::com::VbError&) {
        // The dialog reports its own failures; the properties dialog stays open.
    }
}

} // namespace vykbv
