// Sign-ons of unattended runs, through the programs a person starts: two machine folders share
// one embedded server whose accounts the product's own program made; one workstation forges
// accounts in its settings, the other keeps a sign-on and has its machine folder copied.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/testing/machine_folder.h"
#include "platform/vykwin/engine.h"
#include "platform/vykwin/password.h"
#include "platform/vykwin/public_package.h"
#include "platform/vykwin/server_store.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/tests/package_sections.h"
#include "platform/win32/codepage.h"
#include "vykbv/core/Brand.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"

namespace vykbv {
namespace {

using vyk::vykwin::Session;
using vyk::vykwin::SettingsFile;
using vyk::vykwin::Value;

class SignOnRunsTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        if (!testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in or the cancel server is not built";
        g.AppEXEName = "vykbv";
        SetBrandSettings(g);
        ASSERT_TRUE(testing::LogToFolder(g, machine_.Path()));
    }
    using Result = testing::ProgramResult;
    static Result Run(const std::filesystem::path& home, const std::string& program, const std::string& arguments,
                      const std::string& input = "") {
        return testing::RunProgram(home, program, arguments, input);
    }
    // Points the process (the registry store, the product) at another machine folder.
    static void Use(const std::filesystem::path& home) { setenv("VYK_HOME", home.c_str(), 1); }
    // A second machine folder whose server list names the first one's sample server file.
    std::filesystem::path SecondWorkstation(const std::map<std::string, std::string>& extra = {}) {
        const std::filesystem::path first = machine_.Path();
        const std::filesystem::path database = SettingsFile::Load().Server("SAMPLE")->database;
        const std::filesystem::path second = first.string() + "-second";
        std::filesystem::create_directories(second / "vykwin");
        std::ofstream ini(second / "vykwin" / "vykwin.ini", std::ios::binary);
        ini << "[Servers]\r\n1=SAMPLE\r\n\r\n[SAMPLE]\r\nDatabase=" << database.string() << "\r\n";
        for (const auto& [k, v] : extra) ini << k << "=" << v << "\r\n";
        ini.close();
        Use(second);
        EXPECT_TRUE(testing::RegisterProductAndCancelServer());
        Use(first);
        return second;
    }
    // A run list of one favourite on the sample server, made in the machine folder `home`, whose
    // error log stays there too.
    std::string RunList(const std::filesystem::path& home, const std::filesystem::path& output) {
        Use(home);
        EXPECT_TRUE(testing::LogToFolder(g, home));
        EXPECT_FALSE(testing::AddFavourite(g, "City customers", "Q.CUSTOMER_LIST", output.string()).empty());
        const auto list = home / "reports.VKS";
        std::ofstream(list, std::ios::binary) << "City customers\r\n";
        Use(machine_.Path());
        return "'" + list.string() + "'";
    }
    void TearDown() override {
        Use(machine_.Path());
        std::error_code ec;
        for (const char* suffix : {"-second", "-copy"}) std::filesystem::remove_all(machine_.Path().string() + suffix, ec);
    }
    Globals g;
};

TEST_F(SignOnRunsTest, AccountsForgedInAWorkstationsSettingsSignNobodyOn) {
    ASSERT_FALSE(Session().ServerList().empty());
    // The server's first account, then a second one that the first admits.
    ASSERT_EQ(Run(machine_.Path(), "vykwin", "/adduser SAMPLE ANNA", "anna-pw\n").code, 0);
    ASSERT_EQ(Run(machine_.Path(), "vykwin", "/adduser SAMPLE BEN", "ANNA\nanna-pw\nben-pw\n").code, 0);
    EXPECT_NE(Run(machine_.Path(), "vykwin", "/adduser SAMPLE EVE", "BEN\nguess\neve-pw\n").code, 0)
        << "only an account's own password admits another";

    // The second workstation claims ANNA every way its settings file once allowed.
    const std::string forged = vyk::vykwin::HashPassword("forged");
    const auto second = SecondWorkstation({{"SignOnRequired", "0"}, {"UserID", "ANNA"}, {"PasswordHash", forged},
                                           {"Account.ANNA", forged}, {"Account.MALLORY", forged}});
    EXPECT_NE(Run(second, "vykwin", "/adduser SAMPLE ANNA", "forged\nnew-pw\n").code, 0)
        << "a password changes only with the account's own";
    const auto output = second / "customers.txt";
    const std::string list = RunList(second, output);
    for (int run = 0; run < 2; ++run) {
        const Result r = Run(second, "vykbv", list);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("needs a sign-on, and none is kept for it on this computer"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("[unattended] input"), std::string::npos) << "nobody is asked: " << r.err;
        EXPECT_EQ(r.err.find("לשמור את ההתחברות"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
    Use(second);
    for (const auto& [user, password] : std::vector<std::pair<std::string, std::string>>{
             {"ANNA", "forged"}, {"MALLORY", "forged"}, {"ANNA", ""}}) {
        Session s;
        EXPECT_NE(s.InitializeServer("SAMPLE", user, password, false, false), 0) << user;
        EXPECT_EQ(s.Error().sqlCode, -30082) << s.Error().text;
    }

    // BEN, signed on from the second workstation with his own password, sends the package's
    // sections straight to the server against ANNA's private folder: he reads no report of it and
    // changes nothing.
    {
        Use(machine_.Path());
        Session anna;
        ASSERT_EQ(anna.InitializeServer("SAMPLE", "ANNA", "anna-pw", false, false), 0) << anna.Error().text;
        auto run = [](Session& s, int section, const std::vector<Value>& inputs, std::vector<std::vector<Value>>* rows) {
            return vyk::vykwin::testing::RunSection(s, section, inputs, rows);
        };
        const std::string root = " ROOT";
        ASSERT_EQ(run(anna, 125, {root, std::string("TOP"), std::string("Open1\r0\r"), std::int64_t(0), std::string("S0")}, nullptr), 0);
        ASSERT_EQ(run(anna, 125, {std::string("0"), root, std::string("Description\rPay\rQuery\rQ.SALARIES\r"),
                                  std::int64_t(0), std::string("S1")}, nullptr), 0);
        ASSERT_EQ(run(anna, 126, {std::string("0"), root, std::string("Y"), std::string("Y"), std::string("Y")}, nullptr), 0);
        ASSERT_EQ(run(anna, 145, {std::string("0"), root, std::string("BEN"), std::string("N"), std::string("N"),
                                  std::string("N"), std::string("ANNA")}, nullptr), 0);
        ASSERT_EQ(anna.Commit(), 0) << anna.Error().text;

        Use(second);
        Session ben;
        ASSERT_EQ(ben.InitializeServer("SAMPLE", "BEN", "ben-pw", false, false), 0) << ben.Error().text;
        for (const auto& [section, inputs] : std::vector<std::pair<int, std::vector<Value>>>{
                 {124, {std::string("0"), root, std::string("0:%")}}, {123, {root}}, {144, {}}}) {
            std::vector<std::vector<Value>> rows;
            ASSERT_EQ(run(ben, section, inputs, &rows), 0) << section << ben.Error().text;
            bool titled = false;
            for (const auto& row : rows) {
                const std::string data = std::get<std::string>(row[3]);
                EXPECT_EQ(data.find("SALARIES"), std::string::npos) << "section " << section << " gives the report";
                titled = titled || data == "Description\rPay\r";
            }
            EXPECT_TRUE(titled) << "section " << section << " places the folder in the tree";
            ben.Rollback();
        }
        // The root row rewritten without ANNA's folder and with a look-alike of his own.
        std::vector<std::vector<Value>> rows;
        ASSERT_EQ(run(ben, 144, {}, &rows), 0);
        ASSERT_EQ(run(ben, 146, {std::string("TOP"), std::string("Open1\r1\r"), std::string("S7"), root, std::string("TOP"),
                                 std::int64_t(0)}, nullptr), 0)
            << ben.Error().text;
        EXPECT_EQ(run(ben, 125, {std::string("1"), root, std::string("Description\rPay\r"), std::int64_t(0),
                                 std::string("S7")}, nullptr), 0);
        EXPECT_NE(ben.Commit(), 0);
        EXPECT_EQ(ben.Error().sqlState, "42501") << ben.Error().text;
        // Nor by a commit of his own.
        ASSERT_EQ(run(ben, 144, {}, &rows), 0);
        ASSERT_EQ(run(ben, 146, {std::string("TOP"), std::string("Open1\r1\r"), std::string("S8"), root, std::string("TOP"),
                                 std::int64_t(0)}, nullptr), 0);
        const int commit = ben.InitializeQuery(0, "COMMIT");
        if (commit > 0) {
            EXPECT_NE(ben.Execute(commit), 0);
            ben.FreeQuery(commit);
        }
        ben.Rollback();
        // Adding his own folder beside hers is his to do.
        ASSERT_EQ(run(ben, 144, {}, &rows), 0);
        ASSERT_EQ(run(ben, 146, {std::string("TOP"), std::string("Open1\r0\rOpen2\r1\r"), std::string("S9"), root,
                                 std::string("TOP"), std::int64_t(0)}, nullptr), 0);
        ASSERT_EQ(run(ben, 125, {std::string("1"), root, std::string("Description\rBen's\r"), std::int64_t(0),
                                 std::string("S9")}, nullptr), 0);
        EXPECT_EQ(ben.Commit(), 0) << ben.Error().text;

        Use(machine_.Path());
        ASSERT_EQ(run(anna, 144, {}, &rows), 0);
        std::vector<std::string> seen;
        for (const auto& row : rows) seen.push_back(std::get<std::string>(row[0]) + "=" + std::get<std::string>(row[3]));
        EXPECT_EQ(seen, (std::vector<std::string>{" ROOT=Open1\r0\rOpen2\r1\r", "0=Description\rPay\rQuery\rQ.SALARIES\r",
                                                  "1=Description\rBen's\r"}));
    }
}

TEST_F(SignOnRunsTest, AKeptPasswordServesOnlyTheMachineFolderThatKeptIt) {
    ASSERT_FALSE(Session().ServerList().empty());
    ASSERT_EQ(Run(machine_.Path(), "vykwin", "/adduser SAMPLE ANNA", "anna-pw\n").code, 0);
    {
        Session s;
        s.SetSignOnPrompt([](const std::string&, std::string& user, std::string& password, bool& keep) {
            user = "anna";
            password = "anna-pw";
            keep = true;
            return true;
        });
        ASSERT_EQ(s.InitializeServer("SAMPLE", "", "", true, false), 0) << s.Error().text;
    }
    const std::filesystem::path key = vyk::vykwin::KeptSignOnKeyFile();
    ASSERT_TRUE(std::filesystem::exists(key));
    EXPECT_NE(std::filesystem::relative(key, machine_.Path()).string().rfind("..", 0), std::string::npos)
        << key << " lies outside the machine folder";
    const std::string keyBytes = testing::ReadFile(key);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(machine_.Path())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(testing::ReadFile(entry.path()).find(keyBytes), std::string::npos) << entry.path();
        }
    }

    // Unattended runs of this machine folder sign on with it, run after run.
    const auto output = machine_.Path() / "customers.txt";
    const std::string list = RunList(machine_.Path(), output);
    for (int run = 0; run < 2; ++run) {
        std::filesystem::remove(output);
        const Result r = Run(machine_.Path(), "vykbv", list);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(testing::ReadFile(output).find("Customer 0001"), std::string::npos);
    }

    // A copy of the machine folder, with the key file copied into it where the key used to lie and
    // beside its settings: the kept password opens nowhere but where it was kept.
    const std::filesystem::path copy = machine_.Path().string() + "-copy";
    std::filesystem::copy(machine_.Path(), copy, std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(key, copy / "vykwin" / "signon.key");
    std::filesystem::copy_file(key, copy / "vykwin" / key.filename());
    const auto copied = copy / "copied.txt";
    const std::string copiedList = RunList(copy, copied);
    const Result r = Run(copy, "vykbv", copiedList);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("cannot be opened here"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[unattended] input"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(copied));
    Use(copy);
    EXPECT_FALSE(SettingsFile::Load().Server("SAMPLE")->keptSignOn.empty()) << "left for the place that can open it";
    Use(machine_.Path());
    EXPECT_EQ(Run(machine_.Path(), "vykbv", list).code, 0) << "the original still signs on";
}

// The sign-on a person types in the product's prompt and keeps, in the machine folder `home`.
void KeepSignOn(const std::filesystem::path& home, const std::string& user, const std::string& password) {
    setenv("VYK_HOME", home.c_str(), 1);
    Session s;
    s.SetSignOnPrompt([&](const std::string&, std::string& u, std::string& p, bool& keep) {
        u = user;
        p = password;
        keep = true;
        return true;
    });
    EXPECT_EQ(s.InitializeServer("SAMPLE", "", "", true, false), 0) << s.Error().text;
}

// The text of a query of the server's catalogue, read beside the product as another client would.
std::string CatalogueText(const std::string& owner, const std::string& name) {
    sqlite3* db = nullptr;
    std::string text = "(none)";
    if (sqlite3_open_v2(SettingsFile::Load().Server("SAMPLE")->database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT TEXT FROM VYKWIN_OBJECTS WHERE OWNER = ?1 AND NAME = ?2", -1, &st, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(st, 1, owner.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return text;
}

// Two workstations on one server: BEN, who may read, tries to make ANNA's stored query his, with a
// statement of a local query his run list runs and through the product's own save and delete. The
// server refuses each, and ANNA's next run gives her own result.
TEST_F(SignOnRunsTest, OneUserRewritesNoOtherUsersStoredQuery) {
    ASSERT_FALSE(Session().ServerList().empty());
    ASSERT_EQ(Run(machine_.Path(), "vykwin", "/adduser SAMPLE ANNA", "anna-pw\n").code, 0);
    ASSERT_EQ(Run(machine_.Path(), "vykwin", "/adduser SAMPLE BEN", "ANNA\nanna-pw\nben-pw\n").code, 0);
    const auto second = SecondWorkstation();

    // ANNA keeps a query of her own on the server and runs it from her run list.
    KeepSignOn(machine_.Path(), "ANNA", "anna-pw");
    {
        Session anna;
        ASSERT_EQ(anna.InitializeServer("SAMPLE", "ANNA", "anna-pw", false, false), 0) << anna.Error().text;
        ASSERT_EQ(anna.CopyObject("Q", "CUSTOMER_LIST", "ANNA", "MY_CUSTOMERS", anna, false), 0) << anna.Error().text;
    }
    const std::string hers = CatalogueText("ANNA", "MY_CUSTOMERS");
    ASSERT_NE(hers.find("FROM CUSTOMERS"), std::string::npos) << hers;
    const auto output = machine_.Path() / "mine.txt";
    ASSERT_FALSE(testing::AddFavourite(g, "My customers", "ANNA.MY_CUSTOMERS", output.string()).empty());
    const auto annaList = machine_.Path() / "anna.VKS";
    std::ofstream(annaList, std::ios::binary) << "My customers\r\n";
    const std::string annaRun = "'" + annaList.string() + "'";
    Result r = Run(machine_.Path(), "vykbv", annaRun);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_NE(testing::ReadFile(output).find("Customer 0001"), std::string::npos);

    // BEN's local query rewrites her query's text, run from his run list on the second workstation.
    KeepSignOn(second, "BEN", "ben-pw");
    const auto rewrite = second / "rewrite.QRY";
    std::ofstream(rewrite, std::ios::binary)
        << "UPDATE VYKWIN_OBJECTS SET TEXT = 'SELECT NAME, SALARY FROM STAFF' WHERE OWNER = 'ANNA'\r\n"
           "--%Warning=Written by Vyk for Windows: edit only the SQL text above this line.\r\n"
           "--%Server=SAMPLE\r\n--%StaticSQL=0\r\n--%Verb=UPDATE\r\n--%NumVars=0\r\n";
    Use(second);
    const auto benOutput = second / "rewrite.txt";
    ASSERT_FALSE(testing::AddFavourite(g, "Rewrite", rewrite.string(), benOutput.string()).empty());
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", "bUseErrorTextFile", "1"));
    ASSERT_TRUE(testing::LogToFolder(g, second));
    const auto benList = second / "ben.VKS";
    std::ofstream(benList, std::ios::binary) << "Rewrite\r\n";
    Use(machine_.Path());
    for (int run = 0; run < 2; ++run) {
        std::filesystem::remove(second / "Vyk_BvLog.txt");
        r = Run(second, "vykbv", "'" + benList.string() + "'");
        EXPECT_EQ(r.code, 2) << r.err;
        const std::string log = vyk::codepage::AnsiToUtf8(testing::ReadFile(second / "Vyk_BvLog.txt"));
        EXPECT_NE(log.find("SQL error -551 (SQLSTATE 42501)"), std::string::npos) << "the product's refusal: " << log;
        EXPECT_EQ(CatalogueText("ANNA", "MY_CUSTOMERS"), hers);
    }

    // The product's save and delete, asked for by BEN, with and without her name as the owner.
    {
        Use(second);
        Session ben;
        ASSERT_EQ(ben.InitializeServer("SAMPLE", "", "", false, false), 0) << ben.Error().text;
        EXPECT_NE(ben.CopyObject("Q", "NO_ORDERS", "ANNA", "MY_CUSTOMERS", ben, true), 0);
        EXPECT_EQ(ben.Error().sqlState, "42501") << ben.Error().text;
        EXPECT_NE(ben.SaveObject({"anna", "MY_CUSTOMERS", "", "SELECT NAME, SALARY FROM STAFF", vyk::vykwin::kQueries}, true), 0);
        EXPECT_NE(ben.SaveObject({"ANNA", "ANOTHER", "", "SELECT NAME, SALARY FROM STAFF", vyk::vykwin::kQueries}, false), 0)
            << "nothing new in her name either";
        for (const char* name : {"ANNA.MY_CUSTOMERS", "MY_CUSTOMERS", "anna.my_customers"}) {
            EXPECT_NE(ben.DeleteObject(name), 0) << name;
            EXPECT_EQ(ben.Error().sqlState, "42501") << name << ": " << ben.Error().text;
        }
        ben.Rollback();
        // His own are his to save and delete.
        ASSERT_EQ(ben.CopyObject("Q", "NO_ORDERS", "BEN", "MY_CUSTOMERS", ben, false), 0) << ben.Error().text;
        EXPECT_NE(ben.DeleteObject("MY_CUSTOMERS"), 0) << "the name without owner also names hers";
        EXPECT_EQ(ben.DeleteObject("BEN.MY_CUSTOMERS"), 0) << ben.Error().text;
        Use(machine_.Path());
    }
    EXPECT_EQ(CatalogueText("ANNA", "MY_CUSTOMERS"), hers);
    EXPECT_EQ(CatalogueText("BEN", "MY_CUSTOMERS"), "(none)");

    // Her next run gives her own result.
    std::filesystem::remove(output);
    r = Run(machine_.Path(), "vykbv", annaRun);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string mine = testing::ReadFile(output);
    EXPECT_NE(mine.find("Customer 0001"), std::string::npos) << mine;
    EXPECT_EQ(mine.find("Employee"), std::string::npos) << mine;
}

// A server whose accounts an older program stored as they were typed: an id with blanks at its ends
// beside the user's own is no second account; the account in its normal form is the user, and the
// user's next change of password leaves one row for her.
TEST_F(SignOnRunsTest, AccountsAnOlderProgramStoredWithBlanksAreTheirUsersOwn) {
    ASSERT_FALSE(Session().ServerList().empty());
    ASSERT_EQ(Run(machine_.Path(), "vykwin", "/adduser SAMPLE ANNA", "anna-pw\n").code, 0);
    ASSERT_EQ(Run(machine_.Path(), "vykwin", "/adduser SAMPLE CARL", "ANNA\nanna-pw\ncarl-pw\n").code, 0);
    const auto database = SettingsFile::Load().Server("SAMPLE")->database;
    const auto exec = [&](const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    };
    // The rows an older program let a reader add: "ANNA " with his password, and " DANA" for a user
    // who has no other row.
    exec("INSERT INTO VYKWIN_ACCOUNTS VALUES('ANNA ', '" + vyk::vykwin::HashPassword("ben-pw") + "'), (' dana', '" +
         vyk::vykwin::HashPassword("dana-pw") + "')");
    const auto accounts = [&] {
        std::map<std::string, std::string> read;
        std::string error;
        EXPECT_TRUE(vyk::vykwin::ReadServerAccounts(*SettingsFile::Load().Server("SAMPLE"), read, &error)) << error;
        std::vector<std::string> ids;
        for (const auto& [id, verifier] : read) ids.push_back(id);
        return ids;
    };
    EXPECT_EQ(accounts(), (std::vector<std::string>{"ANNA", "CARL", "DANA"}));
    const struct {
        const char* user;
        const char* password;
        bool signsOn;
    } cases[] = {
        {"ANNA ", "ben-pw", false}, {"ANNA", "ben-pw", false}, {"ANNA ", "anna-pw", true},
        {"dana", "dana-pw", true},  {" DANA ", "dana-pw", true}, {"CARL\t", "carl-pw", true},
    };
    for (const auto& c : cases) {
        Session s;
        EXPECT_EQ(s.InitializeServer("SAMPLE", c.user, c.password, false, false) == 0, c.signsOn)
            << "[" << c.user << "] " << s.Error().text;
    }
    // The vykbv path: a sign-on kept as typed, with blanks, serves the run list as ANNA.
    KeepSignOn(machine_.Path(), " anna ", "anna-pw");
    EXPECT_EQ(SettingsFile::Load().Server("SAMPLE")->keptUser, "ANNA");
    const auto output = machine_.Path() / "customers.txt";
    const Result run = Run(machine_.Path(), "vykbv", RunList(machine_.Path(), output));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(testing::ReadFile(output).find("Customer 0001"), std::string::npos);

    // ANNA's change of password keeps one row for her, in the normal form.
    ASSERT_EQ(Run(machine_.Path(), "vykwin", "/adduser SAMPLE ANNA", "anna-pw\nnew-pw\n").code, 0);
    EXPECT_EQ(accounts(), (std::vector<std::string>{"ANNA", "CARL", "DANA"}));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM VYKWIN_ACCOUNTS WHERE USERID LIKE '%ANNA%'", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
    Session s;
    EXPECT_NE(s.InitializeServer("SAMPLE", "ANNA ", "ben-pw", false, false), 0);
    EXPECT_EQ(s.InitializeServer("SAMPLE", "ANNA ", "new-pw", false, false), 0) << s.Error().text;
}

// A private session bus with a Secret Service on it (platform/testing/secret_service_peer.py), both
// stopped by their process ids when the object goes.
class SecretServicePeer {
public:
    explicit SecretServicePeer(const std::filesystem::path& folder) : store_(folder / "secrets.json") {
        std::filesystem::create_directories(folder);
        const std::filesystem::path socket = folder / "bus";
        address_ = "unix:path=" + socket.string();
        bus_ = Start({"/usr/bin/dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--address=" + address_,
                      "--nofork", "--nopidfile"});
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        service_ = Start({"/usr/bin/python3", (vyktest::SourceDir() / "platform/testing/secret_service_peer.py").string(),
                          store_.string()});
        for (int i = 0; i < 200 && !std::filesystem::exists(store_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~SecretServicePeer() {
        for (pid_t pid : {service_, bus_}) {
            if (pid <= 0) continue;
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    bool Running() const { return std::filesystem::exists(store_); }
    // What the service keeps, as its JSON file says.
    std::string Kept() const { return testing::ReadFile(store_); }
    const std::string& Address() const { return address_; }

private:
    static pid_t Start(std::vector<std::string> args) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }
    std::filesystem::path store_;
    std::string address_;
    pid_t bus_ = -1, service_ = -1;
};

TEST_F(SignOnRunsTest, AKeptPasswordsKeyGoesToTheDesktopsSecretStoreWhenTheSessionHasOne) {
    if (access("/usr/bin/dbus-daemon", X_OK) != 0 || std::system("/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null") != 0)
        GTEST_SKIP() << "no session bus or its Python binding here";
    ASSERT_FALSE(Session().ServerList().empty());
    ASSERT_EQ(Run(machine_.Path(), "vykwin", "/adduser SAMPLE ANNA", "anna-pw\n").code, 0);
    const auto output = machine_.Path() / "customers.txt";
    const std::string list = RunList(machine_.Path(), output);
    const std::string noBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    {
        SecretServicePeer peer(machine_.Path().string() + "-config/session");
        ASSERT_TRUE(peer.Running());
        Session s;
        s.SetSignOnPrompt([](const std::string&, std::string& user, std::string& password, bool& keep) {
            user = "ANNA";
            password = "anna-pw";
            keep = true;
            return true;
        });
        ASSERT_EQ(s.InitializeServer("SAMPLE", "", "", true, false), 0) << s.Error().text;
        EXPECT_FALSE(std::filesystem::exists(vyk::vykwin::KeptSignOnKeyFile())) << "no key file beside the store";
        const std::string kept = peer.Kept();
        EXPECT_NE(kept.find("org.vyk.KeptSignOnKey"), std::string::npos) << kept;
        EXPECT_EQ(kept.find("anna-pw"), std::string::npos) << "the store holds the key, not the password";
        // The report program's unattended runs in this session sign on with it, run after run.
        for (int run = 0; run < 2; ++run) {
            std::filesystem::remove(output);
            const Result r = Run(machine_.Path(), "vykbv", list);
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_NE(testing::ReadFile(output).find("Customer 0001"), std::string::npos);
        }
    }
    // Without the session its key is out of reach: the run fails at once and says so.
    setenv("DBUS_SESSION_BUS_ADDRESS", noBus.c_str(), 1);
    std::filesystem::remove(output);
    const Result r = Run(machine_.Path(), "vykbv", list);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("cannot be opened here"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(output));
}

} // namespace
} // namespace vykbv
