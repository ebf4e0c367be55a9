// Tests of the public-report package on a server: only its sections reach its tables, and every
// row they change is checked against the signed-on user's rights and the stamps that user has read.
#include "platform/vykwin/public_package.h"

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "platform/vykwin/engine.h"
#include "platform/vykwin/password.h"
#include "platform/vykwin/server_store.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/tests/package_sections.h"

namespace vyk::vykwin {
namespace {

using Rows = std::vector<std::vector<Value>>;

class PublicPackageTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(Session().ServerList().empty());
        const ServerSettings s = *SettingsFile::Load().Server("SAMPLE");
        std::string error;
        ASSERT_TRUE(PutServerAccount(s, "ANNA", HashPassword("anna-pw"), &error)) << error;
        ASSERT_TRUE(PutServerAccount(s, "BEN", HashPassword("ben-pw"), &error)) << error;
        ASSERT_EQ(anna.InitializeServer("SAMPLE", "anna", "anna-pw", false, false), 0);
        ASSERT_EQ(ben.InitializeServer("SAMPLE", "BEN", "ben-pw", false, false), 0);
    }

    static int Run(Session& s, int section, const std::vector<Value>& inputs, Rows* rows = nullptr) {
        return testing::RunSection(s, section, inputs, rows);
    }
    static std::string Text(const Value& v) {
        const auto* t = std::get_if<std::string>(&v);
        return t ? *t : std::string();
    }
    // ANNA publishes folder 0 below the root with the given grant for BEN and commits.
    void PublishFolder(const char* benRead, const char* benWrite) {
        ASSERT_EQ(Run(anna, 125, {std::string(" ROOT"), std::string("TOP"), std::string("Open1\r0\r"), std::int64_t(0),
                                  std::string("S0")}), 0);
        ASSERT_EQ(Run(anna, 125, {std::string("0"), std::string(" ROOT"), std::string("Description\rShared\r"),
                                  std::int64_t(0), std::string("S1")}), 0);
        ASSERT_EQ(Run(anna, 126, {std::string("0"), std::string(" ROOT"), std::string("Y"), std::string("Y"),
                                  std::string("Y")}), 0);
        ASSERT_EQ(Run(anna, 145, {std::string("0"), std::string(" ROOT"), std::string("BEN"), std::string(benRead),
                                  std::string(benWrite), std::string("N"), std::string("ANNA")}), 0);
        ASSERT_EQ(anna.Commit(), 0);
    }
    // The folder rows a session retrieves from the root (section 144), as path-less texts.
    std::vector<std::string> RootData(Session& s) {
        Rows rows;
        EXPECT_EQ(Run(s, 144, {}, &rows), 0);
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(Text(r[0]) + "=" + Text(r[3]));
        s.Rollback();  // a reader ends its unit of work
        return out;
    }

    Session anna, ben;
};

TEST_F(PublicPackageTest, StatementsTheUserSendsNeverReachThePackage) {
    PublishFolder("Y", "N");
    const char* refused[] = {
        "SELECT * FROM VYKBV_PF_NODES",
        "SELECT * FROM VYKBV_PF_NODEROWS",
        "DELETE FROM VYKBV_PF_RIGHTS",
        "UPDATE VYKBV_PF_RIGHTS SET OWNER = 'BEN'",
        "INSERT INTO VYKBV_PF_RIGHTS VALUES('0', ' ROOT', 'BEN', 'Y', 'Y', 'Y', 'BEN', 0)",
        "DROP TRIGGER VYKBV_PF_RIGHTS_CHANGE",
        "DROP TABLE VYKBV_PF_NODES",
        "CREATE TRIGGER T AFTER INSERT ON VYKBV_PF_NODES BEGIN SELECT 1; END",
        "SELECT VYKBV_SEEN(0, '0', ' ROOT', 'forged')",
        "UPDATE VYKWIN_PACKAGES SET TEXT = 'DELETE FROM VYKBV_PF_RIGHTS'",
        "PRAGMA writable_schema = 1",
        "ATTACH DATABASE 'other.db' AS other",
    };
    for (const char* sql : refused) {
        const int h = ben.InitializeQuery(0, sql);
        if (h > 0) {
            EXPECT_NE(ben.Execute(h), 0) << sql;
            ben.FreeQuery(h);
        }
        ben.Rollback();
    }
    Rows rows;
    ASSERT_EQ(Run(anna, 141, {std::string("0"), std::string(" ROOT")}, &rows), 0);
    ASSERT_EQ(rows.size(), 2u) << "the grants are as ANNA wrote them";
    EXPECT_EQ(Text(rows[1][0]), "BEN");
    EXPECT_EQ(Text(rows[1][2]), "N");
}

