// The common dialog control: the file open (with multi-select) and save dialogs, the font,
// printer and colour dialogs, and help; what the person answers comes from the Host.
//
// Stands in for the common dialog control. State lives in the control object; the answer comes
// from the process's Host (forms::CurrentHost()). Not thread-safe. A cancelled dialog with
// CancelError set raises error 32755 (cdlCancel) and leaves the properties as they were; without
// CancelError it just returns with them unchanged. A multi-select answer (cdlOFNAllowMultiselect)
// is the folder, then each name, separated by NUL characters (with cdlOFNExplorer) or by blanks
// (without), the folder without a trailing separator; a single answer is the full path.
#pragma once

#include <string>

#include "platform/forms/Control.h"

namespace forms {

class CommonDialog : public Control {
public:
    CommonDialog(Form& owner, std::string name, int index = -1) : Control(owner, std::move(name), index) {}
    const char* TypeName() const override { return "CommonDialog"; }

    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string v) { fileName_ = std::move(v); }
    const std::string& FileTitle() const { return fileTitle_; }
    const std::string& Filter() const { return filter_; }
    void SetFilter(std::string v) { filter_ = std::move(v); }
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int v) { filterIndex_ = v; }
    const std::string& DialogTitle() const { return dialogTitle_; }
    void SetDialogTitle(std::string v) { dialogTitle_ = std::move(v); }
    const std::string& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(std::string v) { defaultExt_ = std::move(v); }
    const std::string& InitDir() const { return initDir_; }
    void SetInitDir(std::string v) { initDir_ = std::move(v); }
    int Flags() const { return flags_; }
    void SetFlags(int v) { flags_ = v; }
    bool CancelError() const { return cancelError_; }
    void SetCancelError(bool v) { cancelError_ = v; }
    int MaxFileSize() const { return maxFileSize_; }
    void SetMaxFileSize(int v) { maxFileSize_ = v; }

    // Colour dialog.
    long Color() const { return color_; }
    void SetColor(long v) { color_ = v; }
    // Font dialog.
    const std::string& FontName() const { return font_.Name; }
    void SetFontName(std::string v) { font_.Name = std::move(v); }
    double FontSize() const { return font_.Size; }
    void SetFontSize(double v) { font_.Size = v; }
    bool FontBold() const { return font_.Bold; }
    void SetFontBold(bool v) { font_.Bold = v; }
    bool FontItalic() const { return font_.Italic; }
    void SetFontItalic(bool v) { font_.Italic = v; }
    bool FontUnderline() const { return font_.Underline; }
    void SetFontUnderline(bool v) { font_.Underline = v; }
    bool FontStrikethru() const { return font_.Strikethrough; }
    void SetFontStrikethru(bool v) { font_.Strikethrough = v; }
    const StdFont& DialogFont() const { return font_; }
    double Min() const { return min_; }
    void SetMin(double v) { min_ = v; }
    double Max() const { return max_; }
    void SetMax(double v) { max_ = v; }
    // Printer dialog.
    int Copies() const { return copies_; }
    void SetCopies(int v) { copies_ = v; }
    int FromPage() const { return fromPage_; }
    void SetFromPage(int v) { fromPage_ = v; }
    int ToPage() const { return toPage_; }
    void SetToPage(int v) { toPage_ = v; }
    int Orientation() const { return orientation_; }
    void SetOrientation(int v) { orientation_ = v; }
    bool PrinterDefault() const { return printerDefault_; }
    void SetPrinterDefault(bool v) { printerDefault_ = v; }
    // Help.
    const std::string& HelpFile() const { return helpFile_; }
    void SetHelpFile(std::string v) { helpFile_ = std::move(v); }
    int HelpCommand() const { return helpCommand_; }
    void SetHelpCommand(int v) { helpCommand_ = v; }
    int HelpContext() const { return helpContext_; }
    void SetHelpContext(int v) { helpContext_ = v; }

    void ShowOpen();
    void ShowSave();
    void ShowColor();
    void ShowFont();
    // A chosen printer becomes the current printer when PrinterDefault is set.
    void ShowPrinter();
    void ShowHelp();

    void Dump(std::ostream& out) const override;

private:
    void RunFileDialog(int kind);
    void Cancelled();

    std::string fileName_, fileTitle_, filter_, dialogTitle_, defaultExt_, initDir_;
    int filterIndex_ = 0;
    int flags_ = 0;
    bool cancelError_ = false;
    int maxFileSize_ = 256;
    long color_ = 0;
    StdFont font_;
    double min_ = 0, max_ = 0;
    int copies_ = 1, fromPage_ = 0, toPage_ = 0, orientation_ = 1;
    bool printerDefault_ = true;
    std::string helpFile_;
    int helpCommand_ = 0, helpContext_ = 0;
};

} // namespace forms
