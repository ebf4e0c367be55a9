// The Sprelli export object ("VykSprelli.TarvSprelli", and "ZuvSprelli.TarvSprelli" of the second
// brand): a report's result text file imported into a Sprelli document, laid out and saved or shown.
//
// One object per export; the module state of SprelliSteps.h is the process's one Sprelli object
// and cancel flag. The clean-up after a failure closes only the document this run opened or
// created, and releases the hand-over semaphore on every exit.
#include "export/common/ExportObject.h"
#include "export/common/ExportText.h"
#include "export/common/Late.h"
#include "export/vyksprelli/SprelliSteps.h"
#include "platform/com/activation.h"
#include "platform/com/vberror.h"

namespace vyksprelli {
namespace {

using vyk::com::CallArgs;
using vyk::com::Variant;
using Late = vykexport::Late;

// Runs one export per Execute call on properties the caller has set through the member table.
// Execute checks the request, resets the shared module state and calls RunExport, which takes the
// steps in order and stops at the first failure text. Execute then cleans up whatever a failed run
// left behind. A cancelled run is neither: it skips saving, shows Sprelli as it stands and returns
// False with the cancel text.
class TarvSprelli final : public vyk::com::Dispatchable<TarvSprelli>, public vykexport::ExportRequest {
public:
    static const vyk::com::MemberTable<TarvSprelli>& Members();

    std::string Document;
    bool ViewOnly = false, ViewSprelli = false, bMinimiseSprelli = false, bAReport = false;
    std::int16_t ColumnDelimiter = 0, ColumnCount = 0;
    std::int32_t RowCount = 0;

