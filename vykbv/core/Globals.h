// The program-wide state of one running copy of VykBv: one object per process, made by main and by
// each test fixture, and passed by reference to every routine that reads or changes it.
//
// It holds what the program keeps as module-level variables: the start flags and start data, the
// brand's names, the registry layer's current key and enumeration table, the remembered variables,
// the error-report state and the stack-run state. Nothing here is a hidden static, so two Globals in
// one process are two independent copies of the program.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/forms/Form.h"
#include "platform/win32/types.h"
#include "vykbv/core/CollClshelp.h"
#include "vykbv/core/c_CollVykObjects.h"
#include "vykbv/core/ServerList.h"

namespace vykbv {

class MainWindowHost;
class ReportTree;
class VBITaskScheduler;
class frmForm;

// One row of the registry layer's enumeration table; only field 1 (a key name) is used.
using RegEnumRow = std::array<std::string, 7>;

// The report stack being run and its stop flag (owned by the stack run of the main window).
struct StackRunState {
    std::string StackKey;         // empty outside a stack run
    bool bNotStopOnError = false; // the stack goes on after a failing member
    bool bStopStack = false;      // set by the error report: do not start the next member
    std::string sFailedReportKey;
    std::string sFailedReportText;
    bool bNoInfoMessages = false;   // "bChkNoSuccessMessages", or a scheduled run
    bool bDoNotShowReports = false; // "bStackShowlastReport": open none of the members' outputs
    bool bPromptAllUpFront = false; // "bStackVariablePromptUpFront", or a scheduled run
    std::string sGlobalsServer;     // the server the stack's global variables were last set for
    std::vector<std::array<std::string, 2>> GlobalVariablePairs; // (name, value) from gV1, gV2, ...
    std::vector<std::string> ReplacedWorkbooks; // made afresh by a member: later members add their sheets
};

// One stack started in the current run, for its mail and its run-time summary.
struct StackRunRecord {
    std::string Key;
    std::vector<std::string> Attachments;
    bool bAttachmentsDimensioned = false; // no file was collected until the first one
    std::chrono::system_clock::time_point StartTime;
    std::chrono::system_clock::time_point EndTime; // the epoch until the member loop ended
    bool bAttach = false;
    bool bSend = false;
};

// A window that may own the product's sign-on prompt and the cancel window: its handle and its
// place in twips.
struct SignOnWindow {
    HWND hWnd = nullptr;
    long Width = 0;
    long Height = 0;
    long Left = 0;
    long Top = 0;
};

// The options of one paste of catalogue objects: what the copy options dialog's OK chose, and the
// flags the paste, the batch and the copy window hand each other. Cleared after every paste.
struct CopySettingsRecord {
    std::int16_t iPromptMode = 0;     // 0 each object, 1 once per owner, 2 only on a conflict
    bool bKeepObjectOwner = false;
    std::string sUseThisOwner;
    bool bAppendTableData = false;
    bool bAlwaysOverWrite = false;
    bool bSuppressCopyErrors = false;
    bool bCopyBatchRunning = false;
    std::string sCommitScope;
    bool bCopyOptionsSet = false;
    bool bSingleObjectCopy = false;
    bool bCopyFailedSilently = false;
};

// One remembered variable value: field 0 the variable name, field 1 its value.
using StoredVariableRow = std::array<std::string, 2>;

// The header of the local query file last read for its SQL (".QRY": SQL text, the "--%Warning="
// line, then "--%" header lines), kept program-wide for the run and the preparation.
struct LocalQueryHeaderRecord {
    struct Variable {
        std::string Name;
        std::int16_t Type = 0;
    };
    std::string CollectionName;
    std::string PackageName;
    std::string ConsistencyToken;
    std::string SectionNumber;
    bool StaticSQL = false;
    std::string Verb;
    std::int16_t NumVars = 0;
    std::vector<Variable> Vars; // 0 .. NumVars - 1
    std::string SQLText;
};

// One row of PromptedVariables: 0 the variable's name as the product lists it, 1 its value,
// 2 "True"/"False" hidden (only where the stack code fills it).
using PromptedVariableRow = std::array<std::string, 3>;

// One row of a four-column variable grid (the stack grid and the prompts over it): what the
// calculated-date and value-list dialogs and the prompt work on, by grid row.
struct PromptRowRecord {
    std::string Rule;      // calculated-date rule text
    std::string ValueList; // entries joined by "||"
    std::string UserAdd;   // "1" open list
    std::string ReportKey;
    std::int16_t ServerIndex = 0; // whose database date a calculated date uses
    std::string ShownValue;
    std::string Name;
};

// One variable of a report or stack gathered for a stack run or a scheduled job.
struct RunVariable {
    std::string Name;
    std::string Value; // a marker is held in its shown form (strings 41064, 41096)
    bool Hide = false;
    bool Applied = false;   // a stack's value given to a member's variable
    bool OwnRecord = false; // from the entry's own stored record, or a remembered value
    std::string Rule;
    std::string ValueList;
    std::string UserAdd;
    std::int16_t ServerIndex = 0; // 0: the entry's own server
    std::string ReportKey;        // in a stack's job variable set, the member the value is for
};

// One report or stack that a stack run or a schedule covers, in run order.
struct RunReportEntry {
    std::vector<RunVariable> Vars;
    bool IsQuery = false;
    bool IsTable = false;
    bool IsProc = false;
    bool HasVariables = false;
    std::string Server;
    std::int16_t ServerIndex = 0;
    std::string Key;
    std::string ParentKey;
    std::string Application; // "Stack" for a stack
    std::string Query;
    std::string Description;
    std::string JobSet; // only entry 0 can carry one
};

struct Globals {
    // Made and destroyed out of line: its many members are built in one unit, not again in every
    // unit and test that makes a Globals.
    Globals();
    ~Globals();
    Globals(const Globals&) = delete;
    Globals& operator=(const Globals&) = delete;

