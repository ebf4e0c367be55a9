// The copy options dialog: what its load shows from the ObjectCopy record and the paste target, and
// what OK stores.
#include "vykbv/catalogue/frmCopyOptions.h"

#include <cmath>

#include "platform/com/conversions.h"
#include "platform/win32/window.h"
#include "vykbv/catalogue/CommitScope.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/core/Text.h"

namespace vykbv {
namespace {

// Form_Load and SaveCopyOptions both build their path here, so what OK writes is what the next
// load reads. No separator is added between the two parts.
std::string Key(const Globals& g) { return g.SettingsRoot + "ObjectCopy"; }

// A stored number within 0..last, else -1: a value out of range falls back to the default.
int StoredIndex(const std::string& value, int last) {
    // Empty and non-numeric text is turned away before Val, so it cannot pass for a stored 0.
    if (value.empty() || !::IsNumeric(vyk::com::Variant(value))) return -1;
    // Rounds down before the range test: with last = 2, "1.7" gives 1, "3" gives -1, and "-0.5"
    // becomes -1 and is refused.
    const double n = std::floor(::Val(std::string_view(value)));
    return n >= 0 && n <= last ? static_cast<int>(n) : -1;
}

// Index of the option that is on, or 0 when none is. The scan runs downwards and keeps overwriting
// its result, so the lowest index wins if several are on; Exists skips gaps in the array.
template <class Array>
int Chosen(Array& options) {
    int chosen = 0;
    for (int i = options.UBound(); i >= options.LBound(); --i)
        if (options.Exists(i) && options(i).Value()) chosen = i;
    return chosen;
}

} // namespace

// abc is stored as ABC, while "Abc" typed with its double quotes keeps its case. The empty test
// must come first, since the next one looks at the first character.
std::string CopyOwnerText(const std::string& typed) {
    if (!typed.empty() && typed[0] == '"') return text::Trim(typed);
    return text::UCase(text::Trim(typed));
}

frmCopyOptions::frmCopyOptions(Globals& g, forms::TreeView& tree) : forms::Form("frmCopyOptions"), g_(g), tree_(tree) {
    SetCaption("העתקת אובייקטים של Vyk");
    SetShowInTaskbar(false);
    SetRightToLeft(true);
    SetBorderStyle(3);
    SetHelpContextID(13000);
    frmWhen.SetCaption("בעת העתקת אובייקטים של Vyk");
    frmGeneral.SetCaption("כללי");
    frmOwner.SetCaption("בעלים");
    frmTable.SetCaption("אפשרויות טבלה");
    // The order is fixed by the stored value: the index of the chosen button becomes iPromptMode,
    // so 0 asks for each object, 1 once per owner and 2 only on a conflict.
    const char* prompts[] = {"שאלה לגבי כל אובייקט", "שאלה פעם אחת לכל בעלים", "שאלה רק בעת התנגשות"};
    optCopy.OnEach([&prompts, this](forms::OptionButton& o) {
        o.SetCaption(prompts[o.Index()]);
        o.SetContainer(&frmGeneral);
    });
    chkSurpessErrorMessages.SetCaption("מניעת הצגת כל הודעות השגיאה");
    chkOverWrite.SetCaption("החלפה תמיד");
    OptCopyOwner(0).SetCaption("שימוש בבעלים הקיימים של האובייקט");
    OptCopyOwner(1).SetCaption("שימוש בבעלים הבאים:");
    OptCopyOwner.OnEach([this](forms::OptionButton& o) { o.SetContainer(&frmOwner); });
    optReplaceData(0).SetCaption("החלפת כל הנתונים הקיימים");
    optReplaceData(1).SetCaption("הוספה לנתונים הקיימים");
    optReplaceData.OnEach([this](forms::OptionButton& o) { o.SetContainer(&frmTable); });
    lblServers.SetCaption("בהעתקה בין שרתים יש לבצע שמירה אחרי כל");
    lblRows.SetCaption("שורות");
    WireCommitScope(txtCommit, VScroll1);
    Cmd(2).SetCaption("&אישור");
    Cmd(2).SetDefault(true);
    Cmd(3).SetCaption("&ביטול");
    Cmd(3).SetCancel(true);
    cmdHelp.SetCaption("&עזרה");
    // Places repeat from frame to frame (optCopy 0 and OptCopyOwner 0 both sit at 120, 300), so
    // they have meaning only inside their frames; the containers are therefore set before
    // ApplyLayout.
    for (forms::Frame* f : {&frmGeneral, &frmOwner, &frmTable}) f->SetContainer(&frmWhen);
    chkSurpessErrorMessages.SetContainer(&frmGeneral);
    chkOverWrite.SetContainer(&frmGeneral);
    cmbOwner.SetContainer(&frmOwner);
    forms::ApplyLayout(*this, Layout());
    Cmd(2).OnClick = [this] {
        // The choices are read from the controls, so they are stored before the window unloads.
        SaveCopyOptions();
        g_.bDialogCancelled = false;
        Unload();
    };
    Cmd(3).OnClick = [this] {
        g_.bDialogCancelled = true;
        Unload();
    };
    cmdHelp.OnClick = [this] { ShowHelpTopic(g_, 13000); };
}

void frmCopyOptions::Form_Load() {
    InitFormAppearance(g_, *this);
    // The flag starts as "not cancelled", so each way of giving up has to set it: the Cancel
    // button does so itself, the close box through Form_QueryUnload.
    g_.bDialogCancelled = false;
    const auto value = [this](const char* name) { return text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, Key(g_), name)); };
    const int general = StoredIndex(value("General"), 2);
    optCopy(general < 0 ? 0 : general).SetValue(true);
    // A check box has three states, hence the upper limit of 2. A missing or unusable value leaves
    // the box as it stands, whereas the option groups fall back to their first button.
    const int overwrite = StoredIndex(value("OverWrite"), 2);
    if (overwrite >= 0) chkOverWrite.SetValue(overwrite);
    const int suppress = StoredIndex(value("SurpessErrorMessages"), 2);
    if (suppress >= 0) chkSurpessErrorMessages.SetValue(suppress);
    const int owner = StoredIndex(value("Owner"), 1);
    // Must precede the owner list below, which looks at this option to choose the text it
    // proposes.
    OptCopyOwner(owner < 0 ? 0 : owner).SetValue(true);
    const std::string useThisOwner = value("UseThisOwner");
    const int table = StoredIndex(value("Table"), 1);
    optReplaceData(table < 0 ? 0 : table).SetValue(true);
    txtCommit.SetText(value("CommitScope"));

    const forms::Node* target = tree_.SelectedItem();
    if (target && target->Children() > 0) {
        // Lists the target and all its siblings from the first one on; a root node has no parent
        // to ask, so FirstSibling serves there.
        const forms::Node* first = target->Parent() ? target->Parent()->Child() : target->FirstSibling();
        for (const forms::Node* n = first; n; n = n->Next()) cmbOwner.AddItem(n->Text());
        // Keeping owners proposes the target folder's name, otherwise the stored owner appears.
        // The folder " " trims to an empty text.
        cmbOwner.SetText(OptCopyOwner(0).Value() ? text::Trim(target->Text()) : useThisOwner);
    } else {
        cmbOwner.SetText("");
    }
    // Objects without an owner have none to keep, so the second option is forced and the first
    // locked. An empty proposal is then replaced by the first listed owner, if there is one.
    if (g_.bCopyFromBlankOwner) {
        OptCopyOwner(1).SetValue(true);
        OptCopyOwner(0).SetEnabled(false);
        if (cmbOwner.ListCount() > 0 && cmbOwner.Text().empty()) cmbOwner.SetText(cmbOwner.List(0));
    }
    HourglassOff(g_);
}

