// The in-cell grid editor of the report properties dialog: editing starts on a click, a double
// click or a typed character, the text goes back into the cell when the edit ends, the arrow keys
// move between rows, global variable names stay unique and the Variables grid's check column
// toggles its picture.
#include "vykbv/properties/cFlexGridWrapper.h"

#include "platform/forms/Form.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/TabbedDialog.h"
#include "platform/win32/codepage.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/Text.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

constexpr int kVariablesTab = 4;
constexpr int kBlank = 32;

// The character a key code stands for: ASCII as it is, 128-255 (and the two-byte codes that come
// as negative numbers) in the ANSI code page, as Chr would give them.
std::string CharacterOf(int code) {
    if (code > 0 && code < 0x80) return std::string(1, static_cast<char>(code));
    std::string bytes;
    if (code > 0 && code < 0x100) {
        bytes = std::string(1, static_cast<char>(code));
    } else {
        const unsigned value = static_cast<unsigned>(code) & 0xFFFFu;
        bytes = {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    }
    return vyk::codepage::AnsiToUtf8(bytes);
}

} // namespace

cFlexGridWrapper::cFlexGridWrapper(const Globals& g, forms::FlexGrid& grid, forms::TextBox& editor, bool formTab)
    : Msflex(&grid), Textx1(&editor), bFormTab(formTab), g_(g) {
    Textx1->SetVisible(false);
    Textx1->OnGotFocus = [this] { Textx1_GotFocus(); };
    Textx1->OnLostFocus = [this] { Textx1_LostFocus(); };
    Textx1->OnKeyDown = [this](int& KeyCode, int Shift) { Textx1_KeyDown(KeyCode, Shift); };
    Textx1->OnKeyPress = [this](int& KeyAscii) { Textx1_KeyPress(KeyAscii); };
    Msflex->OnClick = [this] { Msflex_Click(); };
    Msflex->OnDblClick = [this] { Msflex_DblClick(); };
    Msflex->OnKeyPress = [this](int& KeyAscii) { Msflex_KeyPress(KeyAscii); };
    Msflex->OnLeaveCell = [this] { Msflex_LeaveCell(); };
    Msflex->OnGotFocus = [this] { Msflex_GotFocus(); };
    Msflex->OnScroll = [this] { Msflex_Scroll(); };
}

int cFlexGridWrapper::ParentTab() const {
    const auto* tabs = dynamic_cast<const forms::TabbedDialog*>(Msflex->Parent().FindControl("Tabstrip1"));
    return tabs ? tabs->Tab() : -1;
}

bool cFlexGridWrapper::EditingGlobalName() const {
    return bFormTab && ParentTab() != kVariablesTab && Msflex->Col() == 1;
}

void cFlexGridWrapper::Dispatch(int code) {
    if (!bFormTab || ParentTab() != kVariablesTab) BeginCellEdit(code);
    else HandleCellAction(code);
}

void cFlexGridWrapper::Msflex_Click() {
    if (bNameRefused_) {
        // The click that ended the refused edit moved the current cell: back to the name.
        bNameRefused_ = false;
        ReopenName();
        return;
    }
    Dispatch(kBlank);
}
void cFlexGridWrapper::Msflex_DblClick() { Dispatch(kBlank); }
void cFlexGridWrapper::Msflex_KeyPress(int& KeyAscii) { Dispatch(KeyAscii); }

void cFlexGridWrapper::BeginCellEdit(int code) {
    // An empty grid has only its headings, which are not data to edit.
    if (Msflex->Row() < Msflex->FixedRows() || Msflex->Col() < Msflex->FixedCols()) return;
    Textx1->Font().Name = Msflex->CellFontName();
    Textx1->Font().Size = Msflex->CellFontSize();
    if (code > kBlank || code < 0) {
        Textx1->SetText(CharacterOf(code));
        Textx1->SetSelStart(1);
    } else {
        Textx1->SetText(Msflex->Text());
        Textx1->SetSelStart(1000);
    }
    Textx1->Move(Msflex->Left() + Msflex->CellLeft(), Msflex->Top() + Msflex->CellTop(), Msflex->CellWidth(),
                 Msflex->CellHeight());
    Textx1->SetVisible(true);
    iEditRow = Msflex->Row();
    Textx1->SetFocus();
}