    // --- The process as the platform gives it (App.Path, App.EXEName, Command$).
    std::string AppPath;      // the program's folder, without a trailing separator
    std::string AppEXEName;   // the program file's name without its extension
    std::string AppTitle;     // the application title shown on message boxes
    std::string CommandLine;  // the command line after the program name

    // --- Start flags and start data, set once by Main.
    bool bUnattended = false;
    bool bScheduledRun = false;
    bool bShortcutRun = false;
    bool bImportAtStart = false;
    std::string sImportAtStart;
    std::vector<std::string> RunList{std::string()};       // entry 0 is always empty
    std::vector<std::string> StartSwitches{std::string()}; // entry 0 is always empty
    bool bRunListStarted = false;
    bool bMaximizeAtStart = false;
    bool bSuppressTreeEvents = false;

    // --- Brand-dependent names, set by SetBrandSettings.
    std::string SettingsRoot;       // always ends with a backslash once set
    std::string OwnHelpFile;
    std::string ProductHelpFile;
    std::string ProductWindowClass;
    std::string ProductExeName;

    // --- Registry layer: the one current key and the enumeration table.
    HKEY hCurrentKey = nullptr;
    std::vector<RegEnumRow> RegEnumArray{RegEnumRow{}};
    // Called before every value the layer writes (key path, value name): the place where tests
    // inject a store failure part-way through an operation.
    std::function<void(const std::string&, const std::string&)> OnRegistryWrite;

    // --- Remembered variable values and the Vortiq option.
    std::vector<StoredVariableRow> StoredVariables;
    bool bStoredVariablesLoaded = false;
    bool bVortiqEnabled = false;

