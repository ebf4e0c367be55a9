// The widgets of the controls. Each view writes its control's state into the widget in SyncState
// (only what differs, so a sync of an unchanged form costs little) and turns the person's actions
// on the widget into the control's User... methods; the widget's own reaction to the person is
// undone by the next sync when the model refused the action.
#include "platform/qtui/views.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/forms/CheckBox.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/DrawnWindow.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/FlexGrid.h"
#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Label.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/PictureBox.h"
#include "platform/forms/ProgressBar.h"
#include "platform/forms/ScrollBar.h"
#include "platform/forms/StatusBar.h"
#include "platform/forms/TabStrip.h"
#include "platform/forms/TabbedDialog.h"
#include "platform/forms/TextBox.h"
#include "platform/forms/TreeView.h"
#include "platform/gdi/drawing.h"
#include "platform/qtui/QtRenderer.h"
#include "platform/qtui/pictures.h"

namespace qtui {

namespace {

// Where a list's row or a grid's cell keeps the id of the picture it shows: icons do not compare
// equal, so one set again unchanged would have the row painted again (and the loop woken) each sync.
constexpr int kPictureRole = Qt::UserRole + 1;

// The model counts characters as code points, Qt in UTF-16 units.
int ToUtf16Index(const QString& s, int codePoints) {
    // Steps over a surrogate pair as one character of two units: in a text of "a", an emoji and
    // "b", a count of 2 gives index 3. A count past the end stops at the text's size, and a zero
    // or negative count gives 0.
    int i = 0;
    while (i < s.size() && codePoints > 0) {
        i += s.at(i).isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
        --codePoints;
    }
    return i;
}

// The way back from ToUtf16Index: every unit before the index counts, save the low halves of
// pairs. For "a", an emoji and "b", index 3 gives 2; index 2, between the emoji's halves, gives 2
// as well, so a pair counts as soon as its first half is passed.
int ToCodePoints(const QString& s, int utf16) {
    int n = 0;
    for (int i = 0; i < utf16 && i < s.size(); ++i)
        if (!s.at(i).isLowSurrogate()) ++n;
    return n;
}

// toStdString encodes as UTF-8, so text handed to the model keeps characters beyond ASCII.
std::string U(const QString& s) { return s.toStdString(); }

// The comparison does more than save work: QLineEdit::setText moves the caret to the end, drops
// the selection and clears the undo history, so setting equal text at each sync would disturb a
// person who is typing.
template <class W>
void SetTextIfDifferent(W* w, const QString& text) {
    if (w->text() != text) w->setText(text);
}

// Multi-line text keeps CR LF in the model; the widget shows LF.
QString Shown(const std::string& modelText) { return Q(modelText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// Turns a model position into one in the text that Shown returns, by taking off one unit for each
// CR LF whose CR lies before it. In "ab\r\ncd" position 4 becomes 3, the start of "cd" in
// "ab\ncd"; position 3, between CR and LF, becomes 2, just before the line break.
int ShownIndex(const std::string& modelText, int codePoints) {
    const QString raw = Q(modelText);
    const int end = ToUtf16Index(raw, codePoints);
    int crs = 0;
    for (int i = 0; i + 1 < end + 1 && i + 1 < raw.size(); ++i)
        if (raw.at(i) == '\r' && raw.at(i + 1) == '\n' && i < end) ++crs;
    return end - crs;
}

// Left and right justification swap in a right-to-left control; the side is the control's, not
// the one its text would take by the way it reads (Latin text in a right-to-left box keeps right).
Qt::Alignment Justified(int alignment, const QWidget* w) {
    // Alignment 2 is centred, 1 is right and anything else is left, with the last two exchanged
    // when the widget is mirrored: 0 gives right and 1 gives left. AlignAbsolute keeps Qt from
    // mirroring the result a second time.
    const bool rtl = w->layoutDirection() == Qt::RightToLeft;
    return (alignment == 2 ? Qt::AlignHCenter : (alignment == 1) != rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

// ---------------------------------------------------------------------------------------------

class TextBoxView : public ControlView {
public:
    // Whether the box is a one-line or a multi-line widget is settled here from MultiLine and does
    // not change afterwards. Exactly one of line_ and area_ is set, and the other methods branch
    // on which one it is.
    TextBoxView(QtRenderer& r, forms::TextBox& c, QWidget* parent)
        : ControlView(r, c, c.MultiLine() ? static_cast<QWidget*>(new QPlainTextEdit(parent))
                                          : static_cast<QWidget*>(new QLineEdit(parent))),
          box_(c) {
        if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
            line_ = line;
            QObject::connect(line, &QLineEdit::selectionChanged, this, [this] { ReadCaret(); });
            QObject::connect(line, &QLineEdit::cursorPositionChanged, this, [this] { ReadCaret(); });
        } else {
            area_ = static_cast<QPlainTextEdit*>(Widget());
            // A text area gets part of its events on its viewport, a child widget, and the filter
            // the base class puts on the widget itself does not see those.
            area_->viewport()->installEventFilter(this);
        }
    }

protected:
    // The text is written first and the selection last: setting text moves the caret, and the
    // positions are worked out against the text the widget then holds.
    void SyncState() override {
        if (line_) {
            SetTextIfDifferent(line_, Q(box_.Text()));
            line_->setEchoMode(box_.PasswordChar().empty() ? QLineEdit::Normal : QLineEdit::Password);
            if (line_->isReadOnly() != box_.Locked()) line_->setReadOnly(box_.Locked());
            const Qt::Alignment alignment = Justified(box_.Alignment(), line_) | Qt::AlignVCenter;
            if (line_->alignment() != alignment) line_->setAlignment(alignment);
            // Both ends are converted on their own from the start of the text, since SelLength
            // counts code points and cannot be added to a UTF-16 index: a selected emoji has
            // length 1 in the model and 2 in the widget.
            const int start = ToUtf16Index(line_->text(), box_.SelStart());
            const int end = ToUtf16Index(line_->text(), box_.SelStart() + box_.SelLength());
            if (end > start) {
                if (line_->selectionStart() != start || line_->selectionLength() != end - start) line_->setSelection(start, end - start);
            } else if (line_->cursorPosition() != start || line_->hasSelectedText()) {
                // setCursorPosition also drops a selection, which is why this branch is taken when
                // the caret already stands right but text is still selected.
                line_->setCursorPosition(start);
            }
            return;
        }
        const QString shown = Shown(box_.Text());
        // setPlainText puts the caret back to the start and empties the undo history, so it runs
        // only for a real difference, and the cursor is fetched after it and not before.
        if (area_->toPlainText() != shown) area_->setPlainText(shown);
        if (area_->isReadOnly() != box_.Locked()) area_->setReadOnly(box_.Locked());
        QTextCursor cursor = area_->textCursor();
        const int start = ShownIndex(box_.Text(), box_.SelStart());
        const int end = ShownIndex(box_.Text(), box_.SelStart() + box_.SelLength());
        if (cursor.anchor() != start || cursor.position() != end) {
            // The first setPosition moves anchor and caret together, the second only the caret,
            // which leaves the range between them selected. textCursor returns a copy, so nothing
            // shows until setTextCursor hands it back.
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            area_->setTextCursor(cursor);
        }
    }

    // Typing goes through the model (KeyDown, KeyPress per character, the text's change); the
    // caret keys move the widget's caret, which the model reads back.
    bool Key(QKeyEvent* e) override {
        const int code = KeyCodeOf(e);
        const int shift = ShiftOf(e->modifiers());
        // With Ctrl or Alt held the key is a command: the model still gets its UserKeyDown, but
        // the character the key would give is not typed.
        const bool command = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        // Pasted text enters the model as typing, and the true result keeps the widget from
        // pasting it a second time. This returns before UserKeyDown, so the model hears of the
        // text but not of the key.
        if (e->matches(QKeySequence::Paste)) {
            const std::string text = U(QApplication::clipboard()->text());
            Act([this, text] { box_.UserType(text); });
            return true;
        }
        // Neither of these changes the text, so the widget does them alone. In a one-line box the
        // selection made by select all still reaches the model, through the selectionChanged
        // signal and ReadCaret.
        if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll)) return false;
        const QString text = e->text();
        Act([this, code, shift, text, command] {
            // Key down comes before any character, so what the model does on UserKeyDown happens
            // before the text changes.
            box_.UserKeyDown(code, shift);
            if (command || text.isEmpty()) return;
            const char16_t first = text.at(0).unicode();
            if (first == '\t') return;
            // Control characters go one by one as key presses: Enter as 13, Backspace as 8, and
            // 127 is passed on as 8 too. Printable text goes whole to UserType, so a character
            // made of two UTF-16 units is not split.
            if (first < 32 || first == 127) box_.UserKeyPress(first == 127 ? 8 : first);
            else box_.UserType(U(text));
        });
        // Keys that only move the caret or select are the widget's.
        const bool caret = code == 37 || code == 38 || code == 39 || code == 40 || code == 36 || code == 35 ||
                           code == 33 || code == 34;
        // True swallows the key. The character is already in the model by now and reaches the
        // widget with the next sync; were the widget to handle it too, it would be entered twice.
        // The caret keys change no text and are let through.
        return !caret;
    }

    // Text composed with an input method arrives here and not as key presses. Only committed text
    // goes to the model. The event is swallowed even when nothing is committed, because the widget
    // would otherwise insert the text on its own.
    bool eventFilterInput(QEvent* event) {
        if (event->type() != QEvent::InputMethod) return false;
        auto* im = static_cast<QInputMethodEvent*>(event);
        if (!im->commitString().isEmpty()) {
            const std::string text = U(im->commitString());
            Act([this, text] { box_.UserType(text); });
        }
        return true;
    }

    // Input method events are taken first; the rest goes to the base filter, which sends key
    // presses on to Key above.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (eventFilterInput(event)) return true;
        return ControlView::eventFilter(watched, event);
    }

private:
    // The selection and caret signals also fire when SyncState itself sets the text or the
    // selection. Without the Syncing test those passing states would be written into the model as
    // if the person had moved the caret.
    void ReadCaret() {
        if (Syncing() || !line_) return;
        const int start = line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
        const int length = line_->hasSelectedText() ? line_->selectionLength() : 0;
        Act([this, start, length] {
            const QString t = line_->text();
            // The length is the difference of two converted ends. With an emoji followed by "ab"
            // and "ab" selected, the widget reports start 2 and length 2; the ends convert to 1
            // and 3, so the model gets start 1 and length 2.
            const int s = ToCodePoints(t, start);
            box_.SetSelStart(s);
            box_.SetSelLength(ToCodePoints(t, start + length) - s);
        });
    }

    forms::TextBox& box_;
    // The base class's widget under its real type. The one that does not apply stays null, and
    // SyncState and ReadCaret use line_ being null as the test for a multi-line box.
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* area_ = nullptr;
};

// A label's caption as it shows: "&" marks the access key and is not drawn ("&&" is one "&").
QString WithoutAccessMark(const std::string& caption) {
    // A mark is skipped and the character after it taken as it is, so "&Save && exit" shows as
    // "Save & exit". An "&" at the very end has nothing to mark and stays visible.
    const QString text = Q(caption);
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == '&' && i + 1 < text.size()) ++i;
        shown += text.at(i);
    }
    return shown;
}

// The caption is stripped of its access mark here because a QLabel without a buddy draws "&" as a
// plain character. The person's click on a label does not come from a signal but from the base
// filter.
class LabelView : public ControlView {
public:
    LabelView(QtRenderer& r, forms::Label& c, QWidget* parent) : ControlView(r, c, new QLabel(parent)), label_(c) {}

protected:
    void SyncState() override {
        auto* w = static_cast<QLabel*>(Widget());
        SetTextIfDifferent(w, WithoutAccessMark(label_.Caption()));
        // Each of these lays the label out and paints it again even when nothing changes, and the
        // paint wakes the loop that syncs: set unchanged, a shown label would keep a core busy.
        if (w->wordWrap() != label_.WordWrap()) w->setWordWrap(label_.WordWrap());
        // Justified reads the widget's layout direction. ControlView::Sync writes that direction
        // before it calls SyncState, so a control that has just been mirrored gets the right side
        // in the same pass.
        const Qt::Alignment alignment = Justified(label_.Alignment(), w) | Qt::AlignTop;
        if (w->alignment() != alignment) w->setAlignment(alignment);
        // By default QLabel guesses the format, and a caption holding something like a tag would
        // be read as rich text; as plain text it shows its characters as they are.
        if (w->textFormat() != Qt::PlainText) w->setTextFormat(Qt::PlainText);
    }

private:
    forms::Label& label_;
};

