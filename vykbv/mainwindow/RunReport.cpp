// The main window's run path: how every run of a tree node starts (another copy, a stack, or the
// properties dialog loaded hidden with its Run and Cancel buttons pressed), the stack run with its
// mail and summary, and the command-line and run-list starts.
#include <memory>

#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/winproc.h"
#include "vykbv/core/Help.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoriteEntry.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Mutex.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StoredVariables.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/OutputAppTable.h"
#include "vykbv/execution/ReportMail.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/execution/RunStatistics.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/mainwindow/ServerResolution.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/FrmVariables.h"
#include "vykbv/variables/GatherRunVariables.h"
#include "vykbv/variables/Variables.h"

namespace vykbv {
namespace {

// The test is a prefix match at position 0, so the image "Stack" and any longer name beginning
// with it count as a stack.
bool IsStackImage(const forms::Node& node) { return node.Image().rfind("Stack", 0) == 0; }

bool WantsSeparateMemory(Globals& g, const std::string& key) {
    return text::Trim(GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "bUseSeperateMemory")) == "1";
}

} // namespace

// The selected tree node decides what runs, so callers such as RunFavoriteByText and
// RunFromCommandLine set the selection first. For a stack, sStackKey holds the key of the
// outermost stack from here until the mails are done; for a single report it is empty, and the
// code below tells the two cases apart by that alone.
void FrmSelectQry::ReportRun_Click() {
    TreeView1.Refresh();
    DoEvents();
    g_.StackRunLog.clear();
    forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    const std::string key = node->Key();
    const bool runListStart = g_.bRunListStarted;

    if (IsStackImage(*node)) {
        // A run goes to another process only when a user started it from this window. Unattended
        // and run-list starts stay here, so that their caller gets control back after the run and
        // not just after a launch. This return comes before the menus are disabled, so there is
        // nothing to restore.
        if (sStackKey.empty() && !g_.bUnattended && !runListStart && WantsSeparateMemory(g_, key)) {
            RunInSeparateProcess(g_, key);
            return;
        }
        sStackKey = key;
    } else {
        if (WantsSeparateMemory(g_, key) && !g_.bUnattended && !runListStart) {
            RunInSeparateProcess(g_, key);
            return;
        }
        sStackKey.clear();
    }

    ChangeMenuDisableEnable(false);
    bool noMessages = false, noErrors = false, noFile = false;
    RunSelectedReport(noMessages, noErrors, noFile);

    // bCancelAll is what ends the member loops in RunStack, so it is cleared after the run has
    // returned; left set, it would end the next stack before its first member.
    g_.bCancelAll = false;
    SetCancelWindow(g_, false, "", 0, false, false, 0, nullptr);
    ChangeMenuDisableEnable(true);
    TreeView1.Refresh();
    LockWindowUpdate(nullptr);
    if (g_.ExportSemaphoreHandle) ReleaseNamedSemaphore(g_.ExportSemaphoreHandle);

    // The mail step has to come before StackRun and sStackKey are reset: MailStackResults reads
    // the stop flag, the failed report's key and the message option from the one, and the registry
    // path of the top stack from the other.
    if (!sStackKey.empty()) {
        HourglassOn(g_);
        MailStackResults();
        HourglassOff(g_);
        bFolderNeedsReportsAttached = false;
    }
    g_.StackRun = StackRunState{};
    if (bRunInSepMemAndSignOnCancelled) Exit_Click();
    sStackKey.clear();

    g_.bSuppressTreeEvents = true;
    Form_Activate();
    g_.bSuppressTreeEvents = false;
}

