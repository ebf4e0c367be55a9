// The program-wide objects of the form runtime (App, Screen, Printers and Printer, Clipboard)
// and the scope that resets the whole runtime for a test or the program.
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/forms/App.h"
#include "platform/forms/Clipboard.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageLoop.h"
#include "platform/forms/Printer.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/Screen.h"
#include "platform/forms/errors.h"
#include "platform/forms/print_service.h"
#include "platform/forms/text_util.h"
#include "platform/forms/winproc.h"
#include "platform/win32/machine.h"
#include "platform/win32/replace_file.h"
#include "platform/win32/system.h"

namespace forms {

namespace {

// Settings the program gives the printer. They belong to no document: finishing or discarding one
// leaves them as they are, and only a runtime reset brings these defaults back. Orientation 1 is
// portrait and 2 landscape; the margins are in inches.
struct PrinterSettings {
    std::string fontName = "Courier New";
    double fontSize = 10;
    bool fontBold = false, fontItalic = false;
    int orientation = 1;
    int copies = 1;
    double top = 0.5, bottom = 0.5, left = 0.5, right = 0.5;
};

// Everything the objects below share. App, Screen, Printer and Clipboard hold no data of their
// own, so replacing this one value resets them all.
struct RuntimeState {
    std::string programFile;
    std::string title;
    // Kept apart from the text so that a title set to an empty string stays empty instead of
    // falling back to the program's name.
    bool titleSet = false;
    std::string helpFile;
    int major = 1, minor = 0, revision = 0;
    bool prevInstance = false;
    int screenWidthPx = 1024, screenHeightPx = 768;
    double twipsPerPixel = 15;
    int mousePointer = 0;
    // Until SetPrinters configures them, the printers are the print service's, asked for once;
    // with none there, the one stand-in printer.
    bool printersKnown = false;
    std::vector<PrinterInfo> printers{{"Printer", "winspool", "LPT1:"}};
    int defaultPrinter = 0;
    int currentPrinter = 0;
    PrinterSettings printer;
    // One string per page of the open document, each printed line ending in a newline. While
    // printing is true there is at least one page, and the last one takes the text.
    std::vector<std::string> pages;
    bool printing = false;
    // The name the document being printed goes under; empty: the program's title.
    std::string jobTitle;
    // Finished documents in the order they ended, including those whose file could not be written;
    // these have an empty file name. They stay until the runtime is reset.
    std::vector<PrintedDocument> documents;
    std::map<int, std::string> clipText;
    Picture clipPicture;
};

// Built on first use and never destroyed, so code that runs during static construction or at exit
// can still reach it.
RuntimeState& State() {
    static RuntimeState* s = new RuntimeState(); // lives as long as the process
    return *s;
}

// The state for callers that need the printer list. Font, margin and title accessors use State()
// instead, so they never cause the print service to be asked.
RuntimeState& PrinterState() {
    auto& s = State();
    if (!s.printersKnown) {
        // Set before asking, so a service that has no printers is not asked again on each later
        // call.
        s.printersKnown = true;
        int defaultIndex = -1;
        std::vector<PrinterInfo> service = print::ServicePrinters(defaultIndex);
        if (!service.empty()) {
            s.printers = std::move(service);
            // A service that names no default gives -1, and its first printer is then taken.
            s.defaultPrinter = s.currentPrinter = defaultIndex >= 0 ? defaultIndex : 0;
        }
    }
    return s;
}

// Copies are left out because WritePdf takes them as an argument of its own.
print::PageSetup PageSetupOf(const PrinterSettings& p) {
    print::PageSetup setup;
    setup.landscape = p.orientation == 2;
    setup.top = p.top;
    setup.bottom = p.bottom;
    setup.left = p.left;
    setup.right = p.right;
    setup.fontName = p.fontName;
    setup.fontSize = p.fontSize;
    setup.bold = p.fontBold;
    setup.italic = p.fontItalic;
    return setup;
}

// The path is looked up once and kept. A path given through SetProgramFile wins, because only an
// empty one is looked up.
std::string ProgramFile() {
    auto& s = State();
    if (s.programFile.empty()) {
        std::error_code ec;
        // On Linux this link names the running executable. The error_code overload reports a
        // failure without throwing, and the plain name then stands in, which gives App an empty
        // Path.
        auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
        s.programFile = ec ? std::string("vyk") : p.string();
    }
    return s.programFile;
}

// The printer's spool in the machine folder: one PDF file per finished document, named so that
// documents of several processes never share a file.
std::filesystem::path SpoolPath(const std::string& device) {
    std::string folder;
    // Only letters and digits survive, so a device name can add no path separators: "Front/Desk 2"
    // becomes "Front_Desk_2". The cast is needed because isalnum is undefined for negative char
    // values.
    for (char c : device) folder += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (folder.empty()) folder = "printer";
    return vyk::machine::Subfolder("spool") / folder;
}

// The document drawn as PDF pages in the spool; its file, or empty when it cannot be written.
std::string SpoolDocument(const std::string& device, const std::vector<std::string>& pages, const PrinterSettings& p,
                          const std::string& title) {
    try {
        const std::filesystem::path dir = SpoolPath(device);
        std::filesystem::create_directories(dir);
        // Separates documents that one process finishes within the same clock tick; the process id
        // separates processes. The first document of process 4120 gets a name ending in
        // "-4120-1.pdf".
        static std::atomic<unsigned long> sequence{0};
        const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
        const std::filesystem::path file = dir / (std::to_string(stamp) + "-" + std::to_string(::getpid()) + "-" +
                                                  std::to_string(++sequence) + ".pdf");
        return print::WritePdf(pages, PageSetupOf(p), p.copies, file.string(), title) ? file.string() : std::string();
    } catch (const std::exception&) {
        // A folder that cannot be created ends here too, so the caller has one failure to test
        // for: an empty name.
        return std::string();
    }
}

// The gate for whatever needs a real printer. It makes sure the list is known and raises error 482
// when the index points at none, as after SetPrinters with an empty list.
const PrinterInfo& CurrentPrinterInfo() {
    auto& s = PrinterState();
    if (s.currentPrinter < 0 || s.currentPrinter >= static_cast<int>(s.printers.size()))
        RaiseVbError(482, {}, "Printer");
    return s.printers[static_cast<size_t>(s.currentPrinter)];
}

} // namespace

// App

std::string AppObject::Path() const { return std::filesystem::path(ProgramFile()).parent_path().string(); }
std::string AppObject::EXEName() const { return std::filesystem::path(ProgramFile()).stem().string(); }
std::string AppObject::Title() const { return State().titleSet ? State().title : EXEName(); }
// The flag, not the text, is what makes Title stop following the executable's name.
void AppObject::SetTitle(const std::string& v) const {
    State().title = v;
    State().titleSet = true;
}
std::string AppObject::HelpFile() const { return State().helpFile; }
void AppObject::SetHelpFile(const std::string& v) const { State().helpFile = v; }
int AppObject::Major() const { return State().major; }
int AppObject::Minor() const { return State().minor; }
int AppObject::Revision() const { return State().revision; }
bool AppObject::PrevInstance() const { return State().prevInstance; }
std::string AppObject::CompanyName() const { return ""; }
std::string AppObject::ProductName() const { return Title(); }
std::string AppObject::FileDescription() const { return Title(); }

void SetProgramFile(const std::string& path) { State().programFile = path; }
void SetAppVersion(int major, int minor, int revision) {
    State().major = major;
    State().minor = minor;
    State().revision = revision;
}
void SetPrevInstance(bool v) { State().prevInstance = v; }

// Screen

double ScreenObject::Width() const { return State().screenWidthPx * State().twipsPerPixel; }
double ScreenObject::Height() const { return State().screenHeightPx * State().twipsPerPixel; }
double ScreenObject::TwipsPerPixelX() const { return State().twipsPerPixel; }
double ScreenObject::TwipsPerPixelY() const { return State().twipsPerPixel; }
int ScreenObject::MousePointer() const { return State().mousePointer; }
void ScreenObject::SetMousePointer(int v) const { State().mousePointer = v; }
Form* ScreenObject::ActiveForm() const { return MessageLoop::Get().ActiveForm(); }
Control* ScreenObject::ActiveControl() const {
    Form* f = ActiveForm();
    return f ? f->ActiveControl() : nullptr;
}
int ScreenObject::FontCount() const { return 3; }

// The system layer keeps its own screen size in pixels, so it is told as well; otherwise the two
// would disagree.
void SetScreenSize(int widthPixels, int heightPixels, double twipsPerPixel) {
    State().screenWidthPx = widthPixels;
    State().screenHeightPx = heightPixels;
    State().twipsPerPixel = twipsPerPixel;
    vyk::system::SetScreenSize(widthPixels, heightPixels);
}

// Printers

std::string PrinterObject::DeviceName() const { return CurrentPrinterInfo().DeviceName; }
std::string PrinterObject::DriverName() const { return CurrentPrinterInfo().DriverName; }
std::string PrinterObject::Port() const { return CurrentPrinterInfo().Port; }
// A made-up number that differs for each printer, 0x5002 for index 2, and no device context behind
// it. The first call is there for its error when no printer is current.
HANDLE PrinterObject::hDC() const {
    CurrentPrinterInfo();
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x5000 + State().currentPrinter));
}
std::string PrinterObject::FontName() const { return State().printer.fontName; }
void PrinterObject::SetFontName(const std::string& v) const { State().printer.fontName = v; }
double PrinterObject::FontSize() const { return State().printer.fontSize; }
void PrinterObject::SetFontSize(double v) const { State().printer.fontSize = v; }
int PrinterObject::Orientation() const { return State().printer.orientation; }
// Any other value is refused before the setting changes, so PageSetupOf can treat 2 as landscape
// and the rest as portrait.
void PrinterObject::SetOrientation(int v) const {
    if (v != 1 && v != 2) RaiseVbError(380, {}, "Printer");
    State().printer.orientation = v;
}
int PrinterObject::Copies() const { return State().printer.copies; }
void PrinterObject::SetCopies(int v) const {
    if (v < 1) RaiseVbError(380, {}, "Printer");
    State().printer.copies = v;
}
void PrinterObject::Print(const std::string& text) const {
    // Called only for its effect: without a printer it raises before a document is opened.
    CurrentPrinterInfo();
    auto& s = State();
    if (!s.printing) {
        s.printing = true;
        s.pages.assign(1, "");
    }
    s.pages.back() += text + "\n";
}
// On a closed printer this opens a document with an empty first page and then adds the second, so
// the next Print lands on page two.
void PrinterObject::NewPage() const {
    CurrentPrinterInfo();
    auto& s = State();
    if (!s.printing) {
        s.printing = true;
        s.pages.assign(1, "");
    }
    s.pages.emplace_back();
}
// Closes the document, spools it and, for a printer of the print service, submits it. Pages hold
// text only, so font, margins, orientation and copies are those in force now, for the whole
// document. Without an open document it does nothing.
void PrinterObject::EndDoc() const {
    auto& s = State();
    if (!s.printing) return;
    // Comes before the state is cleared: if no printer is current, the error leaves the document
    // open with its pages.
    const PrinterInfo device = CurrentPrinterInfo();
    const std::vector<std::string> pages = std::move(s.pages);
    // A moved-from vector has no promised content, so it is emptied explicitly. Closing the
    // document before any file work means a failure below does not leave it half open.
    s.pages.clear();
    s.printing = false;
    const std::string title = s.jobTitle.empty() ? AppObject().Title() : s.jobTitle;
    s.jobTitle.clear();
    const std::string file = SpoolDocument(device.DeviceName, pages, s.printer, title);
    // Recorded before the check for failure, so a document that could not be spooled still appears
    // in PrintedDocuments.
    s.documents.push_back({device.DeviceName, pages, file, s.printer.copies, s.printer.orientation, title});
    if (file.empty()) RaiseVbError(482, {}, "Printer");
    // A printer of the system's print service gets the pages on paper; the spool keeps them either way.
    std::string error;
    // The file already holds every copy, two pages in three copies being six PDF pages, so Submit
    // is given no count. A printer the service does not know ends with the spool file.
    if (print::IsServicePrinter(device.DeviceName) && !print::Submit(device.DeviceName, file, title, error))
        RaiseVbError(482, error, "Printer");
}
bool PrinterObject::FontBold() const { return State().printer.fontBold; }
void PrinterObject::SetFontBold(bool v) const { State().printer.fontBold = v; }
bool PrinterObject::FontItalic() const { return State().printer.fontItalic; }
void PrinterObject::SetFontItalic(bool v) const { State().printer.fontItalic = v; }
void PrinterObject::SetMargins(double top, double bottom, double left, double right) const {
    auto& p = State().printer;
    p.top = top;
    p.bottom = bottom;
    p.left = left;
    p.right = right;
}
void PrinterObject::Margins(double& top, double& bottom, double& left, double& right) const {
    const auto& p = State().printer;
    top = p.top;
    bottom = p.bottom;
    left = p.left;
    right = p.right;
}
double PrinterObject::ScaleWidth() const { return PageSetupOf(State().printer).PrintableWidth(); }
double PrinterObject::ScaleHeight() const { return PageSetupOf(State().printer).PrintableHeight(); }
// Each character takes one cell of the fixed-pitch font, so the width is the cell times the
// length, whatever the letters are.
double PrinterObject::TextWidth(const std::string& text) const {
    return PageSetupOf(State().printer).CharWidth() * static_cast<double>(text::Length(text));
}
// The height of a single line in the current font, whatever the text.
double PrinterObject::TextHeight(const std::string&) const { return PageSetupOf(State().printer).LineHeight(); }
// Drops the open document without spooling it, so an EndDoc that follows finds nothing to do. The
// title goes too, or the next document would inherit it.
void PrinterObject::KillDoc() const {
    State().pages.clear();
    State().printing = false;
    State().jobTitle.clear();
}
void PrinterObject::SetJobTitle(const std::string& v) const { State().jobTitle = v; }
std::string PrinterObject::JobTitle() const { return State().jobTitle.empty() ? AppObject().Title() : State().jobTitle; }