// Each choice goes to two places: the registry as text, for the next time the dialog opens, and
// g.CopySettings, for the copy that follows.
void frmCopyOptions::SaveCopyOptions() {
    CopySettingsRecord& s = g_.CopySettings;
    const auto store = [this](const char* name, std::string value) {
        SaveRegValue(g_, HKEY_CURRENT_USER, Key(g_), name, value);
    };
    const int prompt = Chosen(optCopy);
    store("General", std::to_string(prompt));
    s.iPromptMode = static_cast<std::int16_t>(prompt);
    store("OverWrite", std::to_string(chkOverWrite.Value()));
    store("SurpessErrorMessages", std::to_string(chkSurpessErrorMessages.Value()));
    // Only 1 counts as on. The third state, 2, is written to the registry and shown again, but the
    // copy sees it as off.
    s.bAlwaysOverWrite = chkOverWrite.Value() == 1;
    s.bSuppressCopyErrors = chkSurpessErrorMessages.Value() == 1;
    const int owner = Chosen(OptCopyOwner);
    store("Owner", std::to_string(owner));
    s.bKeepObjectOwner = owner == 0;
    // Normalised once for both places, so registry and record agree. It is stored even when the
    // existing owners are kept, and the dialog can propose it again later.
    const std::string ownerText = CopyOwnerText(cmbOwner.Text());
    store("UseThisOwner", ownerText);
    s.sUseThisOwner = ownerText;
    const int table = Chosen(optReplaceData);
    store("Table", std::to_string(table));
    s.bAppendTableData = table == 1;
    const std::string commit = text::Trim(txtCommit.Text());
    store("CommitScope", commit);
    s.sCommitScope = commit;
    // Set last, when the fields above are filled.
    s.bCopyOptionsSet = true;
}

// An Unload called by the OK or Cancel button arrives with a different mode, so the answer that
// button has just set is not overwritten.
void frmCopyOptions::Form_QueryUnload(int&, int UnloadMode) {
    // Closing the window confirms nothing: the paste stops as after Cancel.
    if (UnloadMode == vbFormControlMenu) g_.bDialogCancelled = true;
}

void frmCopyOptions::Form_Activate() {
    SaveMainWindowHandle(g_, static_cast<long>(vyk::windows::HandleToNumber(hWnd())));
}

void frmCopyOptions::Form_KeyDown(int& KeyCode, int) {
    // 112 is the key code of F1.
    if (KeyCode == 112) ShowHelpTopic(g_, 13000);
}

} // namespace vykbv
