// Tests of the export command line and the runner's drivers, against the Access export stand-in.
#include "export/vyksiexe/MainCode.h"

#include "platform/office/access_database.h"
#include "platform/office/tests/standin_fixture.h"

namespace vyksiexe {
namespace {

using vyk::office::StandInTest;

// A path as the line's writer gives it: the line cuts at every "/".
std::string LinePath(const std::filesystem::path& p) {
    std::string s = p.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

TEST(SplitArguments, SlashesSeparateAndBlanksStay) {
    struct Case {
        std::string line;
        long max;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"+1/A x", 10, {"", "+1", "A x"}},
        {"/+1/A x", 10, {"", "+1", "A x"}},
        {"//+1///A x//", 10, {"", "+1", "A x"}},
        {"/a/b/c", 2, {"", "a", "b"}},
        {"/ b sales ", 10, {"", " b sales "}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitArguments(c.max, c.line), c.want) << c.line;
}

TEST(SplitArguments, ThirtyArgumentsAtMost) {
    std::string line;
    for (int i = 1; i <= 31; ++i) line += "/k" + std::to_string(i);
    const auto list = SplitArguments(30, line);
    ASSERT_EQ(list.size(), 31u);
    EXPECT_EQ(list[30], "k30");
}

TEST(RunCommandLine, NoTargetRunsNothing) {
    EXPECT_EQ(RunCommandLine("/A x/B y/+3/+01", kVykBrand), "");
}

class Drivers : public StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        Register(VYKACCESS_SERVER_LIBRARY);
    }
};

TEST_F(Drivers, UnregisteredExportObjectGivesItsText) {
    EXPECT_EQ(RunCommandLine("/+1/A x/D y", kVykBrand), RunnerText(101));
    EXPECT_EQ(RunCommandLine("/+2/A x/D y", kVykBrand), RunnerText(102));
    // The second brand's Access object is registered: it runs and refuses the empty line itself.
    const std::string zuv = RunCommandLine("/+0", kZuvBrand);
    EXPECT_NE(zuv, RunnerText(103));
    EXPECT_NE(zuv, "");
}

TEST_F(Drivers, AccessExportWritesTheTableAndKeepsThePathsCase) {
    const auto result = Write("Result.txt", "Region\tAmount\r\nWest\t30\r\nEast\t10\r\n");
    const auto db = File("Sales.mdb");
    // The target after other arguments, a blank before the digit, keys in lower case.
    const std::string line = "/a " + LinePath(db) + "/+ 0 /b orders /c true /d" + LinePath(result) + " /v false";
    EXPECT_EQ(RunCommandLine(line, kVykBrand), "");
    vyk::office::access::Database check(db.string());
    bool found = false;
    for (const auto& t : check.Objects(vyk::office::access::kTypeTable)) found = found || t == "ORDERS";
    EXPECT_TRUE(found);
}

TEST_F(Drivers, AccessFailureComesBackAsTheObjectsText) {
    const std::string text = RunCommandLine("/+0/A " + LinePath(File("x.mdb")) + "/B T/D " + LinePath(File("missing.txt")), kVykBrand);
    EXPECT_NE(text.find("missing.txt"), std::string::npos) << text;
}

TEST_F(Drivers, RunnerObjectKeepsItsLastFailureAcrossALaterSuccess) {
    Register(VYKSIEXE_SERVER_LIBRARY);
    vyk::office::Ref runner = vyk::com::CreateObject("VykSIexe.VykExeRun");
    runner.Call("CancelObject"); // nothing in progress: nothing happens
    runner.Let("CommandLine", "/+1/A x/D y");
    EXPECT_FALSE(CBool(runner.Call("VykExe")));
    EXPECT_EQ(CStr(runner.Get("ErrorMessage")), RunnerText(101));
    runner.Let("CommandLine", "/A x/B y");
    EXPECT_TRUE(CBool(runner.Call("VykExe")));
    EXPECT_EQ(CStr(runner.Get("ErrorMessage")), RunnerText(101));
}

} // namespace
} // namespace vyksiexe
