// The window table within one process: handles, class and title search, visibility, foreground, messages.
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "platform/win32/machine.h"
#include "platform/win32/window_table.h"
#include "platform/testing/machine_folder.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class WindowTable : public vyktest::MachineFolderTest {};

// EnumWindows hands its second argument to the callback unchanged, so it carries the address of
// the vector to fill. Returning TRUE keeps the enumeration going.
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
    // Class and title must match the same window: the class belongs to one and the title to the
    // other, so nothing is found.
    EXPECT_EQ(FindWindowA("XLMain", "VykBv"), nullptr);
    EXPECT_EQ(FindWindowA("Button", nullptr), nullptr) << "child windows are not top-level";
    EXPECT_EQ(GetParent(child), main);
    EXPECT_EQ(SetParent(child, other), main) << "the previous parent";
    EXPECT_EQ(GetParent(child), other);
    EXPECT_EQ(SetParent(child, main), other);
    // An unknown parent makes the call fail and leaves the present one in place, as the next line
    // confirms.
    EXPECT_EQ(SetParent(child, vyk::windows::NumberToHandle(0x7FFFFFF0u)), nullptr);
    EXPECT_EQ(GetParent(child), main);

    char text[16];
    // Filled with a visible character so that a missing terminator would show in the string
    // comparison.
    std::memset(text, '#', sizeof text);
    // A buffer of 4 takes 3 characters and the NUL, and the return value counts the characters
    // copied.
    EXPECT_EQ(GetClassNameA(other, text, 4), 3);
    EXPECT_STREQ(text, "XLM");
    ASSERT_TRUE(vyk::windows::SetTitle(main, "VykBv - Report"));
    // 5 for VykBv, 3 for the spaced hyphen and 6 for Report make 14; the message on the next line
    // must agree with the call.
    EXPECT_EQ(GetWindowTextLengthA(main), 14);
    EXPECT_EQ(SendMessageA(main, WM_GETTEXTLENGTH, 0, 0), 14);

    std::vector<HWND> all;
    EXPECT_TRUE(EnumWindows(Collect, reinterpret_cast<LPARAM>(&all)));
    // The comparison is ordered: the top-level windows come in the order they were created, and
    // the child is left out.
    EXPECT_EQ(all, (std::vector<HWND>{main, other}));

    DWORD pid = 0;
    // The process id also serves as the thread id here, so both results are compared with
    // getpid().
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
    // ShowWindow returns whether the window was visible before, not whether it succeeded, so FALSE
    // is the right answer for the first show.
    EXPECT_FALSE(ShowWindow(w, SW_SHOW)) << "it was hidden";
    EXPECT_TRUE(IsWindowVisible(w));
    vyk::windows::SetVisible(c, true);
    EXPECT_TRUE(IsWindowVisible(c));
    // TRUE again means previously visible; the minimised state is read separately.
    EXPECT_TRUE(ShowWindow(w, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(w));
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    ShowWindow(w, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(w));
    ShowWindow(w, SW_HIDE);
    // The child was made visible on its own and was not hidden itself, so the answer has to take
    // its parent into account.
    EXPECT_FALSE(IsWindowVisible(c)) << "a hidden parent hides its children";

    EXPECT_TRUE(SetForegroundWindow(w));
    EXPECT_EQ(GetForegroundWindow(), w);
    vyk::windows::DestroyHandle(w);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    SetLastError(0);
    // A stale handle is refused with an error code. That matters because FALSE from ShowWindow
    // below could equally mean that the window was hidden.
    EXPECT_FALSE(SetForegroundWindow(w));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(ShowWindow(w, SW_SHOW));
}

