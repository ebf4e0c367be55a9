// The spreadsheet application's automation objects ("Excel.APPLICATION"): Application, Workbooks,
// Workbook, Sheets, Worksheet, Range, Chart, PivotTable and their parts, over the workbook model.
//
// Stands in for the spreadsheet program's automation server. It activates in its caller's
// process; a created application is "running" until Quit: its main window (class "XLMAIN") is in
// this process's window table and the object is in this process's running object table, so
// GetObject and FindWindow find it as they find a running program. Objects are apartment objects
// (one thread). Every failure is an automation error with the number, source ("Microsoft Excel")
// and text the program gives; a test can script any member to fail (excel_test_facility.h).
// Deliberate differences: no drawing (on a desktop its main window is drawn, empty, only while
// add-ins are loaded into it), no recalculation engine beyond the functions the model computes,
// one process only: its window is this process's, so another process neither finds it nor takes
// it for a running program it could attach to, and its hidden window does not keep the process
// running (forms::Form::OtherProgramsWindow).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/office/workbook_model.h"
#include "platform/win32/types.h"

namespace vyk::xlcall {
class AddInHost;
} // namespace vyk::xlcall

namespace forms {
class Form;
}

namespace vyk::office {

// What the application holds: its open workbooks, the active one, the clipboard, its switches.
struct ExcelState {
    std::vector<std::shared_ptr<Book>> books;
    std::shared_ptr<Book> active;
    bool visible = false, displayAlerts = true, screenUpdating = true, quit = false;
    std::string version = "9.0";
    // The main window, a form of its own (class "XLMAIN"): add-ins subclass it and stand their
    // dialogs over it; a person's desktop shows it while the application is visible.
    HWND window = nullptr;
    forms::Form* windowForm = nullptr;
    unsigned long rotCookie = 0;
    // The clipboard: cells of a sheet, or a chart.
    std::shared_ptr<Sheet> clipSheet;
    Area clipArea;
    bool clipIsChart = false;
    Chart clipChart;
    // The active chart: a chart sheet's chart (index -1) or an embedded chart of a sheet.
    std::shared_ptr<Sheet> chartSheet;
    int chartIndex = -1;
    // A chart part (chart area, plot area) is the selection while it is selected.
    vyk::com::DispatchPtr selectedPart;
    // The add-in libraries it opened and what they added (excel_addins.cpp); null until the first.
    std::shared_ptr<vyk::xlcall::AddInHost> addIns;
};

// Opens the add-in libraries its version's start-up values name ("OPEN", "OPEN<n>" holding
// "/R \"<file>\""), in the order of their numbers; one that does not open is passed over.
void OpenStartupAddIns(const std::shared_ptr<ExcelState>& state);
// RegisterXLL: opens one add-in library; false when it does not open.
bool OpenAddIn(const std::shared_ptr<ExcelState>& state, const std::string& file);
// Run with a registered command's name: true with its answer when an add-in registered it.
bool RunAddInCommand(ExcelState& state, const std::string& name, int& result);
// CommandBars: the toolbars the add-ins changed, with their controls.
vyk::com::Variant CommandBarsOf(const std::shared_ptr<ExcelState>& state);
// Closes the add-ins (their xlAutoClose runs) before the application ends.
void CloseAddIns(ExcelState& state);
// What installing Excel leaves for the current user: its version's options key, where add-ins
// enter their start-up values. SELFREG_E_CLASS when it cannot be made.
HRESULT InstallExcelSettings();

class ExcelApplication : public vyk::com::Dispatchable<ExcelApplication> {
public:
    ExcelApplication();
    ~ExcelApplication() override;
    static const vyk::com::MemberTable<ExcelApplication>& Members();
    HRESULT Invoke(DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    ExcelState& State() { return *state_; }
    const std::shared_ptr<ExcelState>& SharedState() const { return state_; }
    // Ends the application: closes its workbooks unsaved, removes its window and its entry in the
    // running object table.
    void Quit();

    // Shows or hides the main window as Visible says (drawn only on a person's desktop).
    void ShowMainWindow(bool visible);

private:
    std::shared_ptr<ExcelState> state_;
    std::unique_ptr<forms::Form> mainWindow_;
};

// Records the call for the test facility and applies a scripted failure; shared by every class.
HRESULT ExcelBeforeInvoke(const char* className, const std::string& member, EXCEPINFO* pExcepInfo);
// The same for a call made with these dispatch flags (a property write counts as such).
HRESULT ExcelBeforeInvoke(const char* className, const std::string& member, WORD wFlags, EXCEPINFO* pExcepInfo);

} // namespace vyk::office
