// The public-report package on a remote server, against a real server on loopback that checks its
// users' passwords itself: the cases every server shares, its tables made in the server's database on
// first use and left out of the server's table list, and a user who may not make or read them told so.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/testing/drda_peer.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/tests/session_statements.h"
#include "platform/vykwin/tests/public_package_cases.h"

namespace vyk::vykwin {
namespace {

const std::map<std::string, std::string> kUsers{{"ANNA", "anna-pw"}, {"BEN", "ben-pw"}};

// A server's folder made for this run alone and removed when it ends. A folder named after the
// process id outlived its run, and a later run given the same id found the old run's databases in
// it (its "fresh" databases already held public folders).
class PeerHome {
public:
    explicit PeerHome(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / ("vykwin-package-" + name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make the folder " + pattern);
        path_ = pattern;
    }
    ~PeerHome() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PeerHome(const PeerHome&) = delete;
    PeerHome& operator=(const PeerHome&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One server for the program's tests, stopped when the program ends and its folder removed after;
// each test has a database of its own on it, so every test starts without public folders.
struct Shared {
    PeerHome home{"shared"};
    vyktest::DrdaPeer peer{home.Path(), std::chrono::seconds(120), kUsers};
};

vyktest::DrdaPeer& SharedPeer() {
    static const std::unique_ptr<Shared> shared = std::make_unique<Shared>();
    return shared->peer;
}

std::string FreshDatabase() {
    static int made = 0;
    return "pk" + std::to_string(++made) + ";create=true";
}

void ListRemote(int port, const std::string& rdbName) {
    ASSERT_FALSE(Session().ServerList().empty());
    SettingsFile settings = SettingsFile::Load();
    ServerSettings remote;
    remote.name = "DERBY";
    remote.database = SettingsFile::Path().parent_path() / "servers" / "DERBY.db";
    remote.host = "127.0.0.1";
    remote.port = port;
    remote.rdbName = rdbName;
    settings.PutServer(remote);
    ASSERT_TRUE(settings.Save());
}

using vyk::vykwin::testing::Exec;

} // namespace

void testing::SignOnPackageUsers(Session& anna, Session& ben) {
    if (!vyktest::DrdaPeer::Available()) GTEST_SKIP() << "no DRDA server on this machine";
    ListRemote(SharedPeer().Port(), FreshDatabase());
    ASSERT_EQ(anna.InitializeServer("DERBY", "ANNA", "anna-pw", false, false), 0) << anna.Error().text;
    ASSERT_EQ(ben.InitializeServer("DERBY", "BEN", "ben-pw", false, false), 0) << ben.Error().text;
}

namespace {

TEST_F(PublicPackageTest, TheFoldersAreTheServersAndOutOfItsTableList) {
    PublishFolder("Y", "N");
    // A session that signs on afresh (as a second workstation would) reads what ANNA committed.
    Session again;
    ASSERT_EQ(again.InitializeServer("DERBY", "BEN", "ben-pw", false, false), 0) << again.Error().text;
    EXPECT_EQ(RootData(again), (std::vector<std::string>{" ROOT=Open1\r0\r", "0=Description\rShared\r"}));
    const int h = again.InitializeQuery(0, "SELECT COUNT(*) FROM VYKBV.VYKBV_PF_RIGHTS");
    ASSERT_GT(h, 0);
    ASSERT_EQ(again.Open(h, 0), 0) << again.Error().text;
    Rows rows;
    long count = 10;
    ASSERT_EQ(again.FetchNextRows(h, rows, count), 0);
    EXPECT_EQ(rows, (Rows{{std::int64_t(2)}})) << "ANNA's own grant and BEN's";
    again.FreeQuery(h);
    std::vector<std::pair<std::string, std::string>> tables;
    ASSERT_EQ(again.ObjectList("%", "%", kTables, tables), 0) << again.Error().text;
    for (const auto& [name, comment] : tables) EXPECT_NE(name.rfind("VYKBV.", 0), 0u) << name;
}

// The server's own authorization decides who may make and read the folders' tables.
TEST(RemotePublicPackage, AUserWhoMayNotMakeOrReadTheTablesIsToldWhy) {
    if (!vyktest::DrdaPeer::Available()) GTEST_SKIP() << "no DRDA server on this machine";
    vyktest::FreshMachineFolder machine;
    const PeerHome home("authorized");
    vyktest::DrdaPeer peer(home.Path(), std::chrono::seconds(120), kUsers, {"-Dderby.database.sqlAuthorization=true"});
    // ANNA makes the database, so she owns it and the folders' tables her sign-on makes.
    ListRemote(peer.Port(), "auth;create=true");
    Session anna, ben;
    ASSERT_EQ(anna.InitializeServer("DERBY", "ANNA", "anna-pw", false, false), 0) << anna.Error().text;
    ASSERT_EQ(ben.InitializeServer("DERBY", "BEN", "ben-pw", false, false), 0) << ben.Error().text;
    EXPECT_LT(ben.InitializeStaticQuery(kPublicCollection, kPublicPackageName, kPublicConsistencyToken, "144"), 0);
    EXPECT_NE(ben.Error().text.find("The public folders of server DERBY cannot be read"), std::string::npos)
        << ben.Error().text;
    EXPECT_EQ(ben.Error().sqlState, "42502") << ben.Error().text;

    // Without the tables, BEN may not make them in a schema that is not his.
    for (const char* table : {"VYKBV_PF_NODES", "VYKBV_PF_RIGHTS", "VYKWIN_USERS"})
        ASSERT_EQ(Exec(anna, std::string("DROP TABLE VYKBV.") + table), 0) << anna.Error().text;
    ASSERT_EQ(anna.Commit(), 0);
    Session late;
    ASSERT_EQ(late.InitializeServer("DERBY", "BEN", "ben-pw", false, false), 0) << late.Error().text;
    EXPECT_LT(late.InitializeStaticQuery(kPublicCollection, kPublicPackageName, kPublicConsistencyToken, "144"), 0);
    const std::string text = late.Error().text;
    EXPECT_NE(text.find("are not in its database, and the user BEN may not make them there"), std::string::npos) << text;
    EXPECT_NE(text.find("VYKBV.VYKBV_PF_NODES"), std::string::npos) << text;
    EXPECT_NE(late.Error().sqlCode, 0) << text;
}

} // namespace
} // namespace vyk::vykwin
