// The program as a person starts it on a desktop: vykbv with a private X display in a fresh
// machine folder. Its main window is mapped with the menu bar and the report tree, a screenshot
// of it is kept in the build tree, and real keys and clicks through the X server (xdotool) work
// its tree and menu; a message box the program shows is answered by a click.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/qtui/QtRenderer.h"
#include "platform/qtui/tests/gui_session.h"
#include "platform/testing/loopback.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/x_display.h"
#include "platform/win32/registry.h"

namespace {

using namespace std::chrono_literals;

struct Geometry {
    long id = 0;
    int x = 0, y = 0, w = 0, h = 0;
};

// The largest visible window that xdotool's search finds by these criteria, leaving one window
// out; an id of 0 when there is none.
Geometry FindWindowBy(const std::vector<std::string>& criteria, long besides = 0) {
    std::vector<std::string> search{"xdotool", "search", "--onlyvisible"};
    search.insert(search.end(), criteria.begin(), criteria.end());
    std::string ids;
    vyktest::RunBounded(search, &ids, 5s);
    Geometry best;
    std::istringstream in(ids);
    long id = 0;
    while (in >> id) {
        if (id == besides) continue;
        std::string shell;
        vyktest::RunBounded({"xdotool", "getwindowgeometry", "--shell", std::to_string(id)}, &shell, 5s);
        Geometry g;
        g.id = id;
        std::istringstream lines(shell);
        std::string line;
        while (std::getline(lines, line)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.w = value;
            if (key == "HEIGHT") g.h = value;
        }
        if (g.w * g.h > best.w * best.h) best = g;
    }
    return best;
}

// The largest visible window whose name contains name.
Geometry FindWindow(const std::string& name) { return FindWindowBy({"--name", name}); }

Geometry WaitForWindowBy(const std::vector<std::string>& criteria, long besides, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        Geometry g = FindWindowBy(criteria, besides);
        if (g.id != 0) return g;
        std::this_thread::sleep_for(200ms);
    }
    return {};
}

Geometry WaitForWindow(const std::string& name, std::chrono::seconds bound) {
    return WaitForWindowBy({"--name", name}, 0, bound);
}

void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    EXPECT_EQ(vyktest::RunBounded(args, nullptr, 10s), 0) << args[1];
}

void Click(int x, int y) { Xdotool(qtuitest::ClickArgs(x, y)); }

// Opens the first menu with a click on its title (at the right end of the menu bar: the main
// window reads right to left), then presses keys in it.
void FromTheFirstMenu(const Geometry& window, std::vector<std::string> keys) {
    Click(window.x + window.w - 14, window.y + 10);
    std::this_thread::sleep_for(500ms);
    keys.insert(keys.begin(), {"key", "--delay", "200"});
    Xdotool(keys);
}

// Waits for the child to end; its exit status, or -1 when it had to be stopped.
int WaitForExit(pid_t& pid, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(100ms);
    }
    vyktest::StopPeer(pid);
    return -1;
}

constexpr const char* kUserInfo = "Software\\Harbek\\Vyk for Windows\\Brevona\\UserInfo";

// The object-list filter as the program keeps it: which kinds of catalogue object a server shows.
void ShowQueriesInTheTree() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kUserInfo, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const BYTE one = '1';
    ASSERT_EQ(RegSetValueExA(key, "bQuery", 0, REG_BINARY, &one, 1), ERROR_SUCCESS);
    // The filter was chosen before: the first Open lists at once instead of asking again.
    const BYTE zero = '0';
    ASSERT_EQ(RegSetValueExA(key, "bShowOptions", 0, REG_BINARY, &zero, 1), ERROR_SUCCESS);
    RegCloseKey(key);
}

constexpr const char* kGlobalOptions = "Software\\Harbek\\Vyk for Windows\\Brevona\\GlobalOptions";
constexpr const char* kFavourites = "Software\\Harbek\\Vyk for Windows\\Brevona\\Favorites\\";

