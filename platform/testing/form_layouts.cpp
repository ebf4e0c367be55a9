// The layout check of shown forms under the Qt renderer (see form_layouts.h).
#include "platform/testing/form_layouts.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/TabbedDialog.h"
#include "platform/qtui/QtRenderer.h"
#include "platform/qtui/views.h"
#include "platform/testing/machine_folder.h"

namespace vyktest {
namespace {

namespace fs = std::filesystem;

// The tolerance of a pixel: twips round to pixels on the way to the screen.
constexpr double kPixel = 15;

// The edges of a control in twips, measured from its container's top left corner. Right and bottom
// are left plus width and top plus height, so neighbours that touch share an edge value.
struct Box {
    double left, top, right, bottom;
};

Box BoxOf(const forms::Control& c) { return {c.Left(), c.Top(), c.Left() + c.Width(), c.Top() + c.Height()}; }

// Both axes must intrude by more than kPixel, so touching or a rounding error does not count. With
// one box ending at 1000, a neighbour starting at 990 passes (990 + 15 is not below 1000), while
// one starting at 980 overlaps (995 is), provided they also meet vertically.
bool Overlap(const Box& a, const Box& b) {
    return a.left + kPixel < b.right && b.left + kPixel < a.right && a.top + kPixel < b.bottom && b.top + kPixel < a.bottom;
}

// A negative index means the control has no index to show; otherwise it is added so that members
// sharing a name can be told apart, as in "Option(2)".
std::string NameOf(const forms::Control& c) {
    return c.Index() >= 0 ? c.Name() + "(" + std::to_string(c.Index()) + ")" : c.Name();
}

// The room a control's caption needs beside its text, in pixels.
int CaptionPadding(QWidget* w) {
    if (qobject_cast<QCheckBox*>(w) != nullptr)
        return w->style()->pixelMetric(QStyle::PM_IndicatorWidth) + w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 2;
    if (qobject_cast<QRadioButton*>(w) != nullptr)
        return w->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
               w->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) + 2;
    // Four pixels on each side, the same margin CaptionArea takes off an ordinary push button.
    if (qobject_cast<QPushButton*>(w) != nullptr) return 8;
    if (qobject_cast<QGroupBox*>(w) != nullptr) return 16;
    // Labels and the remaining widgets have their whole width for the text.
    return 0;
}

// The empty string means there is no caption to judge: a label showing a picture, or a widget that
// is no button, group box or label. CaptionFault and the painting check in CheckRoom both skip
// such a widget.
QString CaptionOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->pixmap().isNull() ? l->text() : QString();
    return {};
}

// What a person cannot read of a control's caption: cut at the side or below.
std::string CaptionFault(QWidget* w) {
    const QString text = CaptionOf(w);
    if (text.trimmed().isEmpty()) return "";
    const QFontMetrics fm(w->font());
    const int room = w->width() - CaptionPadding(w);
    if (auto* l = qobject_cast<QLabel*>(w); l != nullptr && l->wordWrap()) {
        // The very tall rectangle leaves the height free, so the result is the height the text
        // takes once wrapped at the label's width. The width is kept at 1 or more, since a narrow
        // widget can leave no room at all.
        const QRect need = fm.boundingRect(QRect(0, 0, std::max(1, room), 100000), Qt::TextWordWrap, text);
        if (need.height() > w->height() + 1) return "wraps to " + std::to_string(need.height()) + " px in " + std::to_string(w->height());
        return "";
    }
    // Only text that does not wrap by itself gets here, so its lines are those its own line breaks
    // make.
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    // The mnemonic flag keeps the "&" that marks a shortcut key from being measured as a letter.
    const QSize need = fm.size(Qt::TextShowMnemonic, text);
    if (need.width() > room) return "needs " + std::to_string(need.width()) + " px, has " + std::to_string(room);
    // A group box's title counts as one line whatever it holds; other captions need every line.
    // Two lines of a 16 px font need 32 px, which passes in a height of 31 because one pixel is
    // forgiven, and fails in 30.
    const int height = qobject_cast<QGroupBox*>(w) != nullptr ? fm.height() : fm.height() * lines;
    if (height > w->height() + 1) return "needs " + std::to_string(height) + " px high, has " + std::to_string(w->height());
    return "";
}

