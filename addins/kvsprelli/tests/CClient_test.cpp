// The Sprelli add-in's automation object bringing a query result into a Sprelli workbook, as the
// add-in script does it: through the desktop program's stand-in (started by the object) and
// through a scripted peer that names files it should not.
#include "addins/common/TransferFile.h"
#include "addins/common/tests/desktop_fixture.h"

namespace {

namespace fs = std::filesystem;
using addintest::EngineResult;
using vyk::office::Ref;

class SprelliClient : public addintest::DesktopRequestTest {
protected:
    void SetUp() override {
        DesktopRequestTest::SetUp();
        Register(SPRELLI_SERVER_LIBRARY);
        Register(KVSPRELLI_LIBRARY);
    }

    Ref Client() {
        Ref client(vyk::com::CreateObject("VykWin.SprelliInterface"));
        client.Let("ClientApplicationName", std::string("Sprelli"));
        return client;
    }

    // What the add-in script does after a launch: headings in the first row of the chosen range,
    // then the values row by row. The range's top left cell is sheet A, column `col`, row `row`.
    static void FillCells(const Ref& client, const Ref& app, int col, int row) {
        const long rows = CLng(client.Get("NumRows"));
        const long cols = CLng(client.Get("NumCols"));
        for (long c = 0; c < cols; ++c)
            Cell(app, col + c, row).Let("Contents", CStr(client.Call("GetColumnName", static_cast<std::int16_t>(c))));
        ASSERT_TRUE(CBool(client.Call("StartProcessData"))) << CStr(client.Get("ErrorMessage"));
        for (long r = 0; r < rows; ++r)
            for (long c = 0; c < cols; ++c) {
                std::string value;
                ASSERT_TRUE(CBool(client.Obj().Call("GetNextValue", vyk::com::ByRef(value))));
                Cell(app, col + c, row + 1 + r).Let("Contents", value);
            }
        client.Call("EndProcessData");
    }
    static Ref Cell(const Ref& app, long col, long row) {
        const std::string address = "A:" + std::string(1, static_cast<char>('A' + col)) + std::to_string(row + 1);
        return app.Get("ActiveDocument").Get("Ranges", address);
    }
    static std::string Contents(const Ref& app, long col, long row) { return CStr(Cell(app, col, row).Get("Contents")); }

};

// The object starts the desktop program's stand-in, which runs the query on the query product's
// stand-in; the script puts the result into the cells from B2.
TEST_F(SprelliClient, LaunchBringsTheQueryResultIntoTheCells) {
    const std::string sql = "SELECT CUST_ID, NAME, CITY FROM CUSTOMERS WHERE CUST_ID <= 4 ORDER BY CUST_ID";
    Request("SQL", sql);
    const auto expected = EngineResult(sql);
    ASSERT_EQ(expected.size(), 5u);
    ASSERT_EQ(FindWindowA("VykWin32 Class", nullptr), nullptr);

    Ref workbook = Start("Sprelli.Workbook");
    Ref app = workbook.Get("application");
    app.Call("NewDocument");
    Ref client = Client();
    ASSERT_TRUE(CBool(client.Call("Launch"))) << CStr(client.Get("ErrorMessage"));
    EXPECT_EQ(CLng(client.Get("NumRows")), 4);
    EXPECT_EQ(CLng(client.Get("NumCols")), 3);
    EXPECT_EQ(CStr(client.Get("ErrorMessage")), "");
    FillCells(client, app, 1, 1);
    for (size_t r = 0; r < expected.size(); ++r)
        for (size_t c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(Contents(app, 1 + static_cast<long>(c), 1 + static_cast<long>(r)), expected[r][c]) << r << "," << c;
    EXPECT_EQ(Contents(app, 0, 1), "");
    EXPECT_EQ(Contents(app, 1, 6), "");

    // The file stays for the script until the next launch or the object's release.
    const fs::path temp = machine_.Path() / "temp";
    auto transferFiles = [&] {
        size_t n = 0;
        if (fs::exists(temp))
            for (const auto& e : fs::directory_iterator(temp)) n += e.path().filename().string().rfind("vyk", 0) == 0;
        return n;
    };
    EXPECT_EQ(transferFiles(), 1u);
    client = Ref();
    EXPECT_EQ(transferFiles(), 0u);
}

TEST_F(SprelliClient, ACatalogueQueryArrivesWhole) {
    Request("Query", "Q.CUSTOMER_LIST");
    const auto expected = EngineResult("SELECT CUST_ID, NAME, CITY, CREDIT_LIMIT, JOINED FROM CUSTOMERS ORDER BY CUST_ID");
    Ref workbook = Start("Sprelli.Workbook");
    Ref app = workbook.Get("application");
    app.Call("NewDocument");
    Ref client = Client();
    ASSERT_TRUE(CBool(client.Call("Launch"))) << CStr(client.Get("ErrorMessage"));
    ASSERT_EQ(CLng(client.Get("NumRows")), static_cast<long>(expected.size() - 1));
    ASSERT_EQ(CLng(client.Get("NumCols")), 5);
    for (long c = 0; c < 5; ++c)
        EXPECT_EQ(CStr(client.Call("GetColumnName", static_cast<std::int16_t>(c))), expected[0][static_cast<size_t>(c)]);
    // DISP_E_BADINDEX, as the script sees it: "Subscript out of range".
    EXPECT_EQ(vyk::office::RaisedBy([&] { client.Call("GetColumnName", static_cast<std::int16_t>(5)); }).Number(), 9);
    // The last row, read past all the others.
    ASSERT_TRUE(CBool(client.Call("StartProcessData")));
    EXPECT_FALSE(CBool(client.Call("StartProcessData")));
    EXPECT_EQ(CStr(client.Get("ErrorMessage")), "Unable to open data transfer file.");
    for (size_t i = 0; i + 1 < expected.size(); ++i)
        for (int c = 0; c < 5; ++c) ASSERT_TRUE(CBool(client.Call("SkipNextValue")));
    std::string value;
    EXPECT_FALSE(CBool(client.Obj().Call("GetNextValue", vyk::com::ByRef(value))));
    EXPECT_EQ(CStr(client.Get("ErrorMessage")), "Read error on data transfer file.");
}

// A second process names a transfer file while the request is open; only the attached desktop
// program's file is taken, and the other file is neither read nor deleted.
TEST_F(SprelliClient, AForeignSendersFileIsIgnored) {
    const fs::path victim = TransferFile("victim.dat", "Secret", {"keep me"});
    const fs::path real = TransferFile("real.dat", "City", {"Haifa", "", "Eilat"});
    StartPeer({real.string(), victim.string()});
    Ref workbook = Start("Sprelli.Workbook");
    Ref app = workbook.Get("application");
    app.Call("NewDocument");
    Ref client = Client();
    ASSERT_TRUE(CBool(client.Call("Launch"))) << CStr(client.Get("ErrorMessage"));
    FillCells(client, app, 0, 0);
    EXPECT_EQ(Contents(app, 0, 0), "City");
    EXPECT_EQ(Contents(app, 0, 1), "Haifa");
    EXPECT_EQ(Contents(app, 0, 2), "");
    EXPECT_EQ(Contents(app, 0, 3), "Eilat");
    client = Ref();
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_FALSE(fs::exists(real));
}

// Files named by the desktop program that do not read as transfer files: refused, and left where
// they are (a path in a message must not make the add-in delete some other file).
TEST_F(SprelliClient, AMalformedTransferFileIsRefusedAndKept) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"no-rows.dat", std::string("\0\0\0\0\1\0\0\0\1\0A", 11), "Invalid data format in data transfer file."},
        {"too-many-columns.dat", std::string("\1\0\0\0\0\x80\0\0", 8), "Invalid data format in data transfer file."},
        {"short.dat", std::string("\2\0\0", 3), "Read error on data transfer file."},
        {"notes.txt", "Dear diary, today", "Invalid data format in data transfer file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = Write(c.name, c.bytes);
        StartPeer({file.string()});
        Ref client = Client();
        EXPECT_FALSE(CBool(client.Call("Launch")));
        EXPECT_EQ(CStr(client.Get("ErrorMessage")), c.error);
        EXPECT_EQ(CLng(client.Get("NumRows")), 0);
        client = Ref();  // the release drops the last file, when it is one
        EXPECT_TRUE(fs::exists(file));
        EXPECT_EQ(Read(file), c.bytes);
    }
}

TEST_F(SprelliClient, TextsAndLayoutsComeFromTheLibrary) {
    Ref client = Client();
    EXPECT_EQ(CStr(client.Get("HostApplicationName")), "Vyk for Windows");
    EXPECT_EQ(CStr(client.Get("MenuCommandName")), "Retrieve Data with Vyk for Windows...");
    EXPECT_EQ(CLng(client.Get("HelpContextID")), 4025);
    Ref info = client.Call("GetControlInfo", 34645);
    EXPECT_EQ(CStr(info.Get("Caption")), "Vyk for Windows Add-In");
    EXPECT_EQ(CLng(info.Get("Left")), 0);
    EXPECT_EQ(CLng(info.Get("Width")), 5770);
    EXPECT_EQ(CLng(info.Get("Height")), 2070);
    EXPECT_EQ(CStr(client.Call("GetControlInfo", 34646).Get("Caption")), "Initializing...");
    EXPECT_EQ(CStr(client.Call("FormatString", std::string("%1 rows of %2 columns %4"), std::string("3"),
                               std::string("2"), std::string(""))),
              "3 rows of 2 columns ?");
    vyk::office::RaisedBy([&] { client.Let("NumRows", 3); });
}

} // namespace
