// A remote DRDA server in the product's server list, against a real server on loopback: sign-on
// through the prompt, queries and their values, exports alike to the embedded server's, errors with
// the server's codes, units of work, and a server that goes down under a query.
#include "platform/vykwin/engine.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <map>
#include <mutex>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/testing/drda_peer.h"
#include "platform/testing/loopback.h"
#include "platform/vykwin/server_store.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/StartUp.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"
#include "vykbv/strings/Strings.h"
#include "platform/testing/machine_folder.h"
#include "platform/vykwin/remote_fdoca.h"
#include "platform/vykwin/remote_link.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/sql_text.h"
#include "platform/vykwin/tests/session_statements.h"
#include "platform/win32/codepage.h"

using namespace vyk::vykwin;

namespace {

// The database the server makes on first access (the attribute creates it).
const char* const kRdbName = "vyktst;create=true";
const char* const kUser = "TESTER";
const char* const kPassword = "s3cret-pw";

std::filesystem::path PeerHome(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("vykwin-drda-" + std::to_string(getpid()) + "-" + name);
}

std::string ReadWhole(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lists a remote server (and an embedded one to compare with) in the fresh machine folder.
void ListServers(int port, int timeoutSeconds = 60) {
    Session probe;
    ASSERT_FALSE(probe.ServerList().empty());  // makes the sample server first, as a fresh machine does
    SettingsFile settings = SettingsFile::Load();
    ServerSettings remote;
    remote.name = "REMOTE";
    remote.database = SettingsFile::Path().parent_path() / "servers" / "REMOTE.db";
    remote.host = "127.0.0.1";
    remote.port = port;
    remote.rdbName = kRdbName;
    remote.timeoutSeconds = timeoutSeconds;
    settings.PutServer(remote);
    ServerSettings local;
    local.name = "LOCAL";
    local.database = SettingsFile::Path().parent_path() / "servers" / "LOCAL.db";
    settings.PutServer(local);
    ASSERT_TRUE(settings.Save());
}

using vyk::vykwin::testing::Exec;

std::vector<std::vector<Value>> AllRows(Session& s, int h) {
    std::vector<std::vector<Value>> all, rows;
    for (;;) {
        long count = 100;
        const int rc = s.FetchNextRows(h, rows, count);
        if (rc != 0) break;
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

class RemoteServerTest : public vyktest::MachineFolderTest {
protected:
    // The report program's settings for a start in the machine folder, its error log kept there too.
    void PrepareProgram(vykbv::Globals& g) {
        std::filesystem::path out;
        ASSERT_TRUE(vykbv::testing::PrepareProgramRuns(g, machine_.Path(), out));
    }
    static void SetUpTestSuite() {
        if (!vyktest::DrdaPeer::Available()) return;
        peer_ = new vyktest::DrdaPeer(PeerHome("suite"), std::chrono::seconds(120), {{kUser, kPassword}});
    }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
        delete tlsPeer_;
        tlsPeer_ = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(PeerHome("suite"), ec);
        std::filesystem::remove_all(PeerHome("tls"), ec);
    }
    void SetUp() override {
        if (peer_ == nullptr) GTEST_SKIP() << "no DRDA server on this machine";
        // A wait for a server that stopped answering, nothing more: on a loaded machine Derby may
        // take minutes over a 50 MB object before its first byte.
        ListServers(peer_->Port(), 600);
    }
    // Signs on with the password given, no prompt.
    void SignOn(Session& s) {
        ASSERT_EQ(s.InitializeServer("REMOTE", kUser, kPassword, false, false), 0) << s.Error().text << "\n"
                                                                                    << peer_->Log();
    }
    // A table name of this test's own: the suite's tests share the server's database.
    std::string Table(const std::string& stem) {
        return stem + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // The server's certificate (self-signed, for 127.0.0.1 only) and another one, as PEM files.
    static std::filesystem::path ServerCertificate() { return PeerHome("tls") / "server.pem"; }
    static std::filesystem::path OtherCertificate() { return PeerHome("tls") / "other.pem"; }
    // A second server that takes TLS connections only, made on first use: its key store made with
    // the Java runtime's keytool. Null (the test failed) when it cannot be made.
    static vyktest::DrdaPeer* TlsPeer() {
        if (tlsPeer_ != nullptr) return tlsPeer_;
        const auto home = PeerHome("tls");
        std::filesystem::create_directories(home);
        const std::string keytool = "timeout 120 keytool -storetype PKCS12 -storepass vyk-store -keypass vyk-store ";
        for (const char* alias : {"server", "other"}) {
            const std::string store = (home / (std::string(alias) + ".p12")).string();
            const std::string made =
                keytool + "-genkeypair -alias " + alias + " -keyalg RSA -keysize 2048 -validity 2 -dname CN=" + alias +
                " -ext SAN=ip:127.0.0.1 -keystore '" + store + "' >>'" + (home / "keytool.log").string() + "' 2>&1 && " +
                keytool + "-exportcert -rfc -alias " + alias + " -keystore '" + store + "' -file '" +
                (home / (std::string(alias) + ".pem")).string() + "' >>'" + (home / "keytool.log").string() + "' 2>&1";
            if (std::system(made.c_str()) != 0) {
                ADD_FAILURE() << "keytool failed: " << ReadWhole(home / "keytool.log");
                return nullptr;
            }
        }
        tlsPeer_ = new vyktest::DrdaPeer(home, std::chrono::seconds(120), {{kUser, kPassword}},
                                         {"-Dderby.drda.sslMode=basic", "-Djavax.net.ssl.keyStore=" + (home / "server.p12").string(),
                                          "-Djavax.net.ssl.keyStoreType=PKCS12", "-Djavax.net.ssl.keyStorePassword=vyk-store"});
        return tlsPeer_;
    }
    // Signs on through the prompt, which keeps the password for the unattended runs.
    void KeepSignOn() {
        Session s;
        s.SetSignOnPrompt([](const std::string&, std::string& user, std::string& password, bool& keep) {
            user = kUser;
            password = kPassword;
            keep = true;
            return true;
        });
        ASSERT_EQ(s.InitializeServer("REMOTE", "", "", true, false), 0) << s.Error().text;
    }
    // The report program, unattended, with one argument in the machine folder: its exit status and
    // what it wrote to standard error.
    std::pair<int, std::string> RunProgram(const std::string& argument) {
        const auto err = machine_.Path() / "stderr.txt";
        const std::string command = "cd '" + machine_.Path().string() + "' && timeout 120 '" +
                                    (vyktest::BuildDir() / "bin" / "vykbv").string() + "' '" + argument + "' 2>'" +
                                    err.string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWhole(err)};
    }
    // Points the REMOTE section at a port, with its encryption and certificate file.
    static void PutRemote(const std::string& host, int port, const std::string& encryption,
                          const std::string& certificateFile, int timeoutSeconds = 60) {
        SettingsFile settings = SettingsFile::Load();
        ServerSettings s = *settings.Server("REMOTE");
        s.host = host;
        s.port = port;
        s.encryption = encryption;
        s.certificateFile = certificateFile;
        s.timeoutSeconds = timeoutSeconds;
        settings.PutServer(s);
        ASSERT_TRUE(settings.Save());
    }

    static vyktest::DrdaPeer* peer_;
    static vyktest::DrdaPeer* tlsPeer_;
};

vyktest::DrdaPeer* RemoteServerTest::peer_ = nullptr;
vyktest::DrdaPeer* RemoteServerTest::tlsPeer_ = nullptr;

} // namespace

TEST_F(RemoteServerTest, SignOnGoesThroughThePromptAndKeepsThePasswordSealedOnlyWhenAsked) {
    {
        Session s;
        int prompts = 0;
        s.SetSignOnPrompt([&](const std::string& server, std::string& user, std::string& password, bool& keep) {
            ++prompts;
            EXPECT_EQ(server, "REMOTE");
            user = kUser;
            password = "wrong";
            keep = true;
            return true;
        });
        EXPECT_NE(s.InitializeServer("REMOTE", "", "", true, false), 0);
        EXPECT_EQ(s.Error().sqlState, "08001") << s.Error().text;
        EXPECT_EQ(prompts, 1);
        EXPECT_TRUE(SettingsFile::Load().Server("REMOTE")->keptSignOn.empty()) << "a refused password is not kept";

        s.SetSignOnPrompt([&](const std::string&, std::string& user, std::string& password, bool& keep) {
            user = kUser;
            password = kPassword;
            keep = true;
            return true;
        });
        ASSERT_EQ(s.InitializeServer("REMOTE", "", "", true, false), 0) << s.Error().text;
        EXPECT_TRUE(s.SignedOn());
    }
    const std::string file = ReadWhole(SettingsFile::Path());
    EXPECT_EQ(file.find(kPassword), std::string::npos) << "the password never stands in the clear";
    EXPECT_FALSE(SettingsFile::Load().Server("REMOTE")->keptSignOn.empty());

    // A scheduled run signs on with the kept password, without a prompt.
    Session later;
    later.SetSignOnPrompt([](const std::string&, std::string&, std::string&, bool&) {
        ADD_FAILURE() << "no prompt with a kept sign-on";
        return false;
    });
    ASSERT_EQ(later.InitializeServer("REMOTE", "", "", false, true), 0) << later.Error().text;

    // Answering "do not keep" at the next prompt drops the kept one.
    later.SetSignOnPrompt([&](const std::string&, std::string& user, std::string& password, bool& keep) {
        user = kUser;
        password = kPassword;
        keep = false;
        return true;
    });
    ASSERT_EQ(later.InitializeServer("REMOTE", "", "", true, false), 0);
    EXPECT_TRUE(SettingsFile::Load().Server("REMOTE")->keptSignOn.empty());
}

TEST_F(RemoteServerTest, EachTypeOfTheServerArrivesAsItsValueWithNulls) {
    Session s;
    SignOn(s);
    const std::string t = Table("TYPES");
    ASSERT_EQ(Exec(s, "CREATE TABLE " + t + " (ID INTEGER NOT NULL, SMALL SMALLINT, BIG BIGINT, PRICE DECIMAL(9,2), "
                     "WHOLE DECIMAL(7,0), HUGE DECIMAL(31,4), RATE DOUBLE, RATIO REAL, CODE CHAR(5), NAME VARCHAR(30), "
                     "BORN DATE, AT_TIME TIME, STAMP TIMESTAMP)"),
              0)
        << s.Error().text;
    ASSERT_EQ(Exec(s, "INSERT INTO " + t + " VALUES (1, -7, 9000000000123, 1234.56, 42, 123456789012345678901234567.1234, "
                     "-2.5e-3, 0.5, 'AB', 'gr\xC3\xBC\xC3\x9F" "e \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D', '2024-02-29', "
                     "'23:59:58', '2024-02-29 13:14:15.123456')"),
              0)
        << s.Error().text;
    ASSERT_EQ(Exec(s, "INSERT INTO " + t + " (ID) VALUES (2)"), 0) << s.Error().text;
    ASSERT_EQ(s.Commit(), 0) << s.Error().text;

    const int h = s.InitializeQuery(0, "SELECT * FROM " + t + " ORDER BY ID");
    ASSERT_GT(h, 0);
    ASSERT_EQ(s.Open(h, 0), 0) << s.Error().text;
    std::vector<std::string> headings;
    ASSERT_EQ(s.ColumnHeadings(h, headings), 0);
    EXPECT_EQ(headings, (std::vector<std::string>{"ID", "SMALL", "BIG", "PRICE", "WHOLE", "HUGE", "RATE", "RATIO", "CODE",
                                                  "NAME", "BORN", "AT_TIME", "STAMP"}));
    std::vector<int> types;
    ASSERT_EQ(s.ColumnTypes(h, types), 0);
    EXPECT_EQ(types, (std::vector<int>{496, 501, 493, 485, 485, 485, 481, 481, 453, 449, 385, 389, 393}));

    const auto rows = AllRows(s, h);
    ASSERT_EQ(rows.size(), 2u) << s.Error().text;
    const std::vector<Value> first = {
        std::int64_t{1}, std::int64_t{-7}, std::int64_t{9000000000123}, 1234.56, std::int64_t{42},
        std::string("123456789012345678901234567.1234"), -2.5e-3, 0.5, std::string("AB   "),
        std::string("gr\xC3\xBC\xC3\x9F" "e \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), std::string("2024-02-29"),
        std::string("23:59:58"), std::string("2024-02-29 13:14:15.123456")};
    EXPECT_EQ(rows[0], first);
    std::vector<Value> second(first.size(), std::monostate{});
    second[0] = std::int64_t{2};
    EXPECT_EQ(rows[1], second);
    EXPECT_EQ(s.CompleteQuery(h), 0);
    EXPECT_EQ(s.RowCount(h), 2);
}

TEST_F(RemoteServerTest, ExportsReadTheSameAsTheEmbeddedServers) {
    const std::string t = Table("ORDERS");
    const std::string create = "CREATE TABLE " + t + " (ID INTEGER NOT NULL, CUSTOMER VARCHAR(40), AMOUNT DECIMAL(10,2), "
                               "QTY SMALLINT NOT NULL, DUE DATE)";
    auto fill = [&](Session& s) {
        ASSERT_EQ(Exec(s, create), 0) << s.Error().text;
        for (int i = 1; i <= 700; ++i) {
            const std::string amount = i % 9 == 0 ? "NULL" : std::to_string(i * 17 % 1000) + "." + std::to_string(i % 4 * 25);
            const std::string customer = i % 11 == 0 ? "NULL" : "'Customer \"" + std::to_string(i % 37) + "\", Ltd'";
            ASSERT_EQ(Exec(s, "INSERT INTO " + t + " VALUES (" + std::to_string(i) + ", " + customer + ", " + amount + ", " +
                                 std::to_string(i % 20) + ", '2023-" + (i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) +
                                 "-1" + std::to_string(i % 10) + "')"),
                      0)
                << s.Error().text;
        }
        ASSERT_EQ(s.Commit(), 0);
    };
    Session remote, local;
    SignOn(remote);
    ASSERT_EQ(local.InitializeServer("LOCAL", "", "", false, false), 0) << local.Error().text;
    fill(remote);
    fill(local);

    const std::string query = "SELECT ID, CUSTOMER, AMOUNT, QTY, DUE FROM " + t + " WHERE QTY > &MINQTY ORDER BY ID";
    auto exports = [&](Session& s, const std::string& stem) {
        const int h = s.InitializeQuery(0, query);
        EXPECT_GT(h, 0);
        EXPECT_EQ(s.SetVariable(h, "&MINQTY", "3"), 0);
        EXPECT_EQ(s.Open(h, 0), 0) << s.Error().text;
        EXPECT_EQ(s.CompleteQuery(h), 0) << s.Error().text;
        const long rows = s.RowCount(h);
        std::vector<int> types;
        s.ColumnTypes(h, types);
        // The same file names in two folders: the HTML title names the file.
        std::filesystem::create_directories(machine_.Path() / stem);
        DelimitedOptions options;
        options.file = machine_.Path() / stem / "out.csv";
        EXPECT_EQ(s.ExportDelimited(h, options), 0) << s.Error().text;
        EXPECT_EQ(s.ExportHtml(h, machine_.Path() / stem / "out.html", true), 0) << s.Error().text;
        EXPECT_EQ(s.ExportReport(h, "", machine_.Path() / stem / "out.txt", false), 0) << s.Error().text;
        s.FreeQuery(h);
        return std::make_pair(rows, types);
    };
    const auto r = exports(remote, "remote");
    const auto l = exports(local, "local");
    EXPECT_EQ(r.first, l.first);
    EXPECT_GT(r.first, 500);
    EXPECT_EQ(r.second, (std::vector<int>{496, 449, 485, 500, 385}));
    for (const char* ext : {".csv", ".html", ".txt"}) {
        const std::string a = ReadWhole(machine_.Path() / "remote" / (std::string("out") + ext));
        const std::string b = ReadWhole(machine_.Path() / "local" / (std::string("out") + ext));
        EXPECT_FALSE(a.empty()) << ext;
        EXPECT_EQ(a, b) << ext;
    }
}

TEST_F(RemoteServerTest, RowLimitWarnsAndFetchStopsAtIt) {
    Session s;
    SignOn(s);
    const int h = s.InitializeQuery(0, "SELECT TABLENAME FROM SYS.SYSTABLES ORDER BY TABLENAME");
    ASSERT_EQ(s.Open(h, 5), 0) << s.Error().text;
    EXPECT_EQ(AllRows(s, h).size(), 5u);
    EXPECT_EQ(s.CompleteQuery(h), 1);
    EXPECT_EQ(s.Error().code, kCodeRowLimitWarning);
    EXPECT_EQ(s.RowCount(h), 5);
}

TEST_F(RemoteServerTest, FailuresCarryTheServersSqlstateAndMessageTokens) {
    Session s;
    SignOn(s);
    EXPECT_NE(Exec(s, "DELETE FROM SYS.NO_SUCH_TABLE_HERE"), 0);
    EXPECT_EQ(s.Error().type, kErrorSql);
    EXPECT_LT(s.Error().sqlCode, 0);
    EXPECT_EQ(s.Error().sqlState, "42X05");
    EXPECT_NE(s.Error().text.find("42X05"), std::string::npos) << s.Error().text;
    EXPECT_NE(s.Error().text.find("NO_SUCH_TABLE_HERE"), std::string::npos) << s.Error().text;

    // A query's failure at open time comes the same way.
    const int h = s.InitializeQuery(0, "SELECT NO_SUCH_COLUMN FROM SYS.SYSTABLES");
    EXPECT_NE(s.Open(h, 0), 0);
    EXPECT_EQ(s.Error().sqlState, "42X04") << s.Error().text;
    EXPECT_NE(s.Error().text.find("NO_SUCH_COLUMN"), std::string::npos) << s.Error().text;
}

TEST_F(RemoteServerTest, RollbackUndoesAndCommitKeepsTheServersWork) {
    Session s, other;
    SignOn(s);
    SignOn(other);
    const std::string t = Table("WORK");
    ASSERT_EQ(Exec(s, "CREATE TABLE " + t + " (X INTEGER)"), 0) << s.Error().text;
    ASSERT_EQ(s.Commit(), 0);
    ASSERT_EQ(Exec(s, "INSERT INTO " + t + " VALUES (1)"), 0);
    ASSERT_EQ(s.Rollback(), 0) << s.Error().text;
    ASSERT_EQ(Exec(s, "INSERT INTO " + t + " VALUES (2)"), 0);
    ASSERT_EQ(s.Commit(), 0) << s.Error().text;

    const int h = other.InitializeQuery(0, "SELECT X FROM " + t);
    ASSERT_EQ(other.Open(h, 0), 0) << other.Error().text;
    const auto rows = AllRows(other, h);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], Value(std::int64_t{2}));
}

TEST_F(RemoteServerTest, AServerThatGoesDownMidQueryEndsTheRunWithAnError) {
    vyktest::DrdaPeer own(PeerHome("down"), std::chrono::seconds(120));
    ListServers(own.Port(), 20);
    Session s;
    SignOn(s);
    ASSERT_EQ(Exec(s, "CREATE TABLE WIDE (ID INTEGER, FILLER VARCHAR(200))"), 0) << s.Error().text;
    ASSERT_EQ(Exec(s, "INSERT INTO WIDE VALUES (1, '" + std::string(180, 'x') + "')"), 0);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Exec(s, "INSERT INTO WIDE SELECT ID + (SELECT MAX(ID) FROM WIDE), FILLER FROM WIDE"), 0);
    ASSERT_EQ(s.Commit(), 0);

