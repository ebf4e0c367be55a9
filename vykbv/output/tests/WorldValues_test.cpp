// The table of values in many scripts and of many digits (WORLD_VALUES), run by vykbv from a run
// list to every output target, on the embedded sample server and on a remote DRDA server: each
// output is read back by the program a person opens it with, the mail by Python's email package
// from what an SMTP peer on loopback received, and the favourites' names come back from the run
// history as they were imported.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
#include "platform/win32/codepage.h"
#include "platform/win32/registry.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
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
    fs::path FavouritesFile(const std::string& server,
                            const std::string& sql = "SELECT ID, KIND, TEXT_VALUE, AMOUNT, BIG FROM WORLD_VALUES ORDER BY ID") {
        const fs::path query = machine_.Path() / "world.QRY";
        std::ofstream(query, std::ios::binary)
            << sql << "\r\n--%Warning=keep\r\n--%Server=" << server << "\r\n--%StaticSQL=0\r\n--%NumVars=0\r\n";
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
        // Started through a shell of its own, so its wait gives the run's own peak memory.
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
        lastPeakKb = usage.ru_maxrss;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    long lastPeakKb = 0;   // of the last run of the program, in KB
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

    // The server in the product's list as the README adds one, the sign-on kept for unattended runs.
    void ListAndSignOn(const vyktest::DrdaPeer& derby, vyk::vykwin::Session& s) {
        vyk::vykwin::Session probe;
        ASSERT_FALSE(probe.ServerList().empty());
        vyk::vykwin::SettingsFile settings = vyk::vykwin::SettingsFile::Load();
        vyk::vykwin::ServerSettings remote;
        remote.name = "WORLD";
        remote.database = machine_.Path() / "world.db";
        remote.host = derby.Host();
        remote.port = derby.Port();
        remote.rdbName = "world;create=true";
        remote.timeoutSeconds = 600;  // only a guard: a loaded Derby may think for minutes over 50 MB
        settings.PutServer(remote);
        ASSERT_TRUE(settings.Save());
        s.SetSignOnPrompt([](const std::string&, std::string& user, std::string& password, bool& keep) {
            user = "ANNA";
            password = "secret";
            keep = true;
            return true;
        });
        ASSERT_EQ(s.InitializeServer("WORLD", "", "", true, false), 0) << s.Error().text;
    }
    static std::string Exec(vyk::vykwin::Session& s, const std::string& sql) {
        const int h = s.InitializeQuery(0, sql);
        const int rc = h > 0 ? s.Execute(h) : -1;
        if (h > 0) s.FreeQuery(h);
        return rc == 0 ? std::string() : s.Error().text;
    }

    Globals g;
    fs::path out;
    std::unique_ptr<vyktest::SmtpPeer> peer;
};

TEST_F(WorldValuesTest, EveryValueReachesEveryOutputWholeOnTheSampleServer) { RunEverywhere("SAMPLE"); }

