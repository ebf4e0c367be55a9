// The process's Host, the scripted test Host and the unattended Host.
#include "platform/forms/Host.h"

#include <algorithm>
#include <iostream>

#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/Menu.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/MsgBox.h"

namespace forms {

namespace {

// Decides who answers the prompts a program raises: the installed Host, or a fallback made on
// first use that answers by default and logs. CurrentHost reads one process-wide pointer at each
// call and SetHost swaps it. The scripted Host notes a prompt first and then takes the front of
// the matching queue, so answers are used in the order they were queued. An empty queue counts as
// unexpected for boxes and dialogs, but not for pop-up menus or a form just shown modally. The
// unattended Host keeps no queues and closes whatever waits for a person.
Host*& Installed() {
    static Host* host = nullptr;
    return host;
}

UnattendedHost& DefaultHost() {
    static UnattendedHost* host = new UnattendedHost(); // lives as long as the process
    return *host;
}

// Works on its own copy and swaps each line-break character for a space, so a prompt stays on one
// log line; a CR LF pair becomes two spaces.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

} // namespace

const char* DialogKindName(DialogKind kind) {
    switch (kind) {
    case DialogKind::Open: return "Open";
    case DialogKind::Save: return "Save";
    case DialogKind::Color: return "Color";
    case DialogKind::Font: return "Font";
    case DialogKind::Printer: return "Printer";
    case DialogKind::Help: return "Help";
    case DialogKind::Folder: return "Folder";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "?";
}

Host& CurrentHost() {
    Host* h = Installed();
    return h ? *h : DefaultHost();
}

// Gives back the raw earlier pointer, null when the default Host was in use. Passing that result
// to SetHost again therefore restores either state. Ownership stays with the caller.
Host* SetHost(Host* host) {
    Host* previous = Installed();
    Installed() = host;
    return previous;
}

// ScriptedHost

ScriptedHost::ScriptedHost(bool strict) : strict_(strict) {}

ScriptedHost::~ScriptedHost() = default;

ScriptedHost& ScriptedHost::AnswerMessageBox(int answer) {
    // A fixed answer is wrapped in a function so that both overloads share one queue and keep
    // their order relative to each other.
    boxAnswers_.push_back([answer](const MessageBoxShown&) { return answer; });
    return *this;
}

ScriptedHost& ScriptedHost::AnswerMessageBox(std::function<int(const MessageBoxShown&)> answer) {
    boxAnswers_.push_back(std::move(answer));
    return *this;
}

ScriptedHost& ScriptedHost::AnswerInputBox(std::optional<std::string> answer) {
    inputAnswers_.push_back(std::move(answer));
    return *this;
}

ScriptedHost& ScriptedHost::AnswerDialog(DialogAnswer answer) {
    dialogAnswers_.push_back(std::move(answer));
    return *this;
}

ScriptedHost& ScriptedHost::WhenShownModally(const std::string& formName, std::function<void(Form&)> act) {
    modal_[formName].push_back(std::move(act));
    return *this;
}

ScriptedHost& ScriptedHost::WhenPopupMenu(std::function<void(Form&, Menu&)> act) {
    popupActs_.push_back(std::move(act));
    return *this;
}

// A form name stays in modal_ after its last action has run, so each queue is checked rather than
// the map itself.
bool ScriptedHost::AllUsed() const {
    if (!boxAnswers_.empty() || !inputAnswers_.empty() || !dialogAnswers_.empty() || !popupActs_.empty()) return false;
    for (auto& [name, acts] : modal_)
        if (!acts.empty()) return false;
    return true;
}

// Drops only what was recorded; queued answers and actions stay, so a test can clear between two
// steps.
void ScriptedHost::ClearRecord() {
    boxes_.clear();
    inputs_.clear();
    dialogs_.clear();
    modalForms_.clear();
    popups_.clear();
    help_.clear();
    unscripted_.clear();
}

void ScriptedHost::Unexpected(const std::string& what) {
    // Recorded before the throw, so Unscripted() lists the prompt in strict mode too. When not
    // strict this returns and the caller goes on with its default.
    unscripted_.push_back(what);
    if (strict_) throw UnscriptedPrompt("unscripted " + what);
}

int ScriptedHost::MessageBox(const MessageBoxShown& box) {
    // Recorded before an answer is sought, so the box is in the record even when Unexpected or the
    // answering function throws.
    boxes_.push_back(box);
    int answer;
    if (boxAnswers_.empty()) {
        Unexpected("message box: " + box.Prompt);
        answer = DefaultAnswer(box.Buttons);
    } else {
        auto f = std::move(boxAnswers_.front());
        // The function leaves the queue before it runs, so it may queue further answers, and one
        // that throws is still used up.
        boxAnswers_.pop_front();
        answer = f(box);
    }
    boxes_.back().Answer = answer;
    return answer;
}

std::optional<std::string> ScriptedHost::InputBox(const InputBoxShown& box) {
    inputs_.push_back(box);
    std::optional<std::string> answer;
    if (inputAnswers_.empty()) {
        Unexpected("input box: " + box.Prompt);
        answer = box.Default;
    } else {
        answer = std::move(inputAnswers_.front());
        inputAnswers_.pop_front();
    }
    inputs_.back().Answer = answer;
    return answer;
}

DialogAnswer ScriptedHost::Dialog(const DialogShown& dialog) {
    dialogs_.push_back(dialog);
    if (dialogAnswers_.empty()) {
        Unexpected(std::string("dialog: ") + DialogKindName(dialog.Kind) + " " + dialog.Title);
        return DialogAnswer::Cancel();
    }
    DialogAnswer a = std::move(dialogAnswers_.front());
    dialogAnswers_.pop_front();
    return a;
}

void ScriptedHost::ModalShown(Form& form) {
    modalForms_.push_back(form.Name());
    auto it = modal_.find(form.Name());
    if (it == modal_.end() || it->second.empty()) return; // the form may finish on its own
    auto act = std::move(it->second.front());
    // Removed before it runs: if the action leads to another modal showing of the same form name,
    // that showing gets the next action and not this one again.
    it->second.pop_front();
    act(form);
}

bool ScriptedHost::ModalIdle(Form& form) {
    // In strict mode this throws and the form is not unloaded here. Otherwise the form is unloaded
    // and the true result says the wait was dealt with.
    Unexpected("modal form left waiting for a person: " + form.Name());
    form.Unload();
    return true;
}

void ScriptedHost::PopupMenuShown(Form& form, Menu& menu) {
    popups_.push_back(menu.Name());
    if (popupActs_.empty()) return; // a pop-up menu dismissed without a choice
    auto act = std::move(popupActs_.front());
    popupActs_.pop_front();
    act(form, menu);
}

void ScriptedHost::HelpShown(const std::string& helpFile, int context) { help_.emplace_back(helpFile, context); }

// UnattendedHost

UnattendedHost::UnattendedHost(std::ostream& out) : out_(&out) {}
UnattendedHost::UnattendedHost() : out_(&std::cerr) {}

int UnattendedHost::MessageBox(const MessageBoxShown& box) {
    int answer = DefaultAnswer(box.Buttons);
    *out_ << "[unattended] message box \"" << OneLine(box.Title) << "\" style " << box.Buttons << ": "
          << OneLine(box.Prompt) << " -> " << answer << std::endl;
    return answer;
}

std::optional<std::string> UnattendedHost::InputBox(const InputBoxShown& box) {
    *out_ << "[unattended] input box \"" << OneLine(box.Title) << "\": " << OneLine(box.Prompt) << " -> \""
          << OneLine(box.Default) << '"' << std::endl;
    return box.Default;
}

DialogAnswer UnattendedHost::Dialog(const DialogShown& dialog) {
    *out_ << "[unattended] " << DialogKindName(dialog.Kind) << " dialog \"" << OneLine(dialog.Title)
          << "\" cancelled" << std::endl;
    return DialogAnswer::Cancel();
}

void UnattendedHost::ModalShown(Form& form) {
    *out_ << "[unattended] modal form " << form.Name() << " \"" << OneLine(form.Caption()) << '"' << std::endl;
}

// Tries three ways out in turn: an enabled Cancel button, then closing as a person would, then
// unloading. The result reports whether the form is really gone or hidden.
bool UnattendedHost::ModalIdle(Form& form) {
    *out_ << "[unattended] modal form " << form.Name() << " closed with Escape" << std::endl;
    for (Control* c : form.Controls()) {
        auto* b = dynamic_cast<CommandButton*>(c);
        if (b && b->Cancel() && b->EffectivelyEnabled()) {
            b->SetValue(true);
            // Stops as soon as a press has unloaded or hidden the form. A Cancel button whose
            // handler leaves the form up does not end the search.
            if (!form.Loaded() || !form.Visible()) return true;
        }
    }
    form.UserClose();
    // The form can still be up after UserClose, so unloading is the last resort.
    if (form.Loaded() && form.Visible()) form.Unload();
    return !form.Loaded() || !form.Visible();
}

void UnattendedHost::PopupMenuShown(Form&, Menu& menu) {
    *out_ << "[unattended] pop-up menu " << menu.Name() << " dismissed" << std::endl;
}

void UnattendedHost::HelpShown(const std::string& helpFile, int context) {
    *out_ << "[unattended] help " << helpFile << " context " << context << std::endl;
}

bool UnattendedHost::ProgramIdle() {
    bool closed = false;
    // Iterates over a copy, because closing a form can change the set of loaded forms during the
    // loop.
    const std::vector<Form*> forms = MessageLoop::Get().Forms();
    for (Form* form : forms) {
        const auto& loaded = MessageLoop::Get().Forms();
        // Closing one form may have unloaded others from the copy, so each pointer is looked up
        // before it is dereferenced. Hidden forms are passed over.
        if (std::find(loaded.begin(), loaded.end(), form) == loaded.end() || !form->Visible()) continue;
        *out_ << "[unattended] nobody to use form " << form->Name() << " \"" << OneLine(form->Caption())
              << "\": closed" << std::endl;
        form->UserClose();
        // Only a form that has left the loaded list counts as closed, and an earlier true is kept.
        closed = closed || std::find(loaded.begin(), loaded.end(), form) == loaded.end();
    }
    return closed;
}

} // namespace forms
