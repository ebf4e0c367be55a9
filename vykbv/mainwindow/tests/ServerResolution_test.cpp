// Tests of server resolution: exact and case-only names, the user's mapping with the rewrite of
// every favourite that named the old server, refusals, and local query reports.
#include "vykbv/mainwindow/ServerResolution.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/mainwindow/frmServer.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

class ServerResolutionTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        SetBrandSettings(g);
        g.ServerList = {ServerEntry{}, ServerEntry{"SAMPLE"}, ServerEntry{"Payroll"}};
    }
    void Put(const std::string& key, const std::string& name, const std::string& value) {
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name, value));
    }
    std::string Get(const std::string& key, const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name);
    }
    bool Resolve(std::string key, int& index, std::string& server, bool prompt = true, bool ignoreReg = false,
                 std::string path = "") {
        return bServerExists(g, key, index, server, path, prompt, ignoreReg);
    }
    // The chooser answers with the listed server at `item`, or is cancelled when item is -1.
    void ChooseServer(int item) {
        host.AnswerMessageBox(vbOK);
        host.WhenShownModally("frmServer", [item](forms::Form& form) {
            auto& chooser = dynamic_cast<frmServer&>(form);
            if (item < 0) {
                chooser.cmdCancel.UserClick();
                return;
            }
            chooser.lstServers.UserSelect(item);
            chooser.cmdOK.UserClick();
        });
    }
    std::string WriteQueryFile(const std::string& server, bool isStatic) {
        const auto path = (machine_.Path() / "report.QRY").string();
        std::ofstream out(path, std::ios::binary);
        out << "SELECT * FROM CUSTOMERS\r\n--%Warning=do not edit\r\n--%Server=" << server << "\r\n--%StaticSQL="
            << (isStatic ? "1" : "0") << "\r\n--%NumVars=0\r\n";
        return path;
    }
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
    Globals g;
};

TEST_F(ServerResolutionTest, ListedNameResolvesToItsIndex) {
    Put("*??1", "Server", "Payroll");
    int index = -1;
    std::string server;
    ASSERT_TRUE(Resolve("*??1", index, server));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(server, "Payroll");
    EXPECT_EQ(g.iCurrentServerIndex, 2);
    EXPECT_EQ(g.sCurrentServerName, "Payroll");
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(ServerResolutionTest, NameDifferingOnlyInCaseTakesTheListSpellingWithoutAsking) {
    Put("*??1", "Server", "sample");
    Put("*??2", "Server", "Sample");
    int index = 0;
    std::string server;
    ASSERT_TRUE(Resolve("*??1", index, server));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(server, "SAMPLE");
    EXPECT_EQ(Get("*??1", "Server"), "SAMPLE");
    EXPECT_EQ(Get("*??2", "Server"), "SAMPLE");
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_TRUE(host.ModalForms().empty());

    // Without a prompt allowed (a stack member) the case-only name still resolves.
    Put("*??3", "Server", "payroll");
    server.clear();
    ASSERT_TRUE(Resolve("*??3", index, server, false));
    EXPECT_EQ(index, 2);
}

TEST_F(ServerResolutionTest, MappedServerIsWrittenIntoEveryFavouriteOfTheOldName) {
    Put("*??1", "Server", "OLDSRV");
    Put("*??2", "Server", "oldsrv");
    Put("*??3", "Server", "SAMPLE");
    ChooseServer(1);
    int index = 0;
    std::string server;
    ASSERT_TRUE(Resolve("*??1", index, server));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(server, "Payroll");
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, InsertStrings({"OLDSRV"}, LoadResString(1270)));
    EXPECT_EQ(host.MessageBoxes()[0].Buttons & vbCritical, vbCritical);
    EXPECT_EQ(Get("*??1", "Server"), "Payroll");
    EXPECT_EQ(Get("*??2", "Server"), "Payroll");
    EXPECT_EQ(Get("*??3", "Server"), "SAMPLE");
    EXPECT_TRUE(host.AllUsed());
}

