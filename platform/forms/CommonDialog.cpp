// The common dialog: what it asks the Host, and how the answer lands in its properties.
#include "platform/forms/CommonDialog.h"

#include <ostream>

#include "platform/forms/Host.h"
#include "platform/forms/Printer.h"
#include "platform/forms/errors.h"

namespace forms {

// With CancelError off this returns normally, so each caller has to leave straight after it,
// before it stores any part of the answer.
void CommonDialog::Cancelled() {
    if (cancelError_) RaiseVbError(cdlCancel, {}, TypeName());
}

// Shared by Open and Save, which differ only in the kind; the int must be a DialogKind value, as
// it is cast straight back.
void CommonDialog::RunFileDialog(int kind) {
    DialogShown shown;
    shown.Kind = static_cast<DialogKind>(kind);
    shown.Title = dialogTitle_;
    shown.FileName = fileName_;
    shown.Filter = filter_;
    shown.FilterIndex = filterIndex_;
    shown.InitDir = initDir_;
    shown.DefaultExt = defaultExt_;
    shown.Flags = flags_;
    DialogAnswer a = CurrentHost().Dialog(shown);
    if (a.Cancelled) return Cancelled();
    fileName_ = a.FileName;
    // An answer of 0 or less means no filter was reported, and the earlier index stays.
    if (a.FilterIndex > 0) filterIndex_ = a.FilterIndex;
    // FileTitle: the name without its folder (the first name of a multi-selection's list).
    std::string name = fileName_;
    // A NUL marks a multi-selection. For "/tmp", NUL, "a.txt", NUL, "b.txt", the first cut drops
    // the folder and the second stops at the next NUL, giving "a.txt". With no further NUL, find
    // gives npos and the rest is kept whole.
    size_t nul = name.find('\0');
    if (nul != std::string::npos) {
        name = name.substr(nul + 1);
        name = name.substr(0, name.find('\0'));
    } else {
        // Both separators count, so "/tmp/a.txt" gives "a.txt"; a name without either is kept as
        // it is.
        size_t sep = name.find_last_of("/\\");
        if (sep != std::string::npos) name = name.substr(sep + 1);
    }
    fileTitle_ = name;
}

void CommonDialog::ShowOpen() { RunFileDialog(static_cast<int>(DialogKind::Open)); }
void CommonDialog::ShowSave() { RunFileDialog(static_cast<int>(DialogKind::Save)); }

void CommonDialog::ShowColor() {
    DialogShown shown;
    shown.Kind = DialogKind::Color;
    shown.Color = color_;
    shown.Flags = flags_;
    DialogAnswer a = CurrentHost().Dialog(shown);
    if (a.Cancelled) return Cancelled();
    color_ = a.Color;
}

void CommonDialog::ShowFont() {
    DialogShown shown;
    shown.Kind = DialogKind::Font;
    shown.Font = font_;
    shown.Flags = flags_;
    shown.Title = dialogTitle_;
    DialogAnswer a = CurrentHost().Dialog(shown);
    if (a.Cancelled) return Cancelled();
    font_ = a.Font;
}

void CommonDialog::ShowPrinter() {
    DialogShown shown;
    shown.Kind = DialogKind::Printer;
    shown.Flags = flags_;
    shown.Title = dialogTitle_;
    DialogAnswer a = CurrentHost().Dialog(shown);
    if (a.Cancelled) return Cancelled();
    copies_ = a.Copies;
    // Copies is taken over in any case, but the current printer changes only with PrinterDefault
    // set and a device named. The first printer with exactly that name wins; if none matches, the
    // current one stays.
    if (printerDefault_ && !a.PrinterDeviceName.empty())
        for (int i = 0; i < Printers.Count(); ++i)
            if (Printers(i).DeviceName == a.PrinterDeviceName) {
                SetCurrentPrinter(i);
                break;
            }
}

void CommonDialog::ShowHelp() { CurrentHost().HelpShown(helpFile_, helpContext_); }

void CommonDialog::Dump(std::ostream& out) const {
    DumpCommon(out);
    out << " FileName=\"" << fileName_ << "\" Filter=\"" << filter_ << "\" Flags=" << flags_
        << " CancelError=" << (cancelError_ ? "True" : "False") << '\n';
}

} // namespace forms
