// Favourites work in real processes, each in a machine folder set up as the README says: a
// favourites file cut short given to vykbv, and sessions ended by SIGKILL or SIGTERM at random
// moments of their work, after which the next start must show the tree of before or of after the
// action that was under way.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vykbv/mainwindow/tests/ProgramProcesses.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

namespace fs = std::filesystem;
using testing::Lines;
using testing::ReadAll;

class FavouritesProcessesTest : public testing::ProgramProcessesTest {
protected:
    // What the next start of the window shows of the favourites root and the recycle bin.
    std::string TreeAtStart(const fs::path& home) {
        const fs::path shown = home / "shown.txt";
        fs::remove(shown);
        EXPECT_EQ(Wait(Spawn(home, {Worker(), "show", shown.string()})), 0) << ReadAll(home / "output.txt");
        std::vector<std::string> lines = Lines(shown);
        return lines.empty() ? std::string() : lines.front();
    }
    static std::string Worker() { return Bin("vykbv_favourites_worker").string(); }
    // A favourites file of a folder of `reports` reports and a report beside it, replacing the
    // favourites where it is imported.
    static std::string FolderFile(int reports) {
        std::vector<std::pair<std::string, std::string>> pairs = {
            {"Key", "++F"}, {"Description", "Folder of reports"}, {"Application", "Stack"}};
        for (int i = 1; i <= reports; ++i) pairs.push_back({"Open" + std::to_string(i), "++F" + std::to_string(i)});
        pairs.push_back({"Parent", "++FAV"});
        pairs.insert(pairs.end(), {{"Key", "++R"}, {"Description", "Report beside"}, {"Server", "SAMPLE"},
                                   {"Query", "Q.CUSTOMER_LIST"}, {"Application", "NotePad"}, {"Parent", "++FAV"}});
        for (int i = 1; i <= reports; ++i)
            pairs.insert(pairs.end(), {{"Key", "++F" + std::to_string(i)}, {"Description", "Report " + std::to_string(i)},
                                       {"Server", "SAMPLE"}, {"Query", "Q.CUSTOMER_LIST"}, {"Application", "NotePad"}});
        std::string text = "Control VORP " + std::to_string(pairs.size() * 2) + "\r\nQuillon Software\r\nOverWrite\r\nTrue\r\n";
        for (const auto& [name, value] : pairs) text += name + "\r\n" + value + "\r\n";
        return text;
    }
};

