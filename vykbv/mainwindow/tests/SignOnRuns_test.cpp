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

#include "platform/testing/machine_folder.h"
#include "platform/vykwin/engine.h"
#include "platform/vykwin/password.h"
#include "platform/vykwin/public_package.h"
#include "platform/vykwin/server_store.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/tests/package_sections.h"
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
    struct Result {
        int code = -1;
        std::string err;
    };
    // Runs a program of the build in the machine folder `home` with its arguments (quoted for the
    // shell) and the text on standard input.
    static Result Run(const std::filesystem::path& home, const std::string& program, const std::string& arguments,
                      const std::string& input = "") {
        const auto in = home / "stdin.txt", err = home / "stderr.txt";
        std::ofstream(in, std::ios::binary) << input;
        const std::string command = "cd '" + home.string() + "' && VYK_HOME='" + home.string() + "' timeout 120 '" +
                                    (vyktest::BuildDir() / "bin" / program).string() + "' " + arguments + " <'" +
                                    in.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = testing::ReadFile(err);
        return r;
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
        EXPECT_EQ(r.err.find("Keep this sign-on"), std::string::npos) << r.err;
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