    const int h = s.InitializeQuery(0, "SELECT ID, FILLER FROM WIDE");
    ASSERT_EQ(s.Open(h, 0), 0) << s.Error().text;
    std::vector<std::vector<Value>> rows;
    long count = 1;
    ASSERT_EQ(s.FetchNextRows(h, rows, count), 0);
    own.Stop();
    int rc = 0;
    while (rc == 0) {
        count = 100;
        rc = s.FetchNextRows(h, rows, count);
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(s.Error().type, kErrorSql) << "the end of the data is not reported for a lost server";
    EXPECT_NE(s.Error().text.find("connection to the server was lost"), std::string::npos) << s.Error().text;
    std::error_code ec;
    std::filesystem::remove_all(PeerHome("down"), ec);
}

TEST_F(RemoteServerTest, TheCatalogueIsATableOnTheServerMadeByTheFirstSave) {
    Session remote, other, local;
    SignOn(remote);
    SignOn(other);
    ASSERT_EQ(local.InitializeServer("LOCAL", "", "", false, false), 0) << local.Error().text;
    const std::string t = Table("STOCK");
    ASSERT_EQ(Exec(remote, "CREATE TABLE " + t + " (ITEM VARCHAR(20) NOT NULL, QTY INTEGER)"), 0) << remote.Error().text;
    ASSERT_EQ(Exec(remote, "INSERT INTO " + t + " VALUES ('bolt', 5), ('nut', 12), ('gear', 30)"), 0);
    ASSERT_EQ(remote.Commit(), 0);

    // Nothing saved yet: the lists are empty, a lookup finds nothing, and no catalogue is made.
    std::vector<std::pair<std::string, std::string>> list;
    ASSERT_EQ(remote.ObjectList("%", "%", kQueries, list), 0) << remote.Error().text;
    const size_t before = list.size();
    EXPECT_LT(remote.InitializeQuery(1, "Q.NOT_SAVED_ANYWHERE"), 0);
    EXPECT_EQ(remote.Error().code, kCodeNoObject) << remote.Error().text;

    const std::string name = "STOCK_" + std::to_string(getpid());
    CatalogueEntry query{"Q", name, "items in stock", "SELECT ITEM, QTY FROM " + t + " WHERE QTY >= &MIN ORDER BY QTY", kQueries};
    ASSERT_EQ(remote.SaveObject(query, false), 0) << remote.Error().text;
    ASSERT_EQ(remote.Commit(), 0);
    EXPECT_NE(remote.SaveObject(query, false), 0) << "a second save without replace is refused";
    EXPECT_EQ(remote.Error().sqlState, "23505") << remote.Error().text;
    EXPECT_EQ(remote.Error().text, "SQL error -803 (SQLSTATE 23505): the object Q." + name +
                                       " already exists on server REMOTE; it is replaced only when replacing is asked for.");
    remote.Rollback();
    query.comment = "items in stock, replaced";
    ASSERT_EQ(remote.SaveObject(query, true), 0) << remote.Error().text;
    ASSERT_EQ(remote.Commit(), 0);

    // Another session on the server sees it: it is the server's, not this machine's.
    ASSERT_EQ(other.ObjectList("Q", name, kQueries, list), 0) << other.Error().text;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], std::make_pair("Q." + name, std::string("items in stock, replaced")));
    ASSERT_EQ(other.ObjectList("%", "%", kQueries, list), 0);
    EXPECT_EQ(list.size(), before + 1);
    const int h = other.InitializeQuery(1, "Q." + name);
    ASSERT_GT(h, 0) << other.Error().text;
    std::vector<std::string> variables;
    ASSERT_EQ(other.GetVariables(h, variables), 0);
    EXPECT_EQ(variables, std::vector<std::string>{"&MIN"});
    ASSERT_EQ(other.SetVariable(h, "&MIN", "10"), 0);
    ASSERT_EQ(other.Open(h, 0), 0) << other.Error().text;
    const auto rows = AllRows(other, h);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<Value>{std::string("nut"), std::int64_t{12}}));
    other.FreeQuery(h);

    // A form and a procedure kept on the server serve the report and the procedure run.
    const CatalogueEntry form{"Q", name + "_FORM", "", "Title=Stock on hand\nColumn=ITEM|Part|8\nColumn=QTY|Count|6\n", kForms};
    ASSERT_EQ(remote.SaveObject(form, true), 0) << remote.Error().text;
    const CatalogueEntry proc{"Q", name + "_PROC", "", "RUN QUERY Q." + name + " (&&MIN=1\n", kProcedures};
    ASSERT_EQ(remote.SaveObject(proc, true), 0) << remote.Error().text;
    ASSERT_EQ(remote.Commit(), 0);
    const int p = other.InitializeProc("Q." + name + "_PROC");
    ASSERT_GT(p, 0) << other.Error().text;
    EXPECT_EQ(other.ProcText(p), proc.text);
    other.FreeProc(p);
    ASSERT_EQ(other.ObjectList("Q", name + "%", kForms, list), 0);
    EXPECT_EQ(list.size(), 1u);
    const int r = other.InitializeQuery(0, "SELECT ITEM, QTY FROM " + t + " ORDER BY QTY");
    ASSERT_EQ(other.Open(r, 0), 0) << other.Error().text;
    ASSERT_EQ(other.ExportReport(r, "Q." + name + "_FORM", machine_.Path() / "stock.txt", false), 0) << other.Error().text;
    const std::string report = ReadWhole(machine_.Path() / "stock.txt");
    EXPECT_NE(report.find("Stock on hand"), std::string::npos) << report;
    EXPECT_NE(report.find("Count"), std::string::npos) << report;
    EXPECT_NE(report.find("gear"), std::string::npos) << report;
    other.FreeQuery(r);

    // Copies go both ways between the remote server and an embedded one.
    ASSERT_EQ(remote.CopyObject("Q", name, "LOCALQ", name, local, false), 0) << remote.Error().text;
    ASSERT_EQ(local.ObjectList("LOCALQ", name, kQueries, list), 0);
    EXPECT_EQ(list.size(), 1u);
    ASSERT_EQ(local.CopyObject("LOCALQ", name, "BACK", name, remote, false), 0) << local.Error().text;
    const int back = other.InitializeQuery(1, "BACK." + name);
    ASSERT_GT(back, 0) << other.Error().text;
    EXPECT_EQ(other.QueryText(back), query.text);
    other.FreeQuery(back);
    // A copy onto an object that is there already names it, whichever server holds it, in the
    // same words; the server's own message tokens are not shown. The refused copy holds nothing
    // of the target: another session reads and writes its catalogue at once.
    const struct {
        Session* from;
        const char* owner;
        const char* targetOwner;
        Session* to;
        const char* server;
    } again[] = {{&local, "LOCALQ", "BACK", &remote, "REMOTE"}, {&remote, "Q", "LOCALQ", &local, "LOCAL"}};
    for (const auto& c : again) {
        EXPECT_NE(c.from->CopyObject(c.owner, name, c.targetOwner, name, *c.to, false), 0) << c.server;
        EXPECT_EQ(c.from->Error().text, "SQL error -803 (SQLSTATE 23505): the object " + std::string(c.targetOwner) +
                                            "." + name + " already exists on server " + c.server +
                                            "; it is replaced only when replacing is asked for.");
    }
    ASSERT_EQ(other.ObjectList("BACK", name, kQueries, list), 0) << other.Error().text;
    EXPECT_EQ(list.size(), 1u);
    const CatalogueEntry note{"BACK", name + "_NOTE", "", "SELECT 1 FROM SYSIBM.SYSDUMMY1", kQueries};
    ASSERT_EQ(other.SaveObject(note, true), 0) << other.Error().text;
    ASSERT_EQ(other.Commit(), 0);
    EXPECT_EQ(other.DeleteObject("BACK." + name + "_NOTE"), 0) << other.Error().text;
    Session localOther;
    ASSERT_EQ(localOther.InitializeServer("LOCAL", "", "", false, false), 0) << localOther.Error().text;
    ASSERT_EQ(localOther.SaveObject(CatalogueEntry{"LOCALQ", name + "_NOTE", "", "SELECT 1", kQueries}, true), 0)
        << localOther.Error().text;
    ASSERT_EQ(localOther.Commit(), 0);

    // The server's tables are listed by their schema; deleting one that is no object drops it.
    ASSERT_EQ(remote.ObjectList("%", t, kTables, list), 0) << remote.Error().text;
    ASSERT_EQ(list.size(), 1u);
    std::string upper = t;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(list[0].first, std::string(kUser) + "." + upper);
    ASSERT_EQ(remote.ObjectList("VYKWIN", "%", kTables, list), 0);
    EXPECT_TRUE(list.empty()) << "the catalogue's own table is not offered";
    ASSERT_EQ(remote.DeleteObject(t), 0) << remote.Error().text;
    ASSERT_EQ(remote.ObjectList("%", t, kTables, list), 0);
    EXPECT_TRUE(list.empty());

    for (const std::string& n : {"Q." + name, "Q." + name + "_FORM", "Q." + name + "_PROC", "BACK." + name})
        EXPECT_EQ(remote.DeleteObject(n), 0) << n << ": " << remote.Error().text;
    ASSERT_EQ(other.ObjectList("%", name + "%", kQueries, list), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_NE(remote.DeleteObject("Q." + name), 0);
    EXPECT_EQ(remote.Error().code, kCodeNoObject);
}

