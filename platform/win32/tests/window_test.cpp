// The window table within one process: handles, class and title search, visibility, foreground, messages.
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "platform/win32/machine.h"
#include "platform/win32/window_table.h"
#include "platform/testing/machine_folder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class WindowTable : public vyktest::MachineFolderTest {};

BOOL Collect(HWND h, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
    return TRUE;
}

TEST_F(WindowTable, HandlesAreFoundByClassAndTitleWithoutRegardToCase) {
    HWND main = vyk::windows::CreateHandle("ThunderRT6FormDC", "VykBv", nullptr);
    HWND other = vyk::windows::CreateHandle("XLMain", "Book1", nullptr);
    HWND child = vyk::windows::CreateHandle("Button", "OK", main);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(main, other);

    EXPECT_EQ(FindWindowA("xlmain", nullptr), other);
    EXPECT_EQ(FindWindowA(nullptr, "VYKBV"), main);
    EXPECT_EQ(FindWindowA("XLMain", "VykBv"), nullptr);
    EXPECT_EQ(FindWindowA("Button", nullptr), nullptr) << "child windows are not top-level";
    EXPECT_EQ(GetParent(child), main);
    EXPECT_EQ(SetParent(child, other), main) << "the previous parent";
    EXPECT_EQ(GetParent(child), other);
    EXPECT_EQ(SetParent(child, main), other);
    EXPECT_EQ(SetParent(child, vyk::windows::NumberToHandle(0x7FFFFFF0u)), nullptr);
    EXPECT_EQ(GetParent(child), main);

    char text[16];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(GetClassNameA(other, text, 4), 3);
    EXPECT_STREQ(text, "XLM");
    ASSERT_TRUE(vyk::windows::SetTitle(main, "VykBv - Report"));
    EXPECT_EQ(GetWindowTextLengthA(main), 14);
    EXPECT_EQ(SendMessageA(main, WM_GETTEXTLENGTH, 0, 0), 14);

    std::vector<HWND> all;
    EXPECT_TRUE(EnumWindows(Collect, reinterpret_cast<LPARAM>(&all)));
    EXPECT_EQ(all, (std::vector<HWND>{main, other}));

    DWORD pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(main, &pid), static_cast<DWORD>(getpid()));
    EXPECT_EQ(pid, static_cast<DWORD>(getpid()));

    vyk::windows::DestroyHandle(main);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(child)) << "children go with their parent";
    EXPECT_TRUE(IsWindow(other));
    // The number stored as text means the same window.
    auto n = vyk::windows::HandleToNumber(other);
    EXPECT_TRUE(IsWindow(vyk::windows::NumberToHandle(n)));
}

TEST_F(WindowTable, VisibilityShowStatesAndForeground) {
    HWND w = vyk::windows::CreateHandle("C", "T", nullptr);
    HWND c = vyk::windows::CreateHandle("Edit", "", w);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_FALSE(ShowWindow(w, SW_SHOW)) << "it was hidden";
    EXPECT_TRUE(IsWindowVisible(w));
    vyk::windows::SetVisible(c, true);
    EXPECT_TRUE(IsWindowVisible(c));
    EXPECT_TRUE(ShowWindow(w, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(w));
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    ShowWindow(w, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(w));
    ShowWindow(w, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(c)) << "a hidden parent hides its children";

    EXPECT_TRUE(SetForegroundWindow(w));
    EXPECT_EQ(GetForegroundWindow(), w);
    vyk::windows::DestroyHandle(w);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    SetLastError(0);
    EXPECT_FALSE(SetForegroundWindow(w));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
}

TEST_F(WindowTable, MessagesReachTheHandlerOrTheQueue) {
    HWND w = vyk::windows::CreateHandle("C", "T", nullptr);
    std::vector<UINT> seen;
    vyk::windows::SetMessageHandler(w, [&](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        seen.push_back(msg);
        return static_cast<LRESULT>(wp * 2);
    });
    EXPECT_EQ(SendMessageA(w, WM_USER + 1, 21, 0), 42);
    EXPECT_EQ(seen, std::vector<UINT>{WM_USER + 1});

    EXPECT_TRUE(PostMessageA(w, WM_CLOSE, 1, 2));
    auto posted = vyk::windows::TakeMessages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, w);
    EXPECT_EQ(posted[0].message, WM_CLOSE);
    EXPECT_EQ(posted[0].lParam, 2);
    EXPECT_TRUE(vyk::windows::TakeMessages().empty());

    UINT a = RegisterWindowMessageA("VykBvActivate");
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("vykbvactivate"), a);
    EXPECT_NE(RegisterWindowMessageA("Other"), a);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

TEST_F(WindowTable, OneWindowAtATimeHoldsTheUpdateLock) {
    HWND a = vyk::windows::CreateHandle("C", "A", nullptr);
    HWND b = vyk::windows::CreateHandle("C", "B", nullptr);
    EXPECT_EQ(vyk::windows::LockedWindow(), nullptr);
    EXPECT_TRUE(LockWindowUpdate(a));
    EXPECT_FALSE(LockWindowUpdate(b));
    EXPECT_EQ(vyk::windows::LockedWindow(), a);
    EXPECT_TRUE(LockWindowUpdate(nullptr));
    EXPECT_EQ(vyk::windows::LockedWindow(), nullptr);
    EXPECT_TRUE(LockWindowUpdate(b));
    vyk::windows::DestroyHandle(b);
    EXPECT_EQ(vyk::windows::LockedWindow(), nullptr) << "a destroyed window holds no lock";
    EXPECT_TRUE(LockWindowUpdate(a));
    EXPECT_FALSE(LockWindowUpdate(vyk::windows::NumberToHandle(0x7FFFFFF0u)));
}