int PrintersCollection::Count() const { return static_cast<int>(PrinterState().printers.size()); }
// Indexes start at 0. Count() makes the list known before the bounds are compared; a bad index
// raises error 9.
PrinterInfo PrintersCollection::operator()(int index) const {
    if (index < 0 || index >= Count()) RaiseVbError(9, {}, "Printers");
    return PrinterState().printers[static_cast<size_t>(index)];
}

// Replaces the list and makes the given default current. Marking it as known keeps a later call
// from overwriting it with the service's printers.
void SetPrinters(std::vector<PrinterInfo> printers, int defaultIndex) {
    auto& s = State();
    s.printersKnown = true;
    s.printers = std::move(printers);
    // An index past the end falls back to the first printer: 5 with two printers becomes 0. An
    // empty list gives -1, on which CurrentPrinterInfo raises.
    if (defaultIndex >= static_cast<int>(s.printers.size())) defaultIndex = s.printers.empty() ? -1 : 0;
    s.defaultPrinter = s.printers.empty() ? -1 : defaultIndex;
    s.currentPrinter = s.defaultPrinter;
}

void SetCurrentPrinter(int index) {
    // Count() also triggers the one-time query. Were it to happen after the assignment, it would
    // put the service's default in place of this choice.
    if (index < 0 || index >= Printers.Count()) RaiseVbError(9, {}, "Printers");
    State().currentPrinter = index;
}

