// What the rooms below the main window use of it: the stack run's shared state, its report tree and
// the few menu and timer switches they turn. The main window implements it and registers itself as
// Globals::MainWindow when it loads, so that no lower room includes the window itself.
#pragma once

#include <string>

namespace forms {
class Form;
class TreeView;
} // namespace forms

namespace vykbv {

class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;

    // The window itself, as the owner of dialogs and message boxes.
    virtual forms::Form& Window() = 0;
    // The report tree of servers, favourites and the recycle bin.
    virtual forms::TreeView& ReportTreeView() = 0;
    // Enables or disables the menus and the tree while a long operation runs.
    virtual void ChangeMenuDisableEnable(bool enable) = 0;
    // Writes the remembered variables to the registry.
    virtual void SaveVariablesInReg() = 0;
    // Whether the selected favourite may be changed (the Rename command is enabled).
    virtual bool IsRenameEnabled() const = 0;
    // Marks the public node of the key as changed, so that its server's public folders are saved
    // with it; a node outside the public folders, or no longer in the tree, is left as it is.
    virtual void EnableSaveChangesToPublicFavs(const std::string& nodeKey) = 0;
    // Starts the one-shot timer that carries on a start or a run after the current event.
    virtual void EnableTimer1() = 0;

    // A stack wants its members' output files attached to its mail.
    bool bFolderNeedsReportsAttached = false;
    // The output file of the last stack member, collected for the stack's mail.
    std::string sFileLocationForAttachedReports;
    // Key of the report stack being run, empty for a single report.
    std::string sStackKey;
    // The variable set of the scheduled job being run (the command line's "v" switch).
    std::string sStackSchJobSubKey;
};

} // namespace vykbv