// Buttons: the widget's click is the person's click; the model decides what it changes.
class ButtonView : public ControlView {
public:
    // Serves push buttons, check boxes and option buttons alike; SyncState finds out which by
    // casting the control. The clicked signal is used because setChecked and setCheckState, which
    // the sync calls, do not emit it.
    ButtonView(QtRenderer& r, forms::Control& c, QAbstractButton* button) : ControlView(r, c, button), button_(button) {
        QObject::connect(button, &QAbstractButton::clicked, this, [this] {
            if (!Syncing()) Act([this] { Control().UserClick(); });
        });
        // Taking focus by click matters for the model too: the base filter turns a FocusIn with
        // the mouse reason into FocusByPerson.
        button->setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void SyncState() override {
        std::string caption;
        if (auto* b = dynamic_cast<forms::CommandButton*>(&Control())) {
            caption = b->Caption();
            if (auto* push = qobject_cast<QPushButton*>(button_)) push->setDefault(b->Default());
            // What the program draws may have changed with the model.
            if (b->OnDrawItem) button_->update();
        } else if (auto* c = dynamic_cast<forms::CheckBox*>(&Control())) {
            caption = c->Caption();
            auto* box = static_cast<QCheckBox*>(button_);
            // Lets the box show Value 2 as partly checked. A click then makes the widget step
            // through three states on its own, but the model decides the new Value and the next
            // sync writes that back.
            box->setTristate(true);
            const Qt::CheckState s = c->Value() == 1 ? Qt::Checked : c->Value() == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
            if (box->checkState() != s) box->setCheckState(s);
        } else if (auto* o = dynamic_cast<forms::OptionButton*>(&Control())) {
            caption = o->Caption();
            if (button_->isChecked() != o->Value()) button_->setChecked(o->Value());
        }
        // The caption keeps its "&", unlike a label's: Qt's buttons take it as the mark of the
        // access key themselves.
        SetTextIfDifferent(button_, Q(caption));
    }

private:
    // The same object as Widget(), kept under the type whose checked state and text the sync
    // needs.
    QAbstractButton* button_;
};

// A push button whose face its program draws: each paint asks the model for the shapes of the
// state shown (held down, focused, disabled).
class OwnerDrawnButton : public QPushButton {
public:
    OwnerDrawnButton(forms::CommandButton& model, QWidget* parent) : QPushButton(parent), model_(model) {}

protected:
    // QPushButton's own painting is not called, so the whole face comes from the shapes. They are
    // painted in the order the model put them into the request, later ones over earlier ones;
    // without a handler the list stays as the request began.
    void paintEvent(QPaintEvent*) override {
        forms::DrawItemRequest request;
        request.width = width();
        request.height = height();
        request.selected = isDown();
        request.focus = hasFocus();
        request.disabled = !isEnabled();
        if (model_.OnDrawItem) model_.OnDrawItem(request);
        QPainter p(this);
        // Colours hold red in the lowest byte, then green, then blue: 0x0000FF is pure red and
        // 0xFF0000 pure blue. The order is the reverse of the one QRgb uses, so the number cannot
        // be given to QColor directly.
        auto colour = [](std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
        for (const forms::DrawnShape& shape : request.shapes) {
            switch (shape.kind) {
            case forms::DrawnShape::Kind::Fill:
                p.setPen(Qt::NoPen);
                p.setBrush(colour(shape.colour));
                // right and bottom are the first pixels outside the shape, as the widths taken by
                // plain subtraction show. A radius of 0 gives square corners.
                p.drawRoundedRect(QRect(shape.left, shape.top, shape.right - shape.left, shape.bottom - shape.top), shape.radius,
                                  shape.radius);
                break;
            case forms::DrawnShape::Kind::Line:
                p.setPen(QPen(colour(shape.colour), 1));
                p.drawLine(shape.left, shape.top, shape.right, shape.bottom);
                break;
            case forms::DrawnShape::Kind::Text: {
                QFont f = font();
                if (!shape.face.empty()) f.setFamily(Q(shape.face));
                // The shape's height is the font's cell, ascent and descent; the em is about 6/7 of it.
                if (shape.height > 0) f.setPixelSize(std::max(1, shape.height * 6 / 7));
                // Weights outside 100 to 900 are pulled to the nearer end, so a weight of 0
                // becomes 100.
                f.setWeight(static_cast<QFont::Weight>(std::clamp(shape.weight, 100, 900)));
                f.setUnderline(shape.underline);
                p.setFont(f);
                p.setPen(colour(shape.colour));
                const QFontMetrics fm(f);
                // drawText places the baseline, while the shape gives the top of its text, so the
                // font's ascent is added to get from one to the other.
                p.drawText(QPoint(shape.left, shape.top + fm.ascent()), Q(shape.text));
                break;
            }
            }
        }
    }

private:
    forms::CommandButton& model_;
};

// The title and the border follow the model; BorderStyle 0 is shown as a flat group box. A click
// on the frame itself is reported by the base filter, since QGroupBox gives no click signal for a
// box that is not checkable.
class FrameView : public ControlView {
public:
    FrameView(QtRenderer& r, forms::Frame& c, QWidget* parent) : ControlView(r, c, new QGroupBox(parent)), frame_(c) {}

protected:
    void SyncState() override {
        auto* g = static_cast<QGroupBox*>(Widget());
        if (g->title() != Q(frame_.Caption())) g->setTitle(Q(frame_.Caption()));
        g->setFlat(frame_.BorderStyle() == 0);
    }

private:
    forms::Frame& frame_;
};

// The picture at the box's top left at its natural size (an icon's 32 pixels), smaller when the box is.
class PictureView : public ControlView {
public:
    PictureView(QtRenderer& r, forms::PictureBox& c, QWidget* parent) : ControlView(r, c, new QLabel(parent)), picture_(c) {
        static_cast<QLabel*>(Widget())->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }

protected:
    void SyncState() override {
        auto* w = static_cast<QLabel*>(Widget());
        // Set unchanged, the frame would paint again and wake the loop that syncs, over and over.
        const int frame = picture_.BorderStyle() ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame;
        if (w->frameStyle() != frame) w->setFrameStyle(frame);
        // Read only after the frame style is set: a frame takes room from the contents, so the
        // other order would size the picture for the old frame.
        const QRect room = w->contentsRect();
        // The smallest of 32 and the room's two sides, so the square picture always fits: a room
        // of 20 by 40 pixels gives 20. Below 8 pixels the id is left empty and the label is
        // cleared.
        const int size = std::min({32, room.width(), room.height()});
        const std::string id = picture_.PictureValue() && size >= 8 ? picture_.PictureValue().Id : std::string();
        // The picture is drawn again only when its id or its size differs from the last pass;
        // either one alone is enough, since a resized box needs a new pixmap of the same picture.
        if (id == drawn_ && size == drawnSize_) return;
        drawn_ = id;
        drawnSize_ = size;
        if (id.empty()) w->clear();
        else w->setPixmap(DrawPicture(id, size));
    }

private:
    forms::PictureBox& picture_;
    // The id and size behind the pixmap now in the label. An empty id means that the label shows
    // nothing, which is also how it starts.
    std::string drawn_;
    int drawnSize_ = 0;
};

// A window that draws itself: what it painted on its surface, redrawn whenever the surface
// changed; the person's mouse and wheel over it go to its procedure as its messages.
class DrawnView : public ControlView {
public:
    // Surface receives this view before the view is fully built. Its constructor only stores the
    // reference, and nothing may be read through it until this constructor has run.
    DrawnView(QtRenderer& r, forms::DrawnWindow& c, QWidget* parent) : ControlView(r, c, new Surface(*this, parent)), window_(c) {
        Widget()->setFocusPolicy(Qt::ClickFocus);
        for (bool vertical : {true, false}) {
            auto* bar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, Widget());
            // The bars stay hidden until SyncScrollBars finds that the window wants them; a window
            // without a ScrollBarOf callback keeps both hidden.
            bar->hide();
            const UINT message = vertical ? kVScroll : kHScroll;
            // The person's use of the bar, as the window's scroll messages; the bar then shows
            // where the window's procedure put it.
            QObject::connect(bar, &QAbstractSlider::actionTriggered, this, [this, message](int action) {
                // Stays -1 for actions that have no code here, above all the thumb being moved,
                // and then no message is sent. Thumb moves are reported by the sliderMoved
                // connection below, which knows the position.
                int code = -1;
                switch (action) {
                case QAbstractSlider::SliderSingleStepAdd: code = 1; break;  // SB_LINEDOWN
                case QAbstractSlider::SliderSingleStepSub: code = 0; break;  // SB_LINEUP
                case QAbstractSlider::SliderPageStepAdd: code = 3; break;    // SB_PAGEDOWN
                case QAbstractSlider::SliderPageStepSub: code = 2; break;    // SB_PAGEUP
                case QAbstractSlider::SliderToMinimum: code = 6; break;      // SB_TOP
                case QAbstractSlider::SliderToMaximum: code = 7; break;      // SB_BOTTOM
                default: break;
                }
                if (code >= 0) Scroll(message, code, 0);
            });
            QObject::connect(bar, &QAbstractSlider::sliderMoved, this, [this, message](int value) { Scroll(message, 5, value); });
            // Letting go of the thumb sends two messages in a fixed order: code 4 with the place
            // it was left at, then code 8 with position 0. During the drag code 5 carried each
            // passing position.
            QObject::connect(bar, &QAbstractSlider::sliderReleased, this, [this, message, bar] {
                Scroll(message, 4, bar->sliderPosition());
                Scroll(message, 8, 0);
            });
            (vertical ? vertical_ : horizontal_) = bar;
        }
    }

protected:
    void SyncState() override {
        // Done on the first sync only. Raising at each sync would undo any stacking set later.
        if (!raised_) {
            // Made at run time over the dialog's own controls: it lies on top of them.
            Widget()->raise();
            raised_ = true;
        }
        // Runs before the drawing is looked at, so whatever it changes on the surface is picked up
        // by the revision test in this same pass and not one sync later.
        window_.Update();
        SyncScrollBars();
        const vyk::gdi::Drawing* drawing = vyk::gdi::WindowDrawing(window_.Window());
        // Without a surface there is nothing to copy, and the last picture stays on show.
        if (drawing == nullptr) return;
        // The picture is copied only for a new revision or a new size. An empty QImage is 0 pixels
        // wide while the size asked for is at least 1, so the first pass always copies, even if
        // the drawing's revision is 0.
        if (drawing->Revision() == revision_ && picture_.width() == std::max(1, drawing->Width()) &&
            picture_.height() == std::max(1, drawing->Height()))
            return;
        revision_ = drawing->Revision();
        std::vector<std::uint32_t> pixels;
        if (!drawing->ToPixels(pixels)) return;
        const int w = std::max(1, drawing->Width()), h = std::max(1, drawing->Height());
        // The QImage built here only points into pixels, which dies when this method returns. The
        // copy gives picture_ memory of its own, so paints between syncs stay valid. Each row
        // takes w * 4 bytes, one 32-bit value a pixel.
        picture_ = QImage(reinterpret_cast<const uchar*>(pixels.data()), w, h, w * 4, QImage::Format_RGB32).copy();
        Widget()->update();
    }

private:
    // Window messages, as the window's procedure takes them.
    static constexpr UINT kMouseMove = 0x0200, kLeftDown = 0x0201, kLeftUp = 0x0202, kRightDown = 0x0204,
                          kRightUp = 0x0205, kWheel = 0x020A, kHScroll = 0x0114, kVScroll = 0x0115,
                          kContextMenu = 0x007B;

    // Every use of a bar ends here. The Syncing test is needed because Qt also emits sliderMoved
    // when setValue is called while the thumb is held, and a sync that moves the bar must not come
    // back as a message.
    void Scroll(UINT message, int code, int position) {
        if (Syncing()) return;
        // The code goes into the low 16 bits and the position into the high 16: code 5 at position
        // 300 gives 0x012C0005. Only the low 16 bits of the position survive, so 70000 arrives as
        // 4464.
        const WPARAM wParam = static_cast<WPARAM>(code) | (static_cast<WPARAM>(static_cast<std::uint16_t>(position)) << 16);
        Act([this, message, wParam] { window_.UserMessage(message, wParam, 0); });
    }