// Runs the selected node. A stack is handed to RunStack, which selects each member and calls back
// here, so nested stacks recurse through this pair. The three arguments reach the dialog only
// while sStackKey is set; a single scheduled run has its flags forced on instead, and a single
// interactive run keeps the dialog's own.
void FrmSelectQry::RunSelectedReport(bool& bSuppressMessages, bool& bSuppressAllErrors, bool& bDoNotShowFile) {
    g_.bCancelled = false;
    forms::Node* node = TreeView1.SelectedItem();
    if (!node) return;
    if (IsStackImage(*node)) {
        RunStack(*node);
        return;
    }
    // The outcome object is made after the stack branch has returned, so it covers one report or
    // form and not a whole stack.
    ReportRunOutcome outcome(g_, node->Text());
    std::string key = node->Key();
    if (!key.empty() && key[0] == '*') {
        // A stack member never asks the user to map its server.
        int index = 0;
        std::string server, path;
        bool prompt = sStackKey.empty(), ignoreStored = false;
        if (!bServerExists(g_, key, index, server, path, prompt, ignoreStored)) return;
    } else {
        g_.iCurrentServerIndex = ServerIndexFromKey(key);
        // Index 0 and anything past the end give an empty name. With four entries in ServerList,
        // indexes 1 to 3 give a name, while 0 and 4 do not.
        g_.sCurrentServerName = g_.iCurrentServerIndex > 0 && g_.iCurrentServerIndex < static_cast<int>(g_.ServerList.size())
                                    ? g_.ServerList[g_.iCurrentServerIndex].sServer
                                    : std::string();
    }
    g_.sCurrentServer = g_.sCurrentServerName;
    const bool connected = EnsureServerConnected(g_, static_cast<std::int16_t>(g_.iCurrentServerIndex), true);
    SetMousePointer(0);
    if (!connected) return;

    if (!node->Visible()) {
        if (!g_.bUnattended) node->EnsureVisible();
        DoEvents();
    }

    // A form has no properties dialog to run through. Its query name, taken from the node's tag,
    // goes into sCurrentObjectName, which TarvFormLaunch puts on the command line of the launched
    // program.
    if (node->Image() == "Form") {
        std::string form, query, procedure;
        GetQueryAndForm(g_, node->Tag(), form, query, procedure, std::string());
        g_.sCurrentObjectName = query;
        TarvFormLaunch(bSuppressAllErrors);
        return;
    }

    bRefreshOnActivate = true;
    g_.bRunFromMainWindow = true;
    auto dialog = std::make_unique<frmTabProp>(g_);
    if (!sStackKey.empty()) {
        dialog->bRunningstack = true;
        dialog->bSurpressMessages = bSuppressMessages;
        dialog->bSurpressAllErrorMessages = bSuppressAllErrors;
        dialog->bDoNotShowFile = bDoNotShowFile;
    } else if (g_.bScheduledRun) {
        dialog->bSurpressMessages = true;
        dialog->bSurpressAllErrorMessages = true;
        dialog->bDoNotShowFile = true;
    }
    dialog->Load();
    // Loading the dialog may itself end in a cancel. The flag is then used up here and the Run
    // button is not pressed, but the dialog is still closed through Cmd(3) below.
    if (g_.bCancelled) {
        g_.bCancelled = false;
    } else if (dialog->Loaded()) {
        dialog->Cmd(0).SetValue(true);
    }
    // The prompt carries the run on when it is still open: nothing more is done here then.
    const bool promptOpen = g_.bVariablePromptOpen;
    // Loaded is asked again because pressing Run can have unloaded the dialog in the meantime. The
    // state of the prompt was copied before this press and before the dialog is destroyed, so
    // neither can change the decision that follows.
    if (dialog->Loaded()) dialog->Cmd(3).SetValue(true);
    dialog.reset();
    if (promptOpen) return;

    if (forms::Node* selected = TreeView1.SelectedItem()) TreeView1_NodeClick(*selected);
    g_.bRunFromMainWindow = false;
    Form_Activate();
}

