// MaybeMessageBox and the run-time layout of CMsgBox.
#include "support/kvtrace/MaybeMessageBox.h"

#include "platform/kvbytstr/strings.h"
#include "platform/kvbytstr/system.h"
#include "platform/kvccsmgr/profile.h"
#include "platform/mfc/module.h"
#include "platform/win32/system.h"
#include "support/kvtrace/CTraceManager.h"

#include "platform/forms/App.h"

#include <algorithm>
#include <string>

// Asks a question in a box laid out at run time and can remember the answer. MaybeMessageBox first
// looks for a stored answer; with none it fills a CMsgBox, runs it and may store the result, and
// it traces the call either way. The box's public fields must be set before DoModal, because
// OnInitDialog sizes the window and makes the controls from them. The button handlers end the
// dialog with the button's own id, which becomes the caller's answer.
IMPLEMENT_DYNAMIC(CMsgBox, CDialogEx)

BEGIN_MESSAGE_MAP(CMsgBox, CDialogEx)
    ON_BN_CLICKED(IDYES, OnYes)
    ON_BN_CLICKED(IDNO, OnNo)
    ON_BN_CLICKED(IDABORT, OnAbort)
    ON_BN_CLICKED(IDIGNORE, OnIgnore)
    ON_BN_CLICKED(IDRETRY, OnRetry)
    ON_BN_CLICKED(IDOK, OnOK)
    ON_BN_CLICKED(IDCANCEL, OnCancel)
    ON_BN_CLICKED(IDC_MSGBOX_CHECK, OnCheck)
END_MESSAGE_MAP()

namespace {

// MeasureLine multiplies by this and MeasureWrapped divides by it, so both must use the same
// value, or a line measured to fit would be wrapped.
constexpr LONG kCharWidth = 6;    // the dialog font's average character, in pixels
constexpr LONG kLineHeight = 13;  // one line of the dialog font
constexpr DWORD kRtlStyles = WS_EX_RIGHT | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR;

struct ButtonDef {
    int id;
    UINT label;
};

// The low four bits of type choose the set; a value without a case, MB_OK included, gives a single
// OK. The order is left to right on screen, and OnInitDialog counts the default button in it, so
// reordering a set changes which button is the default.
std::vector<ButtonDef> ButtonsFor(UINT type) {
    switch (type & 0x0F) {
    case MB_OKCANCEL: return {{IDOK, 32979}, {IDCANCEL, 32975}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, 32974}, {IDRETRY, 32981}, {IDIGNORE, 32977}};
    case MB_YESNOCANCEL: return {{IDYES, 32982}, {IDNO, 32978}, {IDCANCEL, 32975}};
    case MB_YESNO: return {{IDYES, 32982}, {IDNO, 32978}};
    case MB_RETRYCANCEL: return {{IDRETRY, 32981}, {IDCANCEL, 32975}};
    default: return {{IDOK, 32979}};
    }
}

// Width of one line without prefix processing: characters (not bytes) times the average width.
LONG MeasureLine(const std::string& line) {
    LONG n = 0;
    for (unsigned char c : line) {
        // UTF-8 continuation bytes (binary 10xxxxxx) are skipped: "Größe" has 7 bytes but counts
        // as 5 characters, so 30 pixels.
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n * kCharWidth;
}

// Height of the text word-wrapped at width: lines break at line ends and between words.
LONG MeasureWrapped(const std::string& text, LONG width) {
    // At least one character a line: with 0 the loop that breaks long words would never end.
    LONG maxChars = std::max<LONG>(1, width / kCharWidth);
    LONG lines = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Greedy wrap of this line's words.
        LONG used = 0;
        LONG lineCount = 1;
        std::size_t i = 0;
        while (i < line.size()) {
            std::size_t j = line.find(' ', i);
            std::string word = line.substr(i, j == std::string::npos ? std::string::npos : j - i);
            LONG w = MeasureLine(word) / kCharWidth;
            // The 1 is the space before the word. At 10 characters a line, "hello big world" uses
            // 5, then 9, then would need 15, so "world" starts a second line and the height is 26.
            LONG need = used == 0 ? w : used + 1 + w;
            if (need > maxChars && used > 0) {
                ++lineCount;
                used = w;
            } else {
                used = need;
            }
            while (used > maxChars) {  // a word longer than the line breaks inside
                ++lineCount;
                used -= maxChars;
            }
            if (j == std::string::npos) break;
            i = j + 1;
        }
        lines += lineCount;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines * kLineHeight;
}

// The lines of the message, each ending at its first CR LF, else at its first LF.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t crlf = text.find("\r\n", start);
        std::size_t cut = crlf;
        std::size_t skip = 2;
        if (crlf == std::string::npos) {
            cut = text.find('\n', start);
            skip = 1;
        }
        if (cut == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, cut - start));
        start = cut + skip;
    }
    return lines;
}

} // namespace

