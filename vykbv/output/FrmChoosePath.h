// The target options dialog of a spreadsheet or database report: the sheet or table, the start
// cell or range, the column names or overwrite choice, the date-time ending of the name and the
// Access report, built into the report's export switches; and the start cell dialog it opens from
// the range box, which follows the user's selection in the spreadsheet application.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/forms/CheckBox.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Label.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/Timer.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

struct ReportDialogView;
class FrmQueryOutput;

class FrmChoosePath : public forms::Form {
public:
    FrmChoosePath(Globals& g, ReportDialogView& tabProp);
    // Where every control sits (FrmChoosePathLayout.cpp).
    static const forms::FormLayout& Layout();
    ~FrmChoosePath() override;

    std::string CreatedCommandLine; // the switch string OK built
    std::string strIcon;            // the report's output application word
    std::int32_t lExcelhwnd = 0;    // the spreadsheet application's main window, 0 when not found

    void chkUseVykName_Click();
    std::string ExcelCreatedCommandLine();
    std::string SprelliCreatedCommandLine();
    std::string AccessCreatedCommandLine();
    // Lists the sheets of the workbook (a new one when bNoFileToLookAt) in ComboSheet.
    void ExcelStuff(const std::string& FileName, bool bNoFileToLookAt);
    void SprelliStuff(const std::string& FileName, bool bNoFileToLookAt);
    // Lists the visible tables and the reports of the database; false when it cannot be opened.
    bool AccessStuff(const std::string& AccessDatabase);

    bool IsExcel() const;
    bool IsSprelli() const;
    bool IsAccess() const;

    forms::Frame frmSheetTableName{*this, "frmSheetTableName"};
    forms::Label LblSelectEnter{*this, "LblSelectEnter"};
    forms::ComboBox ComboSheet{*this, "ComboSheet"};
    forms::CheckBox chkUseVykName{*this, "chkUseVykName"};
    forms::Label lblAppend{*this, "lblAppend"};
    forms::ComboBox cmbAppend{*this, "cmbAppend"};
    forms::ControlArray<forms::CheckBox> ChkOptions{*this, "ChkOptions", {0}};
    forms::Label LblExcelImport{*this, "LblExcelImport"};
    forms::TextBox TxtExcelImport{*this, "TxtExcelImport"};
    forms::Label LblOptional{*this, "LblOptional"};
    forms::ComboBox CmbAccessReport{*this, "CmbAccessReport"};
    forms::CommandButton OKButton{*this, "OKButton"};
    forms::CommandButton CancelButton{*this, "CancelButton"};
    forms::CommandButton cmdGroupingandCharting{*this, "cmdGroupingandCharting"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    forms::Timer Timer1{*this, "Timer1"};

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_Unload(int& Cancel) override;

private:
    void LoadSpreadsheet(bool excel, const std::string& file);
    void LoadAccess(const std::string& file);
    void GiveUp();
    void ComboSheet_Change();
    void ComboSheet_LostFocus();
    void TxtExcelImport_Change();
    void TxtExcelImport_GotFocus();
    void cmdGroupingandCharting_Click();
    void OKButton_Click();
    void Timer1_Timer();
    void ShowError(long number, const std::string& source, const std::string& description);

    Globals& g_;
    ReportDialogView& tabProp_;
    bool bNoSourceFile = false;
    bool bLoading = false;
    bool bCellDialogDone = false;
    std::string sWorkbookName;
    std::unique_ptr<FrmQueryOutput> frmStartCell;
    std::string sTypedSheetName;
};

// The start cell dialog: shows the spreadsheet with the current sheet and range selected and reads
// the user's selection whenever the mouse crosses the dialog's surface (its instruction label,
// which fills the surface around the box and the buttons); OK hands the sheet and range back to
// the target options dialog.
class FrmQueryOutput : public forms::Form {
public:
    FrmQueryOutput(Globals& g, FrmChoosePath& chooser);
    // Where every control sits (FrmChoosePathLayout.cpp).
    static const forms::FormLayout& Layout();

    bool frmChoosePathLaunchedMe = false;
    bool ViewingExcel = false;
    std::string sSheetName;

    void StartRangeSelection();
    // Reads the application's current selection into txtCellLocation (what a mouse move does).
    void ReadSelection();

    forms::Label Label1{*this, "Label1"};
    forms::TextBox txtCellLocation{*this, "txtCellLocation"};
    forms::CommandButton CmdOK{*this, "CmdOK"};
    forms::CommandButton cmd_Cancel{*this, "cmd_Cancel"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_Unload(int& Cancel) override;

private:
    bool IsExcel() const;
    void ReadExcelSelection();
    void ReadSprelliSelection();
    void CmdOK_Click();
    void EnableOk();

    Globals& g_;
    FrmChoosePath& chooser_;
    bool bOKPressed = false;
};

// The Output tab's Options button for an Excel, Sprelli or Access report: the dialog is loaded and,
// unless its load gave up (bCancelAll, which is cleared here), shown modally owned by the properties
// dialog. OK leaves the switch string in the properties dialog's sCreatedCommandLine.
void ShowTargetOptions(Globals& g, ReportDialogView& owner);

} // namespace vykbv
