// The Host: everything a person would answer or do goes through it (message and input boxes,
// the common dialogs, a form shown modally, a pop-up menu, help). Tests install a ScriptedHost
// with queued answers and callbacks and read back what was shown; an unattended process has the
// UnattendedHost, which answers every box with its default and writes what it would have shown
// to standard error. The system's code never knows which Host it has.
//
// Stands in for the person in front of the screen. State: the process's current Host is a
// pointer held by the runtime (one per process); each Host keeps its own record. Not
// thread-safe (user-interface thread).
#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/forms/Control.h"

namespace forms {

class Form;
class Menu;

// One message box as it was shown.
struct MessageBoxShown {
    std::string Prompt;
    int Buttons = 0; // the whole style word: buttons, icon, default button, layout bits
    std::string Title;
    std::string HelpFile;
    int Context = 0;
    int Answer = 0; // filled in once answered
};

struct InputBoxShown {
    std::string Prompt;
    std::string Title;
    std::string Default;
    std::string HelpFile;
    int Context = 0;
    bool Password = false; // what is typed is hidden (a sign-on prompt's password)
    std::optional<std::string> Answer; // nullopt: cancelled
};

enum class DialogKind { Open, Save, Color, Font, Printer, Help, Folder };
const char* DialogKindName(DialogKind kind);

// A common dialog (or the folder browser) as it was shown.
struct DialogShown {
    DialogKind Kind = DialogKind::Open;
    std::string Title;
    std::string FileName;
    std::string Filter;
    int FilterIndex = 0;
    std::string InitDir;
    std::string DefaultExt;
    int Flags = 0;
    StdFont Font;
    long Color = 0;
    std::string HelpFile;
    int HelpContext = 0;
};

// What the person chose. Cancelled by default.
struct DialogAnswer {
    bool Cancelled = true;
    std::string FileName;  // full path; for a multi-select the folder and names as the dialog returns them
    int FilterIndex = 0;   // 0 keeps the request's
    StdFont Font;
    long Color = 0;
    int Copies = 1;
    std::string PrinterDeviceName;

    static DialogAnswer File(std::string path, int filterIndex = 0) {
        DialogAnswer a;
        a.Cancelled = false;
        a.FileName = std::move(path);
        a.FilterIndex = filterIndex;
        return a;
    }
    static DialogAnswer Cancel() { return DialogAnswer{}; }
};

class Host {
public:
    virtual ~Host() = default;
    // Answers a message box (returns vbOK, vbYes, ...).
    virtual int MessageBox(const MessageBoxShown& box) = 0;
    // Answers an input box (nullopt: Cancel).
    virtual std::optional<std::string> InputBox(const InputBoxShown& box) = 0;
    // Answers a common dialog or the folder browser.
    virtual DialogAnswer Dialog(const DialogShown& dialog) = 0;
    // A form has just been shown modally (visible, activated, its nested loop running); the
    // person may act on it now (press a button, fill a box, close it).
    virtual void ModalShown(Form& form) = 0;
    // A modal form is still up with nothing left for the loop to do: the person must act.
    // Returns false when nobody will, which makes the modal Show raise error 5.
    virtual bool ModalIdle(Form& form) = 0;
    // A pop-up menu is showing; the person may choose one of its items (Menu::UserChoose).
    virtual void PopupMenuShown(Form& form, Menu& menu) = 0;
    // Help was asked for (a help file and context, or a page).
    virtual void HelpShown(const std::string& helpFile, int context) = 0;
    // The program's own message loop has nothing left to run and no timer waiting, with forms
    // still loaded: the person may act now. True when someone did (or may yet); false when nobody
    // will, and the loop then waits a moment before it asks again.
    virtual bool ProgramIdle() { return false; }
};

// The process's Host. Until one is set it is the unattended Host writing to standard error.
Host& CurrentHost();
// Installs a Host (nullptr restores the unattended one) and returns the previous one. The Host
// must outlive its installation.
Host* SetHost(Host* host);

// Thrown by a ScriptedHost in strict mode when a box, dialog or modal form arrives that the
// test did not script: the test sees what the code showed instead of a hang.
class UnscriptedPrompt : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The test Host: queued answers and callbacks, and a record of everything shown.
class ScriptedHost : public Host {
public:
    // Strict (the default): an unscripted box throws UnscriptedPrompt. Not strict: it gets its
    // default answer and is recorded in Unscripted().
    // Made and destroyed out of line: its queues and records are built in this library alone, not
    // again in every test that makes one.
    explicit ScriptedHost(bool strict = true);
    ~ScriptedHost() override;

