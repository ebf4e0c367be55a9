// The trace options page: its fields and list, the file checks, browse and delete, and acceptance.
#include "support/kvtrace/COptionsTracePage.h"

#include "platform/kvbytstr/strings.h"
#include "platform/kvccsmgr/profile.h"
#include "platform/mfc/msgbox.h"
#include "platform/win32/machine.h"
#include "support/kvtrace/CTraceManager.h"
#include "support/kvtrace/MaybeMessageBox.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

// Loads the trace settings from the profile into a path field and a check list, and writes them
// back only when the sheet accepts the page. OnInitDialog fills m_listed in step with the list, so
// that later code can go from a list position to its table row and back, whatever the mask left
// out. The button handlers first call UpdateData(TRUE), which runs the file check through
// DoDataExchange and ends the handler when it fails. Validate stores the path and levels, then
// passes the path to the trace manager.
IMPLEMENT_DYNAMIC(COptionsTracePage, CPropertyPageExtKV)

BEGIN_MESSAGE_MAP(COptionsTracePage, CPropertyPageExtKV)
    ON_BN_CLICKED(IDC_TRACE_BROWSE, OnFile1Browse)
    ON_BN_CLICKED(IDC_TRACE_CLEARFILES, OnClearFiles)
    ON_BN_CLICKED(IDC_TRACE_CLEARALL, OnClearAll)
    ON_CLBN_CHKCHANGE(IDC_TRACE_AREAS, OnChkChange)
END_MESSAGE_MAP()

namespace {

// level is the value written under key when the row is ticked. maskBit does not follow from the
// row's place in the table: row 0, for example, has bit 0x10.
struct AreaRow {
    UINT label;
    const char* key;
    DWORD level;
    int maskBit;
};

// In list order.
const AreaRow kAreas[] = {
    {33455, "DDMTraceLevel", 2, 0x10},         {33463, "TCPTraceLevel", 3, 0x1},
    {33454, "CPICTraceLevel", 3, 0x2},         {33451, "CLITraceLevel", 1, 0x4},
    {33592, "ODBCTraceLevel", 1, 0x8},         {34632, "MessagesTraceLevel", 1, 0x200},
    {35172, "DynamicSQLTraceLevel", 1, 0x400}, {33456, "EmbeddedSQLTraceLevel", 1, 0x40},
    {33462, "SQLAMTraceLevel", 1, 0x20},       {33460, "REXXTraceLevel", 1, 0x80},
    {34527, "MailTraceLevel", 1, 0x100},
};
// Indices into kAreas that Validate uses to find the areas needing a question; reordering the
// table means changing these too.
constexpr int kRowDDM = 0, kRowTCP = 1, kRowCPIC = 2, kRowCLI = 3, kRowODBC = 4;

int (*g_deleteFile)(const char*) = ::unlink;

DWORD Level(const char* key) { return KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", key, 0, 0); }

} // namespace

COptionsTracePage::COptionsTracePage(int nAreaMask) : CPropertyPageExtKV(IDD_OPTIONS_TRACE, 0), m_nAreaMask(nAreaMask) {}

COptionsTracePage::~COptionsTracePage() = default;

// With mask 0x5 only rows 1 and 3 are listed, so m_listed is {1, 3}: row 3 gives position 1 and
// row 0 gives -1.
int COptionsTracePage::ListPosition(int row) const {
    for (std::size_t i = 0; i < m_listed.size(); ++i) {
        if (m_listed[i] == row) return static_cast<int>(i);
    }
    return -1;
}

BOOL COptionsTracePage::OnInitDialog() {
    CPropertyPageExtKV::OnInitDialog();
    if (CWnd* edit = GetDlgItem(IDC_TRACE_FILE1)) edit->LimitText(260);
    m_strFileName = KVGetProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", nullptr, 0);
    if (m_strFileName.IsEmpty()) {
        std::string folder;
        const char* temp = std::getenv("TEMP");
        // An unset or overlong TEMP falls back to the machine's folder, and if that lookup throws,
        // the folder becomes "/". The suggested path is only shown here; Validate is what stores
        // it.
        if (temp != nullptr && std::strlen(temp) < 260) {
            folder = temp;
        } else {
            try {
                folder = vyk::machine::Subfolder("windows").string();
            } catch (const std::exception&) {
                folder.clear();
            }
        }
        if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
        CStringA name;
        if (LoadStringA(name, 33464, nullptr)) m_strFileName = folder + name.str();
    }
    m_listed.clear();
    if (CWnd* areas = Areas()) {
        areas->ResetContent();
        for (int row = 0; row < static_cast<int>(std::size(kAreas)); ++row) {
            if ((m_nAreaMask & kAreas[row].maskBit) == 0) continue;
            CStringA label;
            LoadStringA(label, kAreas[row].label, nullptr);
            int pos = areas->AddString(label);
            areas->SetItemCheck(pos, Level(kAreas[row].key) != 0 ? BST_CHECKED : BST_UNCHECKED);
            // The nth entry must describe the nth list line. This holds while AddString appends; a
            // sorted list would pair ticks with the wrong profile keys.
            m_listed.push_back(row);
        }
    }
    OnChkChange();
    UpdateData(FALSE);
    return TRUE;
}

void COptionsTracePage::DoDataExchange(CDataExchange* pDX) {
    CPropertyPageExtKV::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_TRACE_FILE1, m_strFileName);
    // Failing the exchange makes UpdateData(TRUE) return FALSE, which is how the handlers learn
    // that the path was refused.
    if (pDX->m_bSaveAndValidate && !ValidateTraceFile()) pDX->Fail();
}