int DefaultPrinterIndex() { return PrinterState().defaultPrinter; }
std::string SpoolFolder(const std::string& deviceName) { return SpoolPath(deviceName).string(); }

std::vector<PrintedDocument> PrintedDocuments() { return State().documents; }

// Clipboard

void ClipboardObject::Clear() const {
    State().clipText.clear();
    State().clipPicture = {};
}
std::string ClipboardObject::GetText(int format) const {
    auto it = State().clipText.find(format);
    return it == State().clipText.end() ? std::string() : it->second;
}
void ClipboardObject::SetText(const std::string& text, int format) const { State().clipText[format] = text; }
bool ClipboardObject::GetFormat(int format) const {
    // A bitmap is present when a picture is held; other formats are looked up among the texts.
    if (format == vbCFBitmap) return static_cast<bool>(State().clipPicture);
    return State().clipText.count(format) != 0;
}
Picture ClipboardObject::GetData(int) const { return State().clipPicture; }
void ClipboardObject::SetData(const Picture& picture, int) const { State().clipPicture = picture; }

// The runtime as a whole

void ResetRuntime(bool manualClock) {
    auto& loop = MessageLoop::Get();
    // Forms a previous test left loaded go first, without their events.
    auto forms = loop.Forms();
    for (Form* f : forms) loop.FormUnloaded(f);
    loop.Reset();
    if (!manualClock) loop.UseRealClock();
    State() = RuntimeState();
    // The fresh state has the default size, which the system layer must be given too.
    vyk::system::SetScreenSize(State().screenWidthPx, State().screenHeightPx);
    ResetWindowing();
}

// The new host is installed in the initializer, before the reset runs, and the former one is kept
// for the destructor.
ScopedRuntime::ScopedRuntime(Host& host, bool manualClock) : previous_(SetHost(&host)) { ResetRuntime(manualClock); }

// Forms are unloaded the regular way, last in the list first, while this scope's host is still
// installed. The former host returns only after the reset.
ScopedRuntime::~ScopedRuntime() {
    auto forms = MessageLoop::Get().Forms();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        // An exception leaving a destructor would end the program, so each form's failure is
        // caught by itself and the remaining forms still get their turn.
        try {
            (*it)->Unload();
        } catch (...) {
            // A form whose unload handler fails at the end of a test still has to go.
        }
    }
    ResetRuntime(true);
    SetHost(previous_);
}

} // namespace forms