TEST_F(PublicPackageTest, AReaderChangesNothingThroughAnySection) {
    PublishFolder("Y", "N");
    const std::vector<std::string> before = RootData(ben);
    const std::string id = "0", root = " ROOT";
    struct Case {
        int section;
        std::vector<Value> inputs;
    };
    const Case cases[] = {
        {146, {root, std::string("Description\rMine\r"), std::string("S9"), id, root, std::int64_t(0)}},
        {129, {root, std::string("Description\rMine\r"), std::int64_t(0), std::string("S9"), id, root}},
        {127, {id, root, std::string("0:%")}},
        {128, {id, root, std::string("0:%")}},
        {138, {id, root}},
        {145, {id, root, std::string("BEN"), std::string("Y"), std::string("Y"), std::string("Y"), std::string("BEN")}},
        {139, {std::string("5"), root, std::string("S9"), id, root}},
        {140, {std::string("5"), root, id, root}},
        {147, {id, root, std::int64_t(-1)}},
        {125, {id, root, std::string("Extra\rchunk\r"), std::int64_t(1), std::string("S9")}},
        {126, {id, root, std::string("Y"), std::string("Y"), std::string("Y")}},
        {125, {std::string("0"), std::string("0:"), std::string("Description\rInside\r"), std::int64_t(0), std::string("S9")}},
        {137, {id, root}},
    };
    for (const Case& c : cases) {
        EXPECT_NE(Run(ben, c.section, c.inputs), 0) << "section " << c.section;
        ben.Rollback();
    }
    EXPECT_EQ(RootData(anna), before);
    Rows grants;
    ASSERT_EQ(Run(anna, 141, {id, root}, &grants), 0);
    EXPECT_EQ(grants.size(), 2u);
}

TEST_F(PublicPackageTest, ARowChangedByAnotherUserAfterItWasReadIsRefused) {
    PublishFolder("Y", "Y");
    RootData(ben);   // BEN reads the folder as it is now
    RootData(anna);
    ASSERT_EQ(Run(anna, 146, {std::string(" ROOT"), std::string("Description\rAnna's\r"), std::string("S2"),
                              std::string("0"), std::string(" ROOT"), std::int64_t(0)}), 0);
    ASSERT_EQ(anna.Commit(), 0);
    EXPECT_NE(Run(ben, 129, {std::string(" ROOT"), std::string("Description\rBen's\r"), std::int64_t(0),
                             std::string("S3"), std::string("0"), std::string(" ROOT")}), 0);
    EXPECT_EQ(ben.Error().sqlState, "23504");
    ben.Rollback();
    EXPECT_EQ(RootData(anna)[1], "0=Description\rAnna's\r");
    // Having read the new row, BEN may change it.
    RootData(ben);
    EXPECT_EQ(Run(ben, 129, {std::string(" ROOT"), std::string("Description\rBen's\r"), std::int64_t(0),
                             std::string("S3"), std::string("0"), std::string(" ROOT")}), 0);
    EXPECT_EQ(ben.Commit(), 0);
}

// The root folder's row before its first child has no data; its readers still get it, and having
// read it may write the first child into it.
TEST_F(PublicPackageTest, AnEmptyRootRowIsRetrievedAndThenWritable) {
    ASSERT_EQ(Run(anna, 125, {std::string(" ROOT"), std::string("TOP"), std::string(), std::int64_t(0),
                              std::string("S0")}), 0);
    ASSERT_EQ(anna.Commit(), 0);
    for (Session* s : {&anna, &ben}) EXPECT_EQ(RootData(*s), (std::vector<std::string>{" ROOT="}));
    ASSERT_EQ(Run(ben, 146, {std::string("TOP"), std::string("Open1\r0\r"), std::string("S1"), std::string(" ROOT"),
                             std::string("TOP"), std::int64_t(0)}), 0) << ben.Error().sqlState;
    ASSERT_EQ(ben.Commit(), 0);
    EXPECT_EQ(RootData(anna), (std::vector<std::string>{" ROOT=Open1\r0\r"}));
}

TEST_F(PublicPackageTest, AStatementThatTouchesNoRowEndsWith02000) {
    ASSERT_EQ(Run(anna, 133, {std::string(" ROOT"), std::string("TOP")}), 0);
    EXPECT_EQ(anna.Error().sqlState, "02000");
    PublishFolder("N", "N");
    ASSERT_EQ(Run(anna, 133, {std::string(" ROOT"), std::string("TOP")}), 0);
    EXPECT_EQ(anna.Error().sqlState, "00000");
    Rows users;
    ASSERT_EQ(Run(ben, 135, {}, &users), 0);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(Text(users[0][0]), "ANNA");
    EXPECT_EQ(Text(users[1][1]), "BEN") << "the signed-on user's id";
}

} // namespace
} // namespace vyk::vykwin
