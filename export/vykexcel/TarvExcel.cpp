// The Excel export object ("VykExcel.TarvExcel", and "ZuvExcel.TarvExcel" of the second brand):
// a report's result text file imported into a workbook, formatted and saved or shown.
//
// One object per export; the module state of ExcelSteps.h is the process's one application
// reference and cancel flag. The clean-up after a failure closes only the workbook this run opened
// or created, never the user's active one, and releases the hand-over semaphore on every exit.
#include "export/vykexcel/ExcelSteps.h"
#include "export/common/ExportObject.h"
#include "export/common/ExportText.h"
#include "platform/com/activation.h"
#include "platform/com/vberror.h"

namespace vykexcel {
namespace {

using vyk::com::CallArgs;
using vyk::com::Object;
using vyk::com::Variant;

class TarvExcel final : public vyk::com::Dispatchable<TarvExcel>, public vykexport::ExportRequest {
public:
    static const vyk::com::MemberTable<TarvExcel>& Members();

    std::string Workbook, sColumnsWithText, sNextObject;
    bool ViewExcel = false, bMinimiseExcel = false, bReport = false;
    std::int16_t iColumnCount = 0;
    std::int32_t iRowCount = 0;

    bool Execute();

private:
    bool RunExport();
    void CloseAndQuit();
    void ReleaseOnce(bool closing, bool* mayQuit = nullptr) {
        if (released_) return;
        released_ = true;
        const bool r = ReleaseHandOverSemaphore(lSemPhoreHandle, closing);
        if (mayQuit) *mayQuit = r;
    }
    bool Fail(std::string text) {
        ErrorMessage = std::move(text);
        return false;
    }
    bool released_ = false;
};

bool TarvExcel::Execute() {
    if (SaveFileAs.empty() && !ViewExcel && !SaveFile) {
        ErrorMessage = ExcelText(100);
        return false;
    }
    ExcelModule& m = Module();
    m.cancel = false;
    m.workbookWasOpen = false;
    m.ownBook = Object();
    released_ = false;
    bool done = false;
    try {
        done = RunExport();
    } catch (const vyk::com::VbError& e) {
        // A failure no step reported itself still ends in the clean-up, not in a hidden Excel.
        ErrorMessage = e.Description();
        done = false;
    }
    if (!done) {
        if (!m.app.IsNothing()) vyk::com::ResumeNext([&] { CloseAndQuit(); });
        ReleaseOnce(true);
        m.app = Object();
    }
    m.ownBook = Object();
    return done;
}

bool TarvExcel::RunExport() {
    ExcelModule& m = Module();
    std::string openPath = Workbook;
    if (!Template.empty()) {
        openPath = Template;
        SaveFile = true;
    }
    if (auto t = CheckExportArguments(Workbook, QueryResults, WorkSheetName, ImportRange); !t.empty()) return Fail(t);
    if (auto t = AttachOrStartExcel(lSemPhoreHandle); !t.empty()) return Fail(t);
    if (!vykexport::FileExists(QueryResults)) return Fail(vykexport::InsertStrings({QueryResults}, ExcelText(158)));
    std::string opened = OpenExcelWorkbook(openPath, SaveFile);
    // The sheets a workbook made by this run came with, to be dropped when nothing fills them.
    std::vector<std::string> madeWith;
    if (opened == "Failed") {
        vyk::com::ResumeNext([&] { m.app.Let("Visible", false); });
        SaveFile = true;
        opened = NewExcelWorkbook(Workbook);
        if (opened.empty()) madeWith = ActiveWorkbookSheetNames();
    }
    if (!opened.empty()) return Fail(opened);
    // A template's sheet is the report's layout and is kept; any other of the report's name is
    // what an earlier run wrote there.
    bool reused = false;
    if (Template.empty())
        for (const std::string& name : ActiveWorkbookSheetNames()) reused = reused || vykexport::Upper(name) == vykexport::Upper(WorkSheetName);
    if (auto t = SelectOrAddExcelSheet(WorkSheetName); !t.empty()) return Fail(t);
    if (reused)
        if (auto t = EmptyReusedExcelSheet(WorkSheetName); !t.empty()) return Fail(t);
    if (auto t = SelectExcelImportRange(WorkSheetName, ImportRange); !t.empty()) return Fail(t);
    ImportRequest request{QueryResults, ImportRange, WorkSheetName, sColumnsWithText, sCharting, IncludeHeadings, bReport, iColumnCount};
    const std::string imported = ImportResultsIntoExcel(request);
    iColumnCount = request.columnCount;
    if (!imported.empty() && !m.cancel) return Fail(imported);
    if (!imported.empty()) ErrorMessage = imported;
    if (!m.cancel) DropUntouchedSheets(madeWith, WorkSheetName);
    if (SaveFile && !m.cancel)
        if (auto t = SaveWorkbook(Workbook, Template); !t.empty()) return Fail(t);
    if (ViewExcel || m.cancel) {
        ShowExcel(bMinimiseExcel);
        ReleaseOnce(false);
    } else {
        CloseAndQuit();
    }
    m.app = Object();
    return !m.cancel;
}

void TarvExcel::CloseAndQuit() {
    ExcelModule& m = Module();
    vyk::com::ResumeNext([&] { m.app.Let("DisplayAlerts", false); });
    if (!m.workbookWasOpen && !m.ownBook.IsNothing()) vyk::com::ResumeNext([&] { m.ownBook.Call("Close", false); });
    m.ownBook = Object();
    bool mayQuit = false;
    ReleaseOnce(true, &mayQuit);
    if (mayQuit) {
        vyk::com::ResumeNext([&] { m.app.Call("Quit"); });
    } else {
        vyk::com::ResumeNext([&] {
            m.app.Let("Visible", true);
            m.app.Let("DisplayAlerts", true);
        });
    }
}

const vyk::com::MemberTable<TarvExcel>& TarvExcel::Members() {
    using T = TarvExcel;
    using vyk::com::Field;
    static const vyk::com::MemberTable<T> t = vykexport::ExportMembers<T>(
        "VykExcelExecute", "ExcelStop", Module().cancel,
        Field<T>("Workbook", &T::Workbook), Field<T>("ViewExcel", &T::ViewExcel), Field<T>("iColumnCount", &T::iColumnCount),
         Field<T>("iRowCount", &T::iRowCount), Field<T>("bMinimiseExcel", &T::bMinimiseExcel),
         Field<T>("sColumnsWithText", &T::sColumnsWithText), Field<T>("bReport", &T::bReport), Field<T>("sNextObject", &T::sNextObject));
    return t;
}

} // namespace

static const vyk::com::ClassEntry kExcelExportClasses[] = {
    vyk::com::Class<TarvExcel>("{FC1FD52F-0D71-4BB5-92B0-DCED36FF773A}", "VykExcel.TarvExcel",
                               "Used to import comma delimitated text files into Excel."),
    vyk::com::Class<TarvExcel>("{FC1FD52F-0D71-4BB5-92B0-DCED36FF773B}", "ZuvExcel.TarvExcel",
                               "Used to import comma delimitated text files into Excel."),
};

} // namespace vykexcel

VYK_COM_SERVER(vykexcel::kExcelExportClasses)