BOOL COptionsTracePage::ValidateTraceFile() {
    if (!m_strFileName.IsEmpty()) {
        // Opening for writing is the test itself. It leaves an empty file behind when none
        // existed, and without O_TRUNC an existing trace keeps its contents.
        int fd = ::open(m_strFileName, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return TRUE;
        }
        GotoDlgCtrl(GetDlgItem(IDC_TRACE_FILE1));
        AfxMessageBox(40505u, MB_OK, 40505u);
        return FALSE;
    }
    // An empty path is accepted only while no area is ticked.
    CWnd* areas = Areas();
    for (int i = 0; areas != nullptr && i < areas->GetCount(); ++i) {
        if (areas->GetItemCheck(i) != 0) {
            GotoDlgCtrl(GetDlgItem(IDC_TRACE_FILE1));
            AfxMessageBox(33459u, MB_OK, 33459u);
            return FALSE;
        }
    }
    return TRUE;
}

void COptionsTracePage::OnChkChange() {
    bool any = false;
    CWnd* areas = Areas();
    for (int i = 0; areas != nullptr && i < areas->GetCount(); ++i) any = any || areas->GetItemCheck(i) != 0;
    if (CWnd* clearAll = GetDlgItem(IDC_TRACE_CLEARALL)) clearAll->EnableWindow(any ? TRUE : FALSE);
}

void COptionsTracePage::OnClearAll() {
    if (!UpdateData(TRUE)) return;
    CWnd* areas = Areas();
    for (int i = 0; areas != nullptr && i < areas->GetCount(); ++i) areas->SetItemCheck(i, BST_UNCHECKED);
    OnChkChange();
    UpdateData(FALSE);
}

void COptionsTracePage::OnFile1Browse() { OnFileBrowse(); }

void COptionsTracePage::OnFileBrowse() {
    if (!UpdateData(TRUE)) return;
    CStringA start = m_strFileName;
    CStringA filter, title;
    LoadStringA(filter, 33457, nullptr);
    LoadStringA(title, 33458, nullptr);
    // The default extension: the first pattern without its "*.".
    CStringA defExt;
    int first = filter.Find('|');
    if (first >= 0) {
        int second = filter.Find('|', first + 1);
        // For a filter "Trace|*.trc|", first is 5 and second is 11, so Mid(8, 3) yields "trc".
        if (second >= 0) defExt = filter.Mid(first + 3, second - (first + 3));
    }
    while (true) {
        CFileDialogEx dlg(TRUE, defExt, start, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, filter, nullptr);
        dlg.m_ofn.lpstrTitle = title.str();
        if (dlg.DoModal() == IDOK) {
            m_strFileName = dlg.GetPathName();
            UpdateData(FALSE);
            break;
        }
        // The dialog rejects a malformed starting name before the user can choose anything, so it
        // is opened again without one. start is then empty, so this retry happens at most once.
        if (dlg.CommDlgExtendedError() == FNERR_INVALIDFILENAME && !start.IsEmpty()) {
            start.Empty();
            continue;
        }
        break;
    }
    GotoDlgCtrl(GetDlgItem(IDC_TRACE_FILE1));
}