TEST_F(RemoteServerTest, CancelEndsAStatementTheServerIsStillWorkingOn) {
    Session s;
    SignOn(s);
    // A procedure that keeps the server busy without using its processor.
    const int made = Exec(s, "CREATE PROCEDURE VYK_SLEEP(IN MS BIGINT) PARAMETER STYLE JAVA NO SQL LANGUAGE JAVA "
                             "EXTERNAL NAME 'java.lang.Thread.sleep'");
    ASSERT_TRUE(made == 0 || s.Error().sqlState == "X0Y68") << s.Error().text;
    ASSERT_EQ(s.Commit(), 0) << s.Error().text;

    // The cancel button, pressed in the yield hook while the server works.
    int yields = 0;
    s.SetYieldHook([&] {
        if (s.Busy() && ++yields == 3) s.Cancel();
    });
    // Uncancelled, the call would end well after two minutes, and succeed.
    EXPECT_NE(Exec(s, "CALL VYK_SLEEP(120000)"), 0);
    EXPECT_GE(yields, 3);
    EXPECT_EQ(s.Error().sqlState, "57014") << s.Error().text;
    EXPECT_EQ(s.Error().sqlCode, -952);
    EXPECT_NE(s.Error().text.find("cancelled"), std::string::npos) << s.Error().text;

    // A cancel from another thread, as the product's Cancel member is called, ends it the same way.
    Session t;
    SignOn(t);
    std::thread canceller([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!t.Busy() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        t.Cancel();
    });
    const int h = t.InitializeQuery(0, "CALL VYK_SLEEP(120000)");
    EXPECT_NE(t.Execute(h), 0);
    canceller.join();
    EXPECT_EQ(t.Error().sqlState, "57014") << t.Error().text;
    // The next sign-on gets a fresh link.
    t.SetCancelFlag(false);
    SignOn(t);
    const int q = t.InitializeQuery(0, "SELECT COUNT(*) FROM SYS.SYSTABLES");
    ASSERT_EQ(t.Open(q, 0), 0) << t.Error().text;
    EXPECT_EQ(AllRows(t, q).size(), 1u);
}

TEST_F(RemoteServerTest, SmallBlocksCarryRowsCutBetweenThem) {
    // The smallest block size servers take, so rows are cut between blocks and many CNTQRY follow.
    const std::string sql = "SELECT C.COLUMNNAME, C.COLUMNNUMBER, T.TABLENAME FROM SYS.SYSCOLUMNS C JOIN SYS.SYSTABLES T "
                            "ON T.TABLEID = C.REFERENCEID ORDER BY T.TABLENAME, C.COLUMNNUMBER";
    auto read = [&](std::uint32_t blockSize, size_t& firstBlock) {
        remote::Link link;
        remote::Endpoint endpoint;
        endpoint.host = peer_->Host();
        endpoint.port = peer_->Port();
        endpoint.rdbName = kRdbName;
        endpoint.blockSize = blockSize;
        remote::Failure failure;
        EXPECT_TRUE(link.SignOn(endpoint, kUser, kPassword, failure)) << failure.text;
        remote::Cursor cursor;
        cursor.section = link.TakeSection();
        EXPECT_TRUE(link.Open(cursor, sql, {}, blockSize, failure)) << failure.text;
        firstBlock = cursor.pending.size();
        std::vector<std::vector<Value>> rows;
        std::vector<Value> row;
        remote::RowResult r;
        while ((r = link.Next(cursor, row, failure)) == remote::RowResult::kRow) rows.push_back(row);
        EXPECT_EQ(r, remote::RowResult::kEnd) << failure.text;
        return rows;
    };
    size_t smallFirst = 0, largeFirst = 0;
    const auto small = read(remote::kMinBlockSize, smallFirst);
    const auto large = read(remote::kMaxBlockSize, largeFirst);
    EXPECT_GT(large.size(), 100u);
    EXPECT_EQ(small, large);
    EXPECT_LE(smallFirst, remote::kMinBlockSize);
    EXPECT_GT(largeFirst, 4 * remote::kMinBlockSize);
}