TEST_F(WindowTable, MessagesReachTheHandlerOrTheQueue) {
    HWND w = vyk::windows::CreateHandle("C", "T", nullptr);
    std::vector<UINT> seen;
    // The handler refers to seen, so it must not be called once this test has ended.
    vyk::windows::SetMessageHandler(w, [&](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
        seen.push_back(msg);
        return static_cast<LRESULT>(wp * 2);
    });
    // A sent message runs the handler at once and returns its result: 21 times 2 is 42.
    EXPECT_EQ(SendMessageA(w, WM_USER + 1, 21, 0), 42);
    EXPECT_EQ(seen, std::vector<UINT>{WM_USER + 1});

    EXPECT_TRUE(PostMessageA(w, WM_CLOSE, 1, 2));
    // A posted message waits in the queue, and taking the messages empties it, so the second call
    // finds none.
    auto posted = vyk::windows::TakeMessages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].hwnd, w);
    EXPECT_EQ(posted[0].message, WM_CLOSE);
    EXPECT_EQ(posted[0].lParam, 2);
    EXPECT_TRUE(vyk::windows::TakeMessages().empty());

    UINT a = RegisterWindowMessageA("VykBvActivate");
    // Registered messages are numbered from 0xC000, above the WM_USER range. The same name in
    // another case gives the same number, while an empty name gives 0.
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
    // The lock is refused while another window holds it, and the refusal leaves the holder
    // unchanged. Passing null is what gives it up.
    EXPECT_FALSE(LockWindowUpdate(b));
    EXPECT_EQ(vyk::windows::LockedWindow(), a);
    EXPECT_TRUE(LockWindowUpdate(nullptr));
    EXPECT_EQ(vyk::windows::LockedWindow(), nullptr);
    EXPECT_TRUE(LockWindowUpdate(b));
    // The holder is destroyed without unlocking, so the lock has to be dropped along with the
    // window for the next request to succeed.
    vyk::windows::DestroyHandle(b);
    EXPECT_EQ(vyk::windows::LockedWindow(), nullptr) << "a destroyed window holds no lock";
    EXPECT_TRUE(LockWindowUpdate(a));
    EXPECT_FALSE(LockWindowUpdate(vyk::windows::NumberToHandle(0x7FFFFFF0u)));
}

TEST_F(WindowTable, BadHandlesAreNotWindows) {
    // Null, small numbers, an odd number just above 0x10000 and a very high one. Later tests turn
    // a table handle into a row id by (n - 0x10000) / 2, so 0x10001 fits no row.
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

// Plays the part of another process: it opens its own connection, changes the store by plain SQL
// and closes again. Nothing in this process's window code is told of the change.
void ExecOn(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Waits up to 5 seconds for a lock held elsewhere instead of failing at once.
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
    // The table functions work with plain numbers, not HWNDs, and 0 means that the insert failed.
    const std::uint32_t w = table::Insert("C", "T", 0);
    ASSERT_NE(w, 0u);
    // Repeated so that a poll is tested after one that did find something, not just on a fresh
    // connection.
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(table::TakeFor(pid).empty());
        // The second empty poll may be answered from memory, which is the state the insert below
        // has to break through.
        EXPECT_TRUE(table::TakeFor(pid).empty());
        ExecOn(store, "INSERT INTO messages(hwnd, pid, msg, wparam, lparam) VALUES (" + std::to_string(w) + ", " +
                          std::to_string(pid) + ", " + std::to_string(WM_USER + round) + ", 7, 0)");
        const auto posted = table::TakeFor(pid);
        ASSERT_EQ(posted.size(), 1u) << round;
        // The message number changes with the round, so a row left over from an earlier round
        // would be noticed.
        EXPECT_EQ(posted[0].msg, static_cast<UINT>(WM_USER + round));

        EXPECT_TRUE(table::TakeSentFor(pid).empty());
        EXPECT_TRUE(table::TakeSentFor(pid).empty());
        ExecOn(store, "INSERT INTO sent(hwnd, pid, msg, wparam, lparam, sender) VALUES (" + std::to_string(w) + ", " +
                          std::to_string(pid) + ", 5, 6, 7, 1)");
        // Sent messages live in a table of their own and have their own poll, so the same sequence
        // is run for them.
        const auto sent = table::TakeSentFor(pid);
        ASSERT_EQ(sent.size(), 1u) << round;
        EXPECT_EQ(sent[0].wParam, 6u);
    }
    // This process's own post counts as a commit too.
    EXPECT_TRUE(table::TakeFor(pid).empty());
    // Here the row comes through this process's own connection instead of a foreign one, right
    // after an empty poll.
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
        // The result is of no interest; the call is made to move the connection to the other
        // folder. After the lambda returns, the next table call opens the real file again.
        vyk::windows::table::List(false);
        setenv("VYK_HOME", machine_.Path().c_str(), 1);
    };
    // The two kinds differ in how they can be noticed: the first destroys the file's header as
    // well, while the second leaves the header intact and spoils the last 4096 bytes.
    struct Damage {
        const char* what;
        void (*apply)(std::string& bytes);
    } damages[] = {
        {"no database at all", [](std::string& bytes) { std::fill(bytes.begin(), bytes.end(), '\x5A'); }},
        {"one page of garbage", [](std::string& bytes) { std::fill(bytes.end() - 4096, bytes.end(), '\x5A'); }},
    };
    for (const Damage& damage : damages) {
        std::vector<std::uint32_t> made;
        // A hundred titles of over 200 characters hold more than 20,000 bytes of text, which
        // spreads the table over several pages so that damage to one page has something to hit.
        for (int i = 0; i < 100; ++i)
            made.push_back(vyk::windows::table::Insert("DamageClass", std::string(200, 't') + std::to_string(i), 0));
        ASSERT_NE(made.back(), 0u) << damage.what;
        reopen();
        // Reopening alone must not start the table anew, so a row from before is still there.
        EXPECT_TRUE(vyk::windows::table::Get(made.front()).has_value()) << damage.what << ": a sound table is kept";
        reopen(); // the last connection's close folds the log into the file
        // The log must be gone, or its pages could stand in for the damaged ones and hide the
        // damage.
        ASSERT_FALSE(std::filesystem::exists(machine_.Path() / "windows.sqlite-wal")) << damage.what;
        std::string bytes;
        {
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // More than eight pages of 4096 bytes, so the garbage page lies well behind the start of
        // the file.
        ASSERT_GT(bytes.size(), 8u * 4096u) << damage.what;
        damage.apply(bytes);
        // Written back at the same length; the temporary stream closes here, before the table is
        // opened again.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

        // The first call after the damage has to cope with it and still return a usable window.
        const std::uint32_t fresh = vyk::windows::table::Insert("DamageClass", "after", 0);
        EXPECT_NE(fresh, 0u) << damage.what;
        std::vector<std::string> titles;
        for (const auto& row : vyk::windows::table::List(false))
            titles.push_back(row.title);
        // Exactly one title: the hundred old rows are gone and the new one was stored.
        EXPECT_EQ(titles, std::vector<std::string>{"after"}) << damage.what;
        // Removes this round's last row so that the next kind of damage does not begin with it.
        vyk::windows::table::Remove(fresh);
    }
}

