/*
 * Checks on real SQLite databases that the header read through a connection changes after a commit
 * and not after a query. Two connections share one WAL database, so a commit by either must show
 * through the first; a second database in the default journal mode must be refused.
 */
#include "platform/win32/wal_index.h"
#include "platform/testing/machine_folder.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace {

class WalIndex : public vyktest::MachineFolderTest {
protected:
    sqlite3* Open(const std::filesystem::path& file) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        return db;
    }
    static void Exec(sqlite3* db, const char* sql) {
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
};

// The header moves with every commit of any connection and stays put otherwise; a connection that is
// not in WAL mode has none, and asking makes no index file beside its database.
TEST_F(WalIndex, HeaderMovesWithEveryCommitAndOnlyInWalMode) {
    const auto file = machine_.Path() / "w.sqlite";
    sqlite3* a = Open(file);
    sqlite3* b = Open(file);
    // WAL mode is recorded in the database file, so connection b uses it without asking.
    Exec(a, "PRAGMA journal_mode=WAL; CREATE TABLE t(x)");
    vyk::wal::IndexView view;
    vyk::wal::Header first{}, again{}, after{};
    ASSERT_TRUE(view.Read(a, first));
    Exec(a, "SELECT * FROM t");
    ASSERT_TRUE(view.Read(a, again));
    EXPECT_EQ(first, again) << "a read commits nothing";
    Exec(b, "INSERT INTO t VALUES (1)");
    ASSERT_TRUE(view.Read(a, after));
    EXPECT_NE(first, after) << "another connection's commit";
    Exec(a, "INSERT INTO t VALUES (2)");
    ASSERT_TRUE(view.Read(a, again));
    EXPECT_NE(after, again) << "the connection's own commit";
    // The view last read through a, so it lets go before that connection closes.
    view.Forget();
    sqlite3_close(b);
    sqlite3_close(a);

    const auto rollback = machine_.Path() / "r.sqlite";
    sqlite3* r = Open(rollback);
    Exec(r, "CREATE TABLE t(x); INSERT INTO t VALUES (1)");
    vyk::wal::IndexView none;
    vyk::wal::Header h{};
    EXPECT_FALSE(none.Read(r, h));
    // Asked twice, since a first refusal must not change the next answer.
    EXPECT_FALSE(none.Read(r, h));
    EXPECT_FALSE(std::filesystem::exists(rollback.string() + "-shm"));
    sqlite3_close(r);
}

} // namespace