// The reading order is taken from the resources here, before DoModal; OnInitDialog only reads the
// flag.
CMsgBox::CMsgBox(CWnd* pParent) : CDialogEx(IDD_MSGBOX, pParent) { m_bRightToLeft = ResourcesAreBiDi(nullptr); }

CMsgBox::~CMsgBox() = default;

INT_PTR CMsgBox::DoModal() { return CDialogEx::DoModal(nullptr); }

void CMsgBox::CreateFontA() {
    GetDefaultGUIFont(&m_font, 0);
    m_bHasFont = true;
}

// Works in a fixed order: styles, button set, icon, widths, text height, window size, then the
// controls. The text width has to be settled first, since the wrapped height, the client size and
// the positions follow from it.
BOOL CMsgBox::OnInitDialog() {
    using vyk::mfc::ControlKind;
    using vyk::mfc::DialogUnitsToPixelsX;
    using vyk::mfc::DialogUnitsToPixelsY;
    const LONG mx = DialogUnitsToPixelsX(6), my = DialogUnitsToPixelsY(6);
    const LONG bw = DialogUnitsToPixelsX(50), bh = DialogUnitsToPixelsY(14);
    const LONG cw = DialogUnitsToPixelsX(10), ch = DialogUnitsToPixelsY(10);
    const LONG ix = GetSystemMetrics(SM_CXICON), iy = GetSystemMetrics(SM_CYICON);

    if (m_bRightToLeft) ModifyStyleEx(0, kRtlStyles);
    SetWindowText(App.Title().c_str());

    std::vector<ButtonDef> buttons = ButtonsFor(m_nType);
    if (m_bRightToLeft) std::reverse(buttons.begin(), buttons.end());
    const int n = static_cast<int>(buttons.size());
    int defIndex = -1;
    // Bits 8 to 11 name the default button: MB_DEFBUTTON2 (0x100) gives 1, MB_DEFBUTTON3 (0x200)
    // gives 2, other values the first.
    switch ((m_nType >> 8) & 0x0F) {
    case 1: defIndex = 1; break;
    case 2: defIndex = 2; break;
    default: defIndex = 0; break;
    }
    // The buttons were reversed above, so the index is mirrored as well: of three, 0 becomes 2.
    if (m_bRightToLeft) defIndex = n - defIndex - 1;
    const LONG rowWidth = n * bw + (n - 1) * mx;

    // An icon is implied when none is asked for (the traced type stays the caller's).
    UINT type = m_nType;
    if ((type & 0xF0) == 0) {
        UINT b = type & 0x0F;
        if (b == 0 || b == 1) type |= MB_ICONEXCLAMATION;
        else if (b == 3 || b == 4) type |= MB_ICONQUESTION;
    }
    UINT icon = type & 0xF0;
    bool hasIcon = icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION || icon == MB_ICONASTERISK;

    LONG minWidth = rowWidth;
    RECT workArea{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    LONG maxWidth = ((workArea.right - workArea.left) * 3) / 5;
    if (hasIcon) {
        // The icon and its margin take their share of both limits, since textWidth covers the text
        // alone.
        minWidth -= mx + ix;
        maxWidth -= mx + ix;
    }
    CreateFontA();

    CStringA checkLabel;
    LoadStringA(checkLabel, 32976, nullptr);
    const LONG checkWidth = std::max(cw, MeasureLine(checkLabel.str())) + 15;

    LONG textWidth = checkWidth;
    for (const auto& line : SplitLines(m_strText.str())) textWidth = std::max(textWidth, MeasureLine(line));
    // The upper limit is applied first, so the lower one wins if they conflict: text wraps at
    // three fifths of the work area, but the box does not get narrower than its button row.
    textWidth = std::min(textWidth, maxWidth);
    textWidth = std::max(textWidth, minWidth);
    LONG textHeight = MeasureWrapped(m_strText.str(), textWidth);
    // The halved term is the x position of the centred button row. If the row starts left of the
    // icon's right edge, a short text would let it run into the icon, so the text height is raised
    // to the icon's. With mx 9, ix 32, text 120 and row 159 the term is (59 + 120 - 159) / 2 = 10,
    // less than 41.
    if (hasIcon && textHeight < iy && (3 * mx + ix + textWidth - rowWidth) / 2 < mx + ix) textHeight = iy;

    const LONG width = 2 * mx + textWidth + (hasIcon ? mx + ix : 0);
    const LONG height = 4 * my + textHeight + bh + ch;
    m_nTextWidth = textWidth;
    m_nTextHeight = textHeight;
    m_clientSize = CSize{width, height};
    SetWindowSize(width, height);

    if (hasIcon) {
        LONG left = m_bRightToLeft ? width - mx - ix : mx;
        vyk::mfc::DialogItem item{IDC_MSGBOX_ICON, ControlKind::Icon, std::to_string(icon), CRect(left, my, left + ix, my + iy), 0};
        CreateControl(item);
    }
    {
        LONG left = hasIcon ? 2 * mx + ix : mx;
        if (m_bRightToLeft) left = (hasIcon ? width - 2 * mx - ix : width - mx) - textWidth;
        vyk::mfc::DialogItem item{IDC_MSGBOX_TEXT, ControlKind::Static, m_strText.str(),
                                  CRect(left, my, left + textWidth, my + textHeight), m_bRightToLeft ? kRtlStyles : 0};
        CreateControl(item);
    }
    LONG top = 2 * my + textHeight;
    LONG left = std::max<LONG>(0, (width - rowWidth) / 2);
    std::vector<CWnd*> made;
    for (const auto& b : buttons) {
        CStringA label;
        LoadStringA(label, b.label, nullptr);
        vyk::mfc::DialogItem item{b.id, ControlKind::PushButton, label.str(), CRect(left, top, left + bw, top + bh), 0};
        made.push_back(CreateControl(item));
        left += bw + mx;
    }
    {
        LONG ctop = top + bh + my;
        LONG cleft = (width - mx - checkWidth) / 2;
        vyk::mfc::DialogItem item{IDC_MSGBOX_CHECK, ControlKind::CheckBox, checkLabel.str(),
                                  CRect(cleft, ctop, cleft + checkWidth + mx, ctop + ch), m_bRightToLeft ? kRtlStyles : 0};
        if (CWnd* check = CreateControl(item)) check->SetCheck(m_bTicked ? BST_CHECKED : BST_UNCHECKED);
    }

    CDialogEx::OnInitDialog();
    if (!m_bContextHelp) ModifyStyleEx(WS_EX_CONTEXTHELP, 0);
    // The index can be out of range: MB_OK with MB_DEFBUTTON2 gives 1 for a single button, or -1
    // when mirrored. Then no default button and no focus are set.
    if (defIndex >= 0 && defIndex < n && made[static_cast<std::size_t>(defIndex)] != nullptr) {
        CWnd* def = made[static_cast<std::size_t>(defIndex)];
        def->SetDefaultButton(TRUE);
        GotoDlgCtrl(def);
    }
    return FALSE;  // the focus is set (or deliberately left unset)
}

void CMsgBox::OnOK() { EndDialog(IDOK); }
void CMsgBox::OnCancel() { EndDialog(IDCANCEL); }
void CMsgBox::OnYes() { EndDialog(IDYES); }
void CMsgBox::OnNo() { EndDialog(IDNO); }
void CMsgBox::OnAbort() { EndDialog(IDABORT); }
void CMsgBox::OnIgnore() { EndDialog(IDIGNORE); }
void CMsgBox::OnRetry() { EndDialog(IDRETRY); }

// Copied at each click because MaybeMessageBox reads m_bTicked after DoModal, when the control is
// gone.
void CMsgBox::OnCheck() {
    if (CWnd* check = GetDlgItem(IDC_MSGBOX_CHECK)) m_bTicked = check->GetCheck() == BST_CHECKED;
}

BOOL CMsgBox::OnHelpInfo(HELPINFO* pHelpInfo) {
    // A help request meant for another window that is in front is not this box's to answer.
    if (CWnd* active = GetActiveWindow(); active != nullptr && active != this) return FALSE;
    if (pHelpInfo != nullptr && pHelpInfo->iContextType == HELPINFO_WINDOW && m_nHelpID != 0) {
        WinHelp(m_nHelpID + 0x30000, HELP_CONTEXT);
        return TRUE;
    }
    return CDialogEx::OnHelpInfo(pHelpInfo);
}

BOOL CMsgBox::OnCommandHelp() {
    if (m_nHelpID != 0) WinHelp(m_nHelpID + 0x30000, HELP_CONTEXT);
    else WinHelp(0, HELP_INDEX);
    return TRUE;
}

// A stored answer is returned without building a dialog; -1, the default of the profile read,
// means that none is stored. For example, No with the check box ticked stores 7 (IDNO), and later
// calls with this scope and key return 7 and trace it as suppressed.
int MaybeMessageBox(LPCSTR lpszScope, LPCSTR lpszKey, LPCSTR lpszText, UINT nType, UINT nHelpID, bool bContextHelp) {
    int answer = static_cast<int>(KVGetProfileDWORD(lpszScope, "SuppressedMessages", lpszKey, static_cast<DWORD>(-1), 0));
    BOOL suppressed = FALSE;
    if (answer == -1) {
        CMsgBox box(nullptr);
        box.m_strText = lpszText;
        box.m_nType = nType;
        box.m_nHelpID = nHelpID;
        box.m_bContextHelp = bContextHelp;
        box.m_bTicked = FALSE;
        answer = static_cast<int>(box.DoModal());
        // Cancel and a failed DoModal (-1) are not stored, so the question comes up again next
        // time.
        if (answer != IDCANCEL && answer != -1 && box.m_bTicked) {
            KVWriteProfileDWORD(lpszScope, "SuppressedMessages", lpszKey, static_cast<DWORD>(answer), 0);
        }
    } else {
        suppressed = TRUE;
    }
    GetTraceManager()->TraceMessageBox(lpszText, nType, nHelpID, suppressed, answer);
    return answer;
}

int MaybeMessageBox(LPCSTR lpszScope, LPCSTR lpszKey, UINT nTextID, UINT nType, UINT nHelpID, bool bContextHelp) {
    CStringA text;
    text.LoadString(nTextID, nullptr);
    return MaybeMessageBox(lpszScope, lpszKey, text.GetString(), nType, nHelpID != 0 ? nHelpID : nTextID, bContextHelp);
}

int MaybeMessageBox(LPCSTR lpszScope, LPCSTR lpszKey, UINT nTextID, HINSTANCE hModule, UINT nType, UINT nHelpID,
                    bool bContextHelp) {
    CStringA text;
    LoadStringA(text, nTextID, hModule);
    // Unlike the overload above, a help id of 0 is not replaced by the text id, so such a box has
    // no help page of its own.
    return MaybeMessageBox(lpszScope, lpszKey, text.GetString(), nType, nHelpID, bContextHelp);
}