// Runs the members of one stack in tree order. Each stack entered, nested ones included, adds its
// own record to StackRunLog, so an outer stack stands before the stacks inside it.
// MailStackResults later works through that log.
void FrmSelectQry::RunStack(forms::Node& node) {
    if (bRunInSepMemAndSignOnCancelled) return;
    const std::string key = node.Key();
    StackRunRecord record;
    record.Key = key;
    record.StartTime = std::chrono::system_clock::now();
    bool send = false, attach = false;
    if (IsStackMailWanted(key, send, attach)) {
        bFolderNeedsReportsAttached = true;
        record.bAttach = attach;
        record.bSend = true;
    }
    // Nested stacks append to the same vector and may make it reallocate, so no reference to this
    // record is kept; it is looked up by key when the members are done.
    g_.StackRunLog.push_back(std::move(record));

    if (key == sStackKey) {
        // Only the top stack reads the options and gathers the variables; nested ones run under them.
        if (!CancelWindowShowing(g_)) {
            if (HWND cancel = CancelWindowHandle(g_)) SetParentWindow(g_, cancel, hWndIfLoaded());
            try {
                // Adding 0.5 before the truncating cast rounds a positive size or position to the
                // nearest whole number: 640.6 becomes 641 and 640.4 becomes 640.
                g_.Mm.Call("ShowCancel", true, LoadResString(30117), 0, true, true, 0, true,
                           static_cast<std::int32_t>(Width() + 0.5), static_cast<std::int32_t>(Height() + 0.5),
                           static_cast<std::int32_t>(Left() + 0.5), static_cast<std::int32_t>(Top() + 0.5), 0);
            } catch (...) {
                // The cancel window is a help to the user; the stack runs without it.
            }
        }
        // The order matters: the state is emptied, then filled from the registry, and
        // PrepareStackVariables then relies on bPromptAllUpFront. A false result means that no
        // member is run.
        g_.StackRun = StackRunState{};
        ReadStackOptions(sStackKey);
        if (!PrepareStackVariables(sStackKey)) return;
    }

    forms::Node* child = node.Child();
    if (!child) return;
    g_.bSuppressTreeEvents = true;
    while (!g_.bCancelAll && !g_.StackRun.bStopStack) {
        TreeView1.SetSelectedItem(child);
        child->EnsureVisible();
        LockWindowUpdate(nullptr);
        TreeView1.SetDropHighlight(child);
        // RunSelectedReport takes these by reference, so they are made anew for each member; a
        // change made during one member's run does not carry over to the next.
        bool suppress = true;
        bool noInfo = g_.StackRun.bNoInfoMessages, noReports = g_.StackRun.bDoNotShowReports;
        RunSelectedReport(suppress, noInfo, noReports);
        // The check is repeated straight after the member so that a cancelled or stopped one adds
        // no file to the mails and the selection does not move on to its successor.
        if (g_.bCancelAll || g_.StackRun.bStopStack) break;
        if (bFolderNeedsReportsAttached) {
            // A member's file goes to the mail of every enclosing stack that attaches files.
            for (StackRunRecord& entry : g_.StackRunLog) {
                if (!entry.bAttach || !entry.bSend || !IsUnderStack(entry, *child)) continue;
                entry.Attachments.push_back(sFileLocationForAttachedReports);
                entry.bAttachmentsDimensioned = true;
            }
        }
        child = child->Next();
        if (!child) break;
    }
    // The search runs from the back because the same key may have been logged more than once; the
    // latest record is the one this call added.
    for (auto it = g_.StackRunLog.rbegin(); it != g_.StackRunLog.rend(); ++it)
        if (it->Key == key) {
            it->EndTime = std::chrono::system_clock::now();
            break;
        }
    g_.bSuppressTreeEvents = false;
}