void COptionsTracePage::OnClearFiles() {
    if (!UpdateData(TRUE)) return;
    if (MaybeMessageBox(KV_PROFILE_SCOPE_USER, "ClearTraces", 40508u, static_cast<HINSTANCE>(nullptr), MB_YESNO, 0, false) != IDYES) {
        return;
    }
    // A file that is already gone counts as deleted; any other failure is reported, not hidden.
    if (g_deleteFile(m_strFileName) == 0 || errno == ENOENT) {
        AfxMessageBox(40506u, MB_OK, 40506u);
    } else {
        std::string text = m_strFileName.str() + "\n" + std::system_category().message(errno);
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION, 0);
    }
}

BOOL COptionsTracePage::Validate() {
    // A page that was never shown has no controls to read, so it accepts and leaves the profile as
    // it is.
    if (!IsCreated()) return TRUE;
    if (!UpdateData(TRUE) || !ValidateTraceFile()) return FALSE;
    CWnd* areas = Areas();
    auto ticked = [&](int row) {
        int pos = ListPosition(row);
        return areas != nullptr && pos >= 0 && areas->GetItemCheck(pos) != 0;
    };
    auto refuse = [&](int row) {
        GotoDlgCtrl(areas);
        if (areas != nullptr) areas->SetCurSel(ListPosition(row));
        return FALSE;
    };
    if (ticked(kRowTCP) && MaybeMessageBox(KV_PROFILE_SCOPE_USER, "TCPTraceSecurity", 40509u, static_cast<HINSTANCE>(nullptr),
                                           MB_YESNO | MB_ICONQUESTION, 0, true) == IDNO) {
        return refuse(kRowTCP);
    }
    const int network[] = {kRowTCP, kRowCPIC, kRowDDM, kRowCLI, kRowODBC};
    bool anyNetwork = false;
    for (int row : network) anyNetwork = anyNetwork || ticked(row);
    if (anyNetwork && MaybeMessageBox(KV_PROFILE_SCOPE_USER, "TraceSecurity", 40507u, static_cast<HINSTANCE>(nullptr),
                                      MB_YESNO | MB_ICONQUESTION, 0, true) == IDNO) {
        // Selects the first ticked area in the order of network, not in list order.
        for (int row : network) {
            if (ticked(row)) return refuse(row);
        }
    }
    KVWriteProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", m_strFileName, 0);
    for (std::size_t pos = 0; pos < m_listed.size(); ++pos) {
        const AreaRow& row = kAreas[m_listed[pos]];
        // A ticked row gets its table level, not the one it had: a stored DDMTraceLevel of 1 shows
        // as ticked and is written back as 2. Areas left out by the mask keep their stored levels.
        DWORD level = areas->GetItemCheck(static_cast<int>(pos)) != 0 ? row.level : 0;
        KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", row.key, level, 0);
    }
    // Comes after the profile writes because SetFileName may run the manager's Init, which reads
    // TraceFile1; in the other order a first use would start tracing to the old file before
    // switching.
    GetTraceManager()->SetFileName(m_strFileName);
    return TRUE;
}

BOOL COptionsTracePage::AnyTraceOn() {
    for (const auto& row : kAreas) {
        if (Level(row.key) != 0) return TRUE;
    }
    return FALSE;
}

void COptionsTracePage::AllTraceOff() {
    // Changes the stored levels only: the file name stays, and a page already open keeps its ticks
    // and writes them when accepted.
    for (const auto& row : kAreas) KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", row.key, 0, 0);
}

namespace vyk::kvtrace {
void SetDeleteFileForTest(int (*fn)(const char* path)) { g_deleteFile = fn != nullptr ? fn : ::unlink; }
} // namespace vyk::kvtrace
