// The value list editor of a report variable.
#include "vykbv/variables/frmVarList.h"

#include "platform/win32/window.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/WindowProcModule.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/CalculatedDate.h"
#include "vykbv/variables/Variables.h"
#include "vykbv/variables/frmDate.h"

namespace vykbv {
namespace {

// Edits a list of values in a list box and stores it for the variable in the grid's current row.
// The opener must pass the grid and choose the storage place before the load, because Form_Load
// reads the list through both. Adding, removing and moving change only the list box, and Cancel
// unloads without storing. OK joins the entries with "||", writes them to the place the load reads
// from, then marks the grid's cell.
constexpr long kHelpContext = 28000;

} // namespace

// A single bar inside a value passes, as in "a|b". A bar at an edge does not: "a|" joined to "b"
// gives "a|||b", where the place of the separator is ambiguous. An empty value passes here, so
// callers that don't want one must test for it themselves.
bool IsStorableListValue(const std::string& value) {
    return value.find("||") == std::string::npos && (value.empty() || (value.front() != '|' && value.back() != '|'));
}

frmVarList::frmVarList(Globals& g) : forms::Form("frmVarList"), g_(g) {
    SetRightToLeft(true);
    SetKeyPreview(true);
    SetHelpContextID(kHelpContext);
    SetCaption("רשימת ערכי משתנה");
    cmdAdd.SetCaption("&הוספה");
    cmdRemove.SetCaption("ה&סרה");
    cmdMove(0).SetCaption("הזזה למ&עלה");
    cmdMove(1).SetCaption("הזזה למ&טה");
    chkUserAdd.SetCaption("המשתמשים רשאים להוסיף ערכים משלהם בהרצה");
    cmdOK.SetCaption("&אישור");
    cmdCancel.SetCaption("&ביטול");
    cmdHelp.SetCaption("&עזרה");
    forms::ApplyLayout(*this, Layout());
    // Enter in the text box adds the value instead of closing the dialog.
    cmdAdd.SetDefault(true);
    cmdAdd.SetEnabled(false);
    cmdRemove.SetEnabled(false);
    cmdMove.OnEach([this](forms::CommandButton& b) {
        b.SetEnabled(false);
        // The index is captured by value, so each button keeps its own direction: 0 up, 1 down.
        b.OnClick = [this, i = b.Index()] { cmdMove_Click(i); };
    });
    cmdOK.SetEnabled(false);
    cmdCancel.SetCancel(true);
    Timer1.SetInterval(100);
    Timer1.SetEnabled(true);

    txtAddText.OnChange = [this] { txtAddText_Change(); };
    cmdAdd.OnClick = [this] { cmdAdd_Click(); };
    lstVarValues.OnClick = [this] { SetListButtons(true); };
    lstVarValues.OnDblClick = [this] {
        if (lstVarValues.ListIndex() >= 0) txtAddText.SetText(lstVarValues.Text());
    };
    cmdRemove.OnClick = [this] { cmdRemove_Click(); };
    cmdOK.OnClick = [this] { cmdOK_Click(); };
    cmdCancel.OnClick = [this] { Unload(); };
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, kHelpContext); };
    // One-shot: the timer stops itself on its first tick, and the window is hooked then only if it
    // is visible and not hooked already.
    Timer1.OnTimer = [this] {
        Timer1.SetEnabled(false);
        if (Visible() && IsCompiledBuild() && !IsWindowHooked(hWnd())) HookVarListWindow(*this);
    };
}

// Only the addresses are kept, so the grid and the pictures must outlive this form.
void frmVarList::setMSflex(forms::FlexGrid& grid, const forms::ImageList* hidePictures) {
    grid_ = &grid;
    hidePictures_ = hidePictures;
}

// Gives an empty key when there is no tree or no selected node.
std::string frmVarList::NodeKey() const {
    if (!g_.Tree) return std::string();
    const auto node = g_.Tree->SelectedNode();
    return node ? node->Key : std::string();
}

void frmVarList::Form_Load() {
    InitFormAppearance(g_, *this);
    const int n = grid_ ? grid_->Row() : 0;
    // A row outside the records leaves both texts empty, so the dialog opens with no values and
    // the box unticked.
    const bool record = bPlaceDataInArray && n >= 0 && n < static_cast<int>(g_.PromptRowInfo.size());
    std::string list, flag;
    if (bPlaceDataInArray) {
        if (record) {
            list = g_.PromptRowInfo[n].ValueList;
            flag = g_.PromptRowInfo[n].UserAdd;
        }
    } else {
        const std::string key = NodeKey();
        list = ReadVarListValues(g_, key, static_cast<std::int16_t>(n));
        flag = text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, key),
                                      "VarL" + std::to_string(n) + "chkUserAdd"));
    }
    if (!list.empty()) {
        for (const std::string& item : SplitAtDoubleBars(list)) lstVarValues.AddItem(item);
        cmdOK.SetEnabled(true);
    }
    chkUserAdd.SetValue(text::Trim(flag) == "1" ? 1 : 0);
}

