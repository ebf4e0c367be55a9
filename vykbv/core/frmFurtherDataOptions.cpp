// The further data options dialog: load from GlobalOptions, the name-box rules, save on OK.
#include "vykbv/core/frmFurtherDataOptions.h"

#include <algorithm>

#include "platform/com/vbstrings.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Edits the default sheet or table name and the text appended to it, both kept in the registry
// under GlobalOptions. The constructor sets the captions and wires the handlers; Form_Load then
// fills the controls with bLoading_ set. OK runs SaveFurtherDataOptions before unloading, while
// Cancel unloads without writing. The output application is asked for through the
// chosenApplication callback whenever it is needed, and it decides whether the overwrite box takes
// part and whether a long name is cut.
constexpr int kHelpContext = 12000;
constexpr long kSprelliNameLength = 15;


} // namespace

frmFurtherDataOptions::frmFurtherDataOptions(Globals& g, std::function<std::string()> chosenApplication)
    : forms::Form("frmFurtherDataOptions"), g_(g), chosenApplication_(std::move(chosenApplication)) {
    SetCaption("אפשרויות נתונים נוספות");
    SetWidth(4800);
    SetHeight(2940);
    SetHelpContextID(kHelpContext);
    SetKeyPreview(true);
    SetBorderStyle(3);
    SetShowInTaskbar(false);
    SetRightToLeft(true);
    lblFurtherOptions.SetCaption("שם גליון המשמש כברירת מחדל");
    OptSheetTableName(0).SetCaption("שימוש בשם זה");
    OptSheetTableName(1).SetCaption("שימוש בשם אובייקט Vyk");
    txtDefaultDataName.SetMaxLength(100);
    lblAppendName.SetCaption("לצרף אל שם הגליון את:");
    Cmd(0).SetCaption("&אישור");
    Cmd(0).SetDefault(true);
    Cmd(2).SetCaption("&ביטול");
    cmdHelp.SetCaption("&עזרה");
    forms::ApplyLayout(*this, Layout());
    OptSheetTableName.OnEach([this](forms::OptionButton& b) {
        b.OnClick = [this, i = b.Index()] { OptSheetTableName_Click(i); };
    });
    Cmd.OnEach([this](forms::CommandButton& b) { b.OnClick = [this, i = b.Index()] { Cmd_Click(i); }; });
    txtDefaultDataName.OnKeyPress = [this](int& KeyAscii) { txtDefaultDataName_KeyPress(KeyAscii); };
    cmdHelp.OnClick = [this] { cmdHelp_Click(); };
}

bool frmFurtherDataOptions::IsAccess() const {
    // Without a callback both application tests answer false. Blanks around the two texts are
    // ignored, but letter case counts.
    return chosenApplication_ && text::Trim(chosenApplication_()) == text::Trim(LoadResString(36));
}

bool frmFurtherDataOptions::IsSprelli() const {
    return chosenApplication_ && text::Trim(chosenApplication_()) == text::Trim(LoadResString(35));
}

void frmFurtherDataOptions::Form_Load() {
    bLoading_ = true;
    InitFormAppearance(g_, *this);
    const std::string key = g_.SettingsRoot + "GlobalOptions";
    const auto value = [&](const char* name) { return text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, key, name)); };
    if (IsAccess()) {
        ChkAccessOverWriteData.SetEnabled(true);
        lblFurtherOptions.SetCaption(LoadResString(21000));
        lblAppendName.SetCaption(LoadResString(21001));
        ChkAccessOverWriteData.SetCaption(LoadResString(21002));
        const std::string overwrite = value("bDefaultDataOverWrite");
        // With nothing stored the box keeps the state it already has; any stored text other than
        // "1" clears it.
        if (!overwrite.empty()) ChkAccessOverWriteData.SetValue(overwrite == "1" ? 1 : 0);
    } else {
        ChkAccessOverWriteData.SetVisible(false);
    }
    const std::string name = value("sDefaultDataName");
    txtDefaultDataName.SetText(name.empty() ? LoadResString(21003) : name);
    // Only "1" picks the second option; a missing or different value falls back to using the name
    // in the box.
    const int option = value("bOptSheetTableName") == "1" ? 1 : 0;
    OptSheetTableName(option).SetValue(true);
    OptSheetTableName(1 - option).SetValue(false);
    // Called directly so that the name box is enabled or greyed to match the option, whether or
    // not setting the values above raised a click.
    OptSheetTableName_Click(option);
    std::string position = value("iAppStr");
    if (position.empty()) position = "0";
    FillOutputCombo(g_, position, cmbAppend, "FurtherDataOptions", false);
    bLoading_ = false;
}

void frmFurtherDataOptions::OptSheetTableName_Click(int index) { txtDefaultDataName.SetEnabled(index == 0); }

void frmFurtherDataOptions::txtDefaultDataName_KeyPress(int&) {
    if (bLoading_) return;
    // The spreadsheet program takes sheet names of at most 15 characters.
    // Characters, not bytes: a Hebrew name cut by bytes would end in half a letter.
    if (IsSprelli() && ::Len(txtDefaultDataName.Text()) > kSprelliNameLength) {
        // Keep the caret where it was (within the cut name), so the key lands where it was typed.
        const int caret = std::min(txtDefaultDataName.SelStart(), static_cast<int>(kSprelliNameLength));
        // A 20-character name with the caret at 18 becomes its first 15 characters with the caret
        // at 15; a caret at 4 stays at 4. The caret is read before this line because replacing the
        // text can move it.
        txtDefaultDataName.SetText(::Left(txtDefaultDataName.Text(), kSprelliNameLength));
        txtDefaultDataName.SetSelStart(caret);
    }
}

void frmFurtherDataOptions::SaveFurtherDataOptions() {
    const std::string key = g_.SettingsRoot + "GlobalOptions";
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "bOptSheetTableName", OptSheetTableName(0).Value() ? "0" : "1");
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "sDefaultDataName", text::Trim(txtDefaultDataName.Text()));
    // Written for Access alone: with another application the box is hidden and was not loaded, so
    // saving it would replace the stored choice with a state the user never saw.
    if (IsAccess())
        SaveRegValueText(g_, HKEY_CURRENT_USER, key, "bDefaultDataOverWrite",
                         ChkAccessOverWriteData.Value() == 1 ? "1" : "0");
    const int position = cmbAppend.ListIndex();
    // No selection gives -1, which is stored as 0, the same position Form_Load assumes when
    // nothing is stored.
    SaveRegValueText(g_, HKEY_CURRENT_USER, key, "iAppStr", std::to_string(position < 0 ? 0 : position));
}

void frmFurtherDataOptions::Cmd_Click(int index) {
    if (index == 0) {
        SaveFurtherDataOptions();
        Unload();
    } else if (index == 2) {
        Unload();
    }
}

void frmFurtherDataOptions::cmdHelp_Click() { ShowHelpTopic(g_, kHelpContext); }

void frmFurtherDataOptions::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode == 0x70) ShowHelpTopic(g_, kHelpContext); // F1
}

} // namespace vykbv
