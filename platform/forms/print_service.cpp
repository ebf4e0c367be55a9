// Printed pages as PDF and the system's print service behind the form runtime's Printer.
#include "platform/forms/print_service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>

#include "platform/gdi/drawing.h"
#include "platform/win32/codepage.h"

extern char** environ;

namespace forms::print {

namespace {

constexpr double kTwipsPerInch = 1440;
// A4, the paper of the machine's locale.
constexpr double kA4Short = 11906, kA4Long = 16838;
// The fixed-pitch face's cell: its advance and its ascent plus descent, per point of size.
constexpr double kCellWidthPerPoint = 20 * 0.602;
constexpr double kLineHeightPerPoint = 20 * 1.18;
// How long the service may take to answer before it counts as absent.
constexpr int kServiceSeconds = 20;

// Runs the program found on PATH with its arguments, collecting standard output; the exit status,
// or -1 when it could not be started or was stopped for taking too long.
int RunBounded(const std::vector<std::string>& args, std::string* output) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kServiceSeconds);
    bool late = false;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            late = ready == 0;
            break;
        }
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (output) output->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (late) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (late || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

int Twips(double v) { return static_cast<int>(std::lround(v)); }

// A line in rows of at most `perRow` characters (a surrogate pair is one), the rows after the first
// holding what the first had no room for; none for an empty line.
std::vector<std::u16string> RowsOf(const std::u16string& line, std::size_t perRow) {
    std::vector<std::u16string> rows;
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = start;
        for (std::size_t n = 0; n < perRow && end < line.size(); ++n) {
            const bool pair = line[end] >= 0xD800 && line[end] <= 0xDBFF && end + 1 < line.size();
            end += pair ? 2 : 1;
        }
        rows.push_back(line.substr(start, end - start));
        start = end;
    }
    return rows;
}

} // namespace

double PageSetup::PaperWidth() const { return landscape ? kA4Long : kA4Short; }
double PageSetup::PaperHeight() const { return landscape ? kA4Short : kA4Long; }
// Whole twips, as the page is drawn, so that what TextWidth says fits is what the drawing holds.
double PageSetup::LineHeight() const { return std::max(1.0, std::round(std::max(1.0, fontSize) * kLineHeightPerPoint)); }
double PageSetup::CharWidth() const { return std::max(1.0, std::round(std::max(1.0, fontSize) * kCellWidthPerPoint)); }
double PageSetup::PrintableWidth() const {
    return std::max(CharWidth(), PaperWidth() - (std::max(0.0, left) + std::max(0.0, right)) * kTwipsPerInch);
}
double PageSetup::PrintableHeight() const {
    return std::max(LineHeight(), PaperHeight() - (std::max(0.0, top) + std::max(0.0, bottom)) * kTwipsPerInch);
}

bool WritePdf(const std::vector<std::string>& pages, const PageSetup& setup, int copies, const std::string& path,
              const std::string& title) {
    using vyk::gdi::DrawOp;
    const int width = Twips(setup.PaperWidth()), height = Twips(setup.PaperHeight());
    const double left = std::max(0.0, setup.left) * kTwipsPerInch, top = std::max(0.0, setup.top) * kTwipsPerInch;
    // Margins wider than the paper leave one cell; the text is cut to the printable area.
    const RECT clip{Twips(std::min(left, width - setup.CharWidth())), Twips(std::min(top, height - setup.LineHeight())),
                    Twips(std::min<double>(width, left + setup.PrintableWidth())),
                    Twips(std::min<double>(height, top + setup.PrintableHeight()))};
    // Whole cells of the fixed-pitch face that the printable width holds, as the drawing sets them.
    const auto perRow = static_cast<std::size_t>(
        std::max<LONG>(1, (clip.right - clip.left) / std::max(1, Twips(setup.CharWidth()))));
    std::vector<vyk::gdi::Drawing> drawn;
    const std::vector<std::string> none{std::string()};
    const std::vector<std::string>& document = pages.empty() ? none : pages;
    for (int copy = 0; copy < std::max(1, copies); ++copy) {
        for (const std::string& page : document) {
            vyk::gdi::Drawing drawing(width, height);
            std::istringstream lines(page);
            std::string line;
            int row = 0;
            while (std::getline(lines, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const std::vector<std::u16string> pieces = RowsOf(vyk::codepage::Utf8ToUtf16(line), perRow);
                for (const std::u16string& piece : pieces) {
                    DrawOp op;
                    op.kind = DrawOp::Kind::Text;
                    op.points = {POINT{clip.left, Twips(clip.top + row++ * setup.LineHeight())}};
                    op.clip = clip;
                    op.text = piece;
                    op.face = setup.fontName;
                    op.fontHeight = Twips(setup.LineHeight());
                    op.charWidth = Twips(setup.CharWidth());
                    op.weight = setup.bold ? FW_BOLD : FW_NORMAL;
                    op.italic = setup.italic;
                    drawing.Add(std::move(op));
                }
                if (pieces.empty()) ++row;
            }
            drawn.push_back(std::move(drawing));
        }
    }
    return vyk::gdi::WritePdfPages(drawn, path, title);
}

std::vector<PrinterInfo> ServicePrinters(int& defaultIndex) {
    defaultIndex = -1;
    std::string listed, named;
    if (RunBounded({"lpstat", "-e"}, &listed) != 0) return {};
    std::vector<PrinterInfo> out;
    for (const std::string& name : Lines(listed))
        if (name.find_first_of(" \t") == std::string::npos) out.push_back({name, "CUPS", name});
    if (out.empty()) return out;
    // "system default destination: NAME"; other wording (none set, another language) names none.
    if (RunBounded({"lpstat", "-d"}, &named) == 0) {
        const std::size_t colon = named.find(": ");
        if (colon != std::string::npos) {
            std::string name = named.substr(colon + 2);
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ')) name.pop_back();
            for (std::size_t i = 0; i < out.size(); ++i)
                if (out[i].DeviceName == name) defaultIndex = static_cast<int>(i);
        }
    }
    return out;
}

bool IsServicePrinter(const std::string& deviceName) {
    if (deviceName.empty() || deviceName.find_first_of(" \t/") != std::string::npos) return false;
    int ignored = -1;
    for (const PrinterInfo& p : ServicePrinters(ignored))
        if (p.DeviceName == deviceName) return true;
    return false;
}

bool Submit(const std::string& deviceName, const std::string& file, const std::string& title, std::string& error) {
    // The names go as arguments of their own, never through a shell.
    const int status = RunBounded({"lp", "-d", deviceName, "-t", title.empty() ? std::string("Vyk") : title, "--", file},
                                  nullptr);
    if (status == 0) return true;
    error = status < 0 ? "the print service's lp program could not be run"
                       : "the print service refused the job (lp ended with " + std::to_string(status) + ")";
    return false;
}

} // namespace forms::print