// What a person cannot read of a report list's columns (see FormLayoutCheck::listColumns).
std::string ListColumnsFault(QWidget* w) {
    auto* tree = qobject_cast<QTreeView*>(w);
    // Without a header there are no titles or column widths to compare, so a hidden header ends
    // the check, as does a widget that is no tree view.
    if (tree == nullptr || tree->isHeaderHidden()) return "";
    const QHeaderView* header = tree->header();
    // The widest cell of a column, as the view measures it (public on the base view).
    const QAbstractItemView* view = tree;
    std::ostringstream out;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        const QString title = tree->model()->headerData(i, Qt::Horizontal).toString();
        if (header->sectionSizeHint(i) > header->sectionSize(i))
            out << "the title of column " << i << " (" << title.toStdString() << ") needs " << header->sectionSizeHint(i)
                << " px, has " << header->sectionSize(i) << "; ";
        // Column 0 is exempt from the cell check only; its title is still measured above.
        if (i > 0 && view->sizeHintForColumn(i) > header->sectionSize(i))
            out << "a cell of column " << i << " (" << title.toStdString() << ") needs " << view->sizeHintForColumn(i) << " px, has "
                << header->sectionSize(i) << "; ";
    }
    // Columns that each fit can still be too wide together: 200, 150 and 100 px make 450, which a
    // viewport of 430 cannot show without scrolling.
    if (header->length() > tree->viewport()->width())
        out << "the columns take " << header->length() << " px of " << tree->viewport()->width() << "; ";
    return out.str();
}

// The inside of a control's container in its own twips; a tabbed dialog's tabs take its top, a
// frame's caption the top of its border.
Box InsideOf(const qtui::QtRenderer& renderer, const forms::Form& form, const forms::Control* container) {
    // A control without a container sits directly on the form, whose scale size is then the limit.
    if (container == nullptr) return {0, 0, form.ScaleWidth(), form.ScaleHeight()};
    double top = 0;
    if (QWidget* w = renderer.WidgetOf(*container)) {
        // The tab rows are a child widget of the dialog. Their height is in pixels and has to
        // become twips to be compared with control positions.
        for (QObject* child : w->children())
            if (auto* rows = dynamic_cast<qtui::TabRows*>(child)) top = qtui::QtRenderer::TwipsY(rows->height());
        if (auto* frame = qobject_cast<QGroupBox*>(w); frame != nullptr && !frame->title().isEmpty())
            top = qtui::QtRenderer::TwipsY(frame->fontMetrics().height());
    }
    return {0, top, container->Width(), container->Height()};
}

// A button a person cannot tell from its neighbours: neither a caption nor a picture.
bool BlankButton(QWidget* w) {
    // An icon alone is enough to pass, and a caption of spaces counts as none.
    auto* b = qobject_cast<QAbstractButton*>(w);
    return b != nullptr && b->text().trimmed().isEmpty() && b->icon().isNull();
}

// Where a control's caption is drawn, in its own pixels, clear of the lines of its box, its
// check box or its frame. A button whose program draws its face puts the caption where it likes
// on the face: the whole face inside its frame line counts.
QRect CaptionArea(QWidget* w, bool drawnByProgram) {
    QRect r = w->rect();
    if (qobject_cast<QCheckBox*>(w) != nullptr || qobject_cast<QRadioButton*>(w) != nullptr) {
        const int indicator = CaptionPadding(w);
        // In a right-to-left layout the indicator stands at the right, so the room is taken off
        // that side.
        if (w->layoutDirection() == Qt::RightToLeft) r.setRight(r.right() - indicator);
        else r.setLeft(r.left() + indicator);
    } else if (qobject_cast<QPushButton*>(w) != nullptr) {
        if (drawnByProgram) r.adjust(1, 1, -1, -1);
        else r.adjust(4, 4, -4, -4);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        // QGroupBox keeps its own option setup protected, so the fields the style needs are filled
        // in here. The style then says where the title goes, which depends on the alignment and
        // the title's text.
        QStyleOptionGroupBox option;
        option.initFrom(g);
        option.text = g->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        option.lineWidth = 1;
        option.textAlignment = g->alignment();
        r = g->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g);
    }
    return r;
}