TEST_F(WorldValuesTest, EveryValueReachesEveryOutputWholeOnARemoteDrdaServer) {
    if (!vyktest::DrdaPeer::Available()) GTEST_SKIP() << "the DRDA server (libderby-java) is not installed";
    vyktest::DrdaPeer derby(machine_.Path() / "derby", std::chrono::seconds(120));
    {
        vyk::vykwin::Session s;
        ListAndSignOn(derby, s);
        auto exec = [&](const std::string& sql) { return Exec(s, sql); };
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


// A large object's text: ASCII with Hebrew among it, of exactly `bytes` bytes.
std::string LobText(size_t bytes, char seed) {
    std::string text;
    text.reserve(bytes + 16);
    for (size_t n = 0; text.size() < bytes; ++n)
        text += seed + std::to_string(n) + (n % 7 == 0 ? " \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D " : " ");
    while (text.size() > bytes) {
        text.pop_back();
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    }
    text.append(bytes - text.size(), '.');
    return text;
}

// CLOB and BLOB values of 0 bytes, 1 KB, 1 MB, exactly one and one byte more than one piece of
// the program's copying, and nulls, from a table on Derby, run by vykbv to every output and read
// back by each output's own reader: the text whole, the bytes as their placeholder. A 50 MB value
// then goes to every output made of the data file (the document outputs in a build without the
// address sanitizer), and the run's memory stays what a run of a
// small row takes, beyond what the output's document holds by its nature: the text and HTML outputs
// and the workbook copy the row's 100 MB of large objects through, the Sprelli document and the
// Access database hold the text once.
TEST_F(WorldValuesTest, LargeObjectsReachEveryOutputOnARemoteDrdaServer) {
    if (!vyktest::DrdaPeer::Available()) GTEST_SKIP() << "the DRDA server (libderby-java) is not installed";
    vyktest::DrdaPeer derby(machine_.Path() / "derby", std::chrono::seconds(120));
    const fs::path expected = machine_.Path() / "expected";
    fs::create_directories(expected);
    // By row: 5 is the row of nulls.
    const std::map<int, size_t> sizes{{1, 0},           {2, 1024},         {3, 1024 * 1024}, {4, 50 * 1024 * 1024},
                                      {6, 256 * 1024}, {7, 256 * 1024 + 1}};
    {
        vyk::vykwin::Session s;
        ListAndSignOn(derby, s);
        ASSERT_EQ(Exec(s, "CREATE TABLE LOB_VALUES (ID INTEGER NOT NULL, NAME VARCHAR(20), DOC CLOB(100M), PIC BLOB(100M))"),
                  "");
        // The server's own import of large objects from a file beside the data file; -1 is a null.
        std::ofstream lobs(machine_.Path() / "lobs.dat", std::ios::binary), data(machine_.Path() / "data.del", std::ios::binary);
        size_t at = 0;
        for (const auto& [id, size] : sizes) {
            if (id == 6) data << "5,,lobs.dat.0.-1/,lobs.dat.0.-1/\n";
            const std::string text = LobText(size, static_cast<char>('a' + id - 1));
            std::string bytes(size, '\0');
            for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<char>((b * 7 + b / 256) & 0xFF);
            std::ofstream(expected / (std::to_string(id) + ".txt"), std::ios::binary) << text;
            data << id << ",size" << size << ",lobs.dat." << at << "." << text.size() << "/,lobs.dat."
                 << at + text.size() << "." << bytes.size() << "/\n";
            lobs << text << bytes;
            at += text.size() + bytes.size();
        }
        lobs.close();
        data.close();
        ASSERT_EQ(Exec(s, "CALL SYSCS_UTIL.SYSCS_IMPORT_TABLE_LOBS_FROM_EXTFILE(NULL, 'LOB_VALUES', '" +
                              (machine_.Path() / "data.del").string() + "', NULL, NULL, 'UTF-8', 0)"),
                  "");
        ASSERT_EQ(s.Commit(), 0) << s.Error().text;
    }
    // The values up to 1 MB to every output, twice (the second run replaces each output).
    ASSERT_EQ(Vykbv(FavouritesFile("WORLD", "SELECT ID, NAME, DOC, PIC FROM LOB_VALUES WHERE ID <> 4 ORDER BY ID").string()), 0)
        << Stderr();
    std::string runList;
    for (const Target& t : kTargets) runList += std::string(t.description) + "\r\n";
    const fs::path list = machine_.Path() / "lobs.VKS";
    std::ofstream(list, std::ios::binary) << runList;
    const fs::path reader = vyktest::SourceDir() / "vykbv/output/tests/data/read_large_objects.py";
    for (int run = 1; run <= 2; ++run) {
        ASSERT_EQ(Vykbv(list.string()), 0) << "run " << run << "\n" << Stderr();
        const auto read = vyk::office::RunPythonFile(reader, {out.string(), expected.string(), "1,2,3,5,6,7"});
        EXPECT_TRUE(read.ok) << "run " << run << ":\n" << read.out;
    }
    // The 50 MB values to every output that takes a large object from the data file, the
    // program's peak memory measured against that of the same run on the 1 KB row: the text and
    // HTML outputs, which copy a value through, in one run; each document output in a run of its
    // own, with what its document holds by its nature: the workbook a cell's first 32,767
    // characters, the Sprelli document and the Access database the text whole (the database's
    // engine takes a second copy while it writes the row).
    struct Measured {
        std::vector<std::string> files;
        // Above the 1 KB row's peak: what the output holds of the text, and about 50 MB of room.
        long boundKb;
    };
    const Measured groups[] = {
        {{"data.txt", "report.txt", "data.htm", "report.htm"}, 60 * 1024},
        {{"data.xls"}, 60 * 1024},
        {{"data.spr"}, 100 * 1024},
        {{"data.mdb"}, 150 * 1024},
    };
    // Under the address sanitizer a freed block waits in its quarantine and a grown one is copied
    // whole, so a process's peak is the sanitizer's, and a 50 MB run of a document output costs it
    // over a minute: there the documents take the 1 KB row only, and a build without it (the
    // release preset's) measures them.
#if defined(__SANITIZE_ADDRESS__)
    const size_t measuredGroups = 1;
#else
    const size_t measuredGroups = std::size(groups);
#endif
    std::map<std::string, long> peakKb[2];
    for (const int id : {2, 4}) {
        ASSERT_EQ(Vykbv(FavouritesFile("WORLD", "SELECT ID, NAME, DOC, PIC FROM LOB_VALUES WHERE ID = " + std::to_string(id))
                            .string()),
                  0)
            << Stderr();
        for (size_t g = 0; g < (id == 4 ? measuredGroups : std::size(groups)); ++g) {
            const Measured& group = groups[g];
            std::string files;
            {
                std::ofstream to(list, std::ios::binary);
                for (const Target& target : kTargets)
                    if (std::find(group.files.begin(), group.files.end(), target.file) != group.files.end())
                        to << target.description << "\r\n";
            }
            for (const std::string& name : group.files) {
                fs::remove(out / name);
                files += (files.empty() ? "" : ",") + name;
            }
            ASSERT_EQ(Vykbv(list.string()), 0) << files << "\n" << Stderr();
            peakKb[id == 4][files] = lastPeakKb;
            const auto read = vyk::office::RunPythonFile(reader, {out.string(), expected.string(), std::to_string(id), files});
            EXPECT_TRUE(read.ok) << "row " << id << ", " << files << ":\n" << read.out;
        }
    }
    for (size_t g = 0; g < measuredGroups; ++g) {
        const Measured& group = groups[g];
        std::string files;
        for (const std::string& name : group.files) files += (files.empty() ? "" : ",") + name;
        std::printf("peak resident memory of a run to %s of the 1 KB and of the 50 MB large objects: %ld KB, %ld KB\n",
                    files.c_str(), peakKb[0][files], peakKb[1][files]);
        // A generous guard: the 50 MB text held once more than the output needs, or the two
        // values held whole, would go past it.
        EXPECT_LT(peakKb[1][files], peakKb[0][files] + group.boundKb) << files << " holds the large objects in memory";
    }
}

// Texts longer than a workbook cell holds, from the sample server to the Excel output: the cell
// keeps the first 32,767 characters (never part of a character), the log names the column and row
// that were cut, and texts up to the limit arrive whole; the same again on a rerun.
TEST_F(WorldValuesTest, ATextLongerThanACellKeepsItsStartInTheWorkbookAndTheLogSaysWhere) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "no spreadsheet program installed";
    const std::string sql =
        "SELECT 1 AS ID, 'ab' || printf('%.*c', 40000, 'x') AS T "
        "UNION ALL SELECT 2, replace(printf('%.*c', 32767, 'y'), 'y', 'é') "
        "UNION ALL SELECT 3, '📊' || replace(printf('%.*c', 33000, 'z'), 'z', 'ש') "
        "UNION ALL SELECT 4, 'short ü' ORDER BY ID";
    ASSERT_EQ(Vykbv(FavouritesFile("SAMPLE", sql).string()), 0) << Stderr();
    auto repeat = [](const std::string& piece, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += piece;
        return s;
    };
    const std::map<std::string, std::string> kept{{"1", "ab" + std::string(32765, 'x')},
                                                  {"2", repeat("é", 32767)},
                                                  {"3", "📊" + repeat("ש", 32766)},
                                                  {"4", "short ü"}};
    const fs::path list = machine_.Path() / "long.VKS";
    std::ofstream(list, std::ios::binary) << "Values in Excel Æ\r\n";
    for (int run = 1; run <= 2; ++run) {
        ASSERT_EQ(Vykbv(list.string()), 0) << "run " << run << "\n" << Stderr();
        const fs::path cells = machine_.Path() / ("cells" + std::to_string(run));
        const auto read = vyk::office::RunPythonFile(vyktest::SourceDir() / "vykbv/output/tests/data/read_workbook_cells.py",
                                                     {(out / "data.xls").string(), cells.string()});
        ASSERT_TRUE(read.ok) << read.out;
        for (const auto& [id, text] : kept) {
            std::ifstream in(cells / (id + ".txt"), std::ios::binary);
            const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(got.size(), text.size()) << "run " << run << " row " << id;
            EXPECT_TRUE(got == text) << "run " << run << " row " << id << " starts " << got.substr(0, 40);
        }
        std::ifstream in(ErrorLogPath(g), std::ios::binary);
        const std::string log = vyk::codepage::AnsiToUtf8(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        auto count = [&](const std::string& what) {
            int n = 0;
            for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
            return n;
        };
        const std::string column = "הטקסט בעמודה \u200ET\u200F";
        EXPECT_EQ(count(column + " בשורה 1 ארוך מדי לתא בגיליון (40002 תווים)"), run) << log;
        EXPECT_EQ(count(column + " בשורה 3 ארוך מדי לתא בגיליון (33001 תווים)"), run) << log;
        EXPECT_EQ(count("ארוך מדי לתא בגיליון"), 2 * run) << log;
    }
}

} // namespace
} // namespace vykbv
