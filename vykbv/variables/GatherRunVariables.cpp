// Gathering the reports of a stack or a scheduled job with all of their variables.
#include "vykbv/variables/GatherRunVariables.h"

#include <cstdlib>

#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/ReportTree.h"
#include "vykbv/core/StoredVariables.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/VykAdapter.h"
#include "vykbv/execution/LocalQuery.h"
#include "vykbv/execution/RunStatistics.h"
#include "vykbv/mainwindow/ServerResolution.h"
#include "vykbv/properties/frmTabProp.h"
#include "vykbv/strings/Strings.h"
#include "vykbv/variables/StackVariableGrid.h"
#include "vykbv/variables/Variables.h"

namespace vykbv {
namespace {

// Turns one favourite key into the flat list g.RunReportList and gives its entries their
// variables. GatherRunVariables drives a fixed order: BuildRunList descends through the stacks,
// the servers are connected, ReadEntryVariables reads entry by entry, then job values are merged,
// remembered values fill the gaps and the prompt rows are built. The merge relies on the order
// BuildRunList leaves, a stack directly before its members. g.PromptedVariables has two uses: the
// dialog leaves the names it found there for ReadEntryVariables to pick up, and BuildPromptRows
// later overwrites it with the rows to ask for.
std::string Value(Globals& g, const std::string& path, const std::string& name) {
    return GetRegValue(g, HKEY_CURRENT_USER, path, name);
}

// A stored flag as Visual Basic converts it to a Boolean: a number other than 0, or the words
// True/False; anything else is false.
bool AsBool(const std::string& text) {
    const std::string t = text::UCase(text::Trim(text));
    if (t == "TRUE") return true;
    if (t.empty()) return false;
    char* end = nullptr;
    // The whole text must be a number: "-1" stops at the terminator and gives true, "1x" stops at
    // the x and gives false, as does "FALSE".
    const double v = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && v != 0;
}

// "HideVariables" hides every variable when it is numeric and equal to 1 ("01" too).
bool HidesAll(const std::string& text) {
    const std::string t = text::Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && v == 1;
}

std::optional<TreeNodeFacts> Node(const Globals& g, const std::string& key) {
    // Without a tree the answer is empty, the same as for an unknown key, so IsStackNode falls
    // back to the registry.
    return g.Tree ? g.Tree->FindNode(key) : std::nullopt;
}

bool IsStackNode(Globals& g, const std::string& key) {
    // A node in the tree decides by its image alone; the stored "Application" value counts only
    // when the tree does not know the key.
    if (const auto node = Node(g, key)) return text::StartsWith(node->Image, "Stack");
    return Value(g, FavoriteKeyPath(g, key), "Application") == "Stack";
}

void StopUnlessGoingOn(Globals& g) {
    if (!g.StackRun.bNotStopOnError) g.StackRun.bStopStack = true;
}

// A stack's job values go to its members (rules of the merge: by name, to the member that the
// value's report key names; an empty job value collects the members' values).
void MergeStackValues(Globals& g) {
    // Only entry 0 can give job values: BuildRunList passes an empty job set to children, and a
    // stack without a job set reads no variables.
    if (g.RunReportList.empty()) return;
    RunReportEntry& stack = g.RunReportList[0];
    if (stack.Application != "Stack" || !stack.HasVariables) return;
    for (std::size_t i = 1; i < g.RunReportList.size(); ++i) {
        RunReportEntry& member = g.RunReportList[i];
        if (!member.HasVariables) continue;
        // Members follow their stack without a gap, so the first entry that is neither a child nor
        // a deeper descendant ends the merge.
        if (member.ParentKey != stack.Key && !IsStackDescendant(g, stack.Key, member.Key)) break;
        for (RunVariable& v : member.Vars) {
            for (RunVariable& s : stack.Vars) {
                if (v.Name != s.Name) continue;
                if (!s.Value.empty()) {
                    // With a job value Region = "West" whose report key is B, member A keeps its
                    // own Region and B takes "West".
                    if (s.ReportKey != member.Key) continue;
                    v.Value = s.Value;
                    v.Rule = s.Rule;
                    v.ValueList = s.ValueList;
                    v.UserAdd = s.UserAdd;
                    // Zero means no server of its own; the grid then uses the server of the report
                    // entry.
                    v.ServerIndex = 0;
                    v.Hide = s.Hide;
                    // An applied job value gets no prompt row in BuildPromptRows.
                    s.Applied = true;
                    break;
                }
                // The job value is empty, so it takes over the member's value. If that is empty
                // too, the next member with the same name can still fill it.
                s.Value = v.Value;
                s.Rule = v.Rule;
                s.ValueList = v.ValueList;
                s.UserAdd = v.UserAdd;
                // Remembers which member's server the collected value came from, since the stack
                // entry is given none in BuildRunList.
                s.ServerIndex = member.ServerIndex;
                s.Applied = false;
            }
        }
    }
}

void ApplyRememberedValues(Globals& g) {
    if (!g.bStoredVariablesLoaded) LoadStoredVariables(g);
    if (g.StoredVariables.empty()) return;
    for (RunReportEntry& entry : g.RunReportList)
        for (RunVariable& v : entry.Vars) {
            // A value that is stored or came from the job set wins over a remembered one.
            if (!v.Value.empty()) continue;
            for (const StoredVariableRow& stored : g.StoredVariables) {
                if (stored[0] != v.Name) continue;
                v.Value = stored[1];
                v.Applied = false;
                // Marks the value as one to confirm: BuildPromptRows skips a report's filled
                // variable unless OwnRecord is set.
                v.OwnRecord = true;
                v.Hide = false;
                break;
            }
        }
}

// Returns true when at least one row was built.
bool BuildPromptRows(Globals& g) {
    // The list holds one blank row even when nothing needs a prompt; the first real row overwrites
    // it instead of being appended.
    g.PromptedVariables.assign(1, PromptedVariableRow{});
    bool any = false;
    for (const RunReportEntry& entry : g.RunReportList) {
        if (!entry.HasVariables) continue;
        const bool isStack = entry.Application == "Stack";
        for (const RunVariable& v : entry.Vars) {
            // A stack asks for the values no member has taken. A report asks for empty values and
            // for filled ones that carry OwnRecord.
            if (isStack ? !v.Applied : (!v.Value.empty() && !v.OwnRecord)) continue;
            PromptedVariableRow row{v.Name, v.Value, v.Hide ? "True" : "False"};
            if (!any) g.PromptedVariables[0] = row;
            else g.PromptedVariables.push_back(row);
            any = true;
        }
    }
    return any;
}

} // namespace

bool IsStackDescendant(const Globals& g, const std::string& stackKey, const std::string& nodeKey) {
    // The walk compares parents only, so a node is not its own descendant. For report R in folder
    // F in stack S, the first step sees F, the second sees S and returns true.
    auto node = Node(g, nodeKey);
    // The walk ends at the top of the tree: a node without a parent, however it was reached.
    for (int depth = 0; node && depth < 10000; ++depth) {
        if (node->ParentKey.empty()) return false;
        if (node->ParentKey == stackKey) return true;
        if (text::UCase(node->ParentKey) == "FAV") return false;
        node = Node(g, node->ParentKey);
    }
    // Reached when a parent key has no node in the tree, or when the depth limit cuts off a parent
    // chain that loops.
    return false;
}

bool BuildRunList(Globals& g, const std::string& key, const std::string& parentKey, const std::string& jobSet,
                  std::set<std::string>& onPath) {
    const auto node = Node(g, key);
    // A form is skipped without an entry and counts as success, so the other children of its stack
    // are still listed.
    if (node && node->Image == "Form") return true;
    if (!g.bRunReportListStarted) {
        g.RunReportList.assign(1, RunReportEntry{});
        g.bRunReportListStarted = true;
    } else {
        g.RunReportList.emplace_back();
    }
    // Held as an index because later entries are appended to the same vector, which may move its
    // storage and leave a reference dangling.
    const std::size_t index = g.RunReportList.size() - 1;
    const std::string path = FavoriteKeyPath(g, key);
    const bool isStack = IsStackNode(g, key);
    if (!isStack) {
        RunReportEntry& entry = g.RunReportList[index];
        std::string server, errorText, file;
        bool isLocal = false;
        if (LoadLocalQuery(g, server, key, errorText, file, isLocal, false)) {
            entry.Server = server;
        } else if (isLocal) {
            // A local query that fails to load ends the build here; for other reports the stored
            // server name is used instead.
            return false;
        } else {
            entry.Server = Value(g, path, "Server");
        }
        std::string tag = key, name = entry.Server;
        int serverIndex = entry.ServerIndex;
        // A member of a running stack never asks the user to map its server.
        bool prompt = !g.bUnattended && g.StackRun.StackKey.empty(), ignoreStored = false;
        if (!bServerExists(g, tag, serverIndex, name, file, prompt, ignoreStored)) return false;
        RunReportEntry& e = g.RunReportList[index];
        // The check may have changed the name; an empty result keeps the server found before.
        if (!name.empty()) e.Server = name;
        e.ServerIndex = static_cast<std::int16_t>(serverIndex);
        if (!e.Server.empty()) GetServerIndex(g, e.Server, e.ServerIndex);
        e.IsProc = AsBool(Value(g, path, "IsProc"));
        e.IsTable = AsBool(Value(g, path, "IsTable"));
        if (!parentKey.empty()) e.ParentKey = parentKey;
        e.Application = Value(g, path, "Application");
        if (e.Application != "Stack") e.Query = Value(g, path, "Query");
        e.IsQuery = e.Application != "Stack" && !e.IsProc && !e.IsTable;
    } else {
        RunReportEntry& e = g.RunReportList[index];
        e.Application = "Stack";
        if (!parentKey.empty()) e.ParentKey = parentKey;
    }
    RunReportEntry& e = g.RunReportList[index];
    e.Description = Value(g, path, "Description");
    e.Key = key;
    e.JobSet = jobSet;
    // Tests the stored application, not isStack: a node whose image is no stack but whose
    // "Application" is "Stack" is expanded too.
    if (e.Application != "Stack") return true;

    // Holds just the stacks between the first entry and this one, and the key is taken out on
    // leaving. A stack may therefore list T twice, directly and through another stack, while T
    // listing its own parent is refused.
    onPath.insert(key);
    for (int n = 1;; ++n) {
        const std::string child = Value(g, path, "Open" + std::to_string(n));
        // The first empty number ends the list: with Open1 and Open3 stored, Open3 is not read.
        if (child.empty()) break;
        if (onPath.count(child)) {
            // Following it would list the same reports again and again: the stack is refused.
            std::string message = InsertStrings({g.RunReportList[index].Description}, LoadResString(41150));
            vyk::com::Variant none;
            bool noBox = g.bUnattended;
            std::string header;
            ShowErrorMessage(g, none, message, noBox, false, header, 0, false, true);
            // No member runs, so an unattended start must not end as if the stack had run.
            NoteRunFailure(g, message);
            g.StackRun.bStopStack = true;
            onPath.erase(key);
            return false;
        }
        // The first child that fails ends the whole build, but the entries appended so far stay in
        // the list.
        if (!BuildRunList(g, child, key, std::string(), onPath)) {
            onPath.erase(key);
            return false;
        }
        if (g.StackRun.bStopStack) break;
    }
    onPath.erase(key);
    return true;
}

bool ReadEntryVariables(Globals& g, frmTabProp& dialog, std::size_t index, vyk::com::Object& product,
                        const std::string& jobSet) {
    if (index >= g.RunReportList.size()) return false;
    // A table has no query to prepare and no variables, which is not a failure.
    if (g.RunReportList[index].IsTable) return true;
    const bool isStack = g.RunReportList[index].Application == "Stack";
    if (!isStack) {
        RunReportEntry& entry = g.RunReportList[index];
        if (!EnsureServerConnected(g, entry.ServerIndex, false)) return false;
        // A report that cannot be prepared keeps no variables and the gather goes on: its failure
        // is reported, and stops the stack, when the member itself runs, not twice and not here.
        const bool quiet = dialog.bSurpressAllErrorMessages, stop = g.StackRun.bStopStack;
        dialog.bSurpressAllErrorMessages = true;
        // The destructor puts both flags back on every way out, including the early returns when
        // the preparation fails.
        struct Restore {
            Globals& g;
            frmTabProp& dialog;
            bool quiet, stop;
            ~Restore() {
                dialog.bSurpressAllErrorMessages = quiet;
                g.StackRun.bStopStack = stop;
            }
        } restore{g, dialog, quiet, stop};
        if (!entry.IsProc) {
            // QuerySetUp prefers SQLQuery to g.sCurrentObject, so text left from an earlier report
            // would be prepared instead of this one. The header is reset for the same reason: its
            // static variable names would be taken over.
            dialog.SQLQuery.clear();
            g.LocalQueryHeader = LocalQueryHeaderRecord{};
            std::string server, errorText, file;
            bool isLocal = false;
            if (LoadLocalQuery(g, server, entry.Key, errorText, file, isLocal, false) && !file.empty()) entry.Query = file;
            g.sCurrentObject = entry.Query;
            bool hasVars = false;
            if (!dialog.QuerySetUp(product, true, false, hasVars, nullptr, entry.Key)) return false;
        } else if (!dialog.RunProc(product, entry.Query, true)) {
            return false;
        }
    }
    RunReportEntry& entry = g.RunReportList[index];
    const std::string reportPath = FavoriteKeyPath(g, entry.Key);
    const bool hideAll = HidesAll(Value(g, reportPath, "HideVariables"));
    // A job set is a subkey of the report's path with its own numbered values. A stack without one
    // has nothing to read.
    if (!isStack || !entry.JobSet.empty()) {
        const std::string path = entry.JobSet.empty() ? reportPath : reportPath + "\\" + entry.JobSet;
        const std::string listKey = entry.JobSet.empty() ? entry.Key : entry.Key + "\\" + entry.JobSet;
        // Numbering ends at the first empty name; the bound keeps n within the 16-bit number
        // ReadVarListValues takes.
        for (int n = 1; n < 32767; ++n) {
            const std::string num = std::to_string(n);
            const std::string text = Value(g, path, "VarName" + num);
            if (text.empty()) break;
            entry.HasVariables = true;
            RunVariable v;
            SplitVarNameText(text, v.Name, v.Value);
            v.Value = ShownVariableValue(v.Value);
            v.OwnRecord = true;
            v.ValueList = ReadVarListValues(g, listKey, static_cast<std::int16_t>(n));
            v.Rule = Value(g, path, "VarX" + num);
            v.UserAdd = Value(g, path, "VarL" + num + "chkUserAdd");
            v.ReportKey = Value(g, path, "VarK" + num);
            v.Hide = text::Trim(Value(g, path, "VarHide" + num)) == "1" || hideAll;
            entry.Vars.push_back(std::move(v));
        }
    }
    (void)jobSet;
    if (!isStack) {
        // Adds the names the preparation found that have no stored record, with an empty value.
        // With &A stored and &A, &B found, only &B is appended.
        for (const PromptedVariableRow& row : g.PromptedVariables) {
            bool known = false;
            for (const RunVariable& v : entry.Vars)
                if (v.Name == row[0]) known = true;
            if (known || row[0].empty()) continue;
            RunVariable v;
            v.Name = row[0];
            entry.Vars.push_back(std::move(v));
            entry.HasVariables = true;
        }
    }
    return true;
}

bool GatherRunVariables(Globals& g, frmTabProp& dialog, const std::string& key, bool bRunningStack, bool bNoTabSetup,
                        const std::string& jobSet) {
    g.RunReportList.clear();
    g.bRunReportListStarted = false;
    g.StackRun.bStopStack = false;
    std::set<std::string> onPath;
    if (!BuildRunList(g, key, std::string(), jobSet, onPath)) {
        // A stack that contains itself is never run in part.
        if (!g.StackRun.bNotStopOnError || g.StackRun.bStopStack) {
            g.StackRun.bStopStack = true;
            return false;
        }
    }
    for (const RunReportEntry& entry : g.RunReportList) {
        if (entry.Application == "Stack" || entry.Application.empty()) continue;
        if (entry.ServerIndex <= 0 || entry.ServerIndex >= static_cast<std::int16_t>(g.ServerList.size())) continue;
        if (g.ServerList[entry.ServerIndex].bConnected) continue;
        std::string name = g.ServerList[entry.ServerIndex].sServer, errorText;
        const bool show = dialog.chkSurpressAllMsg.Value() != 1 && !g.bScheduledRun;
        if (!ConnectServer(g, name, entry.ServerIndex, show, errorText, false, true)) {
            StopUnlessGoingOn(g);
            return false;
        }
    }
    HourglassOn(g);
    vyk::com::Object product;
    for (std::size_t i = 0; i < g.RunReportList.size(); ++i) {
        const RunReportEntry& entry = g.RunReportList[i];
        if (!entry.Server.empty()) {
            if (!EnsureServerObject(g, entry.ServerIndex)) {
                HourglassOff(g);
                return false;
            }
            product = g.ServerList[entry.ServerIndex].oProduct;
        }
        if (!entry.Server.empty() || entry.Application == "Stack") {
            // Only a cancel raised during this entry counts; a flag that was already set does not
            // end the gathering.
            const bool cancelledBefore = g.bCancelled;
            ReadEntryVariables(g, dialog, i, product, entry.JobSet);
            // The person stopped a look-up: the gathering stops with it.
            if (g.bCancelled && !cancelledBefore) {
                HourglassOff(g);
                return false;
            }
        }
    }
    // Job values go first, because remembered values fill only what is still empty.
    MergeStackValues(g);
    ApplyRememberedValues(g);
    // For a running stack no prompt rows are built, and the function returns true at the end
    // whatever was found.
    const bool rows = !bRunningStack && BuildPromptRows(g);
    HourglassOff(g);
    if (rows) {
        if (!bNoTabSetup) {
            bool shown = false;
            FillStackVariableGrid(g, dialog.MSFlexGrid1, shown, false, false, false, nullptr, &dialog.Image_checkBox);
        }
        return true;
    }
    return bRunningStack;
}

} // namespace vykbv