    // The window's scroll bars lie over its edges (its client area is the whole window here): the
    // vertical one at the right, or at the left where the window says so, the horizontal one at the
    // bottom.
    void SyncScrollBars() {
        if (!window_.ScrollBarOf) return;
        const forms::DrawnWindow::ScrollBar v = window_.ScrollBarOf(true), h = window_.ScrollBarOf(false);
        const int extent = Widget()->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Widget());
        const int w = Widget()->width(), height = Widget()->height();
        const bool left = window_.ScrollBarOnLeft && window_.ScrollBarOnLeft();
        // With both bars shown each is shortened by the other's thickness, so the corner stays
        // free. In a window of 200 by 100 with bars 16 thick the vertical bar is 84 high and the
        // horizontal one 184 wide; with the vertical bar on the left the horizontal one starts at
        // 16.
        const int across = v.shown ? w - extent : w, down = h.shown ? height - extent : height;
        auto place = [](QScrollBar* bar, const forms::DrawnWindow::ScrollBar& state, const QRect& at) {
            bar->setVisible(state.shown);
            if (!state.shown) return;
            if (bar->geometry() != at) bar->setGeometry(at);
            // The window's range counts the page in; the bar's ends where the last page begins.
            const int top = std::max(state.min, state.max - std::max(0, state.page - 1));
            // For a range of 0 to 99 and a page of 10 the bar ends at 90, where the last page
            // shows 90 to 99. A page longer than the range leaves the end at the minimum, so the
            // bar has nowhere to go.
            if (bar->minimum() != state.min || bar->maximum() != top) bar->setRange(state.min, top);
            if (bar->pageStep() != std::max(1, state.page)) bar->setPageStep(std::max(1, state.page));
            // Comes after the range, because setValue cuts the value to the range the bar has at
            // that moment.
            if (bar->value() != state.pos) bar->setValue(state.pos);
        };
        place(vertical_, v, QRect(left ? 0 : w - extent, 0, extent, down));
        place(horizontal_, h, QRect(v.shown && left ? extent : 0, height - extent, across, extent));
    }
    static constexpr WPARAM kLeftHeld = 0x0001, kRightHeld = 0x0002, kShiftHeld = 0x0004, kControlHeld = 0x0008;

    class Surface : public QWidget {
    public:
        // WA_OpaquePaintEvent tells Qt not to clear the background before a paint, which avoids
        // flicker but obliges paintEvent to cover every pixel itself.
        Surface(DrawnView& view, QWidget* parent) : QWidget(parent), view_(view) { setAttribute(Qt::WA_OpaquePaintEvent); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            // The white fill covers what the picture does not reach, for instance when the widget
            // has grown and the drawing has not followed yet.
            p.fillRect(rect(), Qt::white);
            p.drawImage(0, 0, view_.picture_);
        }
        void mousePressEvent(QMouseEvent* e) override { Send(e->button() == Qt::RightButton ? kRightDown : kLeftDown, e); }
        // A right button let go asks the window for its context menu, as the window system does.
        void mouseReleaseEvent(QMouseEvent* e) override {
            Send(e->button() == Qt::RightButton ? kRightUp : kLeftUp, e);
            if (e->button() == Qt::RightButton) Send(kContextMenu, e);
        }
        // No window class here asks for double clicks: the second press is a press, as the
        // window system gives it to such a class.
        void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
        void mouseMoveEvent(QMouseEvent* e) override { Send(kMouseMove, e); }
        // The wheel's point is the pointer's in the window's client pixels, as its other messages have it.
        void wheelEvent(QWheelEvent* e) override {
            // Qt counts 120 for one notch of an ordinary wheel, the same unit the window message
            // uses, so the number needs no scaling. A purely sideways turn has a y of 0 and is not
            // sent.
            const int delta = e->angleDelta().y();
            if (delta == 0) return;
            // The held buttons and keys fill the low word and the turn the high one. The cast
            // through 16 bits keeps the sign readable for the receiver: a turn of -120 becomes
            // 0xFF88.
            const WPARAM keys = Keys(e->buttons(), e->modifiers()) | (static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16);
            const LPARAM point = PointOf(e->position().toPoint());
            view_.Act([this, keys, point] { view_.window_.UserMessage(kWheel, keys, point); });
            e->accept();
        }

    private:
        static WPARAM Keys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
            return (buttons & Qt::LeftButton ? kLeftHeld : 0) | (buttons & Qt::RightButton ? kRightHeld : 0) |
                   (modifiers & Qt::ShiftModifier ? kShiftHeld : 0) | (modifiers & Qt::ControlModifier ? kControlHeld : 0);
        }
        // y goes into the high word and x into the low one, so the point (10, 20) becomes
        // 0x0014000A. The casts to 16 bits keep a negative coordinate, as in a drag out of the
        // window, from spilling into the other half: -1 becomes 0xFFFF.
        static LPARAM PointOf(QPoint at) {
            return static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(at.y())) << 16) |
                                       static_cast<std::uint16_t>(at.x()));
        }
        void Send(UINT message, QMouseEvent* e) {
            // The event's values are read here, outside the lambda, so the action does not depend
            // on the event object. On a release, buttons() no longer holds the button let go, so
            // its bit is already clear in the message.
            const WPARAM keys = Keys(e->buttons(), e->modifiers());
            const LPARAM point = PointOf(e->position().toPoint());
            view_.Act([this, message, keys, point] { view_.window_.UserMessage(message, keys, point); });
            e->accept();
        }
        DrawnView& view_;
    };

    forms::DrawnWindow& window_;
    QScrollBar* vertical_ = nullptr;
    QScrollBar* horizontal_ = nullptr;
    // A copy of the surface as of the last change seen by SyncState. Surface paints only from
    // this, so a repaint asked for by the window system does not involve the window's procedure.
    QImage picture_;
    unsigned revision_ = 0;
    bool raised_ = false;
};

// A control kind the renderer has no picture for: an empty panel, so the layout still shows it.
class PlainView : public ControlView {
public:
    PlainView(QtRenderer& r, forms::Control& c, QWidget* parent) : ControlView(r, c, new QFrame(parent)) {
        static_cast<QFrame*>(Widget())->setFrameStyle(QFrame::StyledPanel);
    }
};

// The current row of a list of check boxes drawn as selected: its text on the highlight, while its
// box keeps the list's own colours (a row's text colour would also be its check mark's).
class CurrentRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The row to draw as selected, or -1 for none, which no valid index can match. The view must
    // be repainted by hand after a change, since it does not know of this field.
    int current = -1;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() == current) option->state |= QStyle::State_Selected;
    }
};

// The Qt list only displays: its own selection is switched off, its mouse presses and keys are
// swallowed, and the rows' colours or check marks are written from the model. A press or a key
// changes the model first, and the list shows the outcome at the next sync.
class ListBoxView : public ControlView {
public:
    ListBoxView(QtRenderer& r, forms::ListBox& c, QWidget* parent) : ControlView(r, c, new QListWidget(parent)), list_(c) {
        // Item views receive the mouse on their viewport, so the filter has to sit there besides
        // the one the base class puts on the widget.
        widget()->viewport()->installEventFilter(this);
        widget()->setSelectionMode(QAbstractItemView::NoSelection);
        rows_ = new CurrentRowDelegate(widget());
        widget()->setItemDelegate(rows_);
    }

protected:
    QListWidget* widget() const { return static_cast<QListWidget*>(Widget()); }
    void SyncState() override {
        QListWidget* w = widget();
        // Rows are matched by place and not by identity. The count is evened out at the end of the
        // list and each text is then compared. When the model goes from A, B, C to B, C, the last
        // widget row is dropped and the two others get new texts.
        const int n = list_.ListCount();
        while (w->count() > n) delete w->takeItem(w->count() - 1);
        while (w->count() < n) w->addItem(QString());
        for (int i = 0; i < n; ++i) {
            QListWidgetItem* item = w->item(i);
            const QString text = Q(list_.List(i));
            if (item->text() != text) item->setText(text);
            // Lists with several selections or with check boxes keep a flag for each row; a plain
            // list has one selected row, its ListIndex, and none when that is -1.
            const bool on = list_.MultiSelect() || list_.Style() == 1 ? list_.Selected(i) : i == list_.ListIndex();
            if (list_.Style() == 1) {
                item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            } else {
                // Selection is shown by colouring the item, as the widget's own selection is off.
                // An empty brush gives the row back the list's normal colours.
                item->setBackground(on ? w->palette().highlight() : QBrush());
                item->setForeground(on ? w->palette().highlightedText() : QBrush());
            }
        }
        const int current = list_.Style() == 1 ? list_.ListIndex() : -1;
        if (rows_->current != current) {
            rows_->current = current;
            // Changing the delegate's field tells the view nothing; without this the highlight
            // would stay on the old row until something else caused a paint.
            w->viewport()->update();
        }
        if (list_.ListIndex() >= 0 && list_.ListIndex() < n) w->scrollToItem(w->item(list_.ListIndex()));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget()->viewport() &&
            (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
            auto* m = static_cast<QMouseEvent*>(event);
            QListWidgetItem* item = widget()->itemAt(m->position().toPoint());
            if (item && m->button() == Qt::LeftButton) {
                const int row = widget()->row(item);
                // Qt delivers a double click as press, release, double click. The model has
                // therefore already had UserSelect for the row from the first press when
                // UserDblClickItem arrives.
                if (event->type() == QEvent::MouseButtonDblClick) Act([this, row] { list_.UserDblClickItem(row); });
                else Act([this, row] { list_.UserSelect(row); });
            }
            // The mouse reason matters: on FocusIn the base filter reports only focus gained by
            // the mouse or by the window's activation to the model.
            widget()->setFocus(Qt::MouseFocusReason);
            return true;
        }
        return ControlView::eventFilter(watched, event);
    }

    bool Key(QKeyEvent* e) override {
        const int code = KeyCodeOf(e);
        const int shift = ShiftOf(e->modifiers());
        Act([this, code, shift] {
            list_.UserKeyDown(code, shift);
            // The arrow keys move the current item as the list box does.
            const int at = list_.ListIndex();
            // Codes 40 and 38 are Down and Up as KeyCodeOf gives them, and 32 is Space. The ends
            // do not wrap: on the last row Down does nothing. From ListIndex -1 Down selects row
            // 0. Space acts only in a list with check boxes, by selecting the current row again.
            if (code == 40 && at + 1 < list_.ListCount()) list_.UserSelect(at + 1);
            else if (code == 38 && at > 0) list_.UserSelect(at - 1);
            else if (code == 32 && at >= 0 && list_.Style() == 1) list_.UserSelect(at);
        });
        // Every key is swallowed, so the widget cannot move a current row of its own beside the
        // model's.
        return true;
    }

private:
    forms::ListBox& list_;
    CurrentRowDelegate* rows_ = nullptr; // owned by the list widget
};

class ComboView : public ControlView {
public:
    ComboView(QtRenderer& r, forms::ComboBox& c, QWidget* parent) : ControlView(r, c, new QComboBox(parent)), combo_(c) {
        // Style is read once, here. Style 2 makes a list to choose from without an edit; with the
        // other styles lineEdit() exists, and the later code takes its presence as the test for an
        // editable combo.
        widget()->setEditable(c.Style() != 2);
        // Otherwise Qt would add the typed text to the list as an item on Enter, and the widget
        // would hold a row the model does not have.
        widget()->setInsertPolicy(QComboBox::NoInsert);
        // The edit inside the combo is a widget of its own and gets the keys. The base filter
        // accepts keys of the widget's direct children, so they still arrive at Key.
        if (QLineEdit* edit = widget()->lineEdit()) edit->installEventFilter(this);
        // activated is emitted for a person's choice only, also when the same row is chosen again.
        // currentIndexChanged would fire for the sync's own setCurrentIndex as well.
        QObject::connect(widget(), qOverload<int>(&QComboBox::activated), this, [this](int index) {
            if (!Syncing()) Act([this, index] { combo_.UserSelect(index); });
        });
    }

protected:
    QComboBox* widget() const { return static_cast<QComboBox*>(Widget()); }
    void SyncState() override {
        QComboBox* w = widget();
        const int n = combo_.ListCount();
        while (w->count() > n) w->removeItem(w->count() - 1);
        while (w->count() < n) w->addItem(QString());
        for (int i = 0; i < n; ++i)
            if (w->itemText(i) != Q(combo_.List(i))) w->setItemText(i, Q(combo_.List(i)));
        // Comes before the edit's text is written: in an editable combo setCurrentIndex puts the
        // row's text into the edit. In the other order a typed text that is not in the list would
        // be overwritten.
        if (w->currentIndex() != combo_.ListIndex()) w->setCurrentIndex(combo_.ListIndex());
        if (QLineEdit* edit = w->lineEdit()) {
            SetTextIfDifferent(edit, Q(combo_.Text()));
            const Qt::Alignment alignment = Justified(0, edit) | Qt::AlignVCenter;
            if (edit->alignment() != alignment) edit->setAlignment(alignment);
            const int start = ToUtf16Index(edit->text(), combo_.SelStart());
            // The caret is placed only while nothing is selected, so a sync does not take away a
            // selection in the edit.
            if (!edit->hasSelectedText() && edit->cursorPosition() != start) edit->setCursorPosition(start);
        }
    }