// Returns true only after the dialog was shown and closed without asking for a stack run. Both
// pending flags are cleared before the first possible return, so one request is not served twice.
bool FrmSelectQry::ShowPendingProperties() {
    bShowPropertiesPending = false;
    const bool droppedForm = bDroppedFormPending;
    bDroppedFormPending = false;
    forms::Node* node = TreeView1.SelectedItem();
    if (!node) return false;
    std::string key = node->Key();
    // Three cases: a favourite that is not a stack has its server resolved without a prompt, a key
    // outside the favourites carries its server index, and a favourite stack passes both branches
    // and leaves the current server as it was.
    if ((key == "FAV" || key.rfind("*", 0) == 0) && !IsStackImage(*node)) {
        int index = 0;
        std::string server, path;
        bool prompt = false, ignoreStored = false;
        if (!bServerExists(g_, key, index, server, path, prompt, ignoreStored)) return false;
    } else if (key.rfind("*", 0) != 0 && key != "FAV") {
        g_.iCurrentServerIndex = ServerIndexFromKey(key);
        g_.sCurrentServerName = g_.iCurrentServerIndex > 0 && g_.iCurrentServerIndex < static_cast<int>(g_.ServerList.size())
                                    ? g_.ServerList[g_.iCurrentServerIndex].sServer
                                    : std::string();
    }
    g_.sCurrentServer = g_.sCurrentServerName;
    g_.bRunFromMainWindow = false;
    bRefreshOnActivate = true;
    g_.bCancelled = false;
    {
        auto dialog = std::make_unique<frmTabProp>(g_);
        dialog->bDroppedAFormOnATableQuery = droppedForm;
        dialog->Load();
        // A cancel during Load ends the request before the modal window appears.
        if (g_.bCancelled) {
            dialog->Unload();
            return false;
        }
        if (WindowState() != vbMaximized) dialog->Move(Left(), Top());
        g_.bFrmTabPropVisibile = true;
        dialog->Show(vbModal, this);
    }
    SetCancelWindow(g_, false, "", 0, false, false, 0, hWndIfLoaded());
    // The dialog asks for a stack run by setting this flag. The run starts here, after the block
    // above has destroyed the dialog, and the flag is cleared first so that a later call does not
    // start the stack again.
    if (bRunStackCalledFromTabProp) {
        bRunStackCalledFromTabProp = false;
        ReportRun_Click();
        return false;
    }
    return true;
}

// Scheduled and interactive runs have separate send switches but share the attach switch. bAttach
// is written only when mail is wanted, so the caller must initialise it, as RunStack does.
bool FrmSelectQry::IsStackMailWanted(const std::string& key, bool& bSend, bool& bAttach) {
    const std::string path = FavoriteKeyPath(g_, key);
    bSend = GetRegValue(g_, HKEY_CURRENT_USER, path, g_.bScheduledRun ? "eJSend" : "eRSend") == "1";
    if (bSend) bAttach = GetRegValue(g_, HKEY_CURRENT_USER, path, "eJAtt") == "1";
    return bSend;
}

// Fills the options the whole stack runs under. A scheduled run forces two of them on whatever is
// stored: information messages are held back, and variables are handled up front.
void FrmSelectQry::ReadStackOptions(const std::string& key) {
    const std::string path = FavoriteKeyPath(g_, key);
    auto on = [&](const char* name) { return GetRegValue(g_, HKEY_CURRENT_USER, path, name) == "1"; };
    StackRunState& state = g_.StackRun;
    state.bNoInfoMessages = on("bChkNoSuccessMessages") || g_.bScheduledRun;
    state.bDoNotShowReports = on("bStackShowlastReport");
    state.bNotStopOnError = on("bNotStopOnError");
    state.bPromptAllUpFront = on("bStackVariablePromptUpFront") || g_.bScheduledRun;
    state.bStopStack = false;
    state.StackKey = key;
    state.GlobalVariablePairs.clear();
    // Pairs are numbered from 1 and reading ends at the first failure: if number 3 cannot be read,
    // pairs 1 and 2 are kept and number 4 is not tried.
    for (int n = 1;; ++n) {
        std::string name, value;
        if (!GetGlobalVarPair(g_, n, key, name, value)) break;
        state.GlobalVariablePairs.push_back({name, value});
    }
}

// The walk starts at the parent, so a stack does not count as being under itself. It gives up at a
// node with the image "PublicServer" or at the root.
bool FrmSelectQry::IsUnderStack(const StackRunRecord& entry, forms::Node& node) {
    for (forms::Node* up = node.Parent(); up; up = up->Parent()) {
        if (up->Key() == entry.Key) return true;
        if (up->Image() == "PublicServer") return false;
    }
    return false;
}

