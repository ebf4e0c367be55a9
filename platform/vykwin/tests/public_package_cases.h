// The cases of the public-report package that hold on every kind of server: only the rights a user
// holds change a node, a row another user changed after it was read is refused, an empty root row
// is retrieved and then written, and a statement that finds no row ends with "02000". Each test
// program that includes this defines SignOnPackageUsers for its kind of server.
#pragma once

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "platform/vykwin/engine.h"
#include "platform/vykwin/tests/package_sections.h"

namespace vyk::vykwin {
namespace testing {

// Signs ANNA and BEN on to a server of their own in the fresh machine folder, each with the
// server's check of their passwords; a test that cannot have one is skipped.
void SignOnPackageUsers(Session& anna, Session& ben);

} // namespace testing

namespace {

using Rows = std::vector<std::vector<Value>>;

class PublicPackageTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        testing::SignOnPackageUsers(anna, ben);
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