    bool Key(QKeyEvent* e) override {
        const int code = KeyCodeOf(e);
        const int shift = ShiftOf(e->modifiers());
        const QString text = e->text();
        const bool editable = widget()->lineEdit() != nullptr;
        const bool command = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        Act([this, code, shift, text, editable, command] {
            combo_.UserKeyDown(code, shift);
            // The model hears of every key through UserKeyDown, but a character is typed only in
            // an editable combo, without Ctrl or Alt, and when it is not a control character.
            if (!editable || command || text.isEmpty() || text.at(0).unicode() < 32) return;
            combo_.UserType(U(text));
        });
        // The arrows and the drop-down keys stay the widget's (its choice arrives as activated).
        return code == 9 || code == 13 || code == 27 || (editable && !text.isEmpty() && text.at(0).unicode() >= 32);
    }

private:
    forms::ComboBox& combo_;
};

// The tree: items mirror the model's nodes (structure, text, image, bold, expansion, selection);
// a click on a row is UserClickNode, a click on the plus sign UserToggleNode, keys UserKeyOnTree.
class TreeViewView : public ControlView {
public:
    TreeViewView(QtRenderer& r, forms::TreeView& c, QWidget* parent) : ControlView(r, c, new QTreeWidget(parent)), tree_(c) {
        QTreeWidget* w = widget();
        w->setHeaderHidden(true);
        w->setColumnCount(1);
        // A double click is reported to the model as such; whether a node opens is the model's
        // decision, which SyncChildren then shows.
        w->setExpandsOnDoubleClick(false);
        // The widget does not start an edit by itself. SyncState opens the editor once the model
        // says that a label is being edited.
        w->setEditTriggers(QAbstractItemView::NoEditTriggers);
        w->setSelectionMode(QAbstractItemView::SingleSelection);
        w->setUniformRowHeights(true);
        w->viewport()->installEventFilter(this);
        // Both signals also fire when the sync expands or collapses a row; Toggled ignores those.
        QObject::connect(w, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Toggled(item, true); });
        QObject::connect(w, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { Toggled(item, false); });
        QObject::connect(w->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
                         [this](QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
                             // Called when the label's editor closes. The hint RevertModelCache
                             // means that the person gave the edit up, as with Escape; any other
                             // hint passes the text on as accepted.
                             auto* line = qobject_cast<QLineEdit*>(editor);
                             const std::string text = line ? U(line->text()) : std::string();
                             const bool cancelled = hint == QAbstractItemDelegate::RevertModelCache;
                             // Cleared before the action, so a sync that follows it finds no
                             // editor open and can start one again if the model is still, or once
                             // more, editing a label.
                             editing_ = nullptr;
                             Act([this, text, cancelled] {
                                 // The model may have ended the edit on its own before the editor
                                 // closed, and then there is nothing left to end.
                                 if (tree_.IsEditingLabel()) tree_.EndLabelEdit(text, cancelled);
                             });
                         });
    }

protected:
    QTreeWidget* widget() const { return static_cast<QTreeWidget*>(Widget()); }

    // What was last written to a node's item. SyncChildren compares the node with these values and
    // not with the widget, which matters most for icons, as they cannot be compared. A new entry's
    // values match a fresh item: no text, no icon, not bold.
    struct Drawn {
        QTreeWidgetItem* item = nullptr;
        std::string text, image;
        bool bold = false;
        bool hasChildren = false;
    };

    void SyncState() override {
        QTreeWidget* w = widget();
        // Half the model's indentation in pixels, at least 8: 40 pixels give 20, and 10 pixels
        // give 8.
        w->setIndentation(std::max(8, QtRenderer::PxX(tree_.Indentation()) / 2));
        w->setRootIsDecorated(tree_.Style() >= 6 || tree_.Style() == 2 || tree_.Style() == 3);
        alive_.clear();
        // Nodes are counted from 1. Any node leads to the top level through Root, and FirstSibling
        // gives the start of that level, so the walk does not depend on which node came first into
        // the collection. An empty tree passes null, which removes every item.
        SyncChildren(w->invisibleRootItem(), tree_.Nodes().Count() ? tree_.Nodes()(1).Root()->FirstSibling() : nullptr);
        // Entries of nodes the walk did not meet are erased by address alone, without touching the
        // node, which may no longer exist. Their items were deleted at the end of SyncChildren; an
        // entry left behind would hand a dead item to a new node at the same address.
        for (auto it = drawn_.begin(); it != drawn_.end();) {
            if (!alive_.count(it->first)) it = drawn_.erase(it);
            else ++it;
        }
        forms::Node* selected = tree_.SelectedItem();
        QTreeWidgetItem* current = selected && drawn_.count(selected) ? drawn_[selected].item : nullptr;
        if (w->currentItem() != current) w->setCurrentItem(current);
        if (current && !current->isSelected()) current->setSelected(true);
        // editing_ makes this happen once for each edit. Without the test every sync would ask for
        // the editor again while the person types in it.
        if (tree_.IsEditingLabel() && current && editing_ == nullptr) {
            editing_ = current;
            w->editItem(current);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget()->viewport()) {
            const auto type = event->type();
            if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease) {
                auto* m = static_cast<QMouseEvent*>(event);
                const QPoint at = m->position().toPoint();
                QTreeWidgetItem* item = widget()->itemAt(at);
                const QModelIndex index = widget()->indexAt(at);
                // The plus sign lies before the row's text: at its right in a right-to-left tree.
                const QRect text = widget()->visualRect(index);
                // The two pixels keep a click right at the text's edge from counting as the sign.
                // With the row's text starting at x 40, a click at 37 is on the sign and one at 38
                // is not.
                const bool onSign = item && (widget()->layoutDirection() == Qt::RightToLeft ? at.x() > text.right() + 2
                                                                                           : at.x() < text.left() - 2);
                if (onSign) return false; // the widget toggles; the model hears of it as Expand/Collapse
                // The press is held back: it may become a click, which is reported at the release,
                // or a drag, which is reported once the pointer has moved far enough. The row and
                // the place are kept for that decision.
                if (type == QEvent::MouseButtonPress) {
                    widget()->setFocus(Qt::MouseFocusReason);
                    pressed_ = item;
                    pressAt_ = at;
                    pressDelivered_ = false;
                    return true;
                }
                // While the model drags, the release is a drop, and the base filter finds the
                // control under the pointer for it.
                if (type == QEvent::MouseButtonRelease && tree_.Dragging()) {
                    pressed_ = nullptr;
                    return ControlView::eventFilter(watched, event);
                }
                forms::Node* node = item ? NodeOf(item) : nullptr;
                const int button = ButtonOf(m->button());
                const int shift = ShiftOf(m->modifiers());
                if (type == QEvent::MouseButtonDblClick) {
                    if (node && button == 1) Act([this, node] { tree_.UserDblClickNode(*node); });
                    return true;
                }
                // A click counts only when the button is let go on the row it was pressed on. Off
                // any row the model gets the down and the up together, since the press was
                // withheld until now.
                if (node && item == pressed_) Act([this, node, button, shift] { tree_.UserClickNode(*node, button, shift); });
                else if (!node) {
                    const double x = QtRenderer::TwipsX(at.x()), y = QtRenderer::TwipsY(at.y());
                    Act([this, button, shift, x, y] {
                        tree_.UserMouseDown(button, shift, x, y);
                        tree_.UserMouseUp(button, shift, x, y);
                    });
                }
                // After a double click Qt sends one more release. pressed_ is null by then, so
                // over a node nothing is reported and the node is not clicked twice.
                pressed_ = nullptr;
                return true;
            }
        }
        if (watched == widget()->viewport() && event->type() == QEvent::MouseMove && pressed_ && !pressDelivered_ &&
            !tree_.Dragging()) {
            // A press held and moved on a node is the start of a drag: the model hears of the press
            // now (its MouseDown picks the node to drag), the rest of the click only if no drag starts.
            auto* m = static_cast<QMouseEvent*>(event);
            // Below the system's drag distance the move is swallowed, so the small shake of a hand
            // during a click neither reaches the model nor starts a drag.
            if (!(m->buttons() & Qt::LeftButton) ||
                (m->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance())
                return true;
            // Set before the action, so the model gets this press once, however many moves follow.
            pressDelivered_ = true;
            // The place of the press, not the pointer's present one: by now the pointer may be
            // over another row, and the node to drag is the one that was pressed. The code then
            // goes on to the base filter, where this same move can begin the drag.
            const QPointF at = ModelPoint(pressAt_);
            const int shift = ShiftOf(m->modifiers());
            Act([this, at, shift] { tree_.UserMouseDown(vbLeftButton, shift, at.x(), at.y()); });
        }
        return ControlView::eventFilter(watched, event);
    }

    // The model lays its rows out by its own row height and top row: a point on a row is that
    // row's place in the model.
    QPointF ModelPoint(QPoint local) const override {
        QTreeWidget* w = widget();
        const QPoint inView = w->viewport()->mapFrom(w, local);
        QTreeWidgetItem* item = w->itemAt(inView);
        forms::Node* node = item ? NodeOf(item) : nullptr;
        // Off any node, or when the model gives a negative top for the node, the plain pixel
        // conversion of the base class is used.
        const double top = node ? tree_.NodeTop(*node) : -1;
        if (top < 0) return ControlView::ModelPoint(local);
        const QRect row = w->visualItemRect(item);
        // The point's share of the widget's row is carried over to the model's row. With a row at
        // y 40 that is 20 pixels high, y 45 lies a quarter of the way down; for a model row height
        // of 240 that is 60 below the node's top.
        const double within = row.height() > 0 ? double(inView.y() - row.top()) / row.height() : 0.5;
        return {QtRenderer::TwipsX(inView.x()), top + within * tree_.RowHeight()};
    }

    bool Key(QKeyEvent* e) override {
        // While a label is being edited the keys belong to the editor, so they are passed on and
        // the model does not see them.
        if (editing_) return false;
        int code = KeyCodeOf(e);
        // The arrows go the way they point on the screen: in a mirrored tree the children hang
        // to the left, so Left opens a node and Right goes back to its parent.
        if (widget()->layoutDirection() == Qt::RightToLeft && (code == vbKeyLeft || code == vbKeyRight))
            code = code == vbKeyLeft ? vbKeyRight : vbKeyLeft;
        const int shift = ShiftOf(e->modifiers());
        Act([this, code, shift] {
            tree_.UserKeyOnTree(code, shift);
            // Code 113 is F2, as KeyCodeOf maps F1 to 112. The edit is started after
            // UserKeyOnTree, and only if the key's handling has not started one already; the
            // editor itself opens in the next sync.
            if (code == 113 && tree_.SelectedItem() && tree_.LabelEdit() == tvwAutomatic && !tree_.IsEditingLabel())
                tree_.StartLabelEdit();
        });
        return true;
    }
    bool KeyRelease(QKeyEvent*) override { return !editing_; }

