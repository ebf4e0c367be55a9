// The Sprelli add-in's automation objects: CClient, which obtains query data from the desktop
// program and hands the add-in script its column names and values, and CControlInfo, the layout of
// one control of the script's own dialog.
#pragma once

#include "addins/common/TransferFile.h"

#include "platform/com/variant.h"
#include "platform/mfc/CCmdTarget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvsprelli {

inline constexpr char kClientClassId[] = "{B2A4B861-F3C6-11D4-8AC0-000064657374}";
inline constexpr char kClientProgId[] = "VykWin.SprelliInterface";

class CControlInfo : public CCmdTarget {
    DECLARE_DYNAMIC(CControlInfo)

public:
    CControlInfo();

    short GetLeft() { return m_nLeft; }
    void SetLeft(short n) { m_nLeft = n; }
    short GetTop() { return m_nTop; }
    void SetTop(short n) { m_nTop = n; }
    short GetWidth() { return m_nWidth; }
    void SetWidth(short n) { m_nWidth = n; }
    short GetHeight() { return m_nHeight; }
    void SetHeight(short n) { m_nHeight = n; }
    std::string GetCaption() { return m_strCaption; }
    void SetCaption(std::string s) { m_strCaption = std::move(s); }

    // Caption up to the first line feed, then left, top, width and height separated by commas.
    void ParseLayout(const std::string& text);

protected:
    DECLARE_DISPATCH_MAP()

private:
    short m_nLeft = 0;
    short m_nTop = 0;
    short m_nWidth = 0;
    short m_nHeight = 0;
    std::string m_strCaption;
};

class CClient : public CCmdTarget {
    DECLARE_DYNAMIC(CClient)

public:
    CClient();
    ~CClient() override;

    std::string GetClientApplicationName() { return m_strClientApplicationName; }
    void SetClientApplicationName(std::string s) { m_strClientApplicationName = std::move(s); }
    std::string GetHostApplicationName() { return m_strHostApplicationName; }
    std::string GetAddInApplicationName() { return m_strAddInApplicationName; }
    std::string GetMenuCommandName() { return m_strMenuCommandName; }
    std::string GetSprelliName() { return m_strSprelliName; }
    std::int32_t GetApplicationWindowHandle() { return m_lApplicationWindowHandle; }
    void SetApplicationWindowHandle(std::int32_t h) { m_lApplicationWindowHandle = h; }
    std::int32_t GetNumRows() { return m_lNumRows; }
    short GetNumCols() { return m_nNumCols; }
    std::string GetErrorMessage() { return m_strErrorMessage; }
    std::string GetHelpFileName();
    std::int32_t GetHelpContextID() { return 4025; }

    BOOL Launch();
    std::string GetColumnName(short index);
    BOOL StartProcessData();
    BOOL SkipNextValue();
    BOOL GetNextValue(std::string& value);
    void EndProcessData();
    vyk::com::Variant GetControlInfo(std::int32_t id);
    std::string FormatString(std::string format, std::string token1, std::string token2, std::string token3);

    void OnFinalRelease() override;

protected:
    DECLARE_DISPATCH_MAP()

private:
    void SetError(UINT id);
    // Deletes the last launch's file, when it is one.
    void DropTransferFile();

    std::string m_strClientApplicationName;
    std::string m_strHostApplicationName;
    std::string m_strAddInApplicationName;
    std::string m_strMenuCommandName;
    std::string m_strSprelliName;
    std::int32_t m_lApplicationWindowHandle = 0;
    std::string m_strErrorMessage;
    std::string m_strTransferFile;
    addins::TransferFileReader m_File;
    std::int32_t m_lNumRows = 0;
    short m_nNumCols = 0;
    std::vector<std::string> m_ColumnNames;
};

// What CreateObject of the ProgID runs: a new CClient whose one reference is the caller's.
HRESULT CreateClient(IDispatch** ppObject);

} // namespace kvsprelli
