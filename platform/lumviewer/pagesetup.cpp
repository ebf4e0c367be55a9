// The viewer control's page setup dialog.
#include "platform/lumviewer/pagesetup.h"

#include "platform/mfc/module.h"
#include "platform/mfc/msgbox.h"

#include <cmath>
#include <cstdlib>
#include <string>

// Lets the user edit the page setup that printing uses. The constructor copies the current setup,
// DoModal builds the form, OnInitDialog fills it from the copy, and OnOK reads it back into a
// second copy. That one replaces the dialog's own only after the margins parse, the whole setup
// passes the framework's check and the framework has stored it. Margins are held in thousandths of
// an inch and shown as inches, with Inches and ParseInches converting between them.
IMPLEMENT_DYNAMIC(LvPageSetupDlg, CDialog)

namespace {

HINSTANCE ControlModule() {
    HINSTANCE module = vyk::mfc::FindResourceModule("LvViewerControl");
    return module != nullptr ? module : vyk::mfc::RegisterResourceModule("LvViewerControl");
}

std::string Inches(LONG thousandths) {
    char text[32];
    // 750 gives 0.75 and 8500 gives 8.5, since %g drops trailing zeros. Its six significant digits
    // hold any margin ParseInches accepts, up to 100 inches, to the thousandth.
    std::snprintf(text, sizeof(text), "%g", thousandths / 1000.0);
    return text;
}

// A margin as typed, in thousandths of an inch; false when it is not a number.
bool ParseInches(const CStringA& text, LONG& out) {
    std::string s = text.GetString();
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // Accepts an inch mark, as in 0.75". A lone mark is kept, so that the number test below
    // rejects it.
    if (s.size() > 1 && s.back() == '"') s.pop_back();
    const char* begin = s.c_str();
    while (*begin == ' ') ++begin;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // Refuses text with no number, text left over after it as in 1.5x, and the inf and nan that
    // strtod reads. The limit of 100 also keeps the product below within a LONG. On refusal out
    // stays untouched.
    if (end == begin || *end != '\0' || !std::isfinite(value) || std::abs(value) > 100) return false;
    // Rounds to the nearest thousandth: 0.7506 becomes 751, where a plain cast would give 750.
    out = static_cast<LONG>(std::lround(value * 1000));
    return true;
}

} // namespace

LvPageSetupDlg::LvPageSetupDlg() : CDialog(kTemplate), m_setup(vyk::mfc::CurrentPageSetup()) {}

INT_PTR LvPageSetupDlg::DoModal() {
    using vyk::mfc::ControlKind;
    vyk::mfc::DialogTemplate tmpl;
    tmpl.caption = "Page Setup";
    tmpl.size = CSize{372, 272};
    tmpl.items = {{1100, ControlKind::GroupBox, "Paper", CRect(12, 8, 360, 64)},
                  {kIdPaperLabel, ControlKind::Static, "Si&ze:", CRect(24, 30, 80, 50)},
                  {kIdPaper, ControlKind::ListBox, "", CRect(84, 26, 348, 56)},
                  {1110, ControlKind::GroupBox, "Orientation", CRect(12, 72, 132, 160)},
                  {kIdPortrait, ControlKind::RadioButton, "P&ortrait", CRect(24, 94, 124, 114)},
                  {kIdLandscape, ControlKind::RadioButton, "L&andscape", CRect(24, 124, 124, 144)},
                  {1120, ControlKind::GroupBox, "Margins (inches)", CRect(144, 72, 360, 160)},
                  {kIdLeftLabel, ControlKind::Static, "&Left:", CRect(152, 96, 196, 114)},
                  {kIdLeft, ControlKind::Edit, "", CRect(196, 92, 244, 114)},
                  {kIdRightLabel, ControlKind::Static, "&Right:", CRect(250, 96, 302, 114)},
                  {kIdRight, ControlKind::Edit, "", CRect(302, 92, 352, 114)},
                  {kIdTopLabel, ControlKind::Static, "&Top:", CRect(152, 128, 196, 146)},
                  {kIdTop, ControlKind::Edit, "", CRect(196, 124, 244, 146)},
                  {kIdBottomLabel, ControlKind::Static, "&Bottom:", CRect(250, 128, 302, 146)},
                  {kIdBottom, ControlKind::Edit, "", CRect(302, 124, 352, 146)},
                  {IDOK, ControlKind::DefPushButton, "OK", CRect(196, 228, 274, 256)},
                  {IDCANCEL, ControlKind::PushButton, "Cancel", CRect(282, 228, 360, 256)}};
    const HINSTANCE module = ControlModule();
    vyk::mfc::RegisterDialogTemplate(module, kTemplate, std::move(tmpl));
    return DoModalFrom(module);
}

