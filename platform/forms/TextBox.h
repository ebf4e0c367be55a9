// The text box control: text with change events only on a real change, selection, locking,
// maximum length and multi-line text with its line count.
//
// Stands in for the Visual Basic text box. State lives in the control object (this process);
// not thread-safe. Deliberate difference: the line count of a multi-line box counts hard line
// breaks only (nothing is laid out, so no word wrap).
#pragma once

#include <string>

#include "platform/forms/Control.h"

namespace forms {

class TextBox : public Control {
public:
    TextBox(Form& owner, std::string name, int index = -1) : Control(owner, std::move(name), index) {}
    const char* TypeName() const override { return "TextBox"; }
    bool CanTakeFocus() const override { return true; }

    const std::string& Text() const { return text_; }
    // Raises Change when the text differs from what it was; the caret goes to the start and the
    // selection is cleared. MaxLength does not cut text set from code (as in Visual Basic).
    void SetText(std::string value);
    // SelStart and SelLength count characters (UTF-8 code points); values past the end are
    // clamped, negative values raise error 380.
    int SelStart() const { return selStart_; }
    void SetSelStart(int value);
    int SelLength() const { return selLength_; }
    void SetSelLength(int value);
    std::string SelText() const;
    // Replaces the selection; raises Change when that changes the text.
    void SetSelText(const std::string& value);
    bool Locked() const { return locked_; }
    void SetLocked(bool v) { locked_ = v; }
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v);
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool v) { multiLine_ = v; }
    int Alignment() const { return alignment_; }
    void SetAlignment(int v) { alignment_ = v; }
    const std::string& PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(std::string v) { passwordChar_ = std::move(v); }
    // The number of lines (EM_GETLINECOUNT): 1 for an empty or single-line box.
    int LineCount() const;

    // Change: the text changed (from code or from the person).
    std::function<void()> OnChange;

    // What a person does: types text at the caret, replacing the selection. Each character goes
    // through KeyPress (which may change or swallow it); a locked box or MaxLength refuses it.
    void UserType(const std::string& text);

    void Dump(std::ostream& out) const override;
    void CopyPropertiesFrom(const Control& other) override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void DefaultKeyPress(int keyAscii) override;
    void DefaultKeyDown(int keyCode, int shift) override;

private:
    void InsertAtCaret(const std::string& text);
    std::string text_;
    int selStart_ = 0;
    int selLength_ = 0;
    bool locked_ = false;
    int maxLength_ = 0;
    bool multiLine_ = false;
    int alignment_ = 0;
    std::string passwordChar_;
};

} // namespace forms