namespace {

// Column 0 of the first row `sql` gives on a connection of its own, as another process reads it.
std::string ReadOn(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // Keeps a query that found no row, or failed, apart from a row whose value is empty or NULL,
    // which gives an empty string.
    std::string value = "(no row)";
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            // SQLite owns this text and frees it with the statement, so it is copied into the
            // string before sqlite3_finalize.
            const unsigned char* text = sqlite3_column_text(s, 0);
            value = text ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(s);
    }
    // Called even when the open failed, because SQLite normally hands back a connection to be
    // closed in that case too.
    sqlite3_close(db);
    return value;
}

// PRAGMA data_version of a connection held open: it moves whenever any other connection commits.
class CommitCounter {
public:
    explicit CommitCounter(const std::filesystem::path& file) { sqlite3_open(file.c_str(), &db_); }
    ~CommitCounter() { sqlite3_close(db_); }
    // Copies are ruled out because each would close the same connection.
    CommitCounter(const CommitCounter&) = delete;
    CommitCounter& operator=(const CommitCounter&) = delete;
    long long Version() {
        sqlite3_stmt* s = nullptr;
        long long v = -1;
        if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return v;
    }

private:
    sqlite3* db_ = nullptr;
};

} // namespace

// A start sets the same visibility, parent, title and foreground again and again: what would change
// nothing takes no transaction (so another process's held write lock does not hold it up), while
// what does change is committed.
TEST_F(WindowTable, WritesThatWouldChangeNothingTakeNoTransaction) {
    namespace table = vyk::windows::table;
    const auto store = vyk::machine::Folder() / "windows.sqlite";
    const std::uint32_t w = table::Insert("C", "T", 0);
    const std::uint32_t child = table::Insert("Edit", "", w, true);
    ASSERT_NE(child, 0u);
    // A handle number is 0x10000 plus twice the row id, so 0x10004 belongs to row 2.
    EXPECT_EQ(ReadOn(store, "SELECT visible FROM windows WHERE id = " + std::to_string((child - 0x10000) / 2)), "1")
        << "a handle made visible is written so at once";
    // Made after the inserts, so they do not count as changes during the steps.
    CommitCounter commits(store);
    sqlite3* writer = nullptr;
    // This connection exists to hold the write lock while a step that should change nothing runs.
    ASSERT_EQ(sqlite3_open(store.c_str(), &writer), SQLITE_OK);
    // The order of the steps matters: each one relies on the state left by those before it, such
    // as "maximise again" on "maximise". The changes flag says whether a commit is expected.
    struct Step {
        const char* what;
        std::function<bool()> call;
        bool changes;
    } steps[] = {
        {"show", [&] { return table::SetVisible(w, true, std::nullopt); }, true},
        {"show again", [&] { return table::SetVisible(w, true, std::nullopt); }, false},
        {"maximise", [&] { return table::SetVisible(w, true, SW_SHOWMAXIMIZED); }, true},
        {"maximise again", [&] { return table::SetVisible(w, true, SW_SHOWMAXIMIZED); }, false},
        {"same title", [&] { return table::SetTitle(w, "T"); }, false},
        {"new title", [&] { return table::SetTitle(w, "U"); }, true},
        {"same class", [&] { return table::SetClass(w, "C"); }, false},
        {"same parent", [&] { return table::SetParent(child, w); }, false},
        {"foreground", [&] { return table::SetForeground(w); }, true},
        {"foreground again", [&] { return table::SetForeground(w); }, false},
        {"hide", [&] { return table::SetVisible(w, false, std::nullopt); }, true},
        {"hide again", [&] { return table::SetVisible(w, false, std::nullopt); }, false},
    };
    for (const Step& step : steps) {
        const long long before = commits.Version();
        if (step.changes) {
            EXPECT_TRUE(step.call()) << step.what;
            // The version was read just before the call, so a difference means that the step was
            // committed and not merely remembered.
            EXPECT_NE(commits.Version(), before) << step.what;
            continue;
        }
        // A write would wait out the table's busy time-out behind this lock, and then fail.
        ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << step.what;
        // Success while another connection holds the write lock shows that no write was attempted.
        EXPECT_TRUE(step.call()) << step.what;
        // Frees the lock for the next step. The writer changed nothing, so the rollback leaves the
        // version as it was.
        sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
        EXPECT_EQ(commits.Version(), before) << step.what;
    }
    sqlite3_close(writer);
    // Title U, hidden, show state 3: hiding passed no show state, so the earlier SW_SHOWMAXIMIZED
    // stays in the row.
    EXPECT_EQ(ReadOn(store, "SELECT title || ' ' || visible || ' ' || show FROM windows WHERE id = " +
                                std::to_string((w - 0x10000) / 2)),
              "U 0 3");
    // SQLite does not treat a blob and a text as equal even when their bytes match, so the cast
    // makes the comparison hold for either storage.
    EXPECT_EQ(ReadOn(store, "SELECT value FROM state WHERE CAST(name AS TEXT) = 'foreground'"), std::to_string(w));
}