    // --- Error reporting.
    std::string LastErrorHelpId;   // last product help id shown on a box, as decimal text
    std::string ProductHelpPath;   // the query product's help file, set by the main window's load
    std::int32_t MsgBoxRtlFlags = 0;
    StackRunState StackRun;
    std::vector<StackRunRecord> StackRunLog; // the top stack first, then nested ones as they start
    HANDLE ExportSemaphoreHandle = nullptr;  // a spreadsheet export's hand-over semaphore, kept open
    // --- The Office targets: the export hand-over in progress (the main window's cancel reads the
    // flags), and the spreadsheet application that the target dialogs and the empty-file creation
    // hold, with the workbook or document this program opened or added in it.
    vyk::com::Object oExportRunner;
    bool bExportRunning = false;
    bool bExcelExportRunning = false;
    bool bSprelliExportRunning = false;
    vyk::com::Object oExcelApp;
    vyk::com::Object oSprelliDoc;
    vyk::com::Object oOwnWorkbook; // Excel workbook or Sprelli document opened or added here
    bool bExcelStarted = false;
    bool bSprelliStarted = false;
    bool bWorkbookWasOpen = false;
    // The answer of the replace and delete warning in its favourites-export mode, and what its box
    // asked for: no further messages during a deletion, overwrite favourites at the import.
    struct WarningAnswerRecord {
        bool bYes = false;
        bool bNo = false;
        bool bCancel = false;
    } WarningAnswers;
    bool bNoMessages = false;
    bool bOverWriteExistingFavs = false;
    bool bHourglass = false;       // the mouse pointer currently shows the hourglass

    // --- What the report runs of this start came to, for an unattended start's exit status: runs
    // that reached their end, and one line per failure as the error log names it.
    long lRunsCompleted = 0;
    std::vector<std::string> FailedReports;
    // The run history's last stamp this process took (seconds since the epoch; 0 before the first):
    // the next entry looks from the second after it rather than probing each one it took before.
    std::int64_t LastRunHistoryStamp = 0;

    // --- Run flags shared by the windows.
    bool bCancelAll = false;
    bool bCancelled = false;
    // The server of the current operation: its ServerList index (0 while none is found) and name.
    int iCurrentServerIndex = 0;
    // A run started from the main window's tree is in progress (the prompt then belongs to it).
    bool bRunFromMainWindow = false;
    bool bVariablePromptOpen = false;
    std::string sCurrentServerName;
    std::string sCurrentObjectName; // the object of the current operation (a table-editor form)

    // --- Objects of the running program that core routines consult; borrowed, may be null.
    MainWindowHost* MainWindow = nullptr; // the main window once loaded
    ReportTree* Tree = nullptr;           // the report tree of the main window

    // --- Favourite keys: one generator seeded once per copy, and the keys it handed out, so that
    // no key is handed out twice before its entry is written.
    std::mt19937 FavoriteKeyRandom{std::random_device{}()};
    std::set<std::string> IssuedFavoriteKeys;

    // --- The servers as the main window lists them: entry 0 is unused, servers are 1 to n.
    std::vector<ServerEntry> ServerList;

    // --- The query product: the start-up object until a server takes it over.
    vyk::com::Object ProductObject;
    bool bProductObjectHandedOver = false;
    bool bRightToLeft = false;            // the main window reads right to left
    bool bSavingPublicFavorites = false;  // the main window is saving public-folder changes
    // The windows a sign-on may be owned by, as the main window keeps them (sizes in twips).
    SignOnWindow MainWindowPlace;
    SignOnWindow TabPropPlace;            // frmTabProp
    SignOnWindow FormPlace;               // frmForm
    SignOnWindow AllSchJobsPlace;         // frmAllSchJobs
    bool bFrmTabPropVisibile = false;
    bool bFrmFormVisible = false;
    bool bFrmAllSchJobsVisible = false;
    // Asked when a server's catalogue lies on another server (catalogue server name, its index,
    // the server's index): the public report folders prepare that server's package identity.
    std::function<void(const std::string&, std::int16_t, std::int16_t)> InitPublicReportPackage;
    // --- The public report folders' program-wide state (statement table, save stamp, records).
    PublicReportsState Public;