// The members the report program calls besides queries and exports, on the remote server and on an
// embedded one with the same rows: each gives the same on both.
TEST_F(RemoteServerTest, TheProductsOtherMembersGiveTheSameOnBothServers) {
    Session remote, local;
    SignOn(remote);
    ASSERT_EQ(local.InitializeServer("LOCAL", "", "", false, false), 0) << local.Error().text;
    const std::string t = Table("PARTS"), copy = Table("SAVED");
    struct Outcome {
        std::vector<std::string> hostNames, procVariables;
        std::string verb, procOut, printed;
        std::vector<std::vector<Value>> hostRows, saved;
        int columns = 0;
        long savedCount = 0;
    };
    auto run = [&](Session& s, const std::string& stem) {
        Outcome o;
        EXPECT_EQ(Exec(s, "CREATE TABLE " + t + " (ID INTEGER NOT NULL, NAME VARCHAR(20), PRICE DECIMAL(8,2), MADE DATE)"), 0)
            << s.Error().text;
        for (int i = 1; i <= 40; ++i)
            EXPECT_EQ(Exec(s, "INSERT INTO " + t + " VALUES (" + std::to_string(i) + ", 'part " + std::to_string(i % 7) +
                                  "', " + std::to_string(i * 3) + ".25, '2024-03-" + (i % 28 < 9 ? "0" : "") +
                                  std::to_string(i % 28 + 1) + "')"),
                      0)
                << s.Error().text;
        EXPECT_EQ(s.Commit(), 0);

        // Host variables, as bound values.
        const int h = s.InitializeQuery(0, "SELECT ID, NAME FROM " + t + " WHERE ID > ? AND NAME = ? ORDER BY ID");
        EXPECT_EQ(s.AddHostVariable(h, 497, std::string("10")), 0) << s.Error().text;
        EXPECT_EQ(s.AddHostVariable(h, 449, std::string("part 3")), 0) << s.Error().text;
        s.GetHostVariableNames(h, o.hostNames);
        o.verb = s.QueryVerb(h);
        EXPECT_EQ(s.Open(h, 0), 0) << s.Error().text;
        o.columns = s.ColumnCount(h);
        o.hostRows = AllRows(s, h);
        EXPECT_EQ(s.SetHostVariable(h, 1, std::string("part 5")), 0);
        EXPECT_EQ(s.Open(h, 0), 0) << s.Error().text;
        o.hostRows.push_back({});
        for (auto& r : AllRows(s, h)) o.hostRows.push_back(r);
        s.FreeQuery(h);

        // A procedure kept in the server's catalogue runs its catalogue query and exports.
        const std::string q = "Q." + t, pname = "Q." + t + "_RUN";
        EXPECT_EQ(s.SaveObject({"Q", t, "", "SELECT ID, PRICE, MADE FROM " + t + " WHERE PRICE > &LOW ORDER BY ID", kQueries}, true), 0)
            << s.Error().text;
        EXPECT_EQ(s.SaveObject({"Q", t + "_RUN", "", "RUN QUERY " + q + " (&LOW=&FLOOR)\nEXPORT DATA TO &VRXQW_PROC_OUTPUT (FORMAT=CSV, HEADINGS=YES)\n",
                                kProcedures}, true), 0)
            << s.Error().text;
        EXPECT_EQ(s.Commit(), 0);
        const int p = s.InitializeProc(pname);
        EXPECT_GT(p, 0) << s.Error().text;
        s.GetProcVariables(p, o.procVariables);
        EXPECT_EQ(s.SetProcVariable(p, "&FLOOR", "100"), 0) << s.Error().text;
        const auto out = machine_.Path() / (stem + "-proc.csv");
        EXPECT_EQ(s.SetGlobalVariable("VRXQW_PROC_OUTPUT", out.string()), 0);
        EXPECT_EQ(s.RunProc(p), 0) << s.Error().text;
        o.procOut = ReadWhole(out);
        s.FreeProc(p);

        // The printed report, through the printer.
        s.SetPrinterSink([&](const PrintJob& job) {
            for (const auto& page : job.Pages(66, 80)) o.printed += page;
            return true;
        });
        const int r = s.InitializeQuery(0, "SELECT NAME, COUNT(*) AS N, SUM(PRICE) AS TOTAL FROM " + t + " GROUP BY NAME ORDER BY NAME");
        EXPECT_EQ(s.Open(r, 0), 0) << s.Error().text;
        PrintOptions print;
        print.pageLength = 20;
        EXPECT_EQ(s.PrintReport(r, print), 0) << s.Error().text;

        // The result saved as a table on the same server, then read back.
        EXPECT_EQ(s.SaveAsTable(r, copy, true, s, 0, o.savedCount), 0) << s.Error().text;
        s.FreeQuery(r);
        const int back = s.InitializeQuery(0, "SELECT NAME, N, TOTAL FROM " + copy + " ORDER BY NAME");
        EXPECT_EQ(s.Open(back, 0), 0) << s.Error().text;
        o.saved = AllRows(s, back);
        s.FreeQuery(back);
        return o;
    };
    const Outcome r = run(remote, "remote"), l = run(local, "local");
    EXPECT_EQ(r.hostNames, l.hostNames);
    EXPECT_EQ(r.verb, l.verb);
    EXPECT_EQ(r.columns, 2);
    EXPECT_EQ(r.hostRows, l.hostRows);
    EXPECT_GT(r.hostRows.size(), 4u);
    EXPECT_EQ(r.procVariables, l.procVariables);
    EXPECT_EQ(r.procOut, l.procOut);
    EXPECT_GT(std::count(r.procOut.begin(), r.procOut.end(), '\n'), 5);
    // The server's SUM of a DECIMAL is a DECIMAL of a declared scale, which the embedded engine's
    // computed column lacks: the remote report prints every total with its two places.
    std::string twoPlaces = l.printed;
    for (const char* total : {"334.5", "352.5", "370.5", "388.5", "406.5"}) {
        const std::string one = std::string(" ") + total + " ";
        const size_t at = twoPlaces.find(one);
        ASSERT_NE(at, std::string::npos) << total << "\n" << l.printed;
        twoPlaces.replace(at, one.size(), std::string(total) + "0 ");
    }
    EXPECT_EQ(r.printed, twoPlaces);
    EXPECT_NE(r.printed.find("part 6"), std::string::npos) << r.printed;
    EXPECT_EQ(r.savedCount, 7);
    EXPECT_EQ(r.savedCount, l.savedCount);
    EXPECT_EQ(r.saved, l.saved);

    // Saved from the embedded server onto the remote one, and the other way.
    const int fromLocal = local.InitializeQuery(0, "SELECT ID, NAME, PRICE, MADE FROM " + t + " WHERE ID <= 5 ORDER BY ID");
    ASSERT_EQ(local.Open(fromLocal, 0), 0);
    long saved = 0;
    ASSERT_EQ(local.SaveAsTable(fromLocal, copy + "_IN", false, remote, 2, saved), 0) << local.Error().text;
    EXPECT_EQ(saved, 5);
    const int fromRemote = remote.InitializeQuery(0, "SELECT ID, NAME, PRICE, MADE FROM " + copy + "_IN ORDER BY ID");
    ASSERT_EQ(remote.Open(fromRemote, 0), 0) << remote.Error().text;
    std::vector<int> types;
    remote.ColumnTypes(fromRemote, types);
    EXPECT_EQ(types, (std::vector<int>{497, 449, 485, 385}));
    ASSERT_EQ(remote.SaveAsTable(fromRemote, copy + "_OUT", false, local, 0, saved), 0) << remote.Error().text;
    const int check = local.InitializeQuery(0, "SELECT ID, NAME, PRICE, MADE FROM " + copy + "_OUT ORDER BY ID");
    ASSERT_EQ(local.Open(check, 0), 0) << local.Error().text;
    const auto rows = AllRows(local, check);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2], (std::vector<Value>{std::int64_t{3}, std::string("part 3"), 9.25, std::string("2024-03-04")}));
}