// Returns true when the members may run. It gathers the variables, asks for them once if the
// options say so, and writes the answers back into RunReportList. Without prompting up front it
// returns right after the gathering.
bool FrmSelectQry::PrepareStackVariables(const std::string& stackKey) {
    if (bRunInSepMemAndSignOnCancelled) return false;
    {
        // The members are gathered as the hidden dialog's Variables tab gathers a stack.
        frmTabProp dialog(g_);
        dialog.bRunningstack = true;
        GatherRunVariables(g_, dialog, stackKey, true, true, g_.bScheduledRun ? sStackSchJobSubKey : std::string());
    }
    if (bRunInSepMemAndSignOnCancelled || g_.StackRun.bStopStack) return false;
    if (!g_.StackRun.bPromptAllUpFront) return true;

    // Something to ask up front: a shown variable, or a hidden one without a value of its own.
    bool listed = false;
    for (const RunReportEntry& entry : g_.RunReportList) {
        if (!entry.HasVariables) continue;
        for (const RunVariable& v : entry.Vars) {
            // For a member that is not a stack, a hidden variable with the value "10" and no
            // OwnRecord is not asked for; the same variable with an empty value, or with OwnRecord
            // set, is. A stack's own variable counts when it is applied and not hidden.
            const bool wanted = entry.Application == "Stack" ? v.Applied && !v.Hide
                                                              : !(v.Hide && !v.Value.empty() && !v.OwnRecord);
            if (wanted) listed = true;
        }
    }
    if (!listed) return true;

    g_.SavedPromptRows.clear();
    {
        FrmVariables prompt(g_, nullptr);
        prompt.bDidStackCallMe = true;
        prompt.bPromptForAllVariablesUpFront = true;
        // The run counts as cancelled until the prompt says otherwise, so closing the window
        // without finishing it stops the stack.
        g_.bCancelled = true;
        prompt.Load();
        // With nobody to answer or nothing to show, Finished is pressed in code and the window
        // stays hidden; the test of bCancelled below then treats both ways alike.
        if (g_.bScheduledRun || !prompt.bAnyVariablesVisible) {
            prompt.FinishedButton.SetValue(true);
        } else {
            SetCancelWindow(g_, false, "", 0, false, false, 0, nullptr);
            prompt.Show(vbModal, g_.bUnattended ? nullptr : this);
        }
        DoEvents();
    }
    if (g_.bCancelled) {
        // No member runs: an unattended start must not end as if the stack had run.
        const forms::Node* stack = TreeView1.Nodes().Find(stackKey);
        // The stack is named by its tree text, failing that by the first gathered entry's
        // description, and by its bare key when nothing was gathered.
        const std::string text = stack                       ? stack->Text()
                                 : g_.RunReportList.empty() ? stackKey
                                                            : g_.RunReportList[0].Description;
        NoteRunFailure(g_, InsertStrings({text}, LoadResString(40007)));
        return false;
    }
    for (RunReportEntry& entry : g_.RunReportList) {
        if (!entry.HasVariables) continue;
        for (RunVariable& v : entry.Vars) {
            // Every gathered variable is marked hidden, including those of stack entries, which
            // keep their values. The others take the answer whose report key and name both match;
            // a variable without an answer keeps what it had.
            v.Hide = true;
            if (entry.Application == "Stack") continue;
            // Row 0 is skipped, so a list holding no more than that row gives no answers.
            for (std::size_t i = 1; i < g_.SavedPromptRows.size(); ++i) {
                const PromptRowRecord& answer = g_.SavedPromptRows[i];
                if (answer.ReportKey != entry.Key || answer.Name != v.Name) continue;
                v.Value = answer.ShownValue;
                break;
            }
        }
    }
    return true;
}

// Appends to the list without emptying it, ignoring case. Duplicates do arise: if stack A holds
// stack B, a report in B adds its file to A's record, and when B returns, A's own loop adds the
// current file path again for node B. "C:\Out\a.xls" and "c:\out\A.XLS" count as one file, and the
// first spelling stays.
bool FrmSelectQry::CollectUniqueAttachments(std::vector<std::string>& list, std::size_t i) {
    if (i >= g_.StackRunLog.size() || !g_.StackRunLog[i].bAttachmentsDimensioned) return false;
    for (const std::string& file : g_.StackRunLog[i].Attachments) {
        bool known = false;
        for (const std::string& kept : list)
            if (text::UCase(kept) == text::UCase(file)) known = true;
        if (!known) list.push_back(file);
    }
    return true;
}

