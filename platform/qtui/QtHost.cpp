// The interactive Host's dialogs.
#include "platform/qtui/QtHost.h"

#include <algorithm>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/forms/Constants.h"
#include "platform/forms/Form.h"
#include "platform/forms/Menu.h"
#include "platform/forms/Printer.h"
#include "platform/qtui/QtRenderer.h"
#include "platform/qtui/bidi.h"

namespace qtui {

namespace {

// The window a dialog belongs to: the active one, so it stays in front of it.
QWidget* DialogParent() { return QApplication::activeWindow(); }

forms::StdFont FromQFont(const QFont& f) {
    forms::StdFont s;
    s.Name = f.family().toStdString();
    s.Size = f.pointSizeF();
    s.Bold = f.bold();
    s.Weight = f.bold() ? 700 : 400;
    s.Italic = f.italic();
    s.Underline = f.underline();
    s.Strikethrough = f.strikeOut();
    return s;
}

QFont ToQFont(const forms::StdFont& s) {
    QFont f(Q(s.Name));
    if (s.Size > 0) f.setPointSizeF(s.Size);
    f.setBold(s.Bold || s.Weight >= 600);
    f.setItalic(s.Italic);
    f.setUnderline(s.Underline);
    f.setStrikeOut(s.Strikethrough);
    return f;
}

// Colours are 0x00BBGGRR in the model.
QColor ToQColor(long c) { return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }
long FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (static_cast<long>(c.blue()) << 16); }

forms::DialogAnswer PrinterDialog(const forms::DialogShown& d) {
    QDialog dialog(DialogParent());
    dialog.setWindowTitle(d.Title.empty() ? QStringLiteral("Print") : Q(d.Title));
    auto* form = new QFormLayout(&dialog);
    auto* printers = new QComboBox(&dialog);
    for (int i = 0; i < Printers.Count(); ++i) printers->addItem(Q(Printers(i).DeviceName));
    const int current = forms::DefaultPrinterIndex();
    if (current >= 0) printers->setCurrentIndex(current);
    auto* copies = new QSpinBox(&dialog);
    copies->setRange(1, 999);
    form->addRow(QStringLiteral("&Printer:"), printers);
    form->addRow(QStringLiteral("&Copies:"), copies);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    forms::DialogAnswer a;
    if (dialog.exec() != QDialog::Accepted || printers->count() == 0) return a;
    a.Cancelled = false;
    a.PrinterDeviceName = printers->currentText().toStdString();
    a.Copies = copies->value();
    return a;
}

// The details list's size, type and date columns as wide as what they show (the date is cut in
// the middle otherwise); the name takes the rest.
void FitDetailColumns(QFileDialog& dialog) {
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
        for (int column = 1; column < details->header()->count(); ++column)
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

forms::DialogAnswer FileDialog(const forms::DialogShown& d) {
    constexpr int kAllowMultiselect = 0x200, kFileMustExist = 0x1000, kOverwritePrompt = 0x2;
    QFileDialog dialog(DialogParent(), Q(d.Title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const bool save = d.Kind == forms::DialogKind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save) dialog.setFileMode(QFileDialog::AnyFile);
    else dialog.setFileMode(d.Flags & kAllowMultiselect ? QFileDialog::ExistingFiles
                            : d.Flags & kFileMustExist  ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
    if (save && !(d.Flags & kOverwritePrompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = NameFilters(d.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (d.FilterIndex >= 1 && d.FilterIndex <= filters.size()) dialog.selectNameFilter(filters[d.FilterIndex - 1]);
    }
    if (!d.DefaultExt.empty()) dialog.setDefaultSuffix(Q(d.DefaultExt));
    if (!d.InitDir.empty()) dialog.setDirectory(Q(d.InitDir));
    if (!d.FileName.empty()) dialog.selectFile(Q(d.FileName));
    FitDetailColumns(dialog);
    forms::DialogAnswer a;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return a;
    a.Cancelled = false;
    const QStringList files = dialog.selectedFiles();
    if (files.size() == 1) {
        a.FileName = files[0].toStdString();
    } else {
        // Several files: the folder, then each name, separated by NUL characters.
        a.FileName = QFileInfo(files[0]).absolutePath().toStdString();
        for (const QString& f : files) {
            a.FileName += '\0';
            a.FileName += QFileInfo(f).fileName().toStdString();
        }
    }
    a.FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return a;
}

// F1 on a message box or its buttons: the box's help topic.
class HelpKey : public QObject {
public:
    HelpKey(QtHost* host, std::string file, int context) : host_(host), file_(std::move(file)), context_(context) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (host_ == nullptr || e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F1) return false;
        host_->HelpShown(file_, context_);
        return true;
    }

private:
    QtHost* host_;
    std::string file_;
    int context_;
};

} // namespace

QStringList NameFilters(const std::string& filter) {
    QStringList out;
    const QStringList parts = Q(filter).split('|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        const QString shown = QStringLiteral("(") + patterns.trimmed() + QStringLiteral(")");
        // A description that already names its patterns ("Excel (*.xls)") is shown as it is.
        const QString description = parts[i].trimmed();
        out << (description.endsWith(shown) ? description : description + QStringLiteral(" ") + shown);
    }
    return out;
}

int QtHost::MessageBox(const forms::MessageBoxShown& box) {
    renderer_.Sync();
    QMessageBox m(DialogParent());
    m.setWindowTitle(Q(box.Title));
    QString prompt = Q(box.Prompt);
    // Read right to left when the box asks for it or the program speaks a right-to-left language
    // (the application reads right to left then) and the text is in it: every line starts as a
    // right-to-left paragraph, even one whose first word is Latin. A component's English box in
    // such a program keeps reading left to right.
    const bool rightToLeftText = std::any_of(prompt.begin(), prompt.end(), [](QChar ch) {
        return ch.direction() == QChar::DirR || ch.direction() == QChar::DirAL;
    });
    const bool rtl = (box.Buttons & vbMsgBoxRtlReading) ||
                     (QGuiApplication::layoutDirection() == Qt::RightToLeft && rightToLeftText);
    if (rtl) {
        // A path or an English sentence in it reads as written.
        prompt = IsolateLeftToRightRuns(prompt);
        prompt.replace(QLatin1Char('\n'), QStringLiteral("\n\u200F"));
        prompt.prepend(QChar(0x200F));
    }
    m.setText(prompt);
    m.setTextFormat(Qt::PlainText);
    const int icon = box.Buttons & 0x70;
    m.setIcon(icon == vbCritical      ? QMessageBox::Critical
              : icon == vbQuestion    ? QMessageBox::Question
              : icon == vbExclamation ? QMessageBox::Warning
              : icon == vbInformation ? QMessageBox::Information
                                      : QMessageBox::NoIcon);
    m.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // The buttons in the order of the style, each with its answer.
    // The window system's own buttons, in the language of its translations; each is named by its
    // answer in English, which the program never shows.
    struct B {
        const char* name;
        int answer;
        QMessageBox::StandardButton button;
    };
    std::vector<B> set;
    switch (box.Buttons & 7) {
    case vbOKCancel: set = {{"OK", vbOK, QMessageBox::Ok}, {"Cancel", vbCancel, QMessageBox::Cancel}}; break;
    case vbAbortRetryIgnore:
        set = {{"Abort", vbAbort, QMessageBox::Abort}, {"Retry", vbRetry, QMessageBox::Retry},
               {"Ignore", vbIgnore, QMessageBox::Ignore}};
        break;
    case vbYesNoCancel:
        set = {{"Yes", vbYes, QMessageBox::Yes}, {"No", vbNo, QMessageBox::No}, {"Cancel", vbCancel, QMessageBox::Cancel}};
        break;
    case vbYesNo: set = {{"Yes", vbYes, QMessageBox::Yes}, {"No", vbNo, QMessageBox::No}}; break;
    case vbRetryCancel: set = {{"Retry", vbRetry, QMessageBox::Retry}, {"Cancel", vbCancel, QMessageBox::Cancel}}; break;
    default: set = {{"OK", vbOK, QMessageBox::Ok}}; break;
    }
    std::vector<std::pair<QPushButton*, int>> buttons;
    for (const B& b : set) {
        QPushButton* p = m.addButton(b.button);
        p->setObjectName(QString::fromLatin1(b.name));
        buttons.emplace_back(p, b.answer);
    }
    QPushButton* help = nullptr;
    if (box.Buttons & vbMsgBoxHelpButton) {
        help = m.addButton(QMessageBox::Help);
        help->setObjectName(QStringLiteral("Help"));
    }
    const size_t def = std::min<size_t>(static_cast<size_t>((box.Buttons >> 8) & 3), buttons.size() - 1);
    m.setDefaultButton(buttons[def].first);
    // Escape answers Cancel where there is one; a box with OK alone closes with OK.
    for (auto& [p, answer] : buttons)
        if (answer == vbCancel || (buttons.size() == 1)) m.setEscapeButton(p);
    m.setWindowModality(Qt::ApplicationModal);
    // F1 in the box opens its help topic, where the box names one.
    HelpKey f1(box.HelpFile.empty() && box.Context == 0 ? nullptr : this, box.HelpFile, box.Context);
    m.installEventFilter(&f1);
    for (QPushButton* b : m.findChildren<QPushButton*>()) b->installEventFilter(&f1);
    for (;;) {
        m.exec();
        QAbstractButton* clicked = m.clickedButton();
        if (help != nullptr && clicked == help) {
            HelpShown(box.HelpFile, box.Context);
            continue;
        }
        for (auto& [p, answer] : buttons)
            if (p == clicked) return answer;
        // Closed by the window's own close box: as Escape (Cancel, or the only button).
        for (auto& [p, answer] : buttons)
            if (answer == vbCancel) return answer;
        if (buttons.size() == 1) return buttons[0].second;
    }
}

std::optional<std::string> QtHost::InputBox(const forms::InputBoxShown& box) {
    renderer_.Sync();
    QInputDialog d(DialogParent());
    d.setWindowTitle(Q(box.Title));
    d.setLabelText(Q(box.Prompt));
    d.setTextValue(Q(box.Default));
    d.setTextEchoMode(box.Password ? QLineEdit::Password : QLineEdit::Normal);
    d.setWindowModality(Qt::ApplicationModal);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.textValue().toStdString();
}

forms::DialogAnswer QtHost::Dialog(const forms::DialogShown& d) {
    renderer_.Sync();
    forms::DialogAnswer a;
    switch (d.Kind) {
    case forms::DialogKind::Open:
    case forms::DialogKind::Save: return FileDialog(d);
    case forms::DialogKind::Folder: {
        QFileDialog dialog(DialogParent(), Q(d.Title), Q(d.InitDir.empty() ? d.FileName : d.InitDir));
        dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
        dialog.setFileMode(QFileDialog::Directory);
        FitDetailColumns(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || dialog.selectedFiles()[0].isEmpty()) return a;
        a.Cancelled = false;
        a.FileName = dialog.selectedFiles()[0].toStdString();
        return a;
    }
    case forms::DialogKind::Font: {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, ToQFont(d.Font), DialogParent(), Q(d.Title), QFontDialog::DontUseNativeDialog);
        if (!ok) return a;
        a.Cancelled = false;
        a.Font = FromQFont(f);
        return a;
    }
    case forms::DialogKind::Color: {
        const QColor c = QColorDialog::getColor(ToQColor(d.Color), DialogParent(), Q(d.Title), QColorDialog::DontUseNativeDialog);
        if (!c.isValid()) return a;
        a.Cancelled = false;
        a.Color = FromQColor(c);
        return a;
    }
    case forms::DialogKind::Printer: return PrinterDialog(d);
    case forms::DialogKind::Help:
        HelpShown(d.HelpFile, d.HelpContext);
        a.Cancelled = false;
        return a;
    }
    return a;
}

void QtHost::ModalShown(forms::Form&) { renderer_.Sync(); }

bool QtHost::ModalIdle(forms::Form&) {
    // A person is there: the form stays up until they close it.
    renderer_.Wait(100);
    return true;
}

namespace {

// The pop-up's items, with their sub-menus, as the model holds them.
void AddPopupItems(QMenu& into, const forms::Menu& menu, std::vector<std::pair<QAction*, forms::Menu*>>& items) {
    for (forms::Menu* item : menu.Items()) {
        if (!item->Visible()) continue;
        if (item->Caption() == "-") {
            into.addSeparator();
            continue;
        }
        if (!item->Items().empty()) {
            QMenu* sub = into.addMenu(Q(item->Caption()));
            sub->setLayoutDirection(into.layoutDirection());
            sub->setEnabled(item->Enabled());
            AddPopupItems(*sub, *item, items);
            continue;
        }
        QAction* a = into.addAction(Q(item->Caption()));
        a->setEnabled(item->Enabled());
        a->setCheckable(item->Checked());
        a->setChecked(item->Checked());
        items.emplace_back(a, item);
    }
}

} // namespace

void QtHost::PopupMenuShown(forms::Form& form, forms::Menu& menu) {
    renderer_.Sync();
    QMenu popup;
    popup.setLayoutDirection(form.RightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    std::vector<std::pair<QAction*, forms::Menu*>> items;
    AddPopupItems(popup, menu, items);
    QAction* chosen = popup.exec(QCursor::pos());
    for (auto& [a, item] : items)
        if (a == chosen) item->UserChoose();
}

namespace {

// The page that holds a help file's topics where this system has one: the file itself when it is a
// page or plain text, else a page of the same name beside it (the Windows help formats themselves
// are not read here).
QString HelpPage(const std::string& helpFile) {
    if (helpFile.empty()) return {};
    QString path = Q(helpFile);
    path.replace('\\', '/');
    const QFileInfo file(path);
    const QStringList readable{QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("txt")};
    if (file.isFile() && readable.contains(file.suffix().toLower())) return file.absoluteFilePath();
    for (const QString& suffix : readable) {
        const QFileInfo beside(file.dir(), file.completeBaseName() + '.' + suffix);
        if (beside.isFile()) return beside.absoluteFilePath();
    }
    return {};
}

} // namespace

QString HelpTopicText(const std::string& helpFile, int context) {
    const QString name = helpFile.empty() ? QStringLiteral("the program's help") : Q(helpFile);
    return QStringLiteral("Help topic %1 of %2 is not installed on this system.").arg(context).arg(name);
}

void QtHost::HelpShown(const std::string& helpFile, int context) {
    QDialog window(DialogParent());
    window.setObjectName(QStringLiteral("HelpWindow"));
    window.setWindowTitle(QStringLiteral("Help"));
    window.resize(520, 380);
    auto* layout = new QVBoxLayout(&window);
    auto* text = new QTextBrowser(&window);
    text->setObjectName(QStringLiteral("HelpText"));
    text->setOpenExternalLinks(false);
    const QString page = HelpPage(helpFile);
    if (!page.isEmpty()) {
        // A topic's place in the page is the anchor named by its number.
        QUrl url = QUrl::fromLocalFile(page);
        if (context != 0) url.setFragment(QString::number(context));
        text->setSource(url);
    } else {
        text->setPlainText(HelpTopicText(helpFile, context));
    }
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    layout->addWidget(buttons);
    window.setWindowModality(Qt::ApplicationModal);
    window.exec();
}

} // namespace qtui