// The report program itself, unattended, runs the demo's three reports (two catalogue queries, one
// with a variable, and a local query file) on the remote server: the sample server's tables and
// catalogue queries copied onto the remote server, each favourite run on both servers gives the
// same output file.
TEST_F(RemoteServerTest, TheReportProgramRunsACatalogueReportOnTheRemoteServer) {
    if (!vykbv::testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in is not built";
    {
        Session sample, remote;
        ASSERT_EQ(sample.InitializeServer(kSampleServerName, "", "", false, false), 0) << sample.Error().text;
        remote.SetSignOnPrompt([](const std::string&, std::string& user, std::string& password, bool& keep) {
            user = kUser;
            password = kPassword;
            keep = true;  // the unattended run signs on with it
            return true;
        });
        ASSERT_EQ(remote.InitializeServer("REMOTE", "", "", true, false), 0) << remote.Error().text;
        for (const auto& [table, count] : {std::make_pair("CUSTOMERS", 2000L), std::make_pair("ORDERS", 5000L)}) {
            const int all = sample.InitializeQuery(0, std::string("SELECT * FROM ") + table);
            ASSERT_EQ(sample.Open(all, 0), 0) << sample.Error().text;
            long rows = 0;
            ASSERT_EQ(sample.SaveAsTable(all, table, true, remote, 1000, rows), 0) << sample.Error().text;
            EXPECT_EQ(rows, count);
            sample.FreeQuery(all);
        }
        for (const char* query : {"CUSTOMERS_IN_CITY", "NO_ORDERS"})
            ASSERT_EQ(sample.CopyObject("Q", query, "Q", query, remote, true), 0) << sample.Error().text;
    }

    vykbv::Globals g;
    ASSERT_NO_FATAL_FAILURE(PrepareProgram(g));
    const auto out = machine_.Path() / "out";
    std::filesystem::create_directories(out);
    const std::string top = ReadWhole(vyk::vykwin::SampleSourceDir().parent_path() / "demo" / "top_customers.QRY");
    ASSERT_NE(top.find("--%Server=SAMPLE"), std::string::npos);
    std::map<std::string, std::string> keys;  // by output file's stem
    for (const std::string server : {"SAMPLE", "REMOTE"}) {
        const std::string city = vykbv::testing::AddFavourite(g, "Haifa on " + server, "Q.CUSTOMERS_IN_CITY",
                                                              (out / (server + "-city.txt")).string(), server);
        ASSERT_FALSE(city.empty());
        ASSERT_TRUE(vykbv::testing::PutVariable(g, city, 1, "&CITY", "Haifa"));
        keys[server + "-city"] = city;
        keys[server + "-lost"] = vykbv::testing::AddFavourite(g, "Lost orders on " + server, "Q.NO_ORDERS",
                                                              (out / (server + "-lost.txt")).string(), server);
        // The local query file names its server in its trailer.
        std::string text = top;
        text.replace(text.find("--%Server=SAMPLE"), 16, "--%Server=" + server);
        const auto file = machine_.Path() / (server + "-top.QRY");
        std::ofstream(file, std::ios::binary) << text;
        keys[server + "-top"] = vykbv::testing::AddFavourite(g, "Top customers on " + server, file.string(),
                                                             (out / (server + "-top.txt")).string(), server);
    }
    auto run = [&](const std::string& argument) {
        const auto err = machine_.Path() / "stderr.txt";
        const std::string command = "cd '" + machine_.Path().string() + "' && timeout 240 '" +
                                    (vyktest::BuildDir() / "bin" / "vykbv").string() + "' '" + argument + "' 2>'" +
                                    err.string() + "'";
        const int status = std::system(command.c_str());
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWhole(err));
    };
    for (const auto& [stem, key] : keys) {
        ASSERT_FALSE(key.empty()) << stem;
        const auto [code, err] = run("SEPMEM /N " + key);
        EXPECT_EQ(code, vykbv::kExitSuccess) << stem << ": " << err;
    }
    for (const char* report : {"city", "lost", "top"}) {
        const std::string local = ReadWhole(out / ("SAMPLE-" + std::string(report) + ".txt"));
        const std::string remote = ReadWhole(out / ("REMOTE-" + std::string(report) + ".txt"));
        EXPECT_FALSE(remote.empty()) << report;
        EXPECT_EQ(remote, local) << report;
    }
    const std::string city = ReadWhole(out / "REMOTE-city.txt");
    EXPECT_EQ(vykbv::testing::CustomersOf(city, "Haifa"), 200) << city;
    EXPECT_EQ(vykbv::testing::CustomersOf(city, "Eilat"), 0);
    EXPECT_GT(vykbv::testing::CustomersOf(ReadWhole(out / "REMOTE-top.txt"), ""), 10);

    // A failing statement on the remote server fails the run with the server's state in its log.
    const std::string broken = vykbv::testing::AddFavourite(g, "Broken on remote", "Q.NO_SUCH_REMOTE_QUERY",
                                                            (out / "broken.txt").string(), "REMOTE");
    const auto [code, err] = run("SEPMEM /N " + broken);
    EXPECT_EQ(code, vykbv::kExitReportFailed) << err;
    EXPECT_FALSE(std::filesystem::exists(out / "broken.txt"));
}

// A kept sign-on outlives a server that cannot be reached (the refusal named as a communication
// failure), through the report program's unattended runs; only the server's own word that the
// password is wrong would drop it.
TEST_F(RemoteServerTest, AKeptSignOnOutlivesAServerThatCannotBeReached) {
    if (!vykbv::testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in is not built";
    {
        Session remote;
        remote.SetSignOnPrompt([](const std::string&, std::string& user, std::string& password, bool& keep) {
            user = kUser;
            password = kPassword;
            keep = true;
            return true;
        });
        ASSERT_EQ(remote.InitializeServer("REMOTE", "", "", true, false), 0) << remote.Error().text;
        ASSERT_EQ(Exec(remote, "CREATE TABLE " + Table("KEPT") + " (ID INTEGER)"), 0) << remote.Error().text;
        ASSERT_EQ(remote.Commit(), 0);
    }
    vykbv::Globals g;
    ASSERT_NO_FATAL_FAILURE(PrepareProgram(g));
    const auto output = machine_.Path() / "kept.txt";
    const auto qry = machine_.Path() / "kept.QRY";
    std::ofstream(qry, std::ios::binary) << "SELECT ID FROM " << Table("KEPT") << "\r\n--%Warning=keep\r\n"
                                         << "--%Server=REMOTE\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
    const std::string key = vykbv::testing::AddFavourite(g, "Kept", qry.string(), output.string(), "REMOTE");
    ASSERT_FALSE(key.empty());
    auto run = [&] {
        const auto err = machine_.Path() / "stderr.txt";
        const std::string command = "cd '" + machine_.Path().string() + "' && timeout 120 '" +
                                    (vyktest::BuildDir() / "bin" / "vykbv").string() + "' 'SEPMEM /N " + key + "' 2>'" +
                                    err.string() + "'";
        const int status = std::system(command.c_str());
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWhole(err));
    };
    auto setPort = [](int port) {
        SettingsFile settings = SettingsFile::Load();
        ServerSettings s = *settings.Server("REMOTE");
        s.port = port;
        settings.PutServer(s);
        ASSERT_TRUE(settings.Save());
    };
    const int closed = vyktest::FreeLoopbackPort();
    ASSERT_NE(closed, 0);
    setPort(closed);
    {
        Session direct;
        EXPECT_NE(direct.InitializeServer("REMOTE", kUser, kPassword, false, false), 0);
        EXPECT_EQ(direct.Error().sqlCode, -30080) << direct.Error().text;
        EXPECT_EQ(direct.Error().sqlState, "58019");
        EXPECT_NE(direct.Error().text.find("WSAECONNREFUSED"), std::string::npos) << direct.Error().text;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto [code, err] = run();
        EXPECT_EQ(code, vykbv::kExitReportFailed) << err;
        EXPECT_NE(err.find("-30080"), std::string::npos) << err;
        EXPECT_EQ(err.find("[unattended] input"), std::string::npos) << "nobody is asked: " << err;
        EXPECT_FALSE(SettingsFile::Load().Server("REMOTE")->keptSignOn.empty()) << "the kept sign-on stays";
    }
    setPort(peer_->Port());
    const auto [code, err] = run();
    EXPECT_EQ(code, vykbv::kExitSuccess) << err;
    EXPECT_TRUE(std::filesystem::exists(output));
}

// The decoder on bytes as the server sends them: each FD:OCA type against its value, and nulls.
TEST(RemoteFdoca, FieldsDecodeToTheirValues) {
    using namespace vyk::vykwin::remote;
    struct Case {
        std::uint8_t type;
        std::uint16_t length;
        std::string bytes;
        Value expected;
    };
    const Case cases[] = {
        {0x02, 4, std::string("\xFF\xFF\xFF\xFE", 4), std::int64_t{-2}},
        {0x04, 2, std::string("\x01\x00", 2), std::int64_t{256}},
        {0x16, 8, std::string("\x00\x00\x00\x02\x00\x00\x00\x01", 8), std::int64_t{8589934593}},
        {0x0A, 8, std::string("\x3F\xF8\x00\x00\x00\x00\x00\x00", 8), 1.5},
        {0x0C, 4, std::string("\xC0\x20\x00\x00", 4), -2.5},
        {0x0E, 0x0502, std::string("\x12\x34\x5C", 3), 123.45},
        {0x0E, 0x0502, std::string("\x12\x30\x0D", 3), std::int64_t{-123}},
        {0x0E, 0x1F00, std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x1C", 16), std::int64_t{1}},
        {0x30, 3, "ab ", std::string("ab ")},
        {0x32, 10, std::string("\x00\x03xyz", 5), std::string("xyz")},
        {0x3E, 10, std::string("\x00\x02\xD7\xA9", 4), std::string("\xD7\xA9")},
        {0x20, 10, "2024-01-31", std::string("2024-01-31")},
        {0x22, 8, "10.11.12", std::string("10:11:12")},
        {0x24, 26, "2024-01-31-10.11.12.000500", std::string("2024-01-31 10:11:12.000500")},
        {0x24, 29, "2024-01-31-10.11.12.000500000", std::string("2024-01-31 10:11:12.000500")},
        {0xBE, 1, std::string("\x01", 1), std::int64_t{1}},
    };
    DataFormat format;
    for (const Case& c : cases) {
        Reader in(c.bytes, format);
        Value v;
        std::string error;
        ASSERT_TRUE(DecodeField(in, Field{c.type, c.length}, format, v, &error)) << int(c.type) << ": " << error;
        EXPECT_EQ(v, c.expected) << "type " << int(c.type);
        EXPECT_EQ(in.Left(), 0u) << "type " << int(c.type);
    }
    // A row of a nullable integer and a nullable varying string: the second row's values are null,
    // and a cut row waits for the next block.
    const std::vector<Field> fields = {{0x03, 4}, {0x33, 10}};
    const std::string block = std::string("\xFF\x00\x00\x00\x00\x00\x07\x00\x00\x02hi", 12) +
                              std::string("\xFF\x00\xFF\xFF", 4) + std::string("\xFF\x00\x00\x00\x00", 5);
    Reader in(block, format);
    std::vector<Value> row;
    std::optional<Sqlca> ca;
    std::string error;
    ASSERT_EQ(ReadRow(in, fields, format, row, ca, &error), RowResult::kRow) << error;
    EXPECT_EQ(row, (std::vector<Value>{std::int64_t{7}, std::string("hi")}));
    ASSERT_EQ(ReadRow(in, fields, format, row, ca, &error), RowResult::kRow);
    EXPECT_EQ(row, (std::vector<Value>{std::monostate{}, std::monostate{}}));
    const size_t before = in.Offset();
    EXPECT_EQ(ReadRow(in, fields, format, row, ca, &error), RowResult::kIncomplete);
    EXPECT_EQ(in.Offset(), before);
    // Bad bytes are refused, never read past.
    const std::string badBytes("\x1A\x3C", 2);
    Reader bad(badBytes, format);
    Value v;
    EXPECT_FALSE(DecodeField(bad, Field{0x0E, 0x0300}, format, v, &error));
}

// Large objects in a row hold their length only: a length that is not zero (or the high bit that
// says it is not known) sends the column to the EXTDTA that follows, zero is an empty value; the
// EXTDTA of a nullable column starts with its null indicator, which is not part of the value.
TEST(RemoteFdoca, LargeObjectsInARowWaitForTheirExternalizedData) {
    using namespace vyk::vykwin::remote;
    DataFormat format;
    const std::vector<Field> fields = {{0x02, 4}, {0xCF, 0x8004}, {0xC9, 0x8004}};
    // As the server sends them: ID 1 with both objects externalized, ID 2 with both empty, ID 3
    // with the text's length unknown and a null binary object.
    const std::string block = std::string("\xFF\x00\x00\x00\x00\x01\x00\x00\x00\x80\x04\x00\x00\x00\x80\x04", 16) +
                              std::string("\xFF\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16) +
                              std::string("\xFF\x00\x00\x00\x00\x03\x00\x80\x00\x00\x00\xFF", 12);
    Reader in(block, format);
    std::vector<Value> row;
    std::optional<Sqlca> ca;
    std::string error;
    std::vector<size_t> externalized;
    ASSERT_EQ(ReadRow(in, fields, format, row, ca, &error, &externalized), RowResult::kRow) << error;
    EXPECT_EQ(externalized, (std::vector<size_t>{1, 2}));
    ASSERT_EQ(ReadRow(in, fields, format, row, ca, &error, &externalized), RowResult::kRow) << error;
    EXPECT_TRUE(externalized.empty());
    EXPECT_EQ(row, (std::vector<Value>{std::int64_t{2}, std::string(), std::string()}));
    ASSERT_EQ(ReadRow(in, fields, format, row, ca, &error, &externalized), RowResult::kRow) << error;
    EXPECT_EQ(externalized, (std::vector<size_t>{1}));
    EXPECT_EQ(row[2], Value(std::monostate{}));
    // Without a place for the externalized data the row is refused, not read as empty.
    Reader again(block, format);
    EXPECT_EQ(ReadRow(again, fields, format, row, ca, &error), RowResult::kBad);

    Value v;
    ASSERT_TRUE(TakeLob(std::string("\x00hello", 6), fields[1], format, v, &error)) << error;
    EXPECT_EQ(v, Value(std::string("hello")));
    ASSERT_TRUE(TakeLob(std::string("\x00\x00\xFF\x01", 4), fields[2], format, v, &error)) << error;
    EXPECT_EQ(v, Value(std::string("\x00\xFF\x01", 3)));
    ASSERT_TRUE(TakeLob(std::string("\xFF", 1), fields[2], format, v, &error)) << error;
    EXPECT_EQ(v, Value(std::monostate{}));
    EXPECT_FALSE(TakeLob(std::string(), fields[2], format, v, &error));
    // A locator asked for as its object's bytes keeps its nullability.
    EXPECT_EQ(LobInsteadOfLocator(Field{0x53, 4}).type, 0xCF);
    EXPECT_EQ(LobInsteadOfLocator(Field{0x50, 4}).type, 0xC8);
    EXPECT_EQ(LobInsteadOfLocator(Field{0x03, 4}).type, 0x03);
}

namespace {

// Whether a process has a connection open to the port on loopback (the kernel's table of them).
bool ConnectedTo(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "01" && remote.size() > 5 && std::stoi(remote.substr(remote.size() - 4), nullptr, 16) == port) return true;
    }
    return false;
}

} // namespace