std::string FrmSelectQry::StackRunSummary(std::chrono::system_clock::time_point StartTime,
                                          std::chrono::system_clock::time_point EndTime, const std::string& stackText,
                                          int attachments, bool bSend, bool bSent, const std::string& mailError,
                                          long long bytes) {
    long seconds = 0, runs = 0;
    UpdateRunStatistics(g_, seconds, runs, StartTime, true, EndTime);
    std::string summary = "\r" + InsertStrings({stackText, FormatRunSeconds(seconds)}, LoadResString(40018));
    if (bSend) {
        summary += "\r";
        if (bSent) {
            // Sizes are given in units of 1000 bytes, rounded to nearest by integer division: 1499
            // bytes give 1, 1500 give 2, and 400 give 0.
            const std::string kb = bytes <= 1 ? "0" : std::to_string((bytes + 500) / 1000);
            summary += InsertStrings({std::to_string(attachments), kb}, LoadResString(40019));
        } else {
            summary += LoadResString(40005) + " " + mailError;
        }
    }
    return summary;
}

// Handles the log in order, outer stacks first, sending each stack's mail before building its
// summary, because the summary reports whether the mail went out, its size and its error.
// mailBoxShown lives outside the loop so that one value serves all the stacks.
void FrmSelectQry::MailStackResults() {
    const bool quiet = g_.bScheduledRun ||
                       text::Trim(GetRegValue(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, sStackKey), "bSurpressAllMsg")) == "1";
    // The stop as the member loop left it, before this step's own reports.
    const bool stopped = g_.StackRun.bStopStack;
    bool mailBoxShown = false;
    for (std::size_t i = 0; i < g_.StackRunLog.size(); ++i) {
        // This reference points into the vector, so nothing called in the loop body may add a
        // record to StackRunLog.
        const StackRunRecord& entry = g_.StackRunLog[i];
        forms::Node* stackNode = TreeView1.Nodes().Find(entry.Key);
        const std::string stackText = stackNode ? stackNode->Text() : entry.Key;
        int attachments = 0;
        long long bytes = 0;
        std::string mailError;
        bool sent = false;
        if (entry.bSend) {
            std::vector<std::string> files;
            if (entry.bAttach) CollectUniqueAttachments(files, i);
            const StackMailOutcome mail = MailStackResult(g_, entry.Key, stackText, entry.bAttach, files, quiet, mailBoxShown);
            sent = mail.sent;
            attachments = mail.attachments;
            bytes = mail.bytes;
            mailError = mail.error;
        }
        if (!entry.bAttach) attachments = 0;
        std::string message = StackRunSummary(entry.StartTime, entry.EndTime, stackText, attachments, entry.bSend, sent,
                                              mailError, bytes);
        // The summary normally goes out without a box. After a stop it is wrapped in a message
        // naming the failed report, and a box is allowed unless information messages are switched
        // off.
        bool noBox = true;
        long help = 0;
        if (stopped) {
            // When no failing report was recorded, the selected node stands in, since RunStack
            // selects each member before running it. The key is stored, so the summaries of
            // further stacks name the same report.
            if (g_.StackRun.sFailedReportKey.empty())
                if (forms::Node* selected = TreeView1.SelectedItem()) g_.StackRun.sFailedReportKey = selected->Key();
            forms::Node* failed = TreeView1.Nodes().Find(g_.StackRun.sFailedReportKey);
            message = InsertStrings({message, failed ? failed->Text() : g_.StackRun.sFailedReportKey}, LoadResString(41077));
            if (!g_.StackRun.bNoInfoMessages) noBox = false;
            help = 41077;
        }
        std::string header = InsertStrings({stackText}, LoadResString(40017));
        vyk::com::Variant none;
        ShowErrorMessage(g_, none, message, noBox, false, header, help, false, false);
    }
}

} // namespace vykbv

