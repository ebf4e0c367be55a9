// The text box: text, selection, typing and line count.
#include "platform/forms/TextBox.h"

#include "platform/forms/Screen.h"

#include <algorithm>
#include <ostream>

#include "platform/forms/errors.h"
#include "platform/forms/text_util.h"
#include "platform/forms/winproc.h"

namespace forms {

// Keeps an edit box's text, caret and selection, and turns typing and keys into edits. UserType
// feeds characters in; insertions pass through InsertAtCaret, which applies Locked and MaxLength,
// and then SetSelText, which splices the text, while deletions go to SetSelText directly. The
// selection counts characters but text_ holds UTF-8 bytes, so offsets are converted before the
// splice. Change is raised only once text and selection are both updated, so a handler sees a
// consistent box.
void TextBox::SetText(std::string value) {
    if (value == text_) return;
    text_ = std::move(value);
    selStart_ = 0;
    selLength_ = 0;
    RaiseEvent(OnChange);
}

void TextBox::SetSelStart(int value) {
    if (value < 0) RaiseVbError(380, {}, TypeName());
    selStart_ = std::min(value, text::Length(text_));
    selLength_ = 0;
}

void TextBox::SetSelLength(int value) {
    if (value < 0) RaiseVbError(380, {}, TypeName());
    // Clamped to what follows the caret: with 5 characters and SelStart 3, a length of 10 becomes
    // 2.
    selLength_ = std::min(value, text::Length(text_) - selStart_);
}

std::string TextBox::SelText() const { return text::Mid(text_, selStart_, selLength_); }

void TextBox::SetSelText(const std::string& value) {
    std::string before = text_;
    // Character positions become byte positions here. In "aéb" with SelStart 1 and SelLength 1 the
    // cut runs from byte 1 to byte 3, because é takes two bytes.
    size_t b = text::ByteOffset(text_, selStart_);
    size_t e = text::ByteOffset(text_, selStart_ + selLength_);
    text_ = text_.substr(0, b) + value + text_.substr(e);
    selStart_ += text::Length(value);
    selLength_ = 0;
    // Replacing a selection with identical text raises nothing, though the caret still moves
    // behind it.
    if (text_ != before) RaiseEvent(OnChange);
}

void TextBox::SetMaxLength(int v) {
    if (v < 0) RaiseVbError(380, {}, TypeName());
    maxLength_ = v;
}

int TextBox::LineCount() const {
    if (!multiLine_) return 1;
    return 1 + static_cast<int>(std::count(text_.begin(), text_.end(), '\n'));
}

void TextBox::InsertAtCaret(const std::string& s) {
    if (locked_) return;
    // The selection is about to be replaced, so its length counts as free: MaxLength 10, 10
    // characters and 3 selected leave room for 3. A MaxLength of 0 means no limit. Text that
    // doesn't fit is refused whole, not cut.
    int room = maxLength_ > 0 ? maxLength_ - (text::Length(text_) - selLength_) : 1 << 30;
    if (room < text::Length(s)) return;
    SetSelText(s);
}

void TextBox::DefaultKeyPress(int keyAscii) {
    if (locked_) return;
    if (keyAscii == vbKeyBack) {
        // Without a selection, Backspace selects the character before the caret and deletes that:
        // caret 3 becomes start 2, length 1. At position 0 nothing is selected and the text stays
        // as it is.
        if (selLength_ == 0 && selStart_ > 0) {
            --selStart_;
            selLength_ = 1;
        }
        SetSelText("");
        return;
    }
    if (keyAscii == vbKeyReturn) {
        if (multiLine_) InsertAtCaret("\r\n");
        return;
    }
    // Backspace and Return have been dealt with above; other control characters insert nothing.
    if (keyAscii < 32) return;
    InsertAtCaret(std::string(1, static_cast<char>(keyAscii)));
}

void TextBox::DefaultKeyDown(int keyCode, int shift) {
    if (keyCode == vbKeyDelete && !locked_) {
        if (selLength_ == 0 && selStart_ < text::Length(text_)) selLength_ = 1;
        SetSelText("");
        return;
    }
    if (keyCode == vbKeyReturn && multiLine_) return; // a new line, not the default button
    Control::DefaultKeyDown(keyCode, shift);
}

void TextBox::UserType(const std::string& s) {
    if (!EffectivelyEnabled() || !EffectivelyVisible()) return;
    FocusByPerson();
    // ASCII characters go through KeyPress one by one; others (Hebrew, say) arrive as composed
    // text, as an input method delivers them.
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            UserKeyPress(c);
            ++i;
            continue;
        }
        // Collects the continuation bytes (10xxxxxx) of one character, so that MaxLength is tested
        // per character and a character is never split.
        size_t j = i + 1;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
        InsertAtCaret(s.substr(i, j - i));
        i = j;
    }
}

LRESULT TextBox::HandleMessage(UINT msg, WPARAM w, LPARAM l) {
    if (msg == EM_GETLINECOUNT) return LineCount();
    if (msg == SBM_GETSCROLLINFO && multiLine_ && l != 0) {
        // Geometry of the stand-in: a line is the font's height in pixels (points at 96 per inch
        // plus a fifth), a character half of that.
        auto* info = reinterpret_cast<SCROLLINFO*>(l);
        // A 12 point font gives 12 * 96 / 72 * 1.2 = 19.2 pixels per line.
        const double linePixels = Font().Size * 96 / 72 * 1.2;
        const double twipsX = Screen.TwipsPerPixelX(), twipsY = Screen.TwipsPerPixelY();
        int longest = 0;
        std::size_t start = 0;
        while (start <= text_.size()) {
            std::size_t end = text_.find('\n', start);
            if (end == std::string::npos) end = text_.size();
            std::string line = text_.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            longest = std::max(longest, text::Length(line));
            // Steps past the line break. On the last line end equals the text's size, so start
            // exceeds it and the loop ends; empty text gets one pass.
            start = end + 1;
        }
        info->nMin = 0;
        info->nPos = 0;
        info->nTrackPos = 0;
        if (w == SB_HORZ) {
            info->nMax = static_cast<int>(longest * linePixels / 2);
            info->nPage = static_cast<UINT>(Width() / twipsX);
        } else {
            info->nMax = static_cast<int>(LineCount() * linePixels);
            info->nPage = static_cast<UINT>(Height() / twipsY);
        }
        return 1;
    }
    return Control::HandleMessage(msg, w, l);
}

void TextBox::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " Text=\"" << text_ << "\" SelStart=" << selStart_ << " SelLength=" << selLength_
        << " Locked=" << (locked_ ? "True" : "False") << " MaxLength=" << maxLength_ << '\n';
}

void TextBox::CopyPropertiesFrom(const Control& other) {
    Control::CopyPropertiesFrom(other);
    if (auto* o = dynamic_cast<const TextBox*>(&other)) {
        // The fields are assigned directly, so copying raises no Change.
        text_ = o->text_;
        locked_ = o->locked_;
        maxLength_ = o->maxLength_;
        multiLine_ = o->multiLine_;
        alignment_ = o->alignment_;
        passwordChar_ = o->passwordChar_;
    }
}

} // namespace forms