private:
    // The item holds its node as a bare address, written when the item was made. It does not keep
    // the node alive; it is valid because each sync removes the items of nodes that are gone. The
    // item must not be null.
    forms::Node* NodeOf(QTreeWidgetItem* item) const {
        return reinterpret_cast<forms::Node*>(item->data(0, Qt::UserRole).value<quintptr>());
    }

    void Toggled(QTreeWidgetItem* item, bool expanded) {
        if (Syncing()) return;
        forms::Node* node = NodeOf(item);
        Act([this, node, expanded] {
            // The widget has already opened or closed the row when this runs. UserToggleNode flips
            // the model's state, so it is called only while the two differ; otherwise it would
            // turn an agreed state back.
            if (node->Expanded() != expanded) tree_.UserToggleNode(*node);
        });
    }

    // Walks one level of the model and makes the widget's child number k the item of the k-th
    // node, then does the same for that node's children. Items are kept for as long as their node
    // lives, so a node that is moved takes its item along, and k ends as the number of children
    // the parent should have.
    void SyncChildren(QTreeWidgetItem* parent, forms::Node* first) {
        int k = 0;
        for (forms::Node* n = first; n; n = n->Next(), ++k) {
            alive_.insert(n);
            Drawn& d = drawn_[n];
            if (d.item == nullptr || parent->child(k) != d.item) {
                // An item already known is taken from its old place before it is put in the new
                // one, as an item can hang in one place only. Top-level items have no parent(), so
                // they are looked for in the widget; an item set aside earlier in this pass is in
                // neither place and needs no removal.
                if (d.item == nullptr) {
                    d.item = new QTreeWidgetItem();
                    d.item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(n)));
                    // editItem opens an editor only for an item with this flag.
                    d.item->setFlags(d.item->flags() | Qt::ItemIsEditable);
                } else if (QTreeWidgetItem* old = d.item->parent() ? d.item->parent() : nullptr) {
                    old->removeChild(d.item);
                } else if (int top = widget()->indexOfTopLevelItem(d.item); top >= 0) {
                    widget()->takeTopLevelItem(top);
                }
                // The items from k on move down by one. Each is checked against its own place when
                // the loop gets to it, so no second pass is needed.
                parent->insertChild(k, d.item);
            }
            if (d.text != n->Text()) {
                d.text = n->Text();
                d.item->setText(0, Q(d.text));
            }
            // An open node shows its ExpandedImage if it has one, so expanding a node can change
            // its icon without any change to Image.
            const std::string& image = n->Expanded() && !n->ExpandedImage().empty() ? n->ExpandedImage() : n->Image();
            if (d.image != image) {
                d.image = image;
                d.item->setIcon(0, image.empty() ? QIcon() : PictureIcon(image));
            }
            if (d.bold != n->Bold()) {
                d.bold = n->Bold();
                QFont f = d.item->font(0);
                f.setBold(d.bold);
                d.item->setFont(0, f);
            }
            if (d.hasChildren != (n->Children() > 0)) {
                d.hasChildren = n->Children() > 0;
                d.item->setChildIndicatorPolicy(d.hasChildren ? QTreeWidgetItem::ShowIndicator
                                                              : QTreeWidgetItem::DontShowIndicator);
            }
            SyncChildren(d.item, n->Child());
            // Follows the children, and follows the item's insertion: setExpanded has an effect
            // only on an item that is already in a tree.
            if (d.item->isExpanded() != n->Expanded()) d.item->setExpanded(n->Expanded());
        }
        // Items past the model's children belong to nodes that are gone or are placed elsewhere
        // later in this pass; what is still placed nowhere when the pass ends goes.
        while (parent->childCount() > k) detached_.push_back(parent->takeChild(k));
        // Only the outermost call, the last to finish, deletes. takeChild passes ownership to the
        // caller, so until then detached_ holds the items; one whose node turned up under a later
        // parent hangs in the tree again and is spared.
        if (parent == widget()->invisibleRootItem()) {
            for (QTreeWidgetItem* item : detached_)
                if (item->treeWidget() == nullptr && item->parent() == nullptr) delete item;
            detached_.clear();
        }
    }

    forms::TreeView& tree_;
    // Maps each node met in the last walk to its item. The tree widget owns the items; the
    // addresses here are only borrowed.
    std::unordered_map<forms::Node*, Drawn> drawn_;
    std::unordered_set<forms::Node*> alive_;
    std::vector<QTreeWidgetItem*> detached_;
    // The row under a press that is not yet reported, null when there is none. pressAt_ is the
    // place in the viewport's pixels, and pressDelivered_ says that a started move has already
    // sent the model its mouse down.
    QTreeWidgetItem* pressed_ = nullptr;
    QPoint pressAt_;
    bool pressDelivered_ = false;
    // Not null while a label's editor is open. Besides guarding SyncState it makes Key and
    // KeyRelease leave the keys to the editor.
    QTreeWidgetItem* editing_ = nullptr;
};

// A tree widget used as a flat table: one top-level item a row, one column a header. As in the
// list box the widget's own selection is off, the presses are taken on the viewport, and the
// highlight is painted from the model.
class ListViewView : public ControlView {
public:
    ListViewView(QtRenderer& r, forms::ListView& c, QWidget* parent) : ControlView(r, c, new QTreeWidget(parent)), list_(c) {
        QTreeWidget* w = widget();
        w->setRootIsDecorated(false);
        w->setSelectionMode(QAbstractItemView::NoSelection);
        w->setEditTriggers(QAbstractItemView::NoEditTriggers);
        w->header()->setSectionsClickable(true);
        w->header()->setSortIndicatorShown(false);
        w->viewport()->installEventFilter(this);
        QObject::connect(w->header(), &QHeaderView::sectionClicked, this, [this](int section) {
            Act([this, section] {
                // Sections count from 0 and headers from 1. The test is needed because the widget
                // keeps one column even when the model has no headers, and that column has nothing
                // to report.
                if (section < list_.ColumnHeaders().Count()) list_.UserClickColumn(list_.ColumnHeaders()(section + 1));
            });
        });
    }

protected:
    QTreeWidget* widget() const { return static_cast<QTreeWidget*>(Widget()); }
    void SyncState() override {
        QTreeWidget* w = widget();
        const int columns = std::max(1, list_.ColumnHeaders().Count());
        if (w->columnCount() != columns) w->setColumnCount(columns);
        QStringList labels;
        for (int i = 1; i <= list_.ColumnHeaders().Count(); ++i) {
            const forms::ColumnHeader& h = list_.ColumnHeaders()(i);
            labels << Q(h.Text());
        }
        // A list without headers still needs a column for the items' own text, so the header gets
        // one empty label.
        if (labels.isEmpty()) labels << QString();
        if (w->headerItem()->text(0) != labels[0] || w->headerItem()->columnCount() != labels.size()) w->setHeaderLabels(labels);
        for (int i = 1; i < labels.size(); ++i)
            if (w->headerItem()->text(i) != labels[i]) w->headerItem()->setText(i, labels[i]);
        // A column's caption and cells keep to its justification from the list's own side: a
        // right-to-left list's left-justified column starts at the column's right end.
        std::vector<Qt::Alignment> justified;
        for (int i = 1; i <= list_.ColumnHeaders().Count(); ++i) {
            justified.push_back(Justified(list_.ColumnHeaders()(i).Alignment(), w) | Qt::AlignVCenter);
            if (w->headerItem()->textAlignment(i - 1) != int(justified.back()))
                w->headerItem()->setTextAlignment(i - 1, justified.back());
        }
        w->setHeaderHidden(list_.View() != lvwReport);
        const int n = list_.ListItems().Count();
        while (w->topLevelItemCount() > n) delete w->takeTopLevelItem(w->topLevelItemCount() - 1);
        while (w->topLevelItemCount() < n) w->addTopLevelItem(new QTreeWidgetItem());
        for (int i = 0; i < n; ++i) {
            forms::ListItem& item = list_.ListItems()(i + 1);
            QTreeWidgetItem* row = w->topLevelItem(i);
            // Written at each sync, because rows are matched by place: after an insertion or a
            // removal the same row stands for another item, and the event filter follows this
            // address on the next press.
            row->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(&item)));
            if (row->text(0) != Q(item.Text())) row->setText(0, Q(item.Text()));
            for (int c = 1; c < columns; ++c)
                if (row->text(c) != Q(item.SubItems(c))) row->setText(c, Q(item.SubItems(c)));
            // Goes by justified and not by columns: without headers there is one column but no
            // justification for it.
            for (int c = 0; c < static_cast<int>(justified.size()); ++c)
                if (row->textAlignment(c) != int(justified[c])) row->setTextAlignment(c, justified[c]);
            if (!item.SmallIcon().empty() && row->data(0, kPictureRole).toString() != Q(item.SmallIcon())) {
                row->setData(0, kPictureRole, Q(item.SmallIcon()));
                row->setIcon(0, PictureIcon(item.SmallIcon()));
            }
            if (list_.Checkboxes()) row->setCheckState(0, item.Checked() ? Qt::Checked : Qt::Unchecked);
            const bool on = item.Selected();
            for (int c = 0; c < columns; ++c) {
                row->setBackground(c, on ? w->palette().highlight() : QBrush());
                row->setForeground(c, on ? w->palette().highlightedText() : QBrush());
            }
        }
        SyncColumnWidths();
    }

    // Each column as wide as the model says; while the list has room past its last column, a
    // column whose caption or cells are cut grows to show them whole, in the columns' order (the
    // window system's font is wider than the one the widths were chosen for).
    void SyncColumnWidths() {
        QTreeWidget* w = widget();
        const int n = list_.ColumnHeaders().Count();
        std::vector<int> widths;
        // What is left of the visible width after the model's widths. It goes below zero when the
        // columns are wider than the list, and then none of them grows.
        int spare = w->viewport()->width();
        for (int i = 1; i <= n; ++i) {
            widths.push_back(QtRenderer::PxX(list_.ColumnHeaders()(i).Width()));
            spare -= widths.back();
        }
        if (list_.View() == lvwReport) {
            // QTreeView narrows sizeHintForColumn to protected access, while it is public in
            // QAbstractItemView; calling through the base type reaches the same virtual method.
            const QAbstractItemView* view = w;
            for (int c = 0; c < n && spare > 0; ++c) {
                const int need = std::max(w->header()->sectionSizeHint(c), view->sizeHintForColumn(c));
                // Earlier columns are served first. In a list 300 wide with two columns of 100
                // that need 160 and 150, the first grows by 60 and the second gets the remaining
                // 40, ending at 140.
                const int grow = std::min(spare, std::max(0, need - widths[static_cast<size_t>(c)]));
                widths[static_cast<size_t>(c)] += grow;
                spare -= grow;
            }
        }
        // Set only when they change: the header stretches the last column over the room left, so it
        // never reads back as set, and each setting lays the list out and paints it again, which
        // wakes the loop that syncs (a core kept busy for as long as the list is shown).
        if (widths == widthsSet_) return;
        widthsSet_ = widths;
        for (int c = 0; c < n; ++c)
            if (w->columnWidth(c) != widths[static_cast<size_t>(c)]) w->setColumnWidth(c, widths[static_cast<size_t>(c)]);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget()->viewport() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
            auto* m = static_cast<QMouseEvent*>(event);
            QTreeWidgetItem* row = widget()->itemAt(m->position().toPoint());
            widget()->setFocus(Qt::MouseFocusReason);
            if (!row) return true;
            // The item the last sync tied to this row. Everything taken from the event is read
            // before Act, so the actions below work on plain values.
            auto* item = reinterpret_cast<forms::ListItem*>(row->data(0, Qt::UserRole).value<quintptr>());
            const int button = ButtonOf(m->button());
            const int shift = ShiftOf(m->modifiers());
            const QRect check = widget()->visualItemRect(row);
            // The first 20 pixels of the row count as the check box. A double click is tested for
            // first, so one on the box is reported as a double click and not as a change of the
            // check.
            const bool onCheck = list_.Checkboxes() && m->position().x() < check.left() + 20;
            if (event->type() == QEvent::MouseButtonDblClick) Act([this, item] { list_.UserDblClickItem(*item); });
            else if (onCheck) Act([this, item] { list_.UserCheckItem(*item, !item->Checked()); });
            else Act([this, item, button, shift] { list_.UserClickItem(*item, button, shift); });
            return true;
        }
        return ControlView::eventFilter(watched, event);
    }

private:
    forms::ListView& list_;
    std::vector<int> widthsSet_;
};

// Shows the model's cells in a table that neither selects nor edits by itself. Cell clicks and the
// person's scrolling go to the model; the current cell's colour and the top row come back from it.
class FlexGridView : public ControlView {
public:
    FlexGridView(QtRenderer& r, forms::FlexGrid& c, QWidget* parent) : ControlView(r, c, new QTableWidget(parent)), grid_(c) {
        QTableWidget* w = widget();
        w->horizontalHeader()->hide();
        w->verticalHeader()->hide();
        // The model's widths and heights, however narrow: the style's least section size would
        // widen a thin fixed column and move every cell off the place the model reports for it
        // (where the program lays its cell editors).
        w->horizontalHeader()->setMinimumSectionSize(0);
        w->verticalHeader()->setMinimumSectionSize(0);
        w->setEditTriggers(QAbstractItemView::NoEditTriggers);
        w->setSelectionMode(QAbstractItemView::NoSelection);
        // With scrolling by whole rows the bar's value is a row number, and the sums that tie it
        // to TopRow depend on that.
        w->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        w->viewport()->installEventFilter(this);
        // The person scrolls: the model's top row follows (its Scroll event moves a cell editor away).
        QObject::connect(w->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
            if (Syncing()) return;
            // The bar counts from the first row that is not fixed: with one fixed row a value of 4
            // means TopRow 5. The result is held to the last row, and in a grid without rows it is
            // -1, which the test below turns away.
            const int top = std::min(grid_.Rows() - 1, value + grid_.FixedRows());
            Act([this, top] {
                if (top >= 0 && grid_.TopRow() != top) grid_.SetTopRow(top);
            });
        });
    }