    // --- The main window's cancel server object (Mm) and the window that owns its window.
    vyk::com::Object Mm;
    HWND CancelOwnerWindow = nullptr;

    // --- The output application table: rows 0..11 of display text, type word and extension.
    std::vector<std::array<std::string, 3>> OutputAppTable;

    // --- Help topics, filled on first lookup and never changed afterwards.
    CollClshelp HelpTopics;

    // --- The scheduling back end, made by the main window's load and released at its unload.
    std::shared_ptr<VBITaskScheduler> TaskScheduler;
    // --- The report being prepared and run: the current report's texts (set by the main window and
    // the dialog's load), what the preparation learnt, and the run values of the run in progress.
    std::string sCurrentServer;
    std::string sCurrentObject;   // query, procedure or table name, or a local query file's path
    std::string sCurrentForm;     // "*DATA" for data only
    std::vector<PromptedVariableRow> PromptedVariables;
    bool bStaticQuery = false;
    bool bQueryHasVariables = false;
    LocalQueryHeaderRecord LocalQueryHeader;
    std::string sOutputAppText;   // display text of the output application
    bool bDataOnly = false;
    bool bUseNamedForm = false;
    std::string sOutputExtension; // with its dot
    std::string sDataExtension;   // "Csv", "htm", "txt" or "pnn"
    std::string sDataFilePath;
    // The rows of the four-column variable grid being shown, and the rows the up-front stack
    // prompt and the scheduled-job prompt confirmed (from index 1, as the grid's rows).
    std::vector<PromptRowRecord> PromptRowInfo;
    std::vector<PromptRowRecord> SavedPromptRows;
    std::vector<PromptRowRecord> JobPromptRows;
    // The reports of the stack or schedule last gathered, and whether its first entry is placed.
    std::vector<RunReportEntry> RunReportList;
    bool bRunReportListStarted = false;

    // --- Machine name, read once.
    std::string MachineName;

    // --- The operating-system record, filled by the first successful GetOSVersion.
    std::string OSVersionText;
    bool OSVersionFlag = false;

    // --- The system font as the main window's load read it, applied to every window.
    std::string SystemFontName;
    std::int16_t SystemFontCharset = 0;
    std::int32_t SystemFontPointSize = 0;

    // --- The catalogue dialogs and the object copy.
    // What the last modal dialog left for its caller: true when it was cancelled or answered No.
    bool bDialogCancelled = false;
    CopySettingsRecord CopySettings;
    bool bCopyFromBlankOwner = false; // the copied objects lie under the owner folder " "
    bool bStopAllCopying = false;     // a multi-object delete or copy stops before the next object
    // The keys of the objects a paste copies, from index 1; entry 0 is always empty. The paste fills
    // it, the progress window's copy batch empties it.
    std::vector<std::string> CopyKeyList{std::string()};
    // The object chooser being shown for the properties dialog, for the main window's Timer2.
    frmForm* ActiveObjectChooser = nullptr;
    // The kind the default object chooser lists, as the filter dialog's select mode leaves it.
    std::string sObjectChooserType;

    // --- The catalogue objects shown in the tree, with their names and comments.
    c_CollVykObjects CatalogObjects;
    // Ends the keys of catalogue owner and object nodes; only grows, so a refilled folder gets new keys.
    std::int32_t lNodeCounter = 0;
    // The UserInfo values "Report" and "Data" as output type words, read again at every server fill.
    std::string sDefaultReportApplication;
    std::string sDefaultDataApplication;
    // The report-note windows opened from the main window; position 0 is never used, and a window
    // that unloads empties its entry. NoteWindowObjects owns them (closed ones are let go later, as
    // a window cannot destroy itself while it unloads).
    std::vector<forms::Form*> ReportNoteWindows;
    std::vector<std::unique_ptr<forms::Form>> NoteWindowObjects;
};

} // namespace vykbv