void PutText(const std::string& path, const std::string& name, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string GetText(const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    char value[512] = {};
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? std::string(value, size > 0 && value[size - 1] == '\0' ? size - 1 : size) : "";
}

std::string UserInfoValue(const char* name) { return GetText(kUserInfo, name); }

// One personal favourite: the sample server's customer table, shown in a text editor.
void StoreFavourite(const std::string& key, const std::string& description) {
    PutText(std::string(kFavourites) + "FAV", "Open1", key);
    const std::pair<const char*, std::string> values[] = {
        {"Description", description}, {"Query", "CUSTOMERS"}, {"Server", "SAMPLE"}, {"Application", "NotePad"},
        {"IsTable", "True"},          {"IsProc", "False"},    {"IsQuery", "False"}, {"RowLimit", "100"},
        {"eRSend", "0"},              {"eJSend", "0"},        {"eJAtt", "0"}};
    for (const auto& [name, value] : values) PutText(kFavourites + key, name, value);
}

std::string MainWindowHandle() { return UserInfoValue("Hwnd"); }

using qtuitest::DarkPixels;

// The leftmost column of the band with text on it, or -1.
int LeftmostText(const QImage& image, const QRect& band) {
    for (int x = band.left(); x <= band.right(); ++x)
        if (DarkPixels(image, QRect(x, band.top(), 1, band.height())) > 0) return x;
    return -1;
}

// The lowest line of the band with text on it (a tree that shows more rows reaches further down;
// counting dark pixels would not tell, as the selected row's text is light on the highlight).
int LastTextLine(const QImage& image, const QRect& band) {
    for (int y = band.bottom(); y >= band.top(); --y) {
        int dark = 0;
        for (int x = band.left(); x <= band.right(); ++x)
            if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 90) ++dark;
        if (dark >= 3) return y;
    }
    return -1;
}

// The value a measure settles on once it has reached at least atLeast: the same for three seconds
// on end (what the program shows while it works passes); the last value when the bound ends first.
int SettledLine(const std::function<int()>& measure, int atLeast, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    int last = measure();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(200ms);
        const int now = measure();
        if (now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
        } else if (last >= atLeast && std::chrono::steady_clock::now() - since >= 3s) {
            return last;
        }
    }
    return last;
}

class ProgramTest : public vyktest::MachineFolderTest {
protected:
    static void SetUpTestSuite() { qtuitest::GuiSession::Start(); }
    static void TearDownTestSuite() { qtuitest::GuiSession::Stop(); }
    // The program's error log and run summaries stay in the machine folder, not beside the program.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(PutText(kGlobalOptions, "ErrorFileDirectory", machine_.Path().string())); }
    void TearDown() override { vyktest::StopPeer(program_); }

    std::filesystem::path Bin(const char* name) const { return vyktest::BuildDir() / "bin" / name; }

