// The report history window: the runs recorded under ReportsRun, read under the mutex "VykPortal",
// with commands to open the selected runs' output files, delete those files or clear the rows.
#pragma once

#include <string>

#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/ListView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// Kilobytes (size / 1000, rounded, grouped) right-aligned in 6 characters; "n/a" for an empty or
// missing file.
std::string GetFileSizeText(const std::string& path);

class frmHistory : public forms::Form {
public:
    explicit frmHistory(Globals& g);
    // Where every control sits (frmHistoryLayout.cpp).
    static const forms::FormLayout& Layout();

    forms::ListView lvJobs{*this, "lvJobs"};
    // 0 clear the selected rows, 1 show the reports, 2 close, 3 delete the files.
    forms::CommandButton cmdButton0{*this, "cmdButton", 0};
    forms::CommandButton cmdButton1{*this, "cmdButton", 1};
    forms::CommandButton cmdButton2{*this, "cmdButton", 2};
    forms::CommandButton cmdButton3{*this, "cmdButton", 3};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    // The user asked not to see further file messages.
    bool bNoMoreAnnoyingMessages = false;

    void cmdButton_Click(int index);
    void UpdateHistoryButtons();

protected:
    void Form_Load() override;
    void Form_Resize() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void FillHistoryList();
    void SetHistoryColumnTitles();
    void DisableHistoryButtons();
    // The notice window, whose box may switch off the further notices of this click.
    void ShowNotice(const std::string& caption, const std::string& message, int helpContext);
    void lvJobs_Click();
    void lvJobs_DblClick();
    void lvJobs_KeyDown(int& KeyCode, int Shift);
    void lvJobs_ColumnClick(forms::ColumnHeader& header);
    forms::CommandButton& Button(int index);
    Globals& g_;
};

} // namespace vykbv
