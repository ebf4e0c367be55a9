// Tests of the public-report package on an embedded server: only its sections reach its tables, and
// every row they change is checked against the signed-on user's rights and the stamps that user has
// read (the cases every server shares are in public_package_cases.h).
#include "platform/vykwin/public_package.h"

#include <gtest/gtest.h>

#include "platform/vykwin/password.h"
#include "platform/vykwin/server_store.h"
#include "platform/vykwin/settings.h"
#include "platform/vykwin/tests/public_package_cases.h"

namespace vyk::vykwin {

void testing::SignOnPackageUsers(Session& anna, Session& ben) {
    ASSERT_FALSE(Session().ServerList().empty());
    const ServerSettings s = *SettingsFile::Load().Server("SAMPLE");
    std::string error;
    ASSERT_TRUE(PutServerAccount(s, "ANNA", HashPassword("anna-pw"), &error)) << error;
    ASSERT_TRUE(PutServerAccount(s, "BEN", HashPassword("ben-pw"), &error)) << error;
    ASSERT_EQ(anna.InitializeServer("SAMPLE", "anna", "anna-pw", false, false), 0);
    ASSERT_EQ(ben.InitializeServer("SAMPLE", "BEN", "ben-pw", false, false), 0);
}

namespace {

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

} // namespace
} // namespace vyk::vykwin