namespace vykbv {
namespace {

// A name as a message quotes it: a run-list line may be any length, and a box, the error log and
// standard error need only enough of it to know the line.
std::string QuotedName(const std::string& text) {
    constexpr std::size_t kShown = 256;
    if (text.size() <= kShown) return text;
    // In UTF-8 a byte of the form 10xxxxxx continues a character. If a three-byte character starts
    // at byte 255, byte 256 is such a byte, the cut moves back to 255, and the character is
    // dropped whole.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return text.substr(0, cut) + "\u2026";
}

// Message 30118 (favourite not found) in a critical box with its help topic; a scheduled run, where
// nobody could close the box, only logs it.
void ShowFavouriteNotFound(Globals& g, const std::string& text) {
    std::string message = InsertStrings({QuotedName(text)}, LoadResString(30118));
    // The failure is noted before the paths part, so it is on record even while the box is waiting
    // to be closed.
    NoteRunFailure(g, message);
    if (g.bScheduledRun) {
        vyk::com::Variant none;
        bool noBox = true;
        std::string header;
        ShowErrorMessage(g, none, message, noBox, true, header, 30118, false, false);
        return;
    }
    MsgBox(message, vbCritical | g.MsgBoxRtlFlags, g.AppTitle, ProgramHelpFile(g), 30118);
}

// A failure of the command line's own parts: a plain box, or only the log in a scheduled run,
// where nobody could close a box.
void ShowCommandLineFailure(Globals& g, const std::string& description) {
    NoteRunFailure(g, description);
    if (g.bScheduledRun) {
        std::string message = description;
        vyk::com::Variant none;
        bool noBox = true;
        std::string header;
        ShowErrorMessage(g, none, message, noBox, true, header, 0, false, false);
        return;
    }
    MsgBox(description, g.MsgBoxRtlFlags, g.AppTitle);
}

} // namespace

// The caller must have set the current server and object names, as both go into the parameters.
// Completion is noted as soon as ShellOpenFile reports success.
void FrmSelectQry::TarvFormLaunch(bool& bSuppressErrors) {
    const std::string parameters = "/IServer:" + g_.sCurrentServerName + " /IFormName:" + g_.sCurrentObjectName;
    if (ShellOpenFile(g_, "gredouser.exe", "TarvForm", parameters, bSuppressErrors)) NoteRunCompleted(g_);
}

// Searches depth first in tree order and runs the first match only, even if several favourites
// share the text. The text must arrive in upper case, since only the node's side is converted.
// bFavoriteFound_ ends the loops at every recursion level, so the outermost call must pass bReset
// as true.
void FrmSelectQry::RunFavoriteByText(const std::string& parentKey, const std::string& text, bool bReset, bool& bFound) {
    if (bReset) bFavoriteFound_ = false;
    forms::Node* parent = TreeView1.Nodes().Find(parentKey);
    forms::Node* node = parent ? parent->Child() : nullptr;
    while (node && !bFavoriteFound_) {
        if (text::UCase(node->Text()) == text) {
            bFavoriteFound_ = true;
            g_.bSuppressTreeEvents = true;
            TreeView1.SetSelectedItem(node);
            TreeView1.SetDropHighlight(node);
            g_.bSuppressTreeEvents = false;
            // The run may change the tree; the loop ends on the flag set above without touching
            // the node again.
            ReportRun_Click();
            bFound = true;
        } else {
            if (node->Children() > 0) RunFavoriteByText(node->Key(), text, false, bFound);
            node = node->Next();
        }
    }
}

// Runs the listed favourites one after another and then closes the program. Lines start at index
// 1, empty ones are skipped, and a name that is not found is reported without stopping the rest.
void FrmSelectQry::RunRunList() {
    g_.bRunListStarted = true;
    g_.bUnattended = false;
    forms::Node* fav = TreeView1.Nodes().Find("FAV");
    // The test accepts any node, because all that matters here is whether there is a favourite at
    // all; each line loads the one it needs by its text.
    if (fav && fav->Children() == 0) LoadFavouritesUntil([](const forms::Node&) { return true; }, "FAV");
    if (!fav || fav->Children() == 0) {
        ShowFavouriteNotFound(g_, text::UCase(g_.RunList.size() > 1 ? g_.RunList[1] : std::string()));
    } else {
        // A copy of the lines: a run may end the program's use of the list.
        const std::vector<std::string> lines = g_.RunList;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].empty()) continue;
            bool found = false;
            const std::string upper = text::UCase(lines[i]);
            LoadFavouriteByText(upper);
            RunFavoriteByText("FAV", upper, true, found);
            if (!found) ShowFavouriteNotFound(g_, upper);
        }
    }
    // A single empty slot is the list's empty state, as its lines start at index 1.
    g_.RunList.assign(1, std::string());
    Exit_Click();
}