// Pixels of a rectangle of the picture clearly darker than its commonest colour (its background):
// where a caption's letters were drawn. Grey letters of a disabled control count too.
int TextPixels(const QImage& picture, const QRect& area) {
    // An area wholly outside the picture gives 0, which the caller reports as a caption not
    // painted. Past this point the histogram has at least one entry, so taking its maximum is
    // valid.
    const QRect r = area.intersected(picture.rect());
    if (r.isEmpty()) return 0;
    std::map<QRgb, int> seen;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++seen[picture.pixel(x, y)];
    const QRgb background =
        std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    // The margin of 40 grey levels leaves out faint shading. On a white ground (255) a colour
    // counts below 215: grey 160 does, grey 230 does not.
    const int ground = qGray(background);
    int n = 0;
    for (const auto& [colour, count] : seen)
        if (qGray(colour) < ground - 40) n += count;
    return n;
}

// Positions are comparable only within one container, and on a tabbed one only within the same
// tab. Two controls directly on the form always share a room, and no tab is asked for.
bool SameRoom(const forms::Control& a, const forms::Control& b) {
    return a.Container() == b.Container() && (a.Container() == nullptr || a.ContainerTab() == b.ContainerTab());
}

} // namespace

// QApplication keeps referring to argc and argv for as long as it lives, hence the statics. The
// display and window manager are members declared before app_, so they are already up when the
// application is made, and they go down after it.
Desktop::Desktop(const char* programName) {
    static int argc = 1;
    static std::string name;
    name = programName;
    static char* argv[] = {name.data(), nullptr};
    qtui::PrepareApplicationEnvironment();
    app_ = std::make_unique<QApplication>(argc, argv);
}

// Defined here because the header only declares QApplication, and unique_ptr needs the full type
// to delete it.
Desktop::~Desktop() = default;

// Returns an empty string when nothing is wrong. A form that cannot be shown or gets no window
// ends the check with that single fault; otherwise the window's size is judged first and CheckRoom
// adds the rest, once for each visible tab.
std::string FormLayoutCheck::Check(forms::Form& form, const std::string& shotName) {
    std::ostringstream faults;
    try {
        if (!form.Visible()) form.Show();
    } catch (const std::exception& e) {
        return form.Name() + " could not be shown: " + e.what() + "\n";
    }
    // The window is looked up only after a sync. The wait then runs the event loop so that layout
    // and painting can settle, and the second sync comes before anything is measured.
    renderer_.Sync();
    QWidget* window = renderer_.WindowOf(form);
    if (window == nullptr || !QTest::qWaitForWindowExposed(window, 10000)) return form.Name() + " has no window\n";
    QTest::qWait(150);
    renderer_.Sync();
    const QSize expected(qtui::QtRenderer::PxX(form.ScaleWidth()), qtui::QtRenderer::PxY(form.ScaleHeight()));
    // The width must match exactly, but the window may be taller than the form.
    if (window->width() != expected.width() || window->height() < expected.height())
        faults << form.Name() << ": the window is " << window->width() << "x" << window->height() << ", the form "
               << expected.width() << "x" << expected.height() << "\n";
    const std::string shot = shotName.empty() ? form.Name() : shotName;
    std::string found;
    std::vector<forms::TabbedDialog*> tabbed;
    for (forms::Control* c : form.Controls())
        if (auto* t = dynamic_cast<forms::TabbedDialog*>(c); t != nullptr && t->EffectivelyVisible()) tabbed.push_back(t);
    if (tabbed.empty()) {
        CheckRoom(form, found, shot);
    } else {
        // The first visible tabbed dialog is the one stepped through. With three tabs of which tab
        // 1 is hidden, a form called Main gives the shots Main-tab0 and Main-tab2.
        forms::TabbedDialog& tabs = *tabbed.front();
        const int was = tabs.Tab();
        for (int t = 0; t < tabs.Tabs(); ++t) {
            if (!tabs.TabVisible(t)) continue;
            tabs.SetTab(t);
            renderer_.Sync();
            QTest::qWait(50);
            CheckRoom(form, found, shot + "-tab" + std::to_string(t));
        }
        // The form is handed back on the tab it was showing.
        tabs.SetTab(was);
    }
    return faults.str() + found;
}