// The demo's favourites file cut at 700 bytes (inside its third favourite), given to vykbv on a
// machine whose favourites came from the whole file: refused with status 5 and the message that
// names the file, and the favourites stay where they were, the recycle bin as empty as before.
TEST_F(FavouritesProcessesTest, AFavouritesFileCutShortIsRefusedWholeAndNothingChanges) {
    const fs::path home = NewMachine("machine");
    const std::string whole = DemoFavourites(machine_.Path() / "output");
    const fs::path good = Write("favourites.vkf", whole);
    ASSERT_EQ(Wait(Spawn(home, {Bin("vykbv").string(), good.string()})), 0) << ReadAll(home / "output.txt");
    const std::string before = TreeAtStart(home);
    ASSERT_NE(before.find("Customers in Haifa"), std::string::npos) << before;
    ASSERT_NE(before.find("|*WASTE:|"), std::string::npos) << before;

    struct Case {
        const char* what;
        std::size_t size;
    };
    const std::size_t third = whole.find("Key\r\n++*??3\r\n");
    ASSERT_NE(third, std::string::npos);
    const Case cases[] = {
        {"700 bytes", 700},
        {"the last value without its line end", whole.size() - 2},
        {"the last favourite without its Parent pair", whole.size() - std::string("Parent\r\n++FAV\r\n").size()},
        {"inside a key line", third + 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path cut = Write("cut.vkf", whole.substr(0, c.size));
        fs::remove(home / "output.txt");
        EXPECT_EQ(Wait(Spawn(home, {Bin("vykbv").string(), cut.string()})), 5);
        const std::string said = ReadAll(home / "output.txt");
        EXPECT_NE(said.find(LoadResString(1209)), std::string::npos) << said;
        EXPECT_NE(said.find(cut.string()), std::string::npos) << said;
        EXPECT_EQ(TreeAtStart(home), before);
    }
}

// Sessions of the window working on the favourites (imports that replace them, cut and paste,
// copies of a folder, deletes, restores from the bin, the bin emptied), each ended at a random
// moment by SIGKILL or SIGTERM: the next start shows the tree of the last whole action or of the
// one under way, never a mixture.
TEST_F(FavouritesProcessesTest, ASessionEndedAtAnyMomentLeavesTheTreeOfBeforeOrAfterItsAction) {
    const fs::path demo = Write("favourites.vkf", DemoFavourites(machine_.Path() / "output"));
    const fs::path folder = Write("folder.vkf", FolderFile(40));
    const std::vector<std::string> work = {"3", folder.string(), demo.string()};

    // The same session uncut: the tree after each of its actions.
    const fs::path reference = NewMachine("reference");
    std::vector<std::string> args = {Worker(), "work", (reference / "journal.txt").string()};
    args.insert(args.end(), work.begin(), work.end());
    ASSERT_EQ(Wait(Spawn(reference, args)), 0) << ReadAll(reference / "output.txt");
    const std::vector<std::string> trees = Lines(reference / "journal.txt");
    ASSERT_EQ(trees.size(), 1u + 3 * 7);
    EXPECT_EQ(TreeAtStart(reference), trees.back());

    std::mt19937 random(std::random_device{}());
    int cutShort = 0;
    for (int trial = 0; trial < 20; ++trial) {
        const int signal = trial % 2 == 0 ? SIGKILL : SIGTERM;
        SCOPED_TRACE("trial " + std::to_string(trial) + (signal == SIGKILL ? ", SIGKILL" : ", SIGTERM"));
        const fs::path home = NewMachine("trial" + std::to_string(trial));
        const fs::path journal = home / "journal.txt";
        args[2] = journal.string();
        // The moment: once a random number of actions are whole, a random part of the next one.
        const std::size_t after = std::uniform_int_distribution<std::size_t>(1, trees.size() - 1)(random);
        const int extra = std::uniform_int_distribution<int>(0, 100)(random);
        const pid_t pid = Spawn(home, args);
        int status = -1;
        for (const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(4);
             Lines(journal).size() < after && std::chrono::steady_clock::now() < limit;) {
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (status == -1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(extra));
            kill(pid, signal);
            status = Wait(pid);
        }
        const std::vector<std::string> whole = Lines(journal);
        ASSERT_FALSE(whole.empty());
        ASSERT_LE(whole.size(), trees.size());
        for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(whole[i], trees[i]) << "action " << i;
        if (whole.size() < trees.size()) ++cutShort;
        const std::string shown = TreeAtStart(home);
        const std::string& last = trees[whole.size() - 1];
        const std::string& next = whole.size() < trees.size() ? trees[whole.size()] : last;
        EXPECT_TRUE(shown == last || shown == next)
            << "after " << whole.size() - 1 << " whole actions the next start shows\n"
            << shown << "\nnot\n"
            << last << "\nnor\n"
            << next;
    }
    // The session ran to its end only where the random moment fell after its last action; on a
    // loaded machine a few more do.
    EXPECT_GE(cutShort, 10);
}

// vykbv given a favourites file that replaces the favourites (a folder of 300 reports), ended by
// SIGKILL or SIGTERM at a random moment of its import (after it asked whether to replace them,
// before it said they were imported): the next start shows the favourites of before, or those of
// the file with the old ones in the recycle bin.
TEST_F(FavouritesProcessesTest, AnImportEndedAtAnyMomentLeavesTheFavouritesOfBeforeOrAfter) {
    const fs::path demo = Write("favourites.vkf", DemoFavourites(machine_.Path() / "output"));
    const fs::path big = Write("folder.vkf", FolderFile(300));
    const std::string asked = LoadResString(1103), imported = LoadResString(1212);
    // Waits until the start's messages hold the text; false after minutes without it.
    const auto said = [](const fs::path& home, const std::string& text) {
        for (const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
             std::chrono::steady_clock::now() < limit; std::this_thread::sleep_for(std::chrono::milliseconds(1)))
            if (ReadAll(home / "output.txt").find(text) != std::string::npos) return true;
        return false;
    };
    const fs::path reference = NewMachine("reference");
    ASSERT_EQ(Wait(Spawn(reference, {Bin("vykbv").string(), demo.string()})), 0);
    const std::string before = TreeAtStart(reference);
    fs::remove(reference / "output.txt");
    const pid_t whole = Spawn(reference, {Bin("vykbv").string(), big.string()});
    ASSERT_TRUE(said(reference, asked));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(said(reference, imported));
    int work = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    ASSERT_EQ(Wait(whole), 0);
    const std::string after = TreeAtStart(reference);
    ASSERT_NE(before, after);

    std::mt19937 random(std::random_device{}());
    int cut = 0, trial = 0;
    // Until ten imports were cut before they said they were done: an import that ends before its
    // kill was quicker than the moment drawn, so the next moments are drawn within that one (the
    // machine's load changes while the trials run).
    for (; cut < 10 && trial < 60; ++trial) {
        const int signal = trial % 2 == 0 ? SIGKILL : SIGTERM;
        SCOPED_TRACE("trial " + std::to_string(trial) + (signal == SIGKILL ? ", SIGKILL" : ", SIGTERM"));
        const fs::path home = NewMachine("trial" + std::to_string(trial));
        ASSERT_EQ(Wait(Spawn(home, {Bin("vykbv").string(), demo.string()})), 0);
        fs::remove(home / "output.txt");
        const pid_t pid = Spawn(home, {Bin("vykbv").string(), big.string()});
        EXPECT_TRUE(said(home, asked));
        const int moment = std::uniform_int_distribution<int>(0, work * 3 / 4)(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment));
        kill(pid, signal);
        if (Wait(pid) == 128 + signal && ReadAll(home / "output.txt").find(imported) == std::string::npos)
            ++cut;
        else
            work = std::max(4, moment);
        const std::string shown = TreeAtStart(home);
        EXPECT_TRUE(shown == before || shown == after) << shown;
    }
    EXPECT_EQ(cut, 10) << "of " << trial << " imports, the others ended before they said they were done";
}

} // namespace
} // namespace vykbv