void cFlexGridWrapper::HandleCellAction(int code) {
    const int lastCol = Msflex->Cols() - 1;
    const int firstEditable = Msflex->Cols() == 5 ? 3 : 2;
    const int col = Msflex->Col();
    if (col < firstEditable) return;
    if (col != lastCol) {
        BeginCellEdit(code);
        return;
    }
    if (code != kBlank || Msflex->Row() < Msflex->FixedRows()) return;
    const auto* pictures = dynamic_cast<const forms::ImageList*>(Msflex->Parent().FindControl("Image_checkBox"));
    if (!pictures || !pictures->HasKey("check") || !pictures->HasKey("uncheck")) return;
    const forms::Picture check = pictures->ListImages("check").Picture;
    if (Msflex->CellPicture() == check) Msflex->SetCellPicture(pictures->ListImages("uncheck").Picture);
    else if (Msflex->Text() != LoadResString(41096)) Msflex->SetCellPicture(check);
}

bool cFlexGridWrapper::IsNameUnique(const std::string& text) {
    const std::string wanted = text::UCase(text);
    for (int r = 1; r < Msflex->Rows(); ++r)
        if (r != iEditRow && text::UCase(Msflex->TextMatrix(r, 1)) == wanted) return false;
    return true;
}

void cFlexGridWrapper::Textx1_GotFocus() {
    if (!bFormTab) return;
    if (ParentTab() == kVariablesTab) Textx1->SetMaxLength(0); // a value there has no length rule
    else Textx1->SetMaxLength(Msflex->Col() == 1 ? 17 : 55);
}

void cFlexGridWrapper::Textx1_LostFocus() {
    if (EditingGlobalName() && Msflex->Parent().Name() == "frmTabProp" && !text::Trim(Textx1->Text()).empty() &&
        !IsNameUnique(Textx1->Text())) {
        MsgBox(LoadResString(41105), vbCritical | g_.MsgBoxRtlFlags, g_.AppTitle);
        ReopenName();
        bNameRefused_ = true;
        return;
    }
    bNameRefused_ = false;
    Commit();
}

void cFlexGridWrapper::ReopenName() {
    try {
        // Hidden first, so that moving back to the name cell does not commit the refused name.
        Textx1->SetVisible(false);
        Msflex->SetRow(iEditRow);
        Msflex->SetCol(1);
        BeginCellEdit(kBlank);
    } catch (...) {
        // The grid may have lost the row meanwhile; the name then stays as it was.
    }
}

void cFlexGridWrapper::Textx1_KeyDown(int& KeyCode, int Shift) {
    (void)Shift;
    bNameRefused_ = false;
    const bool ending = KeyCode == vbKeyEscape || KeyCode == vbKeyReturn || KeyCode == vbKeyDown || KeyCode == vbKeyUp;
    if (!ending) return;
    if (EditingGlobalName() && !IsNameUnique(Textx1->Text())) {
        Textx1_LostFocus();
        return;
    }
    switch (KeyCode) {
    case vbKeyEscape:
        Textx1->SetVisible(false);
        break;
    case vbKeyReturn:
        Msflex->SetFocus();
        break;
    case vbKeyDown:
        Msflex->SetFocus();
        DoEvents();
        if (Msflex->Row() < Msflex->Rows() - 1) Msflex->SetRow(Msflex->Row() + 1);
        break;
    case vbKeyUp:
        Msflex->SetFocus();
        DoEvents();
        if (Msflex->Row() > Msflex->FixedRows()) Msflex->SetRow(Msflex->Row() - 1);
        break;
    default:
        break;
    }
}

void cFlexGridWrapper::Textx1_KeyPress(int& KeyAscii) {
    if (KeyAscii == vbKeyReturn) KeyAscii = 0;
}

void cFlexGridWrapper::Commit() {
    if (!Textx1->Visible()) return;
    Msflex->SetText(Textx1->Text());
    Textx1->SetVisible(false);
}

void cFlexGridWrapper::Msflex_LeaveCell() {
    if (!bNameRefused_) Commit();
}
void cFlexGridWrapper::Msflex_GotFocus() {
    if (!bNameRefused_) Commit();
}
void cFlexGridWrapper::Msflex_Scroll() { Commit(); }

} // namespace vykbv