TEST_F(ServerResolutionTest, RefusedOrForbiddenMappingWritesNothing) {
    Put("*??1", "Server", "OLDSRV");
    int index = 7;
    std::string server;
    ChooseServer(-1);
    EXPECT_FALSE(Resolve("*??1", index, server));
    EXPECT_EQ(g.iCurrentServerIndex, 0);
    EXPECT_EQ(Get("*??1", "Server"), "OLDSRV");

    // No prompt allowed: reported as one box, nobody asked to choose.
    host.ClearRecord();
    host.AnswerMessageBox(vbOK);
    EXPECT_FALSE(Resolve("*??1", index, server, false));
    EXPECT_TRUE(host.ModalForms().empty());
    EXPECT_EQ(host.MessageBoxes().size(), 1u);

    // A scheduled run shows nothing at all: the report goes to the log only.
    host.ClearRecord();
    g.bScheduledRun = true;
    g.bUnattended = true;
    EXPECT_FALSE(Resolve("*??1", index, server, true));
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_TRUE(host.ModalForms().empty());
    EXPECT_EQ(Get("*??1", "Server"), "OLDSRV");
    EXPECT_EQ(index, 7);
}

TEST_F(ServerResolutionTest, LocalQueryServerFollowsTheFavouriteUnlessStaticOrIgnored) {
    const std::string path = WriteQueryFile("SAMPLE", false);
    Put("*??1", "LocalQuery", path);
    Put("*??1", "Server", "Payroll");
    int index = 0;
    std::string server;
    ASSERT_TRUE(Resolve("*??1", index, server));
    EXPECT_EQ(server, "Payroll");
    server.clear();
    ASSERT_TRUE(Resolve("*??1", index, server, true, true));
    EXPECT_EQ(server, "SAMPLE");

    WriteQueryFile("SAMPLE", true);
    server.clear();
    ASSERT_TRUE(Resolve("*??1", index, server));
    EXPECT_EQ(server, "SAMPLE");
    EXPECT_EQ(index, 1);
}

TEST_F(ServerResolutionTest, StaticLocalQueryOfAnUnlistedServerIsReportedAndNotMapped) {
    const std::string path = WriteQueryFile("ELSEWHERE", true);
    Put("*??1", "LocalQuery", path);
    host.AnswerMessageBox(vbOK);
    int index = 0;
    std::string server;
    EXPECT_FALSE(Resolve("*??1", index, server));
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_NE(host.MessageBoxes()[0].Prompt.find(InsertStrings({"ELSEWHERE", path}, LoadResString(41090))),
              std::string::npos);
    EXPECT_TRUE(host.ModalForms().empty());
}

TEST_F(ServerResolutionTest, MissingLocalQueryFileStopsTheLookup) {
    Put("*??1", "LocalQuery", (machine_.Path() / "gone.qry").string());
    Put("*??1", "Server", "SAMPLE");
    host.AnswerMessageBox(vbOK);
    int index = 0;
    std::string server;
    EXPECT_FALSE(Resolve("*??1", index, server));
    EXPECT_EQ(host.MessageBoxes().size(), 1u);
}

TEST_F(ServerResolutionTest, MappingTableAnswersARepeatedNameWithoutAsking) {
    std::vector<std::pair<std::string, std::string>> table;
    std::string name = "OLDSRV";
    ChooseServer(0);
    ASSERT_TRUE(MapServerName(g, name, &table));
    EXPECT_EQ(name, "SAMPLE");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0], std::make_pair(std::string("OLDSRV"), std::string("SAMPLE")));
    host.ClearRecord();
    name = "oldsrv";
    ASSERT_TRUE(MapServerName(g, name, &table));
    EXPECT_EQ(name, "SAMPLE");
    EXPECT_TRUE(host.MessageBoxes().empty());
    name = "payroll";
    ASSERT_TRUE(MapServerName(g, name, nullptr));
    EXPECT_EQ(name, "Payroll");
}

} // namespace
} // namespace vykbv