protected:
    QTableWidget* widget() const { return static_cast<QTableWidget*>(Widget()); }
    void SyncState() override {
        QTableWidget* w = widget();
        if (w->rowCount() != grid_.Rows()) w->setRowCount(grid_.Rows());
        if (w->columnCount() != grid_.Cols()) w->setColumnCount(grid_.Cols());
        for (int c = 0; c < grid_.Cols(); ++c) {
            // A negative width falls back to 64 pixels. A width of 0 stays 0, so such a column
            // vanishes, while the rows below are kept at 1 pixel or more.
            const int px = grid_.ColWidth(c) < 0 ? 64 : QtRenderer::PxX(grid_.ColWidth(c));
            if (w->columnWidth(c) != px) w->setColumnWidth(c, px);
        }
        for (int r = 0; r < grid_.Rows(); ++r) {
            const int px = grid_.RowHeight(r) < 0 ? 16 : std::max(1, QtRenderer::PxY(grid_.RowHeight(r)));
            if (w->rowHeight(r) != px) w->setRowHeight(r, px);
            for (int c = 0; c < grid_.Cols(); ++c) {
                QTableWidgetItem* cell = w->item(r, c);
                // A table widget has no item for a cell until one is set. Each is made on first
                // need, and setItem gives it to the table, which deletes it when the grid shrinks.
                if (!cell) {
                    cell = new QTableWidgetItem();
                    w->setItem(r, c, cell);
                }
                const QString text = Q(grid_.TextMatrix(r, c));
                if (cell->text() != text) cell->setText(text);
                const forms::Picture picture = grid_.CellPictureAt(r, c);
                const QString pictureId = picture ? Q(picture.Id) : QString();
                if (cell->data(kPictureRole).toString() != pictureId) {
                    cell->setData(kPictureRole, pictureId);
                    cell->setIcon(picture ? PictureIcon(picture.Id) : QIcon());
                }
                // Fixed cells keep the button colour even when Row and Col point at one of them;
                // the highlight is for the other cells only.
                const bool fixed = r < grid_.FixedRows() || c < grid_.FixedCols();
                const bool current = r == grid_.Row() && c == grid_.Col() && !fixed;
                cell->setBackground(fixed ? w->palette().button() : current ? w->palette().highlight() : QBrush());
                cell->setForeground(current ? w->palette().highlightedText() : QBrush());
            }
        }
        // The reverse of the sum in the scroll connection: TopRow 5 with one fixed row sets the
        // bar to 4. Setting it fires valueChanged, which the Syncing test there ignores.
        const int top = std::max(0, grid_.TopRow() - grid_.FixedRows());
        if (w->verticalScrollBar()->value() != top) w->verticalScrollBar()->setValue(top);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget()->viewport() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
            auto* m = static_cast<QMouseEvent*>(event);
            // The cell is found from the press and the event then swallowed, so the model alone
            // decides which cell is current. A press outside the cells only gives the grid the
            // focus.
            const QModelIndex at = widget()->indexAt(m->position().toPoint());
            widget()->setFocus(Qt::MouseFocusReason);
            if (!at.isValid()) return true;
            const int r = at.row(), c = at.column();
            if (event->type() == QEvent::MouseButtonDblClick) Act([this, r, c] { grid_.UserDblClickCell(r, c); });
            else Act([this, r, c] { grid_.UserClickCell(r, c); });
            return true;
        }
        return ControlView::eventFilter(watched, event);
    }

private:
    forms::FlexGrid& grid_;
};

class ProgressView : public ControlView {
public:
    ProgressView(QtRenderer& r, forms::ProgressBar& c, QWidget* parent) : ControlView(r, c, new QProgressBar(parent)), bar_(c) {
        // A fixed scale of a thousand steps, because the model's limits are fractional numbers and
        // QProgressBar counts in whole ones.
        static_cast<QProgressBar*>(Widget())->setRange(0, 1000);
        static_cast<QProgressBar*>(Widget())->setTextVisible(false);
    }

protected:
    void SyncState() override {
        const double span = bar_.Max() - bar_.Min();
        // With a minimum of 0, a maximum of 50 and a value of 20 this gives 400 of 1000. An empty
        // or reversed range gives 0, which also avoids dividing by zero.
        const int v = span > 0 ? static_cast<int>((bar_.Value() - bar_.Min()) * 1000 / span) : 0;
        auto* w = static_cast<QProgressBar*>(Widget());
        if (w->value() != v) w->setValue(v);
        w->setOrientation(bar_.Orientation() == 1 ? Qt::Vertical : Qt::Horizontal);
    }

private:
    forms::ProgressBar& bar_;
};

// The panels side by side from the bar's reading edge, each as wide as the model says; while the
// bar has room a panel grows to show its whole text, in the panels' order, and the last one takes
// what is left. A text longer than the room its panel gets is cut at its end, with an ellipsis, so
// what a person reads first is always there.
class StatusBarView : public ControlView {
public:
    StatusBarView(QtRenderer& r, forms::StatusBar& c, QWidget* parent) : ControlView(r, c, new QFrame(parent)), bar_(c) {}

protected:
    void SyncState() override {
        const int n = bar_.PanelCount();
        while (static_cast<int>(panels_.size()) < n) {
            auto* label = new QLabel(Widget());
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setTextFormat(Qt::PlainText);
            // A child made after its parent is already on screen stays hidden until it is shown.
            label->show();
            panels_.push_back(label);
        }
        while (static_cast<int>(panels_.size()) > n) {
            delete panels_.back();
            panels_.pop_back();
        }
        const bool rtl = Widget()->layoutDirection() == Qt::RightToLeft;
        // A panel's text starts at the bar's reading edge, whichever way the text itself reads.
        const Qt::Alignment edge = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
        constexpr int kMargin = 2, kGap = 2;
        const int width = Widget()->width() - 2 * kMargin;
        const int height = std::max(1, Widget()->height() - 2);
        std::vector<QString> texts;
        std::vector<int> widths;
        // The room left after the margins, the gaps between panels and the widths the model asks
        // for; negative when the panels do not fit.
        int spare = width - kGap * std::max(0, n - 1);
        for (int i = 0; i < n; ++i) {
            forms::Panel& p = bar_.Panels(i + 1);
            // A non-empty SimpleText takes the place of the first panel's text; the other panels
            // keep theirs.
            texts.push_back(Q(i == 0 && !bar_.SimpleText().empty() ? bar_.SimpleText() : p.Text));
            widths.push_back(std::max(1, QtRenderer::PxX(p.Width)));
            spare -= widths.back();
        }
        for (int i = 0; i < n && spare > 0; ++i) {
            QLabel* label = panels_[static_cast<size_t>(i)];
            const int need = label->fontMetrics().horizontalAdvance(texts[static_cast<size_t>(i)]) + Padding(*label);
            // Room is given out from the first panel on and only as far as its text needs, so when
            // it runs short the later panels go without.
            const int grow = std::min(spare, std::max(0, need - widths[static_cast<size_t>(i)]));
            widths[static_cast<size_t>(i)] += grow;
            spare -= grow;
        }
        // A text that still does not fit takes the room of the panels that show nothing.
        for (int i = 0; i < n; ++i) {
            QLabel* label = panels_[static_cast<size_t>(i)];
            // The text's exact width, rounded up: the cut looks at fractions of a pixel.
            const int need = static_cast<int>(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(texts[static_cast<size_t>(i)]))) + Padding(*label);
            // Positive only for a text still cut after the spare room was given out. The empty
            // panels then give way in order, down to nothing if need be: a text short of 30 beside
            // empty panels of 20 and 50 leaves them 0 and 40.
            int short_ = need - widths[static_cast<size_t>(i)];
            for (int j = 0; j < n && short_ > 0; ++j) {
                if (j == i || !texts[static_cast<size_t>(j)].isEmpty()) continue;
                const int take = std::min(short_, widths[static_cast<size_t>(j)]);
                widths[static_cast<size_t>(j)] -= take;
                widths[static_cast<size_t>(i)] += take;
                short_ -= take;
            }
        }
        if (n > 0 && spare > 0) widths.back() += spare;
        int x = 0;
        for (int i = 0; i < n; ++i) {
            QLabel* label = panels_[static_cast<size_t>(i)];
            // Panels that run past the bar's end are cut to the room left, and one with no room at
            // all gets width 0 and is hidden.
            const int w = std::min(std::max(0, width - x), widths[static_cast<size_t>(i)]);
            // In a mirrored bar x is measured from the right end: with a width of 300 the first
            // panel, 100 wide, starts at 202 and ends at the right margin.
            const QRect at(rtl ? kMargin + width - x - w : kMargin + x, 1, w, height);
            if (label->geometry() != at) label->setGeometry(at);
            label->setVisible(w > 0);
            x += w + kGap;
            if (label->alignment() != edge) label->setAlignment(edge);
            const QString& text = texts[static_cast<size_t>(i)];
            const int inside = w - Padding(*label);
            SetTextIfDifferent(label, label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, inside)));
            // A text that was cut can still be read in full as the tooltip; one shown whole needs
            // none, so an old tooltip is taken away.
            const QString tip = label->text() != text ? text : QString();
            if (label->toolTip() != tip) label->setToolTip(tip);
        }
    }

private:
    // The room a panel takes beside its text: its frame, and the half x QLabel indents a framed
    // text by on its aligned side.
    static int Padding(const QLabel& label) {
        const int indent = label.indent() >= 0 ? label.indent() : label.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
        return 2 * label.frameWidth() + 2 * label.margin() + indent;
    }
    forms::StatusBar& bar_;
    // Children of the bar's frame, one for each panel in the model's order. The frame would delete
    // them with itself; SyncState deletes the surplus ones when the model loses panels.
    std::vector<QLabel*> panels_;
};

class TabStripView : public ControlView {
public:
    TabStripView(QtRenderer& r, forms::TabStrip& c, QWidget* parent) : ControlView(r, c, new QTabBar(parent)), strip_(c) {
        static_cast<QTabBar*>(Widget())->setExpanding(false);
        // tabBarClicked fires for the person's press only, not for the sync's setCurrentIndex, and
        // gives -1 for a press beside the tabs. The model counts its tabs from 1, hence index + 1.
        QObject::connect(static_cast<QTabBar*>(Widget()), &QTabBar::tabBarClicked, this, [this](int index) {
            if (index >= 0) Act([this, index] { strip_.UserClickTab(strip_.Tabs(index + 1)); });
        });
    }

protected:
    void SyncState() override {
        auto* bar = static_cast<QTabBar*>(Widget());
        while (bar->count() > strip_.TabCount()) bar->removeTab(bar->count() - 1);
        while (bar->count() < strip_.TabCount()) bar->addTab(QString());
        // Stays -1 when the model has no selected tab, and the bar's own current tab is then left
        // alone.
        int selected = -1;
        for (int i = 0; i < strip_.TabCount(); ++i) {
            forms::Tab& t = strip_.Tabs(i + 1);
            if (bar->tabText(i) != Q(t.Caption())) bar->setTabText(i, Q(t.Caption()));
            if (t.Selected()) selected = i;
        }
        if (selected >= 0 && bar->currentIndex() != selected) bar->setCurrentIndex(selected);
    }

private:
    forms::TabStrip& strip_;
};

// The tabbed dialog: its rows of tabs at the top; its controls sit in it, each shown while its tab is on top.
class TabbedDialogView : public ControlView {
public:
    // The row of tabs is a child of the dialog's frame, so the frame owns it. The filter on it
    // lets the base class treat its keys and mouse moves as the dialog's own.
    TabbedDialogView(QtRenderer& r, forms::TabbedDialog& c, QWidget* parent)
        : ControlView(r, c, new QFrame(parent)), dialog_(c), tabs_(new TabRows(Widget())) {
        static_cast<QFrame*>(Widget())->setFrameStyle(QFrame::StyledPanel);
        tabs_->installEventFilter(this);
        tabs_->OnPress = [this](int k) {
            // k counts the visible tabs only, and shown_ gives the model's number for it. That
            // number is copied into the action, because a sync clears and refills shown_.
            if (k >= 0 && k < static_cast<int>(shown_.size()))
                Act([this, tab = shown_[static_cast<size_t>(k)]] { dialog_.UserClickTab(tab); });
        };
    }

protected:
    void SyncState() override {
        shown_.clear();
        std::vector<TabRows::Tab> tabs;
        int current = -1;
        for (int i = 0; i < dialog_.Tabs(); ++i) {
            if (!dialog_.TabVisible(i)) continue;
            // With tabs 0, 1 and 2 and tab 1 hidden, shown_ becomes 0, 2; if tab 2 is on top,
            // current is 1. When the tab on top is itself hidden, current stays -1 and no tab is
            // drawn as selected.
            if (i == dialog_.Tab()) current = static_cast<int>(shown_.size());
            shown_.push_back(i);
            tabs.push_back({Q(dialog_.TabCaption(i)), dialog_.TabEnabled(i)});
        }
        // The tabs are handed over before the area is measured, since the number of rows follows
        // from their count and from how many stand in a row.
        tabs_->Set(std::move(tabs), current, dialog_.TabsPerRow(), dialog_.Style() == 1);
        const QRect area(0, 0, Widget()->width(), tabs_->Rows() * tabs_->RowHeight() + 1);
        if (tabs_->geometry() != area) tabs_->setGeometry(area);
        // The dialog's controls may lie in the same frame as its tabs; raising keeps the tabs
        // above them.
        tabs_->raise();
    }

private:
    forms::TabbedDialog& dialog_;
    TabRows* tabs_;
    std::vector<int> shown_;
};