void frmVarList::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void frmVarList::Form_KeyDown(int& KeyCode, int Shift) {
    (void)Shift;
    // 112 is F1; key preview lets the form see it whichever control has the focus.
    if (KeyCode == 112) ShowHelpTopic(g_, kHelpContext);
}

void frmVarList::Form_Resize() {
    lstVarValues.SetWidth(Width() - 1875);
    txtAddText.SetWidth(Width() - 1875);
}

void frmVarList::txtAddText_Change() {
    const std::string text = txtAddText.Text();
    // A value holding the list separator would come back as several values.
    cmdAdd.SetEnabled(!text.empty() && lstVarValues.FindExact(text) < 0 && IsStorableListValue(text));
}

void frmVarList::cmdAdd_Click() {
    // Keeps out text that the change handler turned down: empty, already listed or not storable.
    if (!cmdAdd.Enabled()) return;
    lstVarValues.AddItem(txtAddText.Text());
    lstVarValues.SetListIndex(lstVarValues.NewIndex());
    SetListButtons(true);
    txtAddText.SetFocus();
    // The added text stays in the box and is now a duplicate, but no change event follows to
    // disable the button.
    cmdAdd.SetEnabled(false);
}

bool frmVarList::FindSelectedValue(bool remove, int& index) {
    const int selected = lstVarValues.ListIndex();
    if (selected < 0) return false;
    index = selected;
    if (!remove) return true;
    lstVarValues.RemoveItem(selected);
    if (lstVarValues.ListCount() > 0) {
        // The selection stays at the same place, or moves to the new last entry. Removing index 2
        // of three values leaves two, so index 1 is selected.
        index = selected < lstVarValues.ListCount() ? selected : lstVarValues.ListCount() - 1;
        lstVarValues.SetListIndex(index);
    }
    return true;
}

void frmVarList::cmdRemove_Click() {
    int index = 0;
    SetListButtons(FindSelectedValue(true, index));
}

void frmVarList::cmdMove_Click(int Index) {
    int i = 0;
    if (!FindSelectedValue(false, i)) return;
    const int other = Index == 0 ? i - 1 : i + 1;
    // The first entry can't go up nor the last one down; moving up from 2 swaps entries 2 and 1
    // and selects 1.
    if (other < 0 || other >= lstVarValues.ListCount()) return;
    const std::string moved = lstVarValues.List(i);
    lstVarValues.SetList(i, lstVarValues.List(other));
    lstVarValues.SetList(other, moved);
    lstVarValues.SetListIndex(other);
}

void frmVarList::SetListButtons(bool enabled) {
    cmdRemove.SetEnabled(enabled);
    cmdOK.SetEnabled(enabled);
    const int count = lstVarValues.ListCount(), selected = lstVarValues.ListIndex();
    // With fewer than two entries there is nothing to swap.
    if (count < 2) {
        cmdMove(0).SetEnabled(false);
        cmdMove(1).SetEnabled(false);
        return;
    }
    cmdMove(1).SetEnabled(selected == count - 1 ? false : enabled);
    cmdMove(0).SetEnabled(selected == 0 ? false : enabled);
}

void frmVarList::cmdOK_Click() {
    std::string joined;
    // "a", "b" and "c" become "a||b||c"; an empty list gives an empty text.
    for (int i = 0; i < lstVarValues.ListCount(); ++i) joined += (i ? "||" : "") + lstVarValues.List(i);
    const std::string flag = chkUserAdd.Value() == 1 ? "1" : "0";
    const int n = grid_ ? grid_->Row() : 0;
    if (bPlaceDataInArray) {
        if (n >= 0 && n < static_cast<int>(g_.PromptRowInfo.size())) {
            g_.PromptRowInfo[n].ValueList = joined;
            g_.PromptRowInfo[n].UserAdd = flag;
        }
    } else {
        const std::string key = NodeKey();
        // The delete must come before the save, or it would remove the list just written.
        DeleteVarListValues(g_, static_cast<std::int16_t>(n), key);
        SaveVarListValues(g_, static_cast<std::int16_t>(n), key, joined);
        SaveRegValueText(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, key), "VarL" + std::to_string(n) + "chkUserAdd", flag);
    }
    if (grid_) {
        // The marker goes into the current cell, so this must run before the column changes below.
        PutMarkerInGrid(*grid_, LoadResString(41096));
        // A list value is never hidden.
        const bool stack = grid_->Cols() == 5;
        // The hide pictures are in column 4 of a five-column grid and in column 3 otherwise. The
        // current column is left one before that, even when no pictures were given.
        grid_->SetCol(stack ? 4 : 3);
        if (hidePictures_) {
            try {
                if (grid_->CellPicture() == hidePictures_->ListImages("check").Picture)
                    grid_->SetCellPicture(hidePictures_->ListImages("uncheck").Picture);
            } catch (...) {
                // A list without the pictures leaves the cell alone.
            }
        }
        grid_->SetCol(stack ? 3 : 2);
    }
    Unload();
}

} // namespace vykbv