TEST_F(WindowTable, BadHandlesAreNotWindows) {
    for (std::uint32_t n : {0u, 1u, 3u, 0x10001u, 0x7FFFFFF0u}) {
        HWND h = vyk::windows::NumberToHandle(n);
        EXPECT_FALSE(IsWindow(h)) << n;
        char buf[8] = "keep";
        EXPECT_EQ(GetWindowTextA(h, buf, sizeof buf), 0);
        EXPECT_EQ(GetClassNameA(h, buf, sizeof buf), 0);
        EXPECT_FALSE(PostMessageA(h, WM_NULL, 0, 0));
    }
    EXPECT_FALSE(EnumWindows(nullptr, 0));
}

} // namespace

namespace {

void ExecOn(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

} // namespace

// A poll that found nothing answers the next ones from memory only until anybody commits: a row
// another process queues right after must be taken by the very next poll.
TEST_F(WindowTable, APollThatFoundNothingSeesTheNextCommitOfAnotherProcess) {
    namespace table = vyk::windows::table;
    const auto store = vyk::machine::Folder() / "windows.sqlite";
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    const std::uint32_t w = table::Insert("C", "T", 0);
    ASSERT_NE(w, 0u);
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(table::TakeFor(pid).empty());
        EXPECT_TRUE(table::TakeFor(pid).empty());
        ExecOn(store, "INSERT INTO messages(hwnd, pid, msg, wparam, lparam) VALUES (" + std::to_string(w) + ", " +
                          std::to_string(pid) + ", " + std::to_string(WM_USER + round) + ", 7, 0)");
        const auto posted = table::TakeFor(pid);
        ASSERT_EQ(posted.size(), 1u) << round;
        EXPECT_EQ(posted[0].msg, static_cast<UINT>(WM_USER + round));

        EXPECT_TRUE(table::TakeSentFor(pid).empty());
        EXPECT_TRUE(table::TakeSentFor(pid).empty());
        ExecOn(store, "INSERT INTO sent(hwnd, pid, msg, wparam, lparam, sender) VALUES (" + std::to_string(w) + ", " +
                          std::to_string(pid) + ", 5, 6, 7, 1)");
        const auto sent = table::TakeSentFor(pid);
        ASSERT_EQ(sent.size(), 1u) << round;
        EXPECT_EQ(sent[0].wParam, 6u);
    }
    // This process's own post counts as a commit too.
    EXPECT_TRUE(table::TakeFor(pid).empty());
    ASSERT_TRUE(table::Post(w, pid, WM_USER, 1, 2));
    EXPECT_EQ(table::TakeFor(pid).size(), 1u);
}

// The table is never synced, so only a system crash damages it, and nothing in it outlives the
// processes that made it: a damaged table is started anew, a sound one is kept.
TEST_F(WindowTable, ADamagedTableIsStartedAnewAndASoundOneKept) {
    const auto file = machine_.Path() / "windows.sqlite";
    const auto elsewhere = machine_.Path() / "elsewhere";
    auto reopen = [&] {
        // One connection per machine folder: a call for another folder closes this one's.
        setenv("VYK_HOME", elsewhere.c_str(), 1);
        vyk::windows::table::List(false);
        setenv("VYK_HOME", machine_.Path().c_str(), 1);
    };
    struct Damage {
        const char* what;
        void (*apply)(std::string& bytes);
    } damages[] = {
        {"no database at all", [](std::string& bytes) { std::fill(bytes.begin(), bytes.end(), '\x5A'); }},
        {"one page of garbage", [](std::string& bytes) { std::fill(bytes.end() - 4096, bytes.end(), '\x5A'); }},
    };
    for (const Damage& damage : damages) {
        std::vector<std::uint32_t> made;
        for (int i = 0; i < 100; ++i)
            made.push_back(vyk::windows::table::Insert("DamageClass", std::string(200, 't') + std::to_string(i), 0));
        ASSERT_NE(made.back(), 0u) << damage.what;
        reopen();
        EXPECT_TRUE(vyk::windows::table::Get(made.front()).has_value()) << damage.what << ": a sound table is kept";
        reopen(); // the last connection's close folds the log into the file
        ASSERT_FALSE(std::filesystem::exists(machine_.Path() / "windows.sqlite-wal")) << damage.what;
        std::string bytes;
        {
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ASSERT_GT(bytes.size(), 8u * 4096u) << damage.what;
        damage.apply(bytes);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

        const std::uint32_t fresh = vyk::windows::table::Insert("DamageClass", "after", 0);
        EXPECT_NE(fresh, 0u) << damage.what;
        std::vector<std::string> titles;
        for (const auto& row : vyk::windows::table::List(false))
            titles.push_back(row.title);
        EXPECT_EQ(titles, std::vector<std::string>{"after"}) << damage.what;
        vyk::windows::table::Remove(fresh);
    }
}