    // Queues the answer to the next message box, or a function that answers it.
    ScriptedHost& AnswerMessageBox(int answer);
    ScriptedHost& AnswerMessageBox(std::function<int(const MessageBoxShown&)> answer);
    ScriptedHost& AnswerInputBox(std::optional<std::string> answer);
    ScriptedHost& AnswerDialog(DialogAnswer answer);
    // Runs act the next time a form of this name is shown modally (once per call; calls queue).
    ScriptedHost& WhenShownModally(const std::string& formName, std::function<void(Form&)> act);
    // Runs act the next time a pop-up menu is shown.
    ScriptedHost& WhenPopupMenu(std::function<void(Form&, Menu&)> act);

    const std::vector<MessageBoxShown>& MessageBoxes() const { return boxes_; }
    const std::vector<InputBoxShown>& InputBoxes() const { return inputs_; }
    const std::vector<DialogShown>& Dialogs() const { return dialogs_; }
    const std::vector<std::string>& ModalForms() const { return modalForms_; }
    const std::vector<std::string>& PopupMenus() const { return popups_; }
    const std::vector<std::pair<std::string, int>>& HelpRequests() const { return help_; }
    const std::vector<std::string>& Unscripted() const { return unscripted_; }
    // Whether every queued answer and callback has been used.
    bool AllUsed() const;
    void ClearRecord();

    int MessageBox(const MessageBoxShown& box) override;
    std::optional<std::string> InputBox(const InputBoxShown& box) override;
    DialogAnswer Dialog(const DialogShown& dialog) override;
    void ModalShown(Form& form) override;
    bool ModalIdle(Form& form) override;
    void PopupMenuShown(Form& form, Menu& menu) override;
    void HelpShown(const std::string& helpFile, int context) override;

private:
    void Unexpected(const std::string& what);
    bool strict_;
    std::deque<std::function<int(const MessageBoxShown&)>> boxAnswers_;
    std::deque<std::optional<std::string>> inputAnswers_;
    std::deque<DialogAnswer> dialogAnswers_;
    std::map<std::string, std::deque<std::function<void(Form&)>>> modal_;
    std::deque<std::function<void(Form&, Menu&)>> popupActs_;
    std::vector<MessageBoxShown> boxes_;
    std::vector<InputBoxShown> inputs_;
    std::vector<DialogShown> dialogs_;
    std::vector<std::string> modalForms_;
    std::vector<std::string> popups_;
    std::vector<std::pair<std::string, int>> help_;
    std::vector<std::string> unscripted_;
};

// The Host of an unattended process: every box gets its default button, input boxes their
// default text, dialogs are cancelled, a modal form that waits for a person is closed as with
// Escape (its Cancel button is pressed, or it is unloaded), pop-up menus are dismissed. Each is
// written to the stream as one line beginning "[unattended]".
class UnattendedHost : public Host {
public:
    explicit UnattendedHost(std::ostream& out);
    UnattendedHost();

    int MessageBox(const MessageBoxShown& box) override;
    std::optional<std::string> InputBox(const InputBoxShown& box) override;
    DialogAnswer Dialog(const DialogShown& dialog) override;
    void ModalShown(Form& form) override;
    bool ModalIdle(Form& form) override;
    void PopupMenuShown(Form& form, Menu& menu) override;
    void HelpShown(const std::string& helpFile, int context) override;
    // Nobody is there to use the windows left open: each visible form is closed as a person closes
    // it, so that a start that only had work for its timers ends once that work is done.
    bool ProgramIdle() override;

private:
    std::ostream* out_;
};

} // namespace forms