class ScrollBarView : public ControlView {
public:
    ScrollBarView(QtRenderer& r, forms::ScrollBar& c, QWidget* parent, Qt::Orientation o)
        : ControlView(r, c, new QScrollBar(o, parent)), bar_(c) {
        QObject::connect(static_cast<QScrollBar*>(Widget()), &QAbstractSlider::actionTriggered, this, [this](int action) {
            if (Syncing()) return;
            const bool forward = action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderPageStepAdd;
            const bool large = action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub;
            if (action == QAbstractSlider::SliderMove) return;
            Act([this, forward, large] { bar_.UserStep(forward, large); });
        });
    }

protected:
    void SyncState() override {
        auto* w = static_cast<QScrollBar*>(Widget());
        // The model may have a Min greater than its Max, which setRange would not accept as it is,
        // so the ends are sorted. The range is set before the value, which setValue would
        // otherwise cut to the old range.
        w->setRange(std::min(bar_.Min(), bar_.Max()), std::max(bar_.Min(), bar_.Max()));
        w->setSingleStep(bar_.SmallChange());
        w->setPageStep(bar_.LargeChange());
        if (w->value() != bar_.Value()) w->setValue(bar_.Value());
    }

private:
    forms::ScrollBar& bar_;
};

} // namespace

// ---------------------------------------------------------------------------------------------

namespace {

// Leads from a widget back to its view, for finding what lies under the pointer in a drag. Views
// enter themselves when built and leave when destroyed; the map owns neither side.
std::unordered_map<const QWidget*, ControlView*>& Views() {
    static std::unordered_map<const QWidget*, ControlView*> views;
    return views;
}

// The drag under way: the control the pointer is over, and the picture the pointer shows.
ControlView* g_dragTarget = nullptr;
std::string g_dragCursor;
bool g_dragCursorSet = false;

// Qt keeps override cursors on a stack, so the old one is taken off before a new one is put on and
// a single restore is enough at the end. An unchanged picture returns early, as this is called for
// every move of the drag.
void ShowDragCursor(const forms::Control& source) {
    const std::string id = source.DragIcon() ? source.DragIcon().Id : std::string();
    if (g_dragCursorSet && id == g_dragCursor) return;
    if (g_dragCursorSet) QApplication::restoreOverrideCursor();
    g_dragCursor = id;
    g_dragCursorSet = true;
    QApplication::setOverrideCursor(id.empty() ? QCursor(Qt::DragMoveCursor) : QCursor(DrawPicture(id, 32), 4, 4));
}

// Does nothing to the cursor when none was set, so it can be called at any end of a drag.
// Forgetting the target as well means that the next drag begins with an enter.
void EndDragCursor() {
    if (g_dragCursorSet) QApplication::restoreOverrideCursor();
    g_dragCursorSet = false;
    g_dragCursor.clear();
    g_dragTarget = nullptr;
}

} // namespace

// The filter set here is the way by which the widget's events reach the virtual methods; a derived
// view adds its own filter to inner widgets such as a viewport. The object name of a control in an
// array carries its index, as in "Name(2)".
ControlView::ControlView(QtRenderer& renderer, forms::Control& control, QWidget* widget)
    : renderer_(renderer), control_(&control), widget_(widget) {
    Views()[widget_] = this;
    widget_->installEventFilter(this);
    widget_->setAttribute(Qt::WA_Hover, false);
    widget_->setObjectName(Q(control.Index() >= 0 ? control.Name() + "(" + std::to_string(control.Index()) + ")" : control.Name()));
}

// Takes away the two places that hold this view by bare address, so a drag under way cannot reach
// a destroyed view. The widget is not deleted here.
ControlView::~ControlView() {
    Views().erase(widget_);
    if (g_dragTarget == this) g_dragTarget = nullptr;
}

// The widget under the pointer is often an inner one, such as a viewport or a combo's edit, so the
// search climbs the parents to the nearest one with a view. Null means that the pointer is over
// nothing of ours.
ControlView* ControlView::ViewAt(QWidget* w) {
    for (; w != nullptr; w = w->parentWidget()) {
        auto it = Views().find(w);
        if (it != Views().end()) return it->second;
    }
    return nullptr;
}

// Pixels of the widget to twips, the model's unit. The tree view overrides this because its rows
// are not as high as the model's.
QPointF ControlView::ModelPoint(QPoint local) const { return {QtRenderer::TwipsX(local.x()), QtRenderer::TwipsY(local.y())}; }

void ControlView::DragMovedTo(QPoint global) {
    // Kept in a local because the action below runs the program's handlers, after which control_
    // is tested for null again.
    forms::Control* source = control_;
    ShowDragCursor(*source);
    ControlView* target = ViewAt(QApplication::widgetAt(global));
    // Only controls on the same parent as the source count as targets; over anything else the
    // pointer is over nothing.
    if (target != nullptr && &target->Control().Parent() != &source->Parent()) target = nullptr;
    // Moving from one control to another gives the first a leave and the second an enter; the next
    // move over the same control is an over. left is null while the target stays the same, and
    // also when there was none before.
    ControlView* left = g_dragTarget != target ? g_dragTarget : nullptr;
    const bool entered = g_dragTarget != target;
    g_dragTarget = target;
    // Points are worked out in each control's own coordinates before the action, while the widgets
    // still lie as the person saw them.
    const QPointF at = target ? target->ModelPoint(target->Widget()->mapFromGlobal(global)) : QPointF();
    const QPointF leftAt = left ? left->ModelPoint(left->Widget()->mapFromGlobal(global)) : QPointF();
    forms::Control* leftControl = left ? &left->Control() : nullptr;
    forms::Control* targetControl = target ? &target->Control() : nullptr;
    Act([=] {
        if (leftControl) leftControl->UserDragOver(*source, leftAt.x(), leftAt.y(), vbLeave);
        // The leave handler may have ended the drag, and then the new target must not hear of it.
        if (targetControl && source->Dragging())
            targetControl->UserDragOver(*source, at.x(), at.y(), entered ? vbEnter : vbOver);
    });
    // The handlers may have changed the source's DragIcon or ended the drag, so the cursor is
    // brought up to date once more or given back.
    if (control_ != nullptr && source->Dragging()) ShowDragCursor(*source);
    else EndDragCursor();
}

void ControlView::DragDroppedAt(QPoint global) {
    forms::Control* source = control_;
    ControlView* target = ViewAt(QApplication::widgetAt(global));
    if (target != nullptr && &target->Control().Parent() != &source->Parent()) target = nullptr;
    // Given back before the drop is reported, so the pointer looks normal while the program
    // handles the drop.
    EndDragCursor();
    if (target == nullptr) {
        // Let go over nothing of the form's: the drag ends without a drop.
        Act([source] { source->Drag(vbEndDrag); });
        return;
    }
    const QPointF at = target->ModelPoint(target->Widget()->mapFromGlobal(global));
    forms::Control* targetControl = &target->Control();
    Act([=] {
        targetControl->UserDragDrop(*source, at.x(), at.y());
        // The drop handler may have ended the drag itself; if not, it is ended here so that it
        // cannot outlive the drop.
        if (source->Dragging()) source->Drag(vbEndDrag);
    });
}

bool ControlView::Syncing() const { return renderer_.Syncing(); }

// The one gate between a person's action and the model. Signals that a widget emits because the
// sync changed it stop here, as does anything that comes after the control is gone. Views
// therefore need their own Syncing test only where they do more than call this.
void ControlView::Act(const std::function<void()>& action) {
    if (Syncing() || control_ == nullptr) return;
    renderer_.Act(action);
}

// Writes what all controls share and only then calls SyncState, because the derived views measure
// with the widget's size and font and read its layout direction. It needs a control, so it must
// not be called once control_ is null.
void ControlView::Sync(bool formRightToLeft) {
    forms::Control& c = *control_;
    const QRect r(QtRenderer::PxX(c.Left()), QtRenderer::PxY(c.Top()), std::max(1, QtRenderer::PxX(c.Width())),
                  std::max(1, QtRenderer::PxY(c.Height())));
    if (widget_->geometry() != r) widget_->setGeometry(r);
    // A control inside a container that has tabs is shown only while its own tab is on top,
    // whatever its Visible says.
    const bool onTop = c.Container() == nullptr || c.Container()->IsTabOnTop(c.ContainerTab());
    const bool visible = c.Visible() && onTop;
    // isVisibleTo asks whether the widget would show if its parent did. Plain isVisible is false
    // on a form not yet shown and would make every sync set the visibility again.
    if (widget_->isVisibleTo(widget_->parentWidget()) != visible) {
        widget_->setVisible(visible);
        if (visible) RaiseOverGrid();
    }
    // A widget under a disabled parent reports itself disabled whatever its own setting, so the
    // two are compared only when the parent is enabled. Under a disabled parent the control's own
    // state is still written, and it holds once the parent is enabled again.
    if (widget_->isEnabled() != c.Enabled() && widget_->parentWidget()->isEnabled()) widget_->setEnabled(c.Enabled());
    else if (!c.Enabled()) widget_->setEnabled(false);
    else if (widget_->testAttribute(Qt::WA_Disabled) && c.Enabled()) widget_->setEnabled(true);
    const forms::StdFont& f = c.Font();
    QFont font(Q(f.Name));
    // A size of 0 or less falls back to 8.25 points, as Qt refuses a font size that is not
    // positive.
    font.setPointSizeF(f.Size > 0 ? f.Size : 8.25);
    // A weight of 600 or more counts as bold even when the Bold flag is off.
    font.setBold(f.Bold || f.Weight >= 600);
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    font.setStrikeOut(f.Strikethrough);
    if (widget_->font() != font) widget_->setFont(font);
    if (widget_->toolTip() != Q(c.ToolTipText())) widget_->setToolTip(Q(c.ToolTipText()));
    // Either the control or its form can ask for right to left; the control cannot opt out of a
    // mirrored form.
    const Qt::LayoutDirection direction = c.RightToLeft() || formRightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    if (widget_->layoutDirection() != direction) widget_->setLayoutDirection(direction);
    SyncState();
}

void ControlView::RaiseOverGrid() {
    // A text box shown over a grid's cell is the grid's editor: it lies on top. A list box the
    // program lays over a grid brings itself to the front with ZOrder.
    if (!dynamic_cast<forms::TextBox*>(control_)) return;
    // Sync calls this when a control becomes visible, after its geometry is written, so the
    // overlap is tested at the new place. Only siblings matter, since raise changes the order
    // among the children of one parent.
    for (QObject* sibling : widget_->parentWidget()->children()) {
        auto* grid = qobject_cast<QTableWidget*>(sibling);
        if (grid != nullptr && grid->isVisibleTo(grid->parentWidget()) && grid->geometry().intersects(widget_->geometry())) {
            widget_->raise();
            return;
        }
    }
}