// Checks what is visible right now and appends to `found`, so the faults of successive tabs add
// up. The caller must have synced the renderer after any tab change.
void FormLayoutCheck::CheckRoom(forms::Form& form, std::string& found, const std::string& shot) {
    std::ostringstream faults;
    std::vector<forms::Control*> shown;
    for (forms::Control* c : form.Controls()) {
        QWidget* w = renderer_.WidgetOf(*c);
        if (w == nullptr || !c->EffectivelyVisible() || !w->isVisible()) continue;
        // An ignored control drops out of every check below, overlaps included. The function is
        // tested first because calling an empty std::function throws.
        if (ignore && ignore(form, *c)) continue;
        shown.push_back(c);
    }
    // What the screen shows of the window's inside, its own pixels: a window that is not drawn, or
    // drawn smaller than the form, and a caption that is not painted, are what a person meets.
    QWidget* window = renderer_.WindowOf(form);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const QImage drawn =
        QGuiApplication::primaryScreen()->grabWindow(0, origin.x(), origin.y(), window->width(), window->height()).toImage();
    const QSize expected(qtui::QtRenderer::PxX(form.ScaleWidth()), qtui::QtRenderer::PxY(form.ScaleHeight()));
    if (drawn.width() < expected.width() || drawn.height() < expected.height())
        faults << shot << ": the screen shows " << drawn.width() << "x" << drawn.height() << " px of the window, the form is "
               << expected.width() << "x" << expected.height() << "\n";
    for (forms::Control* c : shown) {
        QWidget* w = renderer_.WidgetOf(*c);
        if (BlankButton(w)) faults << shot << ": " << NameOf(*c) << " is a button without a caption\n";
        if (!CaptionOf(w).trimmed().isEmpty() && w->width() > 0 && w->height() > 0) {
            const auto* button = dynamic_cast<const forms::CommandButton*>(c);
            // CaptionArea answers in the widget's own pixels, while the picture starts at the
            // window's corner, so the area is moved by the widget's place in the window. A button
            // with OnDrawItem set counts as drawn by its program.
            const QRect area = CaptionArea(w, button != nullptr && button->OnDrawItem).translated(w->mapTo(window, QPoint(0, 0)));
            // A few stray dark pixels are not taken for letters; at least 6 are needed.
            if (TextPixels(drawn, area) < 6)
                faults << shot << ": the caption of " << NameOf(*c) << " (" << CaptionOf(w).toStdString()
                       << ") is not painted\n";
        }
    }
    for (forms::Control* c : shown) {
        const Box inside = InsideOf(renderer_, form, c->Container());
        const Box b = BoxOf(*c);
        // One pixel of overhang is forgiven on each side: in a container 3000 twips wide, a right
        // edge at 3015 passes and one at 3016 does not.
        if (b.left < inside.left - kPixel || b.top < inside.top - kPixel || b.right > inside.right + kPixel ||
            b.bottom > inside.bottom + kPixel)
            faults << shot << ": " << NameOf(*c) << " (" << b.left << "," << b.top << " " << c->Width() << "x"
                   << c->Height() << ") lies outside its container ("
                   << (c->Container() ? NameOf(*c->Container()) : "the form") << ", " << inside.right << "x"
                   << inside.bottom << ")\n";
        if (const std::string cut = CaptionFault(renderer_.WidgetOf(*c)); !cut.empty())
            faults << shot << ": the caption of " << NameOf(*c) << " " << cut << "\n";
        if (const std::string cut = listColumns ? ListColumnsFault(renderer_.WidgetOf(*c)) : ""; !cut.empty())
            faults << shot << ": in " << NameOf(*c) << " " << cut << "\n";
    }
    // Starting the inner loop at i + 1 reports each pair once and never compares a control with
    // itself.
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            if (SameRoom(*shown[i], *shown[j]) && Overlap(BoxOf(*shown[i]), BoxOf(*shown[j])))
                faults << shot << ": " << NameOf(*shown[i]) << " and " << NameOf(*shown[j]) << " overlap\n";
    const fs::path folder = BuildDir() / "gui" / "forms";
    fs::create_directories(folder);
    // This second grab takes the window manager's frame along, unlike the one measured above. It
    // is made whether or not faults were found.
    const QRect frame = window->frameGeometry();
    const QImage picture =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    picture.save(QString::fromStdString((folder / (shot + ".png")).string()));
    found += faults.str();
}

} // namespace vyktest