// What this process knows of its windows holds only until anybody else commits: a change another
// process makes to one of them is read back, and setting the old value again is written again.
TEST_F(WindowTable, AnotherProcesssChangeToAWindowIsSeenAndSetBackAgain) {
    namespace table = vyk::windows::table;
    const auto store = vyk::machine::Folder() / "windows.sqlite";
    const std::uint32_t parent = table::Insert("P", "Parent", 0);
    const std::uint32_t w = table::Insert("C", "T", 0);
    ASSERT_NE(w, 0u);
    // The row id behind the handle number, for use in the plain SQL of the cases.
    const std::string id = std::to_string((w - 0x10000) / 2);
    // Each case is a round trip for one property: this process sets it, the other changes it, this
    // process sees that and sets its own value again. For visibility, the other writes 0 and 1,
    // and the value set back reads "1 2", visible and SW_SHOWMINIMIZED.
    struct Case {
        const char* what;
        std::function<bool()> set;  // this process's value, set before and after the other's change
        std::string theirs;         // the other process's change (SQL)
        std::function<bool()> seesTheirs;
        std::string check;          // reads this process's value back from another connection
        std::string expected;
    } cases[] = {
        {"title", [&] { return table::SetTitle(w, "Mine"); }, "UPDATE windows SET title = 'Theirs' WHERE id = " + id,
         [&] { return table::Get(w)->title == "Theirs"; }, "SELECT title FROM windows WHERE id = " + id, "Mine"},
        {"visibility", [&] { return table::SetVisible(w, true, SW_SHOWMINIMIZED); },
         "UPDATE windows SET visible = 0, show = 1 WHERE id = " + id,
         [&] { return !table::Get(w)->visible && table::Get(w)->show == SW_SHOWNORMAL; },
         "SELECT visible || ' ' || show FROM windows WHERE id = " + id, "1 2"},
        {"parent", [&] { return table::SetParent(w, parent); }, "UPDATE windows SET parent = 0 WHERE id = " + id,
         [&] { return table::Get(w)->parent == 0; }, "SELECT parent FROM windows WHERE id = " + id,
         std::to_string(parent)},
        {"class", [&] { return table::SetClass(w, "Mine"); }, "UPDATE windows SET class = 'Theirs' WHERE id = " + id,
         [&] { return table::Get(w)->className == "Theirs"; }, "SELECT class FROM windows WHERE id = " + id, "Mine"},
        {"foreground", [&] { return table::SetForeground(w); }, "UPDATE state SET value = 0 WHERE CAST(name AS TEXT) = 'foreground'",
         [&] { return table::Foreground() == 0; }, "SELECT value FROM state WHERE CAST(name AS TEXT) = 'foreground'",
         std::to_string(w)},
        {"lock", [&] { return table::SetState("locked", w); }, "UPDATE state SET value = 7 WHERE CAST(name AS TEXT) = 'locked'",
         [&] { return table::State("locked") == 7; }, "SELECT value FROM state WHERE CAST(name AS TEXT) = 'locked'",
         std::to_string(w)},
    };
    for (const Case& c : cases) {
        // This has to come before the other's change: an UPDATE touches only rows that exist, and
        // the foreground and lock rows must be there for it.
        ASSERT_TRUE(c.set()) << c.what;
        ASSERT_TRUE(c.set()) << c.what << ": again, from what is known";
        ExecOn(store, c.theirs);
        // Reads through the table functions, so an answer from outdated memory would still show
        // this process's own value.
        EXPECT_TRUE(c.seesTheirs()) << c.what;
        // The same value as before, but the table now holds another. Comparing with outdated
        // memory would skip the write, and the check from a separate connection below would reveal
        // it.
        ASSERT_TRUE(c.set()) << c.what;
        EXPECT_EQ(ReadOn(store, c.check), c.expected) << c.what;
    }
    // A window another process removed is gone, and a change to it fails.
    ASSERT_TRUE(table::Get(w).has_value());
    ExecOn(store, "DELETE FROM windows WHERE id = " + id);
    EXPECT_FALSE(table::Get(w).has_value());
    // The title was last known to be "Mine", so success here would mean that the row's removal had
    // been missed.
    EXPECT_FALSE(table::SetTitle(w, "Mine"));
}