// Sees each event before the widget does; true keeps it from the widget. During a sync, or without
// a control, everything passes untouched, so the widgets can do their own work on events the sync
// causes.
bool ControlView::eventFilter(QObject* watched, QEvent* event) {
    if (control_ == nullptr || Syncing()) return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        // Keys are taken from the widget and its direct children, such as a combo's edit or a
        // viewport. A widget nested deeper, like the editor of a tree's label, keeps its keys.
        if (watched == widget_ || watched->parent() == widget_) return Key(static_cast<QKeyEvent*>(event));
        return false;
    case QEvent::KeyRelease:
        if (watched == widget_ || watched->parent() == widget_) return KeyRelease(static_cast<QKeyEvent*>(event));
        return false;
    case QEvent::ShortcutOverride: {
        // Tab and the dialog keys belong to the model, not to the window system's focus chain.
        auto* k = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key as an ordinary key press, which then
        // arrives at the KeyPress case above.
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) k->accept();
        return false;
    }
    case QEvent::FocusIn: {
        auto* f = static_cast<QFocusEvent*>(event);
        // Only focus gained by the mouse or by the window's activation is the person's doing here.
        // Focus set by the program comes with another reason and is not reported back.
        if (f->reason() == Qt::MouseFocusReason || f->reason() == Qt::ActiveWindowFocusReason) {
            forms::Control* c = control_;
            if (c->Parent().ActiveControl() != c) Act([c] { c->FocusByPerson(); });
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* release = static_cast<QMouseEvent*>(event);
        // Asked before anything else, so letting go at the end of a drag is a drop and not a click
        // on the source.
        if (control_->Dragging() && release->button() == Qt::LeftButton) {
            DragDroppedAt(release->globalPosition().toPoint());
            return true;
        }
        // Controls without a click signal of their own (labels, frames, pictures).
        const char* type = control_->TypeName();
        // Buttons, lists and the other widgets report clicks in their own views; counting the
        // release for them too would click them twice. The test on watched leaves out releases on
        // inner widgets.
        const bool plain = std::strcmp(type, "Label") == 0 || std::strcmp(type, "Frame") == 0 || std::strcmp(type, "PictureBox") == 0;
        auto* m = static_cast<QMouseEvent*>(event);
        if (plain && m->button() == Qt::LeftButton && watched == widget_) Act([c = control_] { c->UserClick(); });
        return false;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        // While a button is held Qt sends the mouse moves to the widget that was pressed, so the
        // source's view sees the whole drag, wherever the pointer goes.
        if (control_->Dragging()) {
            DragMovedTo(m->globalPosition().toPoint());
            return true;
        }
        auto* w = static_cast<QWidget*>(watched);
        // The event may come from an inner widget, whose origin differs from the control's, so the
        // point is moved into the control's widget before it is converted.
        const QPoint p = w->mapTo(widget_, m->position().toPoint());
        const int button = m->buttons() & Qt::LeftButton ? 1 : m->buttons() & Qt::RightButton ? 2 : 0;
        const int shift = ShiftOf(m->modifiers());
        const QPointF at = ModelPoint(p);
        Act([c = control_, button, shift, at] {
            c->UserMouseMove(button, shift, at.x(), at.y());
            // With DragMode 1 the first move with the left button held starts the drag, after the
            // model has had its mouse move. The Dragging test keeps a drag begun by that handler
            // from being started twice.
            if (button == 1 && c->DragMode() == 1 && !c->Dragging()) c->Drag(vbBeginDrag);
        });
        if (control_ != nullptr && control_->Dragging()) ShowDragCursor(*control_);
        return false;
    }
    default:
        return false;
    }
}

// For controls without key handling of their own. The key down comes first, then a key press for
// characters below 128; Tab and keys with Ctrl or Alt give no press. True keeps the widget from
// acting as well, so Space on a button is the model's to answer.
bool ControlView::Key(QKeyEvent* e) {
    const int code = KeyCodeOf(e);
    const int shift = ShiftOf(e->modifiers());
    const QString text = e->text();
    const bool command = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    Act([c = control_, code, shift, text, command] {
        c->UserKeyDown(code, shift);
        if (!command && !text.isEmpty() && text.at(0).unicode() < 128 && text.at(0).unicode() != '\t')
            c->UserKeyPress(text.at(0).unicode());
    });
    return true;
}

bool ControlView::KeyRelease(QKeyEvent* e) {
    // Qt sends a release and a new press for each repeat of a held key. Those releases are
    // swallowed, so the model gets a single key up when the key is really let go.
    if (e->isAutoRepeat()) return true;
    const int code = KeyCodeOf(e);
    const int shift = ShiftOf(e->modifiers());
    Act([c = control_, code, shift] { c->UserKeyUp(code, shift); });
    return true;
}

TabRows::TabRows(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabs"));
    setAttribute(Qt::WA_Hover, false);
}

// Compares everything that is drawn and asks for a paint only when something differs, as this is
// called at every sync. The sizes are compared first, so the loop can index both lists safely.
void TabRows::Set(std::vector<Tab> tabs, int current, int perRow, bool propertyPage) {
    bool same = tabs.size() == tabs_.size() && current == current_ && perRow == perRow_ && propertyPage == propertyPage_;
    for (size_t k = 0; same && k < tabs.size(); ++k)
        same = tabs[k].caption == tabs_[k].caption && tabs[k].enabled == tabs_[k].enabled;
    if (same) return;
    tabs_ = std::move(tabs);
    current_ = current;
    perRow_ = perRow;
    propertyPage_ = propertyPage;
    update();
}

// At least 1, because the layout divides by it.
int TabRows::PerRow() const { return std::max(1, perRow_); }

// The room a tab needs besides its text. The style is asked for the size of a tab whose contents
// are only its horizontal spacing and one line's height, so the width it returns is all padding.
int TabRows::Padding() const {
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    const int space = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, QSize(space, fontMetrics().height()), this).width();
}

// Rounds up: 7 tabs with 3 in a row take 3 rows. Without tabs there is still one row, so the strip
// keeps its height.
int TabRows::Rows() const { return std::max(1, (Count() + PerRow() - 1) / PerRow()); }

int TabRows::RowHeight() const { return fontMetrics().height() + 10; }

QRect TabRows::TabRect(int k) const {
    // An empty rectangle contains no point, so a wrong index can neither be hit nor be drawn over
    // another tab.
    if (k < 0 || k >= Count()) return {};
    const int perRow = PerRow();
    const int row = k / perRow;
    const int first = row * perRow;
    const int width = std::max(1, this->width());
    // Where the tab starts and ends along its row, from the row's leading edge.
    int from = 0, to = 0;
    if (!propertyPage_) {
        // Both edges come from the same division, so neighbours meet without gaps: a width of 100
        // for 3 tabs gives edges at 0, 33, 66 and 100. A last row with fewer tabs keeps the same
        // tab width and leaves the rest empty.
        from = width * (k - first) / perRow;
        to = width * (k - first + 1) / perRow;
    } else {
        const int last = std::min(Count(), first + perRow);
        std::vector<int> natural;
        int total = 0;
        for (int i = first; i < last; ++i) {
            natural.push_back(fontMetrics().size(Qt::TextShowMnemonic, tabs_[static_cast<size_t>(i)].caption).width() +
                              Padding());
            total += natural.back();
        }
        // Property page tabs are as wide as their captions need and shrink by one common factor
        // when the row overflows: two tabs of 200 in a width of 300 get 150 each.
        const double scale = total > width ? double(width) / total : 1.0;
        double at = 0;
        // Summed as a fraction and cut to whole pixels only at the end, so a tab's end and the
        // next one's start are the same number.
        for (int i = first; i < k; ++i) at += natural[static_cast<size_t>(i - first)] * scale;
        from = static_cast<int>(at);
        to = static_cast<int>(at + natural[static_cast<size_t>(k - first)] * scale);
    }
    const int top = row * RowHeight();
    // Mirrored, the same distances are measured from the right edge, so the first tab stands at
    // the right.
    if (layoutDirection() == Qt::RightToLeft) return QRect(width - to, top, to - from, RowHeight());
    return QRect(from, top, to - from, RowHeight());
}

int TabRows::TabAt(QPoint p) const {
    for (int k = 0; k < Count(); ++k)
        if (TabRect(k).contains(p)) return k;
    return -1;
}

void TabRows::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto draw = [&](int k) {
        QStyleOptionTab option;
        option.initFrom(this);
        option.rect = TabRect(k);
        option.shape = QTabBar::RoundedNorth;
        const int inRow = k % PerRow();
        // The number of tabs in this tab's row, which is smaller in an unfilled last row: with 7
        // tabs and 3 in a row, tab 6 is alone and is drawn as a single tab with both ends.
        const int rowSize = std::min(PerRow(), Count() - k / PerRow() * PerRow());
        option.position = rowSize == 1           ? QStyleOptionTab::OnlyOneTab
                          : inRow == 0           ? QStyleOptionTab::Beginning
                          : inRow == rowSize - 1 ? QStyleOptionTab::End
                                                 : QStyleOptionTab::Middle;
        const Tab& tab = tabs_[static_cast<size_t>(k)];
        // initFrom copies the state of the whole strip. Left in, its focus or hover marks would
        // show on every tab at once, so they are cleared and only the current tab is marked
        // selected.
        option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        if (k == current_) option.state |= QStyle::State_Selected;
        if (!tab.enabled || !isEnabled()) {
            option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(QPalette::Disabled);
        }
        // The width is measured without the access mark, as the caption will be drawn. A caption
        // that does not fit is cut to the tab's width less its padding, with an ellipsis.
        const bool fits = fontMetrics().size(Qt::TextShowMnemonic, tab.caption).width() + Padding() <= option.rect.width();
        option.text = fits ? tab.caption
                           : fontMetrics().elidedText(tab.caption, Qt::ElideRight,
                                                      std::max(0, option.rect.width() - Padding()), Qt::TextShowMnemonic);
        style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
    };
    // The current tab last, so it lies over its neighbours' edges.
    for (int k = 0; k < Count(); ++k)
        if (k != current_) draw(k);
    if (current_ >= 0 && current_ < Count()) draw(current_);
}

void TabRows::mousePressEvent(QMouseEvent* event) {
    const int k = TabAt(event->position().toPoint());
    // A press on a disabled tab or beside the tabs is not reported, nor is one while no OnPress is
    // set.
    if (event->button() == Qt::LeftButton && k >= 0 && tabs_[static_cast<size_t>(k)].enabled && OnPress) OnPress(k);
    QWidget::mousePressEvent(event);
}

// Chooses the view by the control's real type. The order of the casts matters where one type
// derives from another: HScrollBar is tried before ScrollBar, which would match it too and give a
// vertical bar. The result is null for controls that have no widget, so the caller must test it;
// each widget is made as a child of parent, which owns it.
std::unique_ptr<ControlView> MakeView(QtRenderer& r, forms::Control& c, QWidget* parent) {
    const std::string type = c.TypeName();
    if (type == "Timer" || type == "ImageList" || type == "CommonDialog" || type == "Menu") return nullptr;
    if (auto* x = dynamic_cast<forms::TextBox*>(&c)) return std::make_unique<TextBoxView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::Label*>(&c)) return std::make_unique<LabelView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::CommandButton*>(&c)) {
        // OnDrawItem is looked at only now: a button that gets its handler after its view was made
        // keeps the ordinary face.
        QPushButton* button = x->OnDrawItem ? new OwnerDrawnButton(*x, parent) : new QPushButton(parent);
        return std::make_unique<ButtonView>(r, c, button);
    }
    if (dynamic_cast<forms::CheckBox*>(&c)) return std::make_unique<ButtonView>(r, c, new QCheckBox(parent));
    if (dynamic_cast<forms::OptionButton*>(&c)) {
        auto* radio = new QRadioButton(parent);
        // Qt would otherwise switch off the other radio buttons of the same parent by itself.
        // Which option is on is the model's rule, and the sync writes each button's Value.
        radio->setAutoExclusive(false);
        return std::make_unique<ButtonView>(r, c, radio);
    }
    if (auto* x = dynamic_cast<forms::Frame*>(&c)) return std::make_unique<FrameView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::PictureBox*>(&c)) return std::make_unique<PictureView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::DrawnWindow*>(&c)) return std::make_unique<DrawnView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::ListBox*>(&c)) return std::make_unique<ListBoxView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::ComboBox*>(&c)) return std::make_unique<ComboView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::TreeView*>(&c)) return std::make_unique<TreeViewView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::ListView*>(&c)) return std::make_unique<ListViewView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::FlexGrid*>(&c)) return std::make_unique<FlexGridView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::ProgressBar*>(&c)) return std::make_unique<ProgressView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::StatusBar*>(&c)) return std::make_unique<StatusBarView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::TabStrip*>(&c)) return std::make_unique<TabStripView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::TabbedDialog*>(&c)) return std::make_unique<TabbedDialogView>(r, *x, parent);
    if (auto* x = dynamic_cast<forms::HScrollBar*>(&c)) return std::make_unique<ScrollBarView>(r, *x, parent, Qt::Horizontal);
    if (auto* x = dynamic_cast<forms::ScrollBar*>(&c)) return std::make_unique<ScrollBarView>(r, *x, parent, Qt::Vertical);
    // Any control not matched above still gets a widget, so its place on the form is not lost.
    return std::make_unique<PlainView>(r, c, parent);
}

// Translates Qt's keys to the Windows virtual key codes the model uses. Letters and digits have
// the same number in both. F1 to F24 follow on from 112, so F5 is 116. A key not named here keeps
// its code if it is below 128 and is otherwise 0.
int KeyCodeOf(const QKeyEvent* e) {
    const int k = e->key();
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return k;
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 112 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Home: return 36;
    case Qt::Key_End: return 35;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Space: return 32;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    default: return k < 128 ? k : 0;
    }
}

// One bit for each modifier, so they add up: Shift with Ctrl gives 3, and all three give 7.
int ShiftOf(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Right is 2 and middle is 4; any other button counts as the left one, 1.
int ButtonOf(Qt::MouseButton b) {
    return b == Qt::RightButton ? 2 : b == Qt::MiddleButton ? 4 : 1;
}

} // namespace qtui
