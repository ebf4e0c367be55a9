// CClient and CControlInfo, the Sprelli add-in's automation objects (see CClient.h).
#include "addins/kvsprelli/CClient.h"

#include "addins/common/TextLayout.h"
#include "addins/kvsprelli/CConnectionDlg.h"
#include "platform/win32/window.h"
#include "addins/kvsprelli/Resources.h"

#include "platform/com/activation.h"
#include "platform/com/hresult.h"
#include "platform/com/vberror.h"
#include "platform/win32/codepage.h"

#include <cstdlib>

namespace kvsprelli {
namespace {

// Gives a script query data through automation, one value at a time. Launch runs the connection
// dialog, checks the transfer file it names and keeps the row count, column count and column
// names. StartProcessData then opens the same file again, GetNextValue and SkipNextValue move
// through it, and EndProcessData closes it. These steps share one reader, m_File, and one path,
// m_strTransferFile, which stays until the next Launch or the final release. The steps that fail
// return FALSE and leave their text in ErrorMessage, while GetColumnName raises an error instead.
// CControlInfo separately turns a layout string into properties.
[[maybe_unused]] const char kModuleAnchor = 0;

} // namespace

IMPLEMENT_DYNAMIC(CControlInfo, CCmdTarget)

CControlInfo::CControlInfo() { EnableAutomation(); }

// The string "&OK\n4450,120,1125,350" gives caption "&OK", left 4450, top 120, width 1125 and
// height 350.
void CControlInfo::ParseLayout(const std::string& text) {
    const addins::ItemLayout layout = addins::ParseItemLayout(text);
    m_strCaption = layout.caption;
    m_nLeft = layout.left;
    m_nTop = layout.top;
    m_nWidth = layout.width;
    m_nHeight = layout.height;
}

BEGIN_DISPATCH_MAP(CControlInfo, CCmdTarget)
    DISP_PROPERTY_EX(CControlInfo, "Left", GetLeft, SetLeft, VT_I2)
    DISP_PROPERTY_EX(CControlInfo, "Top", GetTop, SetTop, VT_I2)
    DISP_PROPERTY_EX(CControlInfo, "Width", GetWidth, SetWidth, VT_I2)
    DISP_PROPERTY_EX(CControlInfo, "Height", GetHeight, SetHeight, VT_I2)
    DISP_PROPERTY_EX(CControlInfo, "Caption", GetCaption, SetCaption, VT_BSTR)
END_DISPATCH_MAP()

IMPLEMENT_DYNAMIC(CClient, CCmdTarget)

CClient::CClient() {
    // Automation has to be enabled before GetIDispatch is called on the object, so the constructor
    // does it.
    EnableAutomation();
    m_strHostApplicationName = LoadText(IDS_HOST_APPLICATION);
    m_strAddInApplicationName = LoadText(IDS_ADDIN_APPLICATION);
    m_strMenuCommandName = LoadText(IDS_MENU_COMMAND);
    m_strSprelliName = LoadText(IDS_SPRELLI);
}

CClient::~CClient() = default;

// The reader is closed before its file is deleted, and the base class comes last because its
// OnFinalRelease destroys the object.
void CClient::OnFinalRelease() {
    m_File.Close();
    DropTransferFile();
    CCmdTarget::OnFinalRelease();
}

// The help file is looked for in the folder of this library, which is found through the address of
// kModuleAnchor.
std::string CClient::GetHelpFileName() {
    return (vyk::system::ModulePath(&kModuleAnchor).parent_path() / "vykwin.hlp").string();
}

void CClient::SetError(UINT id) { m_strErrorMessage = LoadText(id); }

void CClient::DropTransferFile() {
    if (m_strTransferFile.empty()) return;
    // Only a file that reads as a transfer file: the path came from another program.
    addins::DeleteTransferFile(m_strTransferFile, addins::kSprelliLimits);
    // The path is forgotten whatever the deletion did, so a later call returns at once and does
    // not try the same file again.
    m_strTransferFile.clear();
}

BOOL CClient::Launch() {
    // Everything from the previous launch is cleared before the dialog opens. A launch that fails
    // or is cancelled therefore leaves zero rows, zero columns and no names, not those of the
    // earlier query.
    m_strErrorMessage.clear();
    m_File.Close();
    DropTransferFile();
    m_lNumRows = 0;
    m_nNumCols = 0;
    m_ColumnNames.clear();

    CConnectionDlg dialog(nullptr, m_strClientApplicationName);
    // The dialog stands over the window the script names (its spreadsheet's).
    dialog.SetOwnerWindow(vyk::windows::NumberToHandle(static_cast<std::uint32_t>(m_lApplicationWindowHandle)));
    const INT_PTR result = dialog.DoModal();
    // The text is taken before the result is tested, so a FALSE return still carries what the
    // dialog recorded.
    m_strErrorMessage = dialog.GetErrorText();
    if (result != IDOK) return FALSE;

    m_strTransferFile = dialog.GetTransferFile();
    // This opening only checks the file and collects its figures. It is closed at once, since
    // StartProcessData refuses to run while the reader is open; the counts and names are read from
    // the reader after that.
    const addins::TransferError error = m_File.Open(m_strTransferFile, addins::kSprelliLimits);
    m_File.Close();
    // On an error the path is kept, so the file is dropped by the next Launch or the final
    // release.
    switch (error) {
    case addins::TransferError::None: break;
    case addins::TransferError::Open: SetError(IDS_CANNOT_OPEN); return FALSE;
    case addins::TransferError::Read:
    case addins::TransferError::Names: SetError(IDS_READ_ERROR); return FALSE;
    case addins::TransferError::Format: SetError(IDS_FORMAT_ERROR); return FALSE;
    }
    m_nNumCols = static_cast<short>(m_File.Columns());
    // NumRows is one less than the reader's row count: 11 rows in the reader give 10.
    m_lNumRows = static_cast<std::int32_t>(m_File.Rows() - 1);
    m_ColumnNames = m_File.ColumnNames();
    return TRUE;
}

std::string CClient::GetColumnName(short index) {
    // Indices start at 0, so three columns allow 0 to 2, and -1 or 3 raises the bad index error.
    // The negative test has to come before the cast to size_t, which would turn -1 into a huge
    // number.
    if (index < 0 || index >= m_nNumCols || static_cast<size_t>(index) >= m_ColumnNames.size())
        throw vyk::com::VbError(DISP_E_BADINDEX);
    return m_ColumnNames[static_cast<size_t>(index)];
}

BOOL CClient::StartProcessData() {
    // A pass already under way is refused and left at its place; EndProcessData must come before a
    // new start.
    if (m_File.IsOpen()) {
        SetError(IDS_CANNOT_OPEN);
        return FALSE;
    }
    switch (m_File.Open(m_strTransferFile, addins::kSprelliLimits)) {
    case addins::TransferError::None: return TRUE;
    case addins::TransferError::Open: SetError(IDS_CANNOT_OPEN); return FALSE;
    // A format error is reported as a read error here; Launch is the step that tells the two
    // apart.
    default: SetError(IDS_READ_ERROR); return FALSE;
    }
}

BOOL CClient::SkipNextValue() {
    // The open test comes first, so the reader is not asked for a value while closed. A failure
    // closes it, which makes the following reads fail too until StartProcessData is called again.
    if (m_File.IsOpen() && m_File.SkipValue() == addins::TransferError::None) return TRUE;
    m_File.Close();
    SetError(IDS_READ_ERROR);
    return FALSE;
}

BOOL CClient::GetNextValue(std::string& value) {
    std::string text;
    if (m_File.IsOpen() && m_File.NextValue(text) == addins::TransferError::None) {
        // The file's text is in the ANSI code page and is handed on as UTF-8. On failure `value`
        // is left as the caller passed it.
        value = vyk::codepage::AnsiToUtf8(text);
        return TRUE;
    }
    m_File.Close();
    SetError(IDS_READ_ERROR);
    return FALSE;
}

// The path is kept, so the script can start another pass over the same data.
void CClient::EndProcessData() { m_File.Close(); }

vyk::com::Variant CClient::GetControlInfo(std::int32_t id) {
    auto* info = new CControlInfo;
    info->ParseLayout(LoadText(static_cast<UINT>(id)));
    // GetIDispatch(FALSE) adds no reference, and InternalRelease gives up the one that came with
    // new. The release must follow the building of the Variant, or the object would be gone before
    // it could be returned.
    vyk::com::Variant result(info->GetIDispatch(FALSE));
    info->InternalRelease();
    return result;
}

// The framework's insert rules: %1 to %9 take the tokens, one beyond them gives "?".
std::string CClient::FormatString(std::string format, std::string token1, std::string token2, std::string token3) {
    // With the tokens "10" and "3", "%1 rows of %2 columns" becomes "10 rows of 3 columns". Three
    // tokens are passed, so %4 is already beyond them.
    return addins::FillInserts(format, {std::move(token1), std::move(token2), std::move(token3)});
}

// The type codes must match the C++ signatures, such as VT_I2 for short and VTS_PBSTR for the
// string reference of GetNextValue. A change to a method's parameters or result has to be made
// here as well.
BEGIN_DISPATCH_MAP(CClient, CCmdTarget)
    DISP_PROPERTY_EX(CClient, "ClientApplicationName", GetClientApplicationName, SetClientApplicationName, VT_BSTR)
    DISP_PROPERTY_GET(CClient, "HostApplicationName", GetHostApplicationName, VT_BSTR)
    DISP_PROPERTY_GET(CClient, "AddInApplicationName", GetAddInApplicationName, VT_BSTR)
    DISP_PROPERTY_GET(CClient, "MenuCommandName", GetMenuCommandName, VT_BSTR)
    DISP_PROPERTY_GET(CClient, "SprelliName", GetSprelliName, VT_BSTR)
    DISP_PROPERTY_EX(CClient, "ApplicationWindowHandle", GetApplicationWindowHandle, SetApplicationWindowHandle, VT_I4)
    DISP_PROPERTY_GET(CClient, "NumRows", GetNumRows, VT_I4)
    DISP_PROPERTY_GET(CClient, "NumCols", GetNumCols, VT_I2)
    DISP_PROPERTY_GET(CClient, "ErrorMessage", GetErrorMessage, VT_BSTR)
    DISP_PROPERTY_GET(CClient, "HelpFileName", GetHelpFileName, VT_BSTR)
    DISP_PROPERTY_GET(CClient, "HelpContextID", GetHelpContextID, VT_I4)
    DISP_FUNCTION(CClient, "Launch", Launch, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CClient, "GetColumnName", GetColumnName, VT_BSTR, VTS_I2)
    DISP_FUNCTION(CClient, "StartProcessData", StartProcessData, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CClient, "SkipNextValue", SkipNextValue, VT_BOOL, VTS_NONE)
    DISP_FUNCTION(CClient, "GetNextValue", GetNextValue, VT_BOOL, VTS_PBSTR)
    DISP_FUNCTION(CClient, "EndProcessData", EndProcessData, VT_EMPTY, VTS_NONE)
    DISP_FUNCTION(CClient, "GetControlInfo", GetControlInfo, VT_DISPATCH, VTS_I4)
    DISP_FUNCTION(CClient, "FormatString", FormatString, VT_BSTR, VTS_BSTR VTS_BSTR VTS_BSTR VTS_BSTR)
END_DISPATCH_MAP()

HRESULT CreateClient(IDispatch** ppObject) {
    if (!ppObject) return E_POINTER;
    try {
        // The reference that comes with new passes to the caller, as GetIDispatch(FALSE) adds
        // none. Exceptions are turned into result codes because they must not cross a COM
        // boundary.
        auto* client = new CClient;
        *ppObject = client->GetIDispatch(FALSE);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace kvsprelli
