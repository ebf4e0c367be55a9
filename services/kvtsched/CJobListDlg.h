// The schedule manager's list of every scheduled job of the back end in use, with deletion,
// the job's own editor and a refresh.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/CDialog.h"
#include "services/kvtsched/CAScheduler.h"

namespace forms {
class ListView;
}

namespace vyk::kvtsched {

inline constexpr UINT kJobListTemplate = 247;
inline constexpr int IDC_JOB_DELETE = 11321, IDC_JOB_PROPERTIES = 11322, IDC_JOB_LIST = 11323, IDC_JOB_REFRESH = 11324;

class CJobListDlg : public CDialog {
    DECLARE_DYNAMIC(CJobListDlg)

public:
    explicit CJobListDlg(CAScheduler& manager);
    ~CJobListDlg() override;
    BOOL OnInitDialog() override;
    BOOL OnCmdMsg(UINT nID) override;
    // The list goes with the window, before its form.
    void OnOK() override;
    void OnCancel() override;

    // The list while the dialog is up, else null.
    forms::ListView* List() const { return m_pList.get(); }
    // Reads the jobs again.
    void Fill();

private:
    void SetUpColumns(UINT nColumnsString);
    void FillFromTaskScheduler();
    void FillFromAtService();
    void UpdateButtons();
    // The selected row's position, -1 without one.
    int SelectedRow() const;
    // Where the row's job stands now in the back end's order; -1 when it is gone.
    long PositionOf(int row) const;
    void OnDelete();
    void OnProperties();
    // Acts on the selected row's job where it stands now (goneText when it is gone), then fills.
    void ActOnSelectedJob(bool (CAScheduler::*act)(long), unsigned goneText);

    CAScheduler& m_manager;
    std::unique_ptr<forms::ListView> m_pList;
    // What each row stands for: the work item's name, or the AT job's number.
    std::vector<std::string> m_rowNames;
    std::vector<std::uint32_t> m_rowIds;
};

} // namespace vyk::kvtsched
