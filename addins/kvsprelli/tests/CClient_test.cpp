// The Sprelli add-in's automation object bringing a query result into a Sprelli workbook, as the
// add-in script does it: through the desktop program's stand-in (started by the object) and
// through a scripted peer that names files it should not.
#include "addins/common/TransferFile.h"

#include "platform/com/dispatch.h"
#include "platform/forms/MessageLoop.h"
#include "platform/office/tests/standin_fixture.h"
#include "platform/vykwin/engine.h"
#include "platform/vykwin/settings.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "platform/win32/window.h"

#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;
using vyk::office::Ref;
using vyk::vykwin::Value;

std::string Text(const Value& v) {
    if (std::holds_alternative<std::int64_t>(v)) return std::to_string(std::get<std::int64_t>(v));
    if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
    return {};
}

// Headings and rows of a query as the engine gives them, as texts.
std::vector<std::vector<std::string>> EngineResult(const std::string& sql) {
    vyk::vykwin::Session session;
    EXPECT_EQ(session.InitializeServer("SAMPLE", "", "", false, true), 0);
    const int h = session.InitializeQuery(0, sql);
    EXPECT_GT(h, 0);
    EXPECT_EQ(session.Open(h, 0), 0) << session.Error().text;
    std::vector<std::vector<std::string>> out(1);
    session.ColumnHeadings(h, out[0]);
    std::vector<std::vector<Value>> rows;
    long count = 100000;
    EXPECT_EQ(session.FetchNextRows(h, rows, count), 0);
    for (const auto& row : rows) {
        out.emplace_back();
        for (const auto& v : row) out.back().push_back(Text(v));
    }
    session.FreeQuery(h);
    return out;
}

class SprelliClient : public vyk::office::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        // The connection dialog waits for another process: the loop runs on the real clock.
        forms::MessageLoop::Get().UseRealClock();
        Register(SPRELLI_SERVER_LIBRARY);
        Register(KVSPRELLI_LIBRARY);
        // The desktop program is installed beside the other programs, not beside the add-in.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\vykwin.exe", &key),
                  ERROR_SUCCESS);
        const std::string folder = (vyktest::BuildDir() / "bin").string();
        ASSERT_EQ(RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                                 static_cast<DWORD>(folder.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void TearDown() override {
        EndPeers();
        StandInTest::TearDown();
    }
    void EndPeers() {
        for (HANDLE p : peers_) {
            WaitForSingleObject(p, 10000);
            CloseHandle(p);
        }
        peers_.clear();
    }

    // The desktop program's request, as a person would choose it in the program.
    static void Request(const std::string& key, const std::string& value) {
        vyk::vykwin::Session().ServerList();
        auto settings = vyk::vykwin::SettingsFile::Load();
        settings.Set("Client", key, value);
        ASSERT_TRUE(settings.Save());
    }

    // Starts the scripted peer and waits until its window answers.
    void StartPeer(const std::vector<std::string>& arguments) {
        EndPeers();  // the window of the last one must not stand in for this one
        const fs::path ready = File("peer.ready");
        fs::remove(ready);
        std::vector<std::string> line{(vyktest::BuildDir() / "bin" / "addins_desktop_peer").string(), "serve",
                                      ready.string()};
        line.insert(line.end(), arguments.begin(), arguments.end());
        std::string command = vyk::cmdline::Build(line);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        CloseHandle(pi.hThread);
        peers_.push_back(pi.hProcess);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(ready) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(ready));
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

    // A transfer file of one column and the given values.
    fs::path TransferFile(const std::string& name, const std::string& heading, const std::vector<std::string>& values) {
        std::string bytes;
        auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i)); };
        auto text = [&](const std::string& t) {
            bytes += static_cast<char>(t.size() & 0xFF);
            bytes += static_cast<char>(t.size() >> 8);
            bytes += t;
        };
        u32(static_cast<std::uint32_t>(values.size() + 1));
        u32(1);
        text(heading);
        for (const auto& v : values) text(v);
        return Write(name, bytes);
    }

    std::vector<HANDLE> peers_;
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