    void Start() {
        const std::string log = (vyktest::BuildDir() / "gui" / "vykbv.log").string();
        std::filesystem::create_directories(vyktest::BuildDir() / "gui");
        program_ = fork();
        ASSERT_GE(program_, 0);
        if (program_ == 0) {
            unsetenv("VYK_HEADLESS");
            const std::string path = Bin("vykbv").string();
            freopen(log.c_str(), "w", stderr);
            execl(path.c_str(), "vykbv", static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    QImage Grab(const Geometry& g) {
        QCoreApplication::processEvents();
        return QGuiApplication::primaryScreen()->grabWindow(0, g.x, g.y, g.w, g.h).toImage();
    }

    pid_t program_ = -1;
};

TEST_F(ProgramTest, MainWindowShowsTheTreeAndMenuAndAnswersRealKeysAndClicks) {
    ASSERT_EQ(vyktest::RunBounded({Bin("vykwin").string(), "/regserver"}, nullptr, 60s), 0);
    ShowQueriesInTheTree();
    Start();
    const Geometry main = WaitForWindow("Brevona", 90s);
    ASSERT_NE(main.id, 0) << "no main window was mapped";
    std::this_thread::sleep_for(1s); // drawn
    const std::string handle = MainWindowHandle();
    EXPECT_FALSE(handle.empty());
    EXPECT_NE(handle, "-1");

    QImage shot = Grab(main);
    const std::filesystem::path png = vyktest::BuildDir() / "gui" / "vykbv-main-window.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(png.string())));
    EXPECT_GT(DarkPixels(shot, QRect(0, 0, main.w, 20)), 30) << "the menu bar's titles";
    const QRect tree(0, 24, main.w, main.h - 24);
    const int before = DarkPixels(shot, tree);
    EXPECT_GT(before, 100) << "the tree's nodes";
    // Right to left: the menu titles start at the right end, the tree's rows hang from the right.
    const int fifth = main.w / 5;
    EXPECT_EQ(DarkPixels(shot, QRect(0, 0, fifth, 20)), 0) << "the menu bar's left end is empty";
    EXPECT_GT(DarkPixels(shot, QRect(main.w - fifth, 0, fifth, 20)), 30) << "the first title at the right";
    EXPECT_LT(DarkPixels(shot, QRect(0, 24, fifth, main.h - 24)) * 4, DarkPixels(shot, QRect(main.w - fifth, 24, fifth, main.h - 24)))
        << "the rows start at the right";

    // The keyboard moves the tree's selection to the sample server and opens it: with the arrow
    // that points where the mirrored tree's children hang.
    Xdotool({"windowfocus", "--sync", std::to_string(main.id)});
    Xdotool({"key", "--delay", "150", "Down", "Down", "Left"});
    const int lastBefore = LastTextLine(shot, tree);
    // The opening shows a passing "retrieving" row until the server's public folders are known.
    const int lastAfter = SettledLine([&] { return LastTextLine(Grab(main), tree); }, lastBefore + 10, 90s);
    EXPECT_GE(lastAfter, lastBefore + 10) << "the opened server shows its folders";
    Grab(main).save(QString::fromStdString((vyktest::BuildDir() / "gui" / "vykbv-server-open.png").string()));

    // A person makes the window larger: the form's Resize lays the tree out anew; the queries
    // folder opens with the keyboard.
    Xdotool({"windowsize", "--sync", std::to_string(main.id), "640", "440"});
    Xdotool({"key", "--delay", "150", "Down", "Left"});
    Geometry large = FindWindow("Brevona");
    QImage open;
    const int lastOpen = SettledLine(
        [&] {
            large = FindWindow("Brevona");
            open = Grab(large);
            return LastTextLine(open, QRect(0, 24, large.w, large.h - 24));
        },
        lastAfter + 10, 90s);
    EXPECT_EQ(large.w, 640);
    open.save(QString::fromStdString((vyktest::BuildDir() / "gui" / "vykbv-queries-open.png").string()));
    EXPECT_GE(lastOpen, lastAfter + 10) << "the queries folder shows its reports";

    // A right click on the favourites row pops up the tree's menu (it stands in the window's menu
    // bar for that moment, unseen); Escape closes it.
    const QRect menuBar(0, 0, large.w, 20);
    const int titlesFrom = LeftmostText(Grab(large), menuBar);
    Xdotool(qtuitest::ClickArgs(large.x + large.w - 60, large.y + 46, 3));
    const Geometry popup = WaitForWindowBy({"--class", "."}, large.id, 30s);
    ASSERT_NE(popup.id, 0) << "no right-button menu was shown";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(LeftmostText(Grab(large), menuBar), titlesFrom) << "the menu bar showed the right-button menu's title";
    const QImage menu = Grab(popup);
    menu.save(QString::fromStdString((vyktest::BuildDir() / "gui" / "vykbv-right-button-menu.png").string()));
    EXPECT_GT(DarkPixels(menu, menu.rect()), 100) << "the menu's commands";
    EXPECT_LE(popup.x + popup.w, large.x + large.w - 60 + 2) << "it opens towards the left, as it reads";
    Xdotool({"key", "Escape"});
    for (int i = 0; i < 100 && FindWindowBy({"--class", "."}, large.id).id != 0; ++i) std::this_thread::sleep_for(200ms);
    EXPECT_EQ(FindWindowBy({"--class", "."}, large.id).id, 0) << "Escape closed the menu";

    // The first menu's last command, Exit, ends the program.
    FromTheFirstMenu(large, {"Up", "Return"});
    EXPECT_EQ(WaitForExit(program_, 60s), 0);
    EXPECT_EQ(MainWindowHandle(), "-1") << "the program's end cleared its stored window handle";
}

// Twips of a control in a window, as the pixel a person aims at (15 twips a pixel).
int Px(int twips) { return twips / 15; }

TEST_F(ProgramTest, FilterDialogChangedByRealClicksAndKeysStoresItsValuesOnOK) {
    ASSERT_EQ(vyktest::RunBounded({Bin("vykwin").string(), "/regserver"}, nullptr, 60s), 0);
    ShowQueriesInTheTree(); // only the queries are listed
    Start();
    const Geometry main = WaitForWindow("Brevona", 90s);
    ASSERT_NE(main.id, 0) << "no main window was mapped";
    std::this_thread::sleep_for(1s); // drawn

    // The View menu (the third title of the menu bar, reached from the first with the arrow key
    // that moves on in a right-to-left bar) and its filter command by its access key.
    Xdotool({"windowfocus", "--sync", std::to_string(main.id)});
    FromTheFirstMenu(main, {"Left", "Left", "hebrew_mem"});
    const Geometry dialog = WaitForWindow("אפשרויות מסנן", 90s);
    ASSERT_NE(dialog.id, 0) << "no filter dialog was mapped";
    std::this_thread::sleep_for(1s);
    const QImage shot = Grab(dialog);
    shot.save(QString::fromStdString((vyktest::BuildDir() / "gui" / "vykbv-filter.png").string()));
    // Laid out, not piled in a corner: the pattern boxes' labels at the right, the kinds' captions
    // one under another, the buttons along the bottom.
    EXPECT_EQ(dialog.w, Px(4785));
    EXPECT_GT(DarkPixels(shot, QRect(Px(3000), 0, Px(1665), Px(900))), 30) << "the labels of the pattern boxes";
    EXPECT_GT(DarkPixels(shot, QRect(0, Px(2340), dialog.w, Px(660))), 30) << "the lower kinds";
    EXPECT_GT(DarkPixels(shot, QRect(0, Px(4560), dialog.w, Px(375))), 30) << "the buttons";

    // A click ticks "show tables" (its box at the right end of its line, read right to left);
    // the name pattern is typed anew; OK.
    const int tablesY = dialog.y + Px(1020) + Px(300) / 2;
    Click(dialog.x + Px(120 + 4545) - 10, tablesY);
    Click(dialog.x + Px(120 + 1380), dialog.y + Px(540 + 157));
    Xdotool({"key", "--delay", "100", "ctrl+a"});
    Xdotool({"type", "--delay", "100", "CUST"});
    std::this_thread::sleep_for(500ms);
    Grab(dialog).save(QString::fromStdString((vyktest::BuildDir() / "gui" / "vykbv-filter-changed.png").string()));
    Click(dialog.x + Px(3450 + 607), dialog.y + Px(4560 + 187));
    std::string name;
    for (int i = 0; i < 300 && (name = UserInfoValue("ObjectName")) != "CUST"; ++i) std::this_thread::sleep_for(200ms);
    EXPECT_EQ(name, "CUST");
    EXPECT_EQ(UserInfoValue("bTable"), "1") << "the ticked kind";
    EXPECT_EQ(UserInfoValue("bQuery"), "1") << "the kind that was ticked before";
    EXPECT_EQ(UserInfoValue("bProc"), "0");
    for (int i = 0; i < 100 && FindWindow("אפשרויות מסנן").id != 0; ++i) std::this_thread::sleep_for(200ms);
    EXPECT_EQ(FindWindow("אפשרויות מסנן").id, 0) << "OK closed the dialog";

    FromTheFirstMenu(main, {"Up", "Return"}); // its last command, Exit
    EXPECT_EQ(WaitForExit(program_, 60s), 0);
}

TEST_F(ProgramTest, PropertiesDialogChangedByRealClicksAndKeysStoresTheNameOnOK) {
    ASSERT_EQ(vyktest::RunBounded({Bin("vykwin").string(), "/regserver"}, nullptr, 60s), 0);
    ShowQueriesInTheTree();
    const std::string key = "*??4711";
    StoreFavourite(key, "customers");
    Start();
    const Geometry main = WaitForWindow("Brevona", 90s);
    ASSERT_NE(main.id, 0) << "no main window was mapped";
    std::this_thread::sleep_for(1s); // drawn

    // The favourites folder is selected at start and its report lies below it; the first menu's
    // second command, Properties.
    Xdotool({"windowfocus", "--sync", std::to_string(main.id)});
    Xdotool({"key", "--delay", "150", "Down"});
    std::this_thread::sleep_for(500ms);
    FromTheFirstMenu(main, {"Down", "Down", "Return"});
    // The dialog's title is the report's name.
    const Geometry dialog = WaitForWindow("customers", 90s);
    ASSERT_NE(dialog.id, 0) << "no properties dialog was mapped";
    std::this_thread::sleep_for(1s);
    const QImage shot = Grab(dialog);
    shot.save(QString::fromStdString((vyktest::BuildDir() / "gui" / "vykbv-properties.png").string()));
    // Laid out: the tab strip across the window (the General tab's name box and object row on
    // it), the four captioned buttons along the bottom.
    EXPECT_NEAR(dialog.w, Px(8805 - 120), 2) << "the window's inside, less its frame";
    EXPECT_GT(DarkPixels(shot, QRect(Px(120), Px(120), Px(8445), Px(375))), 100) << "the tabs' captions";
    EXPECT_GT(DarkPixels(shot, QRect(Px(120 + 1560), Px(120 + 1020), Px(4920), Px(315))), 30) << "the object's name";
    EXPECT_GT(DarkPixels(shot, QRect(Px(120 + 6600), Px(120 + 1065), Px(1605), Px(255))), 20) << "the object's kind";
    EXPECT_GT(DarkPixels(shot, QRect(Px(3345), Px(5145), Px(8565 - 3345), Px(375))), 60) << "the buttons' captions";

    // The report's name typed anew in the General tab's first box; OK by a click.
    Click(dialog.x + Px(120 + 240 + 4000), dialog.y + Px(120 + 600 + 157));
    Xdotool({"key", "--delay", "100", "ctrl+a"});
    Xdotool({"type", "--delay", "100", "north"});
    std::this_thread::sleep_for(500ms);
    Grab(dialog).save(QString::fromStdString((vyktest::BuildDir() / "gui" / "vykbv-properties-changed.png").string()));
    Click(dialog.x + Px(6015 + 607), dialog.y + Px(5145 + 187));
    const std::string path = kFavourites + key;
    std::string name;
    for (int i = 0; i < 450 && (name = GetText(path, "Description")) != "north"; ++i) std::this_thread::sleep_for(200ms);
    EXPECT_EQ(name, "north");
    for (int i = 0; i < 450 && FindWindow("customers").id != 0; ++i) std::this_thread::sleep_for(200ms);
    EXPECT_EQ(FindWindow("customers").id, 0) << "OK closed the dialog";

    FromTheFirstMenu(main, {"Up", "Return"}); // its last command, Exit
    EXPECT_EQ(WaitForExit(program_, 60s), 0);
}

TEST_F(ProgramTest, MessageBoxOfTheProgramIsAnsweredByAClick) {
    // No query product registered on this machine: the program says so in a box and ends.
    Start();
    const Geometry box = WaitForWindow("Brevona", 90s);
    ASSERT_NE(box.id, 0) << "no message box was mapped";
    std::this_thread::sleep_for(500ms);
    // The box reads right to left as the main window does: its only button, OK, sits at its lower left.
    Grab(box).save(QString::fromStdString((vyktest::BuildDir() / "gui" / "vykbv-message-box.png").string()));
    Click(box.x + 52, box.y + box.h - 24);
    EXPECT_EQ(WaitForExit(program_, 60s), 1);
}

} // namespace

namespace {

// Starts that run on their own never load the window system, display or not; a separate process
// shows its boxes on a desktop, so it is windowless only without a display.
TEST_F(ProgramTest, UnattendedStartsLoadNoWindowSystem) {
    ASSERT_EQ(vyktest::RunBounded({Bin("vykwin").string(), "/regserver"}, nullptr, 60s), 0);
    const std::string runList = (machine_.Path() / "none.VKS").string();
    std::ofstream(runList) << "";
    struct Case {
        std::string commandLine;
        std::optional<int> status; // the exit status, where this test depends on it
        bool display = true;       // started on the test's display
    };
    const Case cases[] = {
        {"SEPMEM", 3, false},  // a separate-process run whose switches are missing, without a display
        {"SCH", 3},            // a scheduled run whose switches are missing
        {runList, {}},         // a run list with nothing to run
    };
    int n = 0;
    for (const Case& c : cases) {
        // The dynamic loader's trace of what the process loaded, in files of its own.
        const std::filesystem::path traces = machine_.Path() / ("ld" + std::to_string(++n));
        std::filesystem::create_directories(traces);
        std::vector<std::string> command = {"env", "-u", "VYK_HEADLESS"};
        if (!c.display) command.insert(command.end(), {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
        command.insert(command.end(), {"LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + (traces / "trace").string(),
                                       Bin("vykbv").string(), c.commandLine});
        const int status = vyktest::RunBounded(command, nullptr, 60s);
        std::string out;
        for (const auto& f : std::filesystem::directory_iterator(traces)) {
            std::ifstream in(f.path());
            out += std::string(std::istreambuf_iterator<char>(in), {});
        }
        EXPECT_GE(status, 0) << c.commandLine << " did not end by itself";
        if (c.status) {
            EXPECT_EQ(status, *c.status) << c.commandLine;
        }
        EXPECT_EQ(out.find("libQt6"), std::string::npos) << c.commandLine << " loaded the window system";
        EXPECT_EQ(out.find("libplatform_qtui"), std::string::npos) << c.commandLine;
        EXPECT_NE(out.find("libplatform_forms"), std::string::npos) << "the library trace was not taken";
    }
}

} // namespace