// Part 2 is one letter followed by a value: "N*12" names the node key "*12", while any other first
// letter makes the rest a display text. A lower-case n works too.
void FrmSelectQry::RunFromCommandLine() {
    const std::vector<std::string>& parts = g_.StartSwitches;
    if (parts.size() < 3 || parts[2].empty()) {
        ShowCommandLineFailure(g_, "Subscript out of range");
        return;
    }
    const std::string& part2 = parts[2];
    std::string nodeKey, displayText;
    if (text::UCase(part2.substr(0, 1)) == "N") nodeKey = text::Trim(part2.substr(1));
    else displayText = text::Trim(part2.substr(1));

    if (g_.bScheduledRun) {
        if (parts.size() < 4 || parts[3].empty()) {
            ShowCommandLineFailure(g_, "Subscript out of range");
            return;
        }
        // The first letter of part 3 is dropped unchecked. The rest names the job's subkey, which
        // is checked further down and passed on when PrepareStackVariables gathers the variables.
        sStackSchJobSubKey = text::Trim(parts[3].substr(1));
    } else {
        // One mapping list is shared by all the parts beginning with S, so each call sees what
        // earlier ones left in it. The first server that cannot be mapped ends the start before
        // anything runs.
        std::vector<std::pair<std::string, std::string>> mapping;
        for (std::size_t i = 3; i < parts.size(); ++i) {
            if (parts[i].empty() || text::UCase(parts[i].substr(0, 1)) != "S") continue;
            std::string server = text::Trim(parts[i].substr(1));
            if (!MapServerName(g_, server, &mapping)) {
                NoteRunFailure(g_, InsertStrings({LoadResString(1209), server}, LoadResString(41014)));
                MsgBox(LoadResString(1209), g_.MsgBoxRtlFlags, g_.AppTitle);
                return;
            }
        }
    }

    if (!displayText.empty()) {
        bool found = false;
        LoadFavouriteByText(text::UCase(displayText));
        RunFavoriteByText("FAV", text::UCase(displayText), true, found);
        if (!found) ShowFavouriteNotFound(g_, displayText);
        return;
    }
    g_.bSuppressTreeEvents = true;
    forms::Node* node = TreeView1.Nodes().Find(nodeKey);
    // RunStack finds members by walking child nodes, so a node already in the tree has its subtree
    // completed before the run.
    if (node) FinishFavouriteSubtree(*node);
    else node = LoadFavouritesUntil([&](const forms::Node& n) { return n.Key() == nodeKey; }, "");
    // The waste basket's own node is made when its walk begins, not by a step of it.
    if (!node) node = TreeView1.Nodes().Find(nodeKey);
    if (!node) {
        NoteRunFailure(g_, InsertStrings({InsertStrings({nodeKey}, LoadResString(40007)), LoadResString(30119)},
                                         LoadResString(41014)));
        std::string message = LoadResString(30119);
        vyk::com::Variant none;
        bool noBox = false;
        std::string header;
        ShowErrorMessage(g_, none, message, noBox, false, header, 30119, false, false);
        return;
    }
    if (g_.bScheduledRun && !RegKeyExists(g_, HKEY_CURRENT_USER, FavoriteKeyPath(g_, nodeKey) + "\\" + sStackSchJobSubKey)) {
        // A job whose own values are gone would run with the favourite's values instead, which
        // the job was made to replace: refused, logged and failed instead.
        std::string message = InsertStrings({node->Text(), sStackSchJobSubKey}, LoadResString(41123));
        NoteRunFailure(g_, InsertStrings({node->Text()}, LoadResString(40007)) + ": " + message);
        vyk::com::Variant none;
        bool noBox = true;
        std::string header;
        ShowErrorMessage(g_, none, message, noBox, true, header, 0, false, false);
        return;
    }
    // ReportRun_Click takes no argument and runs the selection, so this line is what ties the run
    // to the requested key.
    TreeView1.SetSelectedItem(node);
    ReportRun_Click();
}

} // namespace vykbv