namespace {

// Keeps this process's new windows private for the scope, as an unattended start does for its life.
class PrivateWindows {
public:
    PrivateWindows() { vyk::windows::KeepWindowsPrivate(); }
    ~PrivateWindows() { vyk::windows::KeepWindowsPrivate(false); }
    PrivateWindows(const PrivateWindows&) = delete;
    PrivateWindows& operator=(const PrivateWindows&) = delete;
};

} // namespace

// Private windows live in this process only: the machine's table gets no row and no commit for
// them, while every call on them works here as on a shared window, and shared windows still do.
TEST_F(WindowTable, PrivateWindowsWorkWithinTheProcessWithoutTheTable) {
    const auto store = vyk::machine::Folder() / "windows.sqlite";
    // Made before the private scope begins, so it is a row in the table and the one row counted
    // later.
    HWND shared = vyk::windows::CreateHandle("SharedClass", "Shared", nullptr, true);
    ASSERT_NE(shared, nullptr);
    CommitCounter commits(store);
    // The reference point: the version must still be this after the calls on private windows
    // further down.
    const long long before = commits.Version();
    {
        PrivateWindows keep;
        EXPECT_TRUE(vyk::windows::WindowsKeptPrivate());
        HWND main = vyk::windows::CreateHandle("VykForm", "Main");
        HWND edit = vyk::windows::CreateHandle("Edit", "", main, true);
        // A private child of a shared parent, to test relations that cross from memory into the
        // table.
        HWND underShared = vyk::windows::CreateHandle("Static", "", shared, true);
        ASSERT_NE(main, nullptr);
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(underShared, nullptr);
        EXPECT_NE(main, edit);
        EXPECT_NE(main, shared);

        char text[32];
        EXPECT_TRUE(SetWindowTextA(main, "Renamed"));
        EXPECT_EQ(GetWindowTextA(main, text, sizeof text), 7);
        EXPECT_STREQ(text, "Renamed");
        EXPECT_EQ(SendMessageA(main, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Sent")), TRUE);
        // The title is now "Sent", 4 characters, so the text set by message replaced the one set
        // by the call.
        EXPECT_EQ(SendMessageA(main, WM_GETTEXTLENGTH, 0, 0), 4);
        EXPECT_TRUE(vyk::windows::SetClassName(edit, "RichEdit"));
        EXPECT_EQ(GetClassNameA(edit, text, sizeof text), 8);
        DWORD pid = 0;
        EXPECT_EQ(GetWindowThreadProcessId(main, &pid), static_cast<DWORD>(getpid()));

        // Visible only when every parent is, across both kinds.
        EXPECT_FALSE(IsWindowVisible(edit));
        // FALSE because the window was hidden until now. The edit was created visible, so showing
        // its parent is enough to make it count as visible.
        EXPECT_FALSE(ShowWindow(main, SW_MAXIMIZE));
        EXPECT_TRUE(IsWindowVisible(edit));
        EXPECT_TRUE(IsZoomed(main));
        EXPECT_TRUE(IsWindowVisible(underShared));
        EXPECT_EQ(GetParent(edit), main);
        // The previous parent is returned. On the way back that is null, which here means that
        // there was none and not that the call failed.
        EXPECT_EQ(SetParent(edit, nullptr), main);
        EXPECT_EQ(GetParent(edit), nullptr);
        EXPECT_EQ(SetParent(edit, main), nullptr);

        // Both kinds are found; the shared ones still come from the table.
        EXPECT_EQ(FindWindowA("vykform", "SENT"), main);
        EXPECT_EQ(FindWindowA("SharedClass", nullptr), shared);
        std::vector<HWND> top;
        EnumWindows(Collect, reinterpret_cast<LPARAM>(&top));
        // Membership is checked and not the whole list, since the order between private and shared
        // windows is not what this test is about. The edit must be missing because it is a child.
        EXPECT_NE(std::find(top.begin(), top.end(), main), top.end());
        EXPECT_NE(std::find(top.begin(), top.end(), shared), top.end());
        EXPECT_EQ(std::find(top.begin(), top.end(), edit), top.end());

        // Messages: to the handler, or queued for this process's loop.
        vyk::windows::SetMessageHandler(main, [](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            return msg == WM_USER ? static_cast<LRESULT>(w + 1) : 0;
        });
        // The handler adds one, so 41 comes back as 42.
        EXPECT_EQ(SendMessageA(main, WM_USER, 41, 0), 42);
        EXPECT_TRUE(vyk::windows::AnswerSentMessages(main));
        EXPECT_TRUE(PostMessageA(edit, WM_COMMAND, 7, 8));
        // The edit has no handler of its own; the posted message waits in the queue until taken,
        // as for a shared window.
        const auto posted = vyk::windows::TakeMessages();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].hwnd, edit);
        EXPECT_EQ(posted[0].message, static_cast<UINT>(WM_COMMAND));
        EXPECT_EQ(posted[0].wParam, 7u);
        EXPECT_TRUE(vyk::windows::TakeMessages().empty());
        // None of the messages above came from another process, so there is nothing to serve.
        EXPECT_EQ(vyk::windows::ServeSentMessages(), 0);

        // Foreground and drawing lock, this process's own.
        EXPECT_TRUE(SetForegroundWindow(main));
        EXPECT_EQ(GetForegroundWindow(), main);
        EXPECT_TRUE(LockWindowUpdate(main));
        // Refused although both windows belong to the same process: the lock has one holder at a
        // time.
        EXPECT_FALSE(LockWindowUpdate(edit));
        EXPECT_EQ(vyk::windows::LockedWindow(), main);
        EXPECT_TRUE(LockWindowUpdate(nullptr));
        // Moves the lock to the child, so that destroying the parent below has to clear a lock
        // held by one of its children.
        EXPECT_TRUE(LockWindowUpdate(edit));

        EXPECT_EQ(commits.Version(), before) << "a call on a private window touched the table";
        // The single row is the shared window. ReadOn only queries, so it does not disturb the
        // commit count.
        EXPECT_EQ(ReadOn(store, "SELECT COUNT(*) FROM windows"), "1");

        // Removing takes the children, the queued messages, the foreground and the lock along.
        EXPECT_TRUE(PostMessageA(edit, WM_COMMAND, 1, 0));
        // At this point the child has a queued message and the lock, and the main window is in the
        // foreground, so one call has three kinds of leftovers to clear.
        EXPECT_TRUE(DestroyWindow(main));
        EXPECT_FALSE(IsWindow(main));
        EXPECT_FALSE(IsWindow(edit));
        EXPECT_TRUE(vyk::windows::TakeMessages().empty());
        EXPECT_EQ(vyk::windows::LockedWindow(), nullptr);
        EXPECT_NE(GetForegroundWindow(), main);
        // The handler would have answered 2 for this message, so 0 shows that it is no longer
        // reached.
        EXPECT_EQ(SendMessageA(main, WM_USER, 1, 0), 0);

        // A private child goes with its shared parent.
        EXPECT_TRUE(IsWindow(underShared));
        // Here the parent is a table row and the child lives in memory, so removal must cross from
        // one to the other.
        vyk::windows::DestroyHandle(shared);
        EXPECT_FALSE(IsWindow(underShared));

        // A window other programs look for stays in the table.
        HWND program = vyk::windows::CreateHandle("XLMain", "Book", nullptr, false, vyk::windows::Sharing::Machine);
        ASSERT_NE(program, nullptr);
        // The Machine argument overrides the private mode, which is still on, and the row can be
        // seen from another connection.
        EXPECT_EQ(ReadOn(store, "SELECT COUNT(*) FROM windows WHERE CAST(class AS TEXT) = 'XLMain'"), "1");
        vyk::windows::DestroyHandle(program);
    }
    EXPECT_FALSE(vyk::windows::WindowsKeptPrivate());
    // The scope has ended, so a window created without a sharing argument goes to the table again.
    HWND after = vyk::windows::CreateHandle("AfterClass", "After");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(ReadOn(store, "SELECT COUNT(*) FROM windows WHERE CAST(class AS TEXT) = 'AfterClass'"), "1");
    vyk::windows::DestroyHandle(after);
}

