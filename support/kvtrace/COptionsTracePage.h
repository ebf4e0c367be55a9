// COptionsTracePage: the property page of the trace settings, and the profile-only trace switches.
//
// The page shows the trace file's path (edit 10334, browse 10335), a check list of trace areas
// (10332; which rows appear is chosen by a bit mask), an untick-all button (11446) and a button
// that deletes the trace file (10331). When its sheet accepts it, the page asks the two security
// questions through MaybeMessageBox before network-level areas are switched on, writes the
// profile section "Options" (TraceFile1 and one level per listed area) and hands the file name to
// the trace manager. Texts and template 137 are the caller's resources. User-interface thread only.
#pragma once

#include "platform/kvbytstr/CDialogEx.h"

#include <vector>

#define IDD_OPTIONS_TRACE 137
#define IDC_TRACE_CLEARFILES 10331
#define IDC_TRACE_AREAS 10332
#define IDC_TRACE_FILE1 10334
#define IDC_TRACE_BROWSE 10335
#define IDC_TRACE_CLEARALL 11446

class COptionsTracePage : public CPropertyPageExtKV {
    DECLARE_DYNAMIC(COptionsTracePage)

public:
    // nAreaMask: the areas listed (-1: all).
    explicit COptionsTracePage(int nAreaMask = -1);
    ~COptionsTracePage() override;

    BOOL OnInitDialog() override;
    BOOL Validate() override;

    // The browse operation, not bound to a control.
    void OnFileBrowse();

    // Whether any of the eleven area levels in the profile is non-zero (whatever the mask).
    static BOOL AnyTraceOn();
    // Writes 0 to all eleven area levels.
    static void AllTraceOff();

    CStringA m_strFileName;
    int m_nAreaMask;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL ValidateTraceFile();

    void OnFile1Browse();
    void OnClearFiles();
    void OnClearAll();
    void OnChkChange();
    DECLARE_MESSAGE_MAP()

private:
    // The list position of an area row (its index in the area table), -1 when not listed.
    int ListPosition(int row) const;
    CWnd* Areas() const { return GetDlgItem(IDC_TRACE_AREAS); }
    std::vector<int> m_listed;  // area-table rows in list order
};

namespace vyk::kvtrace {
// Failure injection for tests: the call that deletes the trace file (null restores unlink).
void SetDeleteFileForTest(int (*fn)(const char* path));
} // namespace vyk::kvtrace