    bool Execute();

private:
    bool RunExport();
    void CloseAndQuit();
    // Lets the semaphore go at most once per run, though several exits ask for it. False means
    // either that it was already released or that the release itself answered False.
    bool ReleaseOnce(bool closing) {
        if (released_) return false;
        released_ = true;
        return ReleaseHandOverSemaphore(lSemPhoreHandle, closing);
    }
    bool Fail(std::string text) {
        ErrorMessage = std::move(text);
        return false;
    }
    bool released_ = false;
};

Late App() { return Late(Module().workbook).Get("application"); }

// Cleans up in a fixed order: close the own document, quit or show the application, release the
// semaphore, drop the objects. App() needs the workbook object, so that is dropped after the calls
// that use it.
bool TarvSprelli::Execute() {
    // Refuses a run whose result would be neither shown nor saved.
    if (SaveFileAs.empty() && !ViewSprelli && !SaveFile && !ViewOnly) return Fail(SprelliText(100));
    SprelliModule& m = Module();
    m.cancel = false;
    m.saved = false;
    m.documentWasOpen = false;
    m.ownDocument = vyk::com::Object();
    released_ = false;
    bool done = false;
    try {
        done = RunExport();
    } catch (const vyk::com::VbError& e) {
        ErrorMessage = e.Description();
    }
    // After a cancel RunExport has already emptied the workbook object, so this block is skipped
    // and the shown document stays open.
    if (!done && !m.workbook.IsNothing()) {
        vyk::com::ResumeNext([&] {
            if (!m.documentWasOpen && !m.ownDocument.IsNothing()) m.ownDocument.Call("Close", false);
        });
        // An instance the user had running was hidden by the attach, so it is shown again and not
        // quit.
        if (m.started) vyk::com::ResumeNext([&] { App().Call("Quit"); });
        else vyk::com::ResumeNext([&] { App().Let("Visible", true); });
    }
    if (!done) ReleaseOnce(false);
    if (!done) m.workbook = vyk::com::Object();
    m.importRange = m.ownDocument = vyk::com::Object();
    return done;
}

bool TarvSprelli::RunExport() {
    SprelliModule& m = Module();
    if (auto t = CheckExportArguments(Document, QueryResults, WorkSheetName, ImportRange); !t.empty()) return Fail(t);
    std::string openPath = Document;
    // The template is opened in the document's place, and saving is forced because the result has
    // to reach Document by a save under that path.
    if (!Template.empty()) {
        openPath = Template;
        SaveFile = true;
    }
    if (auto t = AttachOrStartSprelli(bDoNotUseWM_User, lSemPhoreHandle); !t.empty()) return Fail(t);
    if (!vykexport::FileExists(QueryResults)) return Fail(vykexport::InsertStrings({QueryResults}, SprelliText(257)));
    std::string opened = OpenSprelliDocument(openPath, SaveFile);
    // The sheets a document made by this run came with, to be dropped when nothing fills them.
    std::vector<std::string> madeWith;
    // The marker means the document could not be opened, so a new one is made. Just this branch
    // fills madeWith, which keeps the sheets of an existing document from being dropped.
    if (opened == "Failed") {
        SaveFile = true;
        opened = NewSprelliDocument(openPath);
        if (opened.empty()) madeWith = ActiveDocumentSheetNames();
    }
    if (!opened.empty()) return Fail(opened);
    // Must follow the listing of madeWith, so that a sheet added here is not on it.
    if (auto t = SelectOrAddSprelliSheet(WorkSheetName); !t.empty()) return Fail(t);
    if (auto t = FindSprelliImportRange(WorkSheetName, ImportRange); !t.empty()) return Fail(t);
    ImportRequest request{QueryResults, WorkSheetName, sCharting, IncludeHeadings, bAReport, ColumnDelimiter, ColumnCount, RowCount};
    const std::string imported = ImportResultsIntoSprelli(request);
    // A cancel also yields a text, but it must not end in the failure clean-up, so the run goes on
    // to show the document.
    if (!imported.empty() && !m.cancel) return Fail(imported);
    // Comes before the save, so the file is written without the empty sheets.
    if (!m.cancel) DropUntouchedSheets(madeWith, WorkSheetName);
    if (SaveFile && !m.cancel)
        if (auto t = SaveDocument(Document, Template); !t.empty()) return Fail(t);
    // A cancelled run is shown even when no view was asked for, since its text tells the user to
    // check the spreadsheet.
    if (ViewSprelli || m.cancel) {
        ShowSprelli(bMinimiseSprelli);
        ReleaseOnce(false);
    } else {
        CloseAndQuit();
    }
    if (m.cancel) ErrorMessage = imported;
    // Ends all use of App() for this run.
    m.workbook = vyk::com::Object();
    return !m.cancel;
}

void TarvSprelli::CloseAndQuit() {
    SprelliModule& m = Module();
    if (!m.documentWasOpen && !m.ownDocument.IsNothing()) vyk::com::ResumeNext([&] { m.ownDocument.Call("Close", false); });
    m.ownDocument = vyk::com::Object();
    // The release's answer decides the application's fate: True quits it, False leaves it running
    // and makes it visible.
    if (ReleaseOnce(true)) vyk::com::ResumeNext([] { App().Call("Quit"); });
    else vyk::com::ResumeNext([] { App().Let("Visible", true); });
}

// Builds the table once, on the first call. The strings are the names callers use, so they must
// stay as they are even if a field is renamed. The cancel flag comes from Module() and is thus
// shared by all export objects.
const vyk::com::MemberTable<TarvSprelli>& TarvSprelli::Members() {
    using T = TarvSprelli;
    using vyk::com::Field;
    static const vyk::com::MemberTable<T> t = vykexport::ExportMembers<T>(
        "VykSprelliExecute", "SprelliStop", Module().cancel,
        Field<T>("Document", &T::Document), Field<T>("ViewOnly", &T::ViewOnly), Field<T>("ViewSprelli", &T::ViewSprelli),
         Field<T>("ColumnDelimiter", &T::ColumnDelimiter), Field<T>("ColumnCount", &T::ColumnCount), Field<T>("RowCount", &T::RowCount),
         Field<T>("bMinimiseSprelli", &T::bMinimiseSprelli), Field<T>("bAReport", &T::bAReport));
    return t;
}

} // namespace

// Both entries create the same class under different identifiers, so a change to TarvSprelli
// reaches callers of either name.
static const vyk::com::ClassEntry kSprelliExportClasses[] = {
    vyk::com::Class<TarvSprelli>("{B1B785C9-757E-11D3-AB1A-0060081FC6E8}", "VykSprelli.TarvSprelli",
                                 "Used to import comma delimitated text files into Excel."),
    vyk::com::Class<TarvSprelli>("{B1B785C9-757E-11D3-AB1A-0060081FC6E9}", "ZuvSprelli.TarvSprelli",
                                 "Used to import comma delimitated text files into Excel."),
};

} // namespace vyksprelli

VYK_COM_SERVER(vyksprelli::kSprelliExportClasses)