BOOL LvPageSetupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CWnd* list = GetDlgItem(kIdPaper)) {
        const auto& papers = vyk::mfc::Papers();
        for (std::size_t i = 0; i < papers.size(); ++i) {
            const vyk::mfc::Paper& p = papers[i];
            list->AddString((std::string(p.name) + " (" + Inches(p.size.cx) + " x " + Inches(p.size.cy) + " in)").c_str());
            // OnOK takes the selected row as an index into Papers(), so the rows must keep that
            // order with none left out.
            if (p.id == m_setup.paper) list->SetCurSel(static_cast<int>(i));
        }
    }
    CheckDlgButton(kIdPortrait, m_setup.orientation == DMORIENT_PORTRAIT ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kIdLandscape, m_setup.orientation == DMORIENT_LANDSCAPE ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kIdLeft, Inches(m_setup.margins.left).c_str());
    SetDlgItemText(kIdRight, Inches(m_setup.margins.right).c_str());
    SetDlgItemText(kIdTop, Inches(m_setup.margins.top).c_str());
    SetDlgItemText(kIdBottom, Inches(m_setup.margins.bottom).c_str());
    return TRUE;
}

void LvPageSetupDlg::OnOK() {
    vyk::mfc::PageSetup setup = m_setup;
    if (CWnd* list = GetDlgItem(kIdPaper)) {
        const int chosen = list->GetCurSel();
        const auto& papers = vyk::mfc::Papers();
        // With no row selected the paper stays as it was.
        if (chosen >= 0 && static_cast<std::size_t>(chosen) < papers.size()) setup.paper = papers[static_cast<std::size_t>(chosen)].id;
    }
    // Neither button checked counts as portrait.
    setup.orientation = IsDlgButtonChecked(kIdLandscape) == BST_CHECKED ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    const struct {
        int id;
        LONG* value;
    } margins[] = {{kIdLeft, &setup.margins.left}, {kIdTop, &setup.margins.top}, {kIdRight, &setup.margins.right}, {kIdBottom, &setup.margins.bottom}};
    for (const auto& m : margins) {
        // Writes into the local setup through the pointer. The first bad field stops the loop,
        // gets the focus and leaves m_setup unchanged.
        if (!ParseInches(GetDlgItemText(m.id), *m.value)) {
            AfxMessageBox("Enter each margin in inches, as a number such as 0.75.", MB_ICONEXCLAMATION);
            GotoDlgCtrl(GetDlgItem(m.id));
            return;
        }
    }
    // Needs the paper, orientation and all four margins in place, since the check takes the setup
    // as a whole.
    const std::string problem = vyk::mfc::CheckPageSetup(setup);
    if (!problem.empty()) {
        AfxMessageBox(problem.c_str(), MB_ICONEXCLAMATION);
        return;
    }
    if (!vyk::mfc::SetPageSetup(setup)) {
        AfxMessageBox("The page setup could not be kept.", MB_ICONEXCLAMATION);
        return;
    }
    // Set only once the setup is stored, so Setup() does not report values that were refused.
    m_setup = setup;
    EndDialog(IDOK);
}