// The server goes down while the report program completes a query: the run fails with the lost
// connection, and the report that a named output file held from an earlier run is still there.
TEST_F(RemoteServerTest, AServerKilledMidQueryLeavesTheLastReportAsItWas) {
    if (!vykbv::testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in is not built";
    vyktest::DrdaPeer own(PeerHome("killed"), std::chrono::seconds(120));
    ListServers(own.Port(), 20);
    {
        SettingsFile settings = SettingsFile::Load();
        auto remote = settings.Server("REMOTE");
        ASSERT_TRUE(remote.has_value());
        remote->blockSize = 512;  // many small blocks: the completion takes the server many answers
        settings.PutServer(*remote);
        ASSERT_TRUE(settings.Save());
        Session s;
        s.SetSignOnPrompt([](const std::string&, std::string& user, std::string& password, bool& keep) {
            user = kUser;
            password = kPassword;
            keep = true;  // the unattended run signs on with it
            return true;
        });
        ASSERT_EQ(s.InitializeServer("REMOTE", "", "", true, false), 0) << s.Error().text;
        ASSERT_EQ(Exec(s, "CREATE TABLE WIDE (ID INTEGER, FILLER VARCHAR(200))"), 0) << s.Error().text;
        ASSERT_EQ(Exec(s, "INSERT INTO WIDE VALUES (1, '" + std::string(180, 'x') + "')"), 0);
        for (int i = 0; i < 15; ++i)
            ASSERT_EQ(Exec(s, "INSERT INTO WIDE SELECT ID + (SELECT MAX(ID) FROM WIDE), FILLER FROM WIDE"), 0);
        ASSERT_EQ(s.Commit(), 0);
    }
    vykbv::Globals g;
    ASSERT_NO_FATAL_FAILURE(PrepareProgram(g));
    const auto out = machine_.Path() / "out";
    std::filesystem::create_directories(out);
    const auto output = out / "wide.txt";
    const std::string good = "the whole report of the last good run\r\n";
    std::ofstream(output, std::ios::binary) << good;
    const std::string key =
        vykbv::testing::AddFavourite(g, "Wide on remote", "SELECT ID, FILLER FROM WIDE", output.string(), "REMOTE");
    ASSERT_FALSE(key.empty());

    int code = -1;
    std::thread run([&] {
        const std::string command = "cd '" + machine_.Path().string() + "' && timeout 240 '" +
                                    (vyktest::BuildDir() / "bin" / "vykbv").string() + "' 'SEPMEM /N " + key + "' 2>'" +
                                    (machine_.Path() / "stderr.txt").string() + "'";
        const int status = std::system(command.c_str());
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
    bool connected = false;
    for (int i = 0; i < 600 && !connected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        connected = ConnectedTo(own.Port());
    }
    // Into the completion, which reads the 32768 rows in blocks of 512 bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    own.Stop();
    run.join();
    ASSERT_TRUE(connected) << "the run never reached the server";
    const std::string err = ReadWhole(machine_.Path() / "stderr.txt");
    EXPECT_EQ(code, vykbv::kExitReportFailed) << err;
    EXPECT_NE(err.find(vykbv::LoadResString(19004)), std::string::npos) << "the completion failed: " << err;
    EXPECT_EQ(ReadWhole(output), good);
    std::error_code ec;
    std::filesystem::remove_all(PeerHome("killed"), ec);
}

namespace {

// A TCP relay on loopback between the programs and a server that keeps every byte it passes, both
// ways: what a person listening on the network would read.
class WireRecorder {
public:
    explicit WireRecorder(int serverPort) : server_(serverPort) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("the relay cannot listen");
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~WireRecorder() {
        stop_ = true;
        acceptor_.join();
        for (std::thread& t : pumps_) t.join();
        ::close(listen_);
    }
    int Port() const { return port_; }
    std::string Bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    int Connections() const { return connections_; }

private:
    void Accept() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++connections_;
            pumps_.emplace_back([this, client] { Pump(client); });
        }
    }
    void Pump(int client) {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(server_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (server >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            char buffer[65536];
            bool open = true;
            while (open && !stop_) {
                pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
                if (::poll(p, 2, 50) <= 0) continue;
                for (int side = 0; side < 2 && open; ++side) {
                    if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    const ssize_t n = ::recv(p[side].fd, buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        open = false;
                        break;
                    }
                    {
                        std::lock_guard lock(mutex_);
                        bytes_.append(buffer, static_cast<size_t>(n));
                    }
                    open = ::send(p[1 - side].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
                }
            }
        }
        if (server >= 0) ::close(server);
        ::close(client);
    }

    int server_ = 0, listen_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::vector<std::thread> pumps_;
    mutable std::mutex mutex_;
    std::string bytes_;
};

// The text in code page 500, as DDM character parameters carry it (letters, digits, blank, '-' and '_').
std::string Ebcdic(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c >= 'a' && c <= 'i') out += static_cast<char>(0x81 + (c - 'a'));
        else if (c >= 'j' && c <= 'r') out += static_cast<char>(0x91 + (c - 'j'));
        else if (c >= 's' && c <= 'z') out += static_cast<char>(0xA2 + (c - 's'));
        else if (c >= 'A' && c <= 'I') out += static_cast<char>(0xC1 + (c - 'A'));
        else if (c >= 'J' && c <= 'R') out += static_cast<char>(0xD1 + (c - 'J'));
        else if (c >= 'S' && c <= 'Z') out += static_cast<char>(0xE2 + (c - 'S'));
        else if (c >= '0' && c <= '9') out += static_cast<char>(0xF0 + (c - '0'));
        else if (c == '-') out += '\x60';
        else if (c == '_') out += '\x6D';
        else if (c == ' ') out += '\x40';
        else ADD_FAILURE() << "no code page 500 letter for " << c << " in the test";
    }
    return out;
}

// Which readable form of the text the bytes hold (ASCII or UTF-8, code page 500, UTF-16 either
// way); empty when none.
std::string ReadableFormIn(const std::string& bytes, const std::string& text) {
    std::string le, be;
    for (const char c : text) {
        le += c, le += '\0';
        be += '\0', be += c;
    }
    const std::pair<const char*, std::string> forms[] = {{"ASCII", text}, {"EBCDIC", Ebcdic(text)}, {"UTF-16LE", le}, {"UTF-16BE", be}};
    for (const auto& [name, form] : forms)
        if (bytes.find(form) != std::string::npos) return name;
    return {};
}

} // namespace

// The report program on a server reached over TLS: a prompted sign-on kept, then two unattended
// runs of a report; nothing a listener on the network reads holds the password, the user id, the
// statement or the rows, where the same report over a plain connection shows them.
TEST_F(RemoteServerTest, TheReportProgramRunsOverTlsAndTheWireHoldsNothingReadable) {
    if (!vykbv::testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in is not built";
    vyktest::DrdaPeer* tls = TlsPeer();
    ASSERT_NE(tls, nullptr);
    const std::string table = Table("WIRE");
    const std::string row = "Customer of the wire";
    auto wire = std::make_unique<WireRecorder>(tls->Port());
    PutRemote("127.0.0.1", wire->Port(), "TLS", ServerCertificate().string());
    {
        Session s;
        int prompts = 0;
        s.SetSignOnPrompt([&](const std::string&, std::string& user, std::string& password, bool& keep) {
            ++prompts;
            user = kUser;
            password = kPassword;
            keep = true;
            return true;
        });
        ASSERT_EQ(s.InitializeServer("REMOTE", "", "", true, false), 0) << s.Error().text << "\n" << tls->Log();
        EXPECT_EQ(prompts, 1);
        ASSERT_EQ(Exec(s, "CREATE TABLE " + table + " (ID INTEGER, NAME VARCHAR(40))"), 0) << s.Error().text;
        ASSERT_EQ(Exec(s, "INSERT INTO " + table + " VALUES (1, '" + row + "')"), 0) << s.Error().text;
        ASSERT_EQ(s.Commit(), 0) << s.Error().text;
    }
    vykbv::Globals g;
    ASSERT_NO_FATAL_FAILURE(PrepareProgram(g));
    const auto output = machine_.Path() / "wire.txt";
    const std::string key = vykbv::testing::AddFavourite(g, "Wire", "SELECT ID, NAME FROM " + table, output.string(), "REMOTE");
    ASSERT_FALSE(key.empty());
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::filesystem::remove(output);
        const auto [code, err] = RunProgram("SEPMEM /N " + key);
        EXPECT_EQ(code, vykbv::kExitSuccess) << err;
        EXPECT_NE(ReadWhole(output).find(row), std::string::npos) << ReadWhole(output);
    }
    const int tlsConnections = wire->Connections();
    const std::string secret = wire->Bytes();
    wire.reset();
    EXPECT_GE(tlsConnections, 3) << "the sign-on and both runs went through the relay";
    ASSERT_GT(secret.size(), 1000u);
    EXPECT_EQ(secret.substr(0, 2), std::string("\x16\x03", 2)) << "the first bytes open a TLS handshake";
    for (const std::string& text : {std::string(kPassword), std::string(kUser), table, row, std::string("SELECT")})
        EXPECT_EQ(ReadableFormIn(secret, text), "") << text << " crossed the wire readable";

    // The same report over a plain connection to the plain server: the listener reads them.
    wire = std::make_unique<WireRecorder>(peer_->Port());
    PutRemote("127.0.0.1", wire->Port(), "", "");
    {
        Session s;
        SignOn(s);
        ASSERT_EQ(Exec(s, "CREATE TABLE " + table + " (ID INTEGER, NAME VARCHAR(40))"), 0) << s.Error().text;
        ASSERT_EQ(Exec(s, "INSERT INTO " + table + " VALUES (1, '" + row + "')"), 0) << s.Error().text;
        ASSERT_EQ(s.Commit(), 0) << s.Error().text;
    }
    const auto [code, err] = RunProgram("SEPMEM /N " + key);
    EXPECT_EQ(code, vykbv::kExitSuccess) << err;
    const std::string plain = wire->Bytes();
    EXPECT_NE(plain.find(Ebcdic(kUser)), std::string::npos);
    EXPECT_NE(ReadableFormIn(plain, kPassword), "");
    EXPECT_NE(ReadableFormIn(plain, table), "");
    EXPECT_NE(ReadableFormIn(plain, row), "");
}

// Rows of many TLS records each: a large block arrives whole and the same as over a plain connection.
TEST_F(RemoteServerTest, LargeBlocksOverTlsArriveAsOverAPlainConnection) {
    vyktest::DrdaPeer* tls = TlsPeer();
    ASSERT_NE(tls, nullptr);
    // Every column of the system's tables beside every system table (the two servers' own tables
    // differ): some thousands of rows.
    const std::string sql = "SELECT T.TABLENAME, U.TABLENAME, C.COLUMNNUMBER, C.COLUMNNAME "
                            "FROM SYS.SYSCOLUMNS C, SYS.SYSTABLES U, SYS.SYSTABLES T "
                            "WHERE U.TABLEID = C.REFERENCEID AND U.TABLETYPE = 'S' AND T.TABLETYPE = 'S' "
                            "ORDER BY T.TABLENAME, U.TABLENAME, C.COLUMNNUMBER";
    auto read = [&](vyktest::DrdaPeer& peer, bool overTls) {
        remote::Link link;
        remote::Endpoint endpoint;
        endpoint.host = peer.Host();
        endpoint.port = peer.Port();
        endpoint.rdbName = kRdbName;
        endpoint.blockSize = remote::kMaxBlockSize;
        endpoint.tls = overTls;
        endpoint.certificateFile = ServerCertificate().string();
        remote::Failure failure;
        std::vector<std::vector<Value>> rows;
        EXPECT_TRUE(link.SignOn(endpoint, kUser, kPassword, failure)) << failure.text;
        remote::Cursor cursor;
        cursor.section = link.TakeSection();
        EXPECT_TRUE(link.Open(cursor, sql, {}, remote::kMaxBlockSize, failure)) << failure.text;
        EXPECT_GT(cursor.pending.size(), 16384u) << "one block of more than one TLS record";
        std::vector<Value> row;
        remote::RowResult r;
        while ((r = link.Next(cursor, row, failure)) == remote::RowResult::kRow) rows.push_back(row);
        EXPECT_EQ(r, remote::RowResult::kEnd) << failure.text;
        EXPECT_TRUE(link.Close(cursor, failure)) << failure.text;
        EXPECT_TRUE(link.Commit(failure)) << failure.text;
        return rows;
    };
    const auto secured = read(*tls, true);
    EXPECT_GT(secured.size(), 100u);
    EXPECT_EQ(secured, read(*peer_, false));
}

// A TLS sign-on that cannot be made safe fails with the communication error, names the server and
// the reason, and sends nothing readable: a certificate the system does not trust, one other than
// the server's, a server of another name, a server that speaks no TLS, a certificate file that is
// not there.
TEST_F(RemoteServerTest, ATlsSignOnThatCannotBeTrustedIsRefusedAndSaysWhy) {
    vyktest::DrdaPeer* tls = TlsPeer();
    ASSERT_NE(tls, nullptr);
    struct Case {
        const char* what;
        std::string host;
        vyktest::DrdaPeer* server;
        std::string certificateFile;
        std::string reason;
    };
    const Case cases[] = {
        {"the system's trust", "127.0.0.1", tls, "", "the certificate it showed was refused (self"},
        {"another certificate", "127.0.0.1", tls, OtherCertificate().string(), "the certificate it showed was refused (self"},
        {"another name", "localhost", tls, ServerCertificate().string(), "the certificate it showed was refused (hostname mismatch)"},
        {"no TLS", "127.0.0.1", peer_, ServerCertificate().string(), "it may not take TLS connections"},
        {"no file", "127.0.0.1", tls, (machine_.Path() / "none.pem").string(), "the certificate file " + (machine_.Path() / "none.pem").string() + " cannot be read (No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WireRecorder wire(c.server->Port());
        PutRemote(c.host, wire.Port(), "TLS", c.certificateFile, 5);
        Session s;
        EXPECT_NE(s.InitializeServer("REMOTE", kUser, kPassword, false, false), 0);
        EXPECT_EQ(s.Error().sqlCode, -30080) << s.Error().text;
        EXPECT_EQ(s.Error().sqlState, "58019");
        const std::string& text = s.Error().text;
        EXPECT_NE(text.find("No TLS connection to the server at " + c.host + " port " + std::to_string(wire.Port())),
                  std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_FALSE(s.SignedOn());
        for (const char* secret : {kPassword, kUser}) EXPECT_EQ(ReadableFormIn(wire.Bytes(), secret), "") << secret;
    }
    // An encryption the link does not know is no plain connection either.
    WireRecorder wire(tls->Port());
    PutRemote("127.0.0.1", wire.Port(), "SSL", "");
    Session s;
    EXPECT_NE(s.InitializeServer("REMOTE", kUser, kPassword, false, false), 0);
    EXPECT_EQ(s.Error().sqlCode, -30082) << s.Error().text;
    EXPECT_NE(s.Error().text.find("the encryption SSL of the server REMOTE is not known"), std::string::npos)
        << s.Error().text;
    EXPECT_EQ(wire.Connections(), 0);
}

// Through the report program: an untrusted certificate fails the run with its reason, and the kept
// sign-on stays, since the server never said the password was wrong.
TEST_F(RemoteServerTest, TheReportProgramRefusesAnUntrustedServerAndKeepsTheSignOn) {
    if (!vykbv::testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in is not built";
    vyktest::DrdaPeer* tls = TlsPeer();
    ASSERT_NE(tls, nullptr);
    PutRemote("127.0.0.1", tls->Port(), "TLS", ServerCertificate().string());
    KeepSignOn();
    PutRemote("127.0.0.1", tls->Port(), "TLS", OtherCertificate().string());
    vykbv::Globals g;
    ASSERT_NO_FATAL_FAILURE(PrepareProgram(g));
    const auto output = machine_.Path() / "untrusted.txt";
    const std::string key = vykbv::testing::AddFavourite(g, "Untrusted", "SELECT COUNT(*) FROM SYS.SYSTABLES",
                                                         output.string(), "REMOTE");
    ASSERT_FALSE(key.empty());
    const auto [code, err] = RunProgram("SEPMEM /N " + key);
    EXPECT_EQ(code, vykbv::kExitReportFailed) << err;
    EXPECT_NE(err.find("the certificate it showed was refused"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_FALSE(SettingsFile::Load().Server("REMOTE")->keptSignOn.empty()) << "the kept sign-on stays";
}

// A password goes readable over a plain connection only to this machine, or where the section says
// Encryption=NONE: to another host the run fails before anything is sent, and the kept sign-on stays.
TEST_F(RemoteServerTest, APlainPasswordGoesToAnotherHostOnlyWhereTheSectionSaysSo) {
    if (!vykbv::testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in is not built";
    KeepSignOn();
    // An address of the documentation's own range: no host answers there.
    const std::string elsewhere = "192.0.2.1";
    PutRemote(elsewhere, peer_->Port(), "", "", 2);
    vykbv::Globals g;
    ASSERT_NO_FATAL_FAILURE(PrepareProgram(g));
    const std::string key = vykbv::testing::AddFavourite(g, "Elsewhere", "SELECT COUNT(*) FROM SYS.SYSTABLES",
                                                         (machine_.Path() / "elsewhere.txt").string(), "REMOTE");
    ASSERT_FALSE(key.empty());
    const auto [code, err] = RunProgram("SEPMEM /N " + key);
    EXPECT_EQ(code, vykbv::kExitReportFailed) << err;
    EXPECT_NE(err.find("without TLS would send the password readable"), std::string::npos) << err;
    EXPECT_FALSE(SettingsFile::Load().Server("REMOTE")->keptSignOn.empty()) << "the kept sign-on stays";

    // Asked for by the section, the sign-on goes on to the connection (which finds no host there).
    PutRemote(elsewhere, peer_->Port(), "NONE", "", 2);
    Session direct;
    EXPECT_NE(direct.InitializeServer("REMOTE", kUser, kPassword, false, false), 0);
    EXPECT_EQ(direct.Error().sqlCode, -30080) << direct.Error().text;
    // A user id alone carries no password: it needs no TLS.
    SettingsFile settings = SettingsFile::Load();
    ServerSettings s = *settings.Server("REMOTE");
    s.encryption.clear();
    s.securityMechanism = "USRIDONL";
    settings.PutServer(s);
    ASSERT_TRUE(settings.Save());
    Session userOnly;
    EXPECT_NE(userOnly.InitializeServer("REMOTE", kUser, "", false, false), 0);
    EXPECT_EQ(userOnly.Error().sqlCode, -30080) << userOnly.Error().text;
}

// A large object's text: ASCII with Hebrew among it, cut to `bytes` on a character's edge.
std::string LobText(size_t bytes, char seed) {
    std::string out;
    out.reserve(bytes + 16);
    for (size_t n = 0; out.size() < bytes; ++n) {
        out += seed;
        out += std::to_string(n);
        out += n % 7 == 0 ? " \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D " : " ";
    }
    while (out.size() > bytes) {
        out.pop_back();
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
        if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    }
    return out;
}

std::string LobBytes(size_t bytes) {
    std::string out(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return out;
}

// Loads rows of (ID, DOC, PIC) into a table through the server's own import of large objects
// from a file beside the data file, as the server reads them itself; a size of -1 is a null.
void ImportLobs(Session& s, const std::string& table, const std::filesystem::path& folder,
                const std::vector<std::pair<std::string, std::string>>& values, const std::vector<bool>& nulls = {}) {
    std::filesystem::create_directories(folder);
    std::ofstream lobs(folder / "lobs.dat", std::ios::binary), data(folder / "data.del", std::ios::binary);
    size_t at = 0;
    auto reference = [&](const std::string& v, bool isNull) {
        const std::string r = "lobs.dat." + std::to_string(at) + "." + (isNull ? std::string("-1") : std::to_string(v.size())) + "/";
        if (!isNull) lobs << v, at += v.size();
        return r;
    };
    for (size_t i = 0; i < values.size(); ++i) {
        const bool isNull = i < nulls.size() && nulls[i];
        data << i + 1 << "," << reference(values[i].first, isNull) << "," << reference(values[i].second, isNull) << "\n";
    }
    lobs.close();
    data.close();
    ASSERT_EQ(Exec(s, "CALL SYSCS_UTIL.SYSCS_IMPORT_TABLE_LOBS_FROM_EXTFILE(NULL, '" + table + "', '" +
                          (folder / "data.del").string() + "', NULL, NULL, 'UTF-8', 0)"),
              0)
        << s.Error().text;
    ASSERT_EQ(s.Commit(), 0) << s.Error().text;
}

// Text and binary large objects of 0 bytes, 1 KB, 1 MB and 50 MB, and nulls, arrive whole as the
// externalized data after their rows: the text as its text, the bytes as they are; the text
// exports write the text whole and say of the bytes how many there are.
TEST_F(RemoteServerTest, LargeObjectsArriveWholeAndTheTextExportsWriteThem) {
    Session s;
    SignOn(s);
    const std::string t = Table("LOBS");
    ASSERT_EQ(Exec(s, "CREATE TABLE " + t + " (ID INTEGER NOT NULL, DOC CLOB(100M), PIC BLOB(100M))"), 0) << s.Error().text;
    const std::vector<size_t> sizes{0, 1024, 1024 * 1024, 50 * 1024 * 1024};
    std::vector<std::pair<std::string, std::string>> values;
    for (size_t n : sizes) values.emplace_back(LobText(n, 'a' + static_cast<char>(values.size())), LobBytes(n));
    values.emplace_back("", "");
    ImportLobs(s, UpperAscii(t), machine_.Path() / "import", values, {false, false, false, false, true});

    const int h = s.InitializeQuery(0, "SELECT ID, DOC, PIC FROM " + t + " ORDER BY ID");
    ASSERT_GT(h, 0);
    ASSERT_EQ(s.Open(h, 0), 0) << s.Error().text;
    std::vector<int> types;
    ASSERT_EQ(s.ColumnTypes(h, types), 0);
    EXPECT_EQ(types, (std::vector<int>{496, 449, 405}));
    const auto rows = AllRows(s, h);
    ASSERT_EQ(rows.size(), values.size()) << s.Error().text;
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("size " + std::to_string(sizes[i]));
        ASSERT_EQ(rows[i].size(), 3u);
        EXPECT_EQ(rows[i][0], Value(static_cast<std::int64_t>(i + 1)));
        ASSERT_TRUE(std::holds_alternative<std::string>(rows[i][1]));
        ASSERT_TRUE(std::holds_alternative<std::string>(rows[i][2]));
        EXPECT_EQ(std::get<std::string>(rows[i][1]).size(), values[i].first.size());
        EXPECT_TRUE(std::get<std::string>(rows[i][1]) == values[i].first);
        EXPECT_EQ(std::get<std::string>(rows[i][2]).size(), values[i].second.size());
        EXPECT_TRUE(std::get<std::string>(rows[i][2]) == values[i].second);
    }
    EXPECT_EQ(rows.back(), (std::vector<Value>{std::int64_t{5}, std::monostate{}, std::monostate{}}));

    // The delimited text and the HTML page, read back whole.
    DelimitedOptions options;
    options.file = machine_.Path() / "lobs.txt";
    options.delimiter = "\t";
    options.qualifier = "";
    options.headings = false;
    ASSERT_EQ(s.ExportDelimited(h, options), 0) << s.Error().text;
    const std::string text = ReadWhole(options.file);
    std::string expected;
    for (size_t i = 0; i < sizes.size(); ++i)
        expected += std::to_string(i + 1) + "\t" + values[i].first + "\t[BLOB, " + std::to_string(sizes[i]) + " bytes]\r\n";
    expected += "5\t\t\r\n";
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << text.substr(0, 300);
    ASSERT_EQ(s.ExportHtml(h, machine_.Path() / "lobs.htm", true), 0) << s.Error().text;
    const std::string html = ReadWhole(machine_.Path() / "lobs.htm");
    EXPECT_NE(html.find(">" + values[3].first + "<"), std::string::npos);
    EXPECT_NE(html.find("[BLOB, 52428800 bytes]"), std::string::npos);
    s.FreeQuery(h);
}

// Text that meets every edge of the pieces a large object is copied in (256 KB from its temporary
// file, 1 MB to the output file) with a character split across it, a qualifier and the HTML
// specials beside it, goes to the delimited text in UTF-8 and in the ANSI code page and to the HTML
// page exactly as the fetch gives it, for a value of exactly one piece, one byte more, and none;
// and again the same on a second export of the open query and on a query opened afresh.
TEST_F(RemoteServerTest, LargeObjectsSplitIntoPiecesAreWrittenExactlyAndAgainOnARerun) {
    Session s;
    SignOn(s);
    const std::string t = Table("LOBEDGES");
    ASSERT_EQ(Exec(s, "CREATE TABLE " + t + " (ID INTEGER NOT NULL, DOC CLOB(10M), PIC BLOB(10M))"), 0) << s.Error().text;
    constexpr size_t kPiece = 256 * 1024, kChunk = 1024 * 1024;
    const std::string shin = "\xD7\xA9";   // two bytes in UTF-8, one in the ANSI code page
    auto upTo = [&](std::string text, size_t edge, const std::string& across) {
        // `across` begins one byte before `edge`.
        text.append(edge - 1 - text.size(), 'x');
        return text + across;
    };
    std::string edges = upTo("", kPiece, shin + "\"<&>");
    edges = upTo(edges, 2 * kPiece, "\"" + shin);
    edges = upTo(edges, kChunk - 40, shin + "\"\"");
    for (size_t at = kChunk; at < 3 * kChunk; at += kPiece / 4) edges = upTo(edges, at, shin + "\"");
    const std::vector<std::pair<std::string, std::string>> values{
        {std::string(kPiece, 'a'), LobBytes(kPiece)},
        {std::string(kPiece, 'b') + "c", LobBytes(kPiece + 1)},
        {edges, ""},
        {"", LobBytes(3)},
    };
    ImportLobs(s, UpperAscii(t), machine_.Path() / "import", values);

    std::string csv = "\"ID\",\"DOC\",\"PIC\"\r\n", html;
    for (size_t i = 0; i < values.size(); ++i) {
        std::string quoted;
        for (char c : values[i].first) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        std::string escaped;
        for (char c : values[i].first)
            escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
        const std::string blob = "[BLOB, " + std::to_string(values[i].second.size()) + " bytes]";
        csv += std::to_string(i + 1) + ",\"" + quoted + "\",\"" + blob + "\"\r\n";
        html += "<tr><td>" + std::to_string(i + 1) + "</td><td>" + escaped + "</td><td>" + blob + "</td></tr>\n";
    }
    const std::string ansi = vyk::codepage::Utf8ToAnsi(csv);
    ASSERT_NE(ansi.size(), csv.size());

    for (int opening = 1; opening <= 2; ++opening) {
        const int h = s.InitializeQuery(0, "SELECT ID, DOC, PIC FROM " + t + " ORDER BY ID");
        ASSERT_GT(h, 0);
        ASSERT_EQ(s.Open(h, 0), 0) << s.Error().text;
        if (opening == 2) {
            // The fetch gives each value whole, as it was stored.
            const auto rows = AllRows(s, h);
            ASSERT_EQ(rows.size(), values.size()) << s.Error().text;
            for (size_t i = 0; i < values.size(); ++i) {
                EXPECT_TRUE(rows[i][1] == Value(values[i].first)) << "row " << i + 1;
                EXPECT_TRUE(rows[i][2] == Value(values[i].second)) << "row " << i + 1;
            }
        }
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE("opening " + std::to_string(opening) + ", export " + std::to_string(run));
            for (const int codePage : {65001, 1255}) {
                DelimitedOptions options;
                options.file = machine_.Path() / "edges.txt";
                options.codePage = codePage;
                options.schemaSection = false;
                ASSERT_EQ(s.ExportDelimited(h, options), 0) << s.Error().text;
                const std::string text = ReadWhole(options.file);
                const std::string& wanted = codePage == 1255 ? ansi : csv;
                EXPECT_EQ(text.size(), wanted.size()) << "code page " << codePage;
                EXPECT_TRUE(text == wanted) << "code page " << codePage << ": first difference at "
                                            << std::mismatch(text.begin(), text.end(), wanted.begin(), wanted.end()).first - text.begin();
            }
            ASSERT_EQ(s.ExportHtml(h, machine_.Path() / "edges.htm", false), 0) << s.Error().text;
            const std::string page = ReadWhole(machine_.Path() / "edges.htm");
            const size_t table = page.find("<table border=\"1\">\n");
            ASSERT_NE(table, std::string::npos);
            EXPECT_TRUE(page.compare(table + 19, html.size(), html) == 0) << page.substr(table, 200);
        }
        s.FreeQuery(h);
    }
}