// A number that is no private window of this process is no window at all: it never reaches the
// table, where such numbers are not given out.
TEST_F(WindowTable, APrivateNumberOfAnotherProcessIsNoWindow) {
    // Declared outside the scope because the window outlives it: the mode decides where a window
    // is created, not how long it lasts.
    HWND mine = nullptr;
    {
        PrivateWindows keep;
        mine = vyk::windows::CreateHandle("VykForm", "Mine");
    }
    const std::uint32_t n = vyk::windows::HandleToNumber(mine);
    // One number just past the real window, one far past it and one odd number near the start of
    // the table's range. The first two are derived from n so that they stay close to the private
    // numbers.
    for (std::uint32_t other : {n + 2, n + 0x40000, 0x10001u}) {
        HWND h = vyk::windows::NumberToHandle(other);
        SetLastError(0xDEAD);
        EXPECT_FALSE(IsWindow(h)) << other;
        EXPECT_EQ(GetWindowTextLengthA(h), 0) << other;
        // A length of 0 could also mean an empty title, so the error code is what tells the two
        // apart.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << other;
        EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0)) << other;
    }
    // The refused numbers must not have affected the real window, which still works after the
    // private mode was switched off.
    EXPECT_TRUE(IsWindow(mine));
    vyk::windows::DestroyHandle(mine);
    EXPECT_FALSE(IsWindow(mine));
}
