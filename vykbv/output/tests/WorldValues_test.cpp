// The table of values in many scripts and of many digits (WORLD_VALUES), run by vykbv from a run
// list to every output target, on the embedded sample server and on a remote DRDA server: each
// output is read back by the program a person opens it with, the mail by Python's email package
// from what an SMTP peer on loopback received, and the favourites' names come back from the run
// history as they were imported.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/office/tests/python_reader.h"
#include "platform/testing/drda_peer.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/smtp_peer.h"
#include "platform/vykwin/engine.h"
#include "platform/vykwin/settings.h"
#include "platform/win32/registry.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/Globals.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/execution/BvMAil.h"
#include "vykbv/mainwindow/tests/SampleFavourites.h"

namespace vykbv {
namespace {

namespace fs = std::filesystem;

// A Hebrew attachment name, a subject long enough for several encoded words, and favourites'
// names with characters windows-1255 lacks.
const std::string kAttachment = "דוח ערכים.txt";
const std::string kSubject = "\u200Fדוח הערכים של העולם כולו: Müller, Łódź, 中文 ו-📊 — בדיקה ארוכה מאוד של שורת הנושא\u200E";
const std::string kBody = "\u200Fשלום עולם\u200E | דוח Report 2026 סוף | Müller é Łódź Æsir | مرحبا بالعالم | "
                          "中文報告 日本語 | Report 📊 done | tab\tbetween";

struct Target {
    const char* file;
    const char* application;
    const char* useForm;  // 1 the report formatted, 2 its data
    const char* description;
};
const Target kTargets[] = {
    {"data.txt", "NotePad", "2", "Werte – Müller data"},
    {"report.txt", "NotePad", "1", "ערכים – Łódź report"},
    {"data.htm", "Browser", "2", "Values 中文 data in HTML"},
    {"report.htm", "Browser", "1", "Values 📊 report in HTML"},
    {"data.xls", "Excel", "2", "Values in Excel Æ"},
    {"data.spr", "Sprelli", "2", "Values in Sprelli é"},
    {"report.doc", "Word", "1", "Values in Word مرحبا"},
    {"data.mdb", "Access", "2", "Values in Access ü"},
};
const char* const kMailDescription = "Values mailed ü";

class WorldValuesTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        if (!testing::RegisterProductAndCancelServer()) GTEST_SKIP() << "the product stand-in or the cancel server is not built";
        for (const char* module : {"openpyxl", "docx", "odf"})
            if (!vyk::office::HavePythonModule(module)) GTEST_SKIP() << "python3 module " << module << " is not installed";
        if (!vyktest::SmtpPeer::Available()) GTEST_SKIP() << "python3-aiosmtpd is not installed";
        for (const char* library : {EXCEL_SERVER_LIBRARY, SPRELLI_SERVER_LIBRARY, WORD_SERVER_LIBRARY, VYKEXCEL_SERVER_LIBRARY,
                                    VYKSPRELLI_SERVER_LIBRARY, VYKSIEXE_SERVER_LIBRARY, ACCESS_SERVER_LIBRARY,
                                    VYKACCESS_SERVER_LIBRARY, KVMAIL_LIBRARY})
            ASSERT_TRUE(testing::RegisterServerLibrary(library)) << library;
        g.AppEXEName = "vykbv";
        SetBrandSettings(g);
        ASSERT_TRUE(testing::LogToFolder(g, machine_.Path()));
        out = machine_.Path() / "out";
        fs::create_directories(out);
        peer = std::make_unique<vyktest::SmtpPeer>(machine_.Path() / "smtp");
        // The mail account and the options the mail settings keep.
        HKEY account = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001", 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &account, nullptr),
                  ERROR_SUCCESS);
        const char server[] = "127.0.0.1";
        const DWORD port = static_cast<DWORD>(peer->Port());
        RegSetValueExA(account, "SMTP Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(server), sizeof server);
        RegSetValueExA(account, "SMTP Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), sizeof port);
        RegCloseKey(account);
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, kEmailOptionsKey, "SMTPServer", "127.0.0.1"));
    }

    // A favourites file of one favourite per target and one that mails its output, all running the
    // local query file on `server`; written as the program writes one that holds characters
    // windows-1255 lacks: UTF-8 behind its byte order mark.
    fs::path FavouritesFile(const std::string& server) {
        const fs::path query = machine_.Path() / "world.QRY";
        std::ofstream(query, std::ios::binary)
            << "SELECT ID, KIND, TEXT_VALUE, AMOUNT, BIG FROM WORLD_VALUES ORDER BY ID\r\n--%Warning=keep\r\n--%Server="
            << server << "\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
        std::string text = "\xEF\xBB\xBF" "Control VORP 232\r\nQuillon Software\r\nOverWrite\r\nTrue\r\n";
        int n = 0;
        auto favourite = [&](const std::string& description, const std::string& application, const std::string& useForm,
                             const fs::path& file, const std::string& extra) {
            text += "Key\r\n++*??" + std::to_string(++n) + "\r\nDescription\r\n" + description + "\r\nServer\r\n" + server +
                    "\r\nQuery\r\n" + query.string() + "\r\nLocalQuery\r\n" + query.string() + "\r\nUseForm\r\n" + useForm +
                    "\r\nbCheckColumnHeaders\r\n1\r\nApplication\r\n" + application + "\r\nbUseFile\r\n1\r\nFileLocation\r\n" +
                    file.string() + "\r\nOverWrite\r\n1\r\nbViewFile\r\n0\r\n" + extra + "Parent\r\n++FAV\r\n";
        };
        for (const Target& t : kTargets) favourite(t.description, t.application, t.useForm, out / t.file, "");
        favourite(kMailDescription, "NotePad", "2", out / kAttachment, "");
        const fs::path file = machine_.Path() / "world.vkf";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    int Vykbv(const std::string& argument) {
        const std::string command = "cd '" + machine_.Path().string() + "' && timeout 300 '" +
                                    (vyktest::BuildDir() / "bin" / "vykbv").string() + "' '" + argument + "' 2>>'" +
                                    (machine_.Path() / "stderr.txt").string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stderr() {
        std::ifstream in(machine_.Path() / "stderr.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Imports the favourites, runs them all from a run list (twice: the second run replaces every
    // output), and reads every output back.
    void RunEverywhere(const std::string& server) {
        ASSERT_EQ(Vykbv(FavouritesFile(server).string()), 0) << Stderr();
        // A favourites file carries no mail settings: they are set as the favourite's properties
        // dialog keeps them.
        std::string mailKey;
        for (const std::string& key : ReadChildList(g, "FAV"))
            if (GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "Description") == kMailDescription) mailKey = key;
        ASSERT_FALSE(mailKey.empty());
        for (const auto& [name, value] : std::map<std::string, std::string>{{"eRSend", "1"}, {"eJAtt", "1"},
                                                                             {"eS", kSubject}, {"eB", kBody},
                                                                             {"eT0", "anna@example.com"},
                                                                             {"eF", "reports@example.com"}})
            ASSERT_TRUE(testing::PutValue(g, mailKey, name, value));
        std::string runList;
        for (const Target& t : kTargets) runList += std::string(t.description) + "\r\n";
        runList += std::string(kMailDescription) + "\r\n";
        const fs::path list = machine_.Path() / "world.VKS";
        std::ofstream(list, std::ios::binary) << runList;
        for (int run = 1; run <= 2; ++run) {
            ASSERT_EQ(Vykbv(list.string()), 0) << "run " << run << "\n" << Stderr();
            const auto messages = peer->Messages(static_cast<size_t>(run));
            EXPECT_EQ(messages.size(), static_cast<size_t>(run)) << "run " << run << "\n" << Stderr();
            std::vector<std::string> args{out.string()};
            if (messages.size() == static_cast<size_t>(run))
                args.insert(args.end(), {messages.back().string(), kAttachment, kSubject});
            const auto read =
                vyk::office::RunPythonFile(vyktest::SourceDir() / "vykbv/output/tests/data/read_world_values.py", args);
            EXPECT_TRUE(read.ok) << "run " << run << ":\n" << read.out;
        }
        // The run history keeps each favourite's name whole: two runs of each.
        std::map<std::string, int> runs;
        ASSERT_TRUE(EnumUserRegSubKeys(g, g.SettingsRoot + "ReportsRun", ""));
        const std::vector<RegEnumRow> rows = g.RegEnumArray;
        for (const RegEnumRow& row : rows)
            if (!row[1].empty())
                ++runs[GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "ReportsRun\\" + row[1], "ReportName")];
        for (const Target& t : kTargets) EXPECT_EQ(runs[t.description], 2) << t.description;
        EXPECT_EQ(runs[kMailDescription], 2);
    }

    Globals g;
    fs::path out;
    std::unique_ptr<vyktest::SmtpPeer> peer;
};

TEST_F(WorldValuesTest, EveryValueReachesEveryOutputWholeOnTheSampleServer) { RunEverywhere("SAMPLE"); }

TEST_F(WorldValuesTest, EveryValueReachesEveryOutputWholeOnARemoteDrdaServer) {
    if (!vyktest::DrdaPeer::Available()) GTEST_SKIP() << "the DRDA server (libderby-java) is not installed";
    vyktest::DrdaPeer derby(machine_.Path() / "derby", std::chrono::seconds(120));
    vyk::vykwin::Session probe;
    ASSERT_FALSE(probe.ServerList().empty());
    // The server in the product's list as the README adds one, the sign-on kept for unattended runs.
    vyk::vykwin::SettingsFile settings = vyk::vykwin::SettingsFile::Load();
    vyk::vykwin::ServerSettings remote;
    remote.name = "WORLD";
    remote.database = machine_.Path() / "world.db";
    remote.host = derby.Host();
    remote.port = derby.Port();
    remote.rdbName = "world;create=true";
    remote.timeoutSeconds = 120;
    settings.PutServer(remote);
    ASSERT_TRUE(settings.Save());
    {
        vyk::vykwin::Session s;
        s.SetSignOnPrompt([](const std::string&, std::string& user, std::string& password, bool& keep) {
            user = "ANNA";
            password = "secret";
            keep = true;
            return true;
        });
        ASSERT_EQ(s.InitializeServer("WORLD", "", "", true, false), 0) << s.Error().text;
        auto exec = [&](const std::string& sql) {
            const int h = s.InitializeQuery(0, sql);
            const int rc = h > 0 ? s.Execute(h) : -1;
            if (h > 0) s.FreeQuery(h);
            return rc == 0 ? std::string() : s.Error().text;
        };
        ASSERT_EQ(exec("CREATE TABLE WORLD_VALUES (ID INTEGER NOT NULL PRIMARY KEY, KIND VARCHAR(20) NOT NULL, "
                       "TEXT_VALUE VARCHAR(100), AMOUNT DECIMAL(31,2), BIG DECIMAL(28,0))"),
                  "");
        ASSERT_EQ(exec("INSERT INTO WORLD_VALUES VALUES "
                       "(1, 'Hebrew', '\u200Fשלום עולם\u200E', 99999999999999999999999999999.99, 1234567890123456789012345678), "
                       "(2, 'Mixed', 'דוח Report 2026 סוף', -99999999999999999999999999999.99, -9999999999999999999999999999), "
                       "(3, 'Latin', 'Müller é Łódź Æsir', -463.00, 0), "
                       "(4, 'Arabic', 'مرحبا بالعالم', 0.10, 42), "
                       "(5, 'CJK', '中文報告 日本語', 0.01, -1), "
                       "(6, 'Emoji', 'Report 📊 done', 1234.50, 9999999999999999999999999999), "
                       "(7, 'Control', 'tab\tbetween', -0.01, NULL), "
                       "(8, 'Null', NULL, NULL, NULL)"),
                  "");
        ASSERT_EQ(s.Commit(), 0) << s.Error().text;
    }
    RunEverywhere("WORLD");
}

} // namespace
} // namespace vykbv
