/*
 * Exercises the exporter from outside, calling its methods by name and reading the result (0 for
 * success, 1 for failure) and the last error text. Most tests set up a host and a connection, run
 * an export, and then look at what arrived in the test catalogue or in the tag file. Direct
 * imports are run both through the interface library and through the launcher program. Several
 * tests also require that the temporary folder is empty afterwards, whether the export succeeded
 * or not.
 */
#include "services/kvinfcat/tests/ExportTest.h"

#include "services/kvinfcat/CTagFile.h"

#include <sys/stat.h>

namespace vyk::kvinfcat::test {
namespace {

using CKV2OCexportTest = ExportTest;

// Tests search command lines and leftover files for this text, so it must be something that does
// not turn up there by chance.
const std::string kPassword = "Pa55-w0rd!";

bool Holds(const vyk::ostrel::Instance& i, const std::string& type, const std::string& name) {
    return i.type == type && i.name == name;
}

// Covers the checks made before any export work starts: empty arguments, an unknown kind and a tag
// file that cannot be opened.
TEST_F(CKV2OCexportTest, RequiredArgumentsAreChecked) {
    EXPECT_EQ(Call("Initialize", Variant(), std::string()), 1);
    EXPECT_EQ(LastError(), "A required argument is missing or empty.");
    EXPECT_EQ(Call("SetOCConnection", std::string("D/C"), std::string(), std::string("pw")), 1);
    EXPECT_EQ(Call("SetOCConnection", std::string(), std::string("ANNA"), std::string("pw")), 1);
    // The connection and the user id are required, but an empty password is accepted.
    EXPECT_EQ(Call("SetOCConnection", std::string("D/C"), std::string("ANNA"), std::string()), 0);
    EXPECT_EQ(Call("ExportObjTypes2Tag", std::string()), 1);
    EXPECT_EQ(Call("ExportExternalObject2Tag", std::string(), (out / "x.tag").string()), 1);
    EXPECT_EQ(Call("ExportExternalObject2OC", std::string()), 1);
    EXPECT_EQ(LastError(), "A required argument is missing or empty.");

    // 0x100 is none of the three kinds. The check has to come before the file is opened, as the
    // missing x.tag shows.
    EXPECT_EQ(Call("ExportObject2Tag", std::string("O.T"), std::int16_t{0x100}, (out / "x.tag").string()), 1);
    EXPECT_EQ(LastError(), "The object kind is not a query, a form or a procedure.");
    EXPECT_FALSE(std::filesystem::exists(out / "x.tag"));

    // The folder in this path is never created, so opening the file fails; the message must name
    // the full path.
    const std::string unwritable = (out / "missing-folder" / "x.tag").string();
    EXPECT_EQ(Call("ExportObjTypes2Tag", unwritable), 1);
    EXPECT_EQ(LastError(), "The tag file " + unwritable + " cannot be opened.");
}

TEST_F(CKV2OCexportTest, DirectImportThroughTheLibraryFillsTheCatalogue) {
    WithHost("PROD1");
    Connect();
    ASSERT_EQ(Call("ExportObjTypes2OC"), 0) << LastError();
    ASSERT_EQ(Call("ExportObject2OC", std::string("SALES.TOP10"), kQueryKind), 0) << LastError();
    ASSERT_EQ(Call("ExportExternalObject2OC", std::string("/reports/month.frm")), 0) << LastError();

    // The 10 types and 15 programs are the 25 entries of the type export. What a later export
    // writes again is merged and does not raise these counts.
    EXPECT_EQ(vyk::ostrel::ObjectTypes().size(), 10u);
    EXPECT_EQ(vyk::ostrel::Programs().size(), 15u);
    const auto instances = vyk::ostrel::Instances();
    auto has = [&](const std::string& type, const std::string& name) {
        for (const auto& i : instances)
            if (Holds(i, type, name)) return true;
        return false;
    };
    EXPECT_TRUE(has("VYKQRY", "SALES.TOP10"));
    EXPECT_TRUE(has("VYKSERV", "Server PROD1"));
    EXPECT_TRUE(has("VYKQRYS", "Queries on PROD1"));
    EXPECT_TRUE(has("VYKFRMEX", "/reports/month.frm"));
    // Both come from the single object: the server contains the query group, and the group
    // contains SALES.TOP10. The external file has no relation.
    EXPECT_EQ(vyk::ostrel::Relations().size(), 2u);
    const auto imports = vyk::ostrel::Imports();
    // One import for each of the three export calls.
    ASSERT_EQ(imports.size(), 3u);
    EXPECT_EQ(imports[0].via, "library");
    EXPECT_EQ(imports[0].connection, "SALESDB/MAIN");
    // The icons went into the catalogue with the types.
    for (const auto& t : vyk::ostrel::ObjectTypes()) EXPECT_FALSE(t.icon.empty()) << t.type;

    // Neither the temporary tag and log files nor the icons stay behind.
    EXPECT_TRUE(FilesUnder(TempFolder()).empty());
}

TEST_F(CKV2OCexportTest, DirectImportThroughTheLauncherKeepsThePasswordOffItsCommandLine) {
    vyk::ostrel::SetAccount("ANNA", kPassword);
    UseLauncher();
    auto host = WithHost("PROD1");
    // The host's kind words are matched without regard to case, and "PROC" is enough for a
    // procedure; the counts below depend on all three being recognised.
    host->objects = {{"SALES.TOP10", "query"}, {"HR.STAFF", "Form"}, {"OPS.CLOSE", "PROC"}};
    Connect("SALESDB/MAIN", kPassword);
    ASSERT_EQ(Call("ExportObject2OC", std::string("SALES.TOP10"), kQueryKind), 0) << LastError();
    ASSERT_EQ(Call("MassExport2OC", std::string("%"), std::string("SALES"), std::int16_t{3}), 0) << LastError();

    const auto forms = vyk::ostrel::Instances("VYKFORM");
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].name, "HR.STAFF");
    EXPECT_EQ(forms[0].properties.at("SERVER"), "PROD1");
    EXPECT_EQ(vyk::ostrel::Instances("VYKPROC").size(), 1u);
    // SALES.TOP10 was exported twice, once by name and once by the mass export, and is still one
    // instance because instances are merged.
    EXPECT_EQ(vyk::ostrel::Instances("VYKQRY").size(), 1u);
    const auto imports = vyk::ostrel::Imports();
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[1].via, "launcher");
    EXPECT_EQ(imports[1].user, "ANNA");
    // The pattern, the owner and the number reach the host unchanged; the host records them joined
    // by bars.
    EXPECT_EQ(host->selections.front(), "%|SALES|3");

    // The launcher was started from TARVPATH's folder and recorded each command line it got.
    const std::string calls = ReadFile(vyk::ostrel::CatalogueFolder() / "tarvjavit-calls.txt");
    // Searching backwards from position 0 can only match at the start, so this tests that the
    // record begins with the launcher's path.
    EXPECT_EQ(calls.rfind(std::string(OSTREL_INSTALL_FOLDER) + "\\Bin\\tarvjavit.exe -j:", 0), 0u) << calls;
    EXPECT_NE(calls.find("PASSWORDFILE:"), std::string::npos);
    // The colon matters: "PASSWORD:" is not found inside "PASSWORDFILE:", so this fails only if
    // the password itself is passed as an option.
    EXPECT_EQ(calls.find("PASSWORD:"), std::string::npos);
    EXPECT_EQ(calls.find(kPassword), std::string::npos);
    // No file left in the machine folder holds the password; the temporary folder is empty.
    for (const auto& file : FilesUnder(machine_.Path()))
        EXPECT_EQ(ReadFile(file).find(kPassword), std::string::npos) << file;
    EXPECT_TRUE(FilesUnder(TempFolder()).empty());
}

TEST_F(CKV2OCexportTest, PasswordFileIsReadableByTheUserAloneWhileTheLauncherRuns) {
    // A launcher that reports the mode of the password file it was given, after more output on
    // both streams than a pipe holds.
    const auto fakeHome = machine_.Path() / "tarv";
    std::filesystem::create_directories(fakeHome / "Bin");
    const auto report = machine_.Path() / "mode.txt";
    {
        std::ofstream script(fakeHome / "Bin" / "tarvjavit");
        // The script first fills both output streams. A caller that waited for the exit without
        // reading them would hang here, since the script blocks once a pipe is full. It then takes
        // the argument starting with "-a:", cuts out the path between "PASSWORDFILE:" and the next
        // space, and reports that file's mode and content.
        script << "#!/bin/sh\nhead -c 300000 /dev/zero | tr '\\0' e >&2\nhead -c 300000 /dev/zero | tr '\\0' o\n"
               << "for a in \"$@\"; do case \"$a\" in -a:*) ;; *) continue;; esac\n"
               << "f=$(printf '%s' \"$a\" | sed 's/.*PASSWORDFILE:\\([^ ]*\\) .*/\\1/')\n"
               << "stat -c %a \"$f\" > '" << report.string() << "'; cat \"$f\" >> '" << report.string() << "'\ndone\n";
    }
    // The script needs the execute permission to be started as the launcher.
    std::filesystem::permissions(fakeHome / "Bin" / "tarvjavit", std::filesystem::perms::owner_all);
    UseLauncher();
    setenv("TARVPATH", (fakeHome.string() + "\\").c_str(), 1); // a trailing backslash is not doubled
    WithHost();
    Connect("D/C", kPassword);
    // The script imports nothing and writes no log, so failure is the expected result; the test is
    // about the report.
    EXPECT_EQ(Call("ExportObjTypes2OC"), 1);
    EXPECT_EQ(LastError(), "The catalogue import log has no success line.");
    // The mode on its own line, then the file's content: the password alone, with no line end
    // after it.
    EXPECT_EQ(ReadFile(report), "600\n" + kPassword);
    EXPECT_TRUE(FilesUnder(TempFolder()).empty());
}

TEST_F(CKV2OCexportTest, LauncherFailuresAreReported) {
    vyk::ostrel::SetAccount("ANNA", kPassword);
    UseLauncher();
    WithHost();
    // A refused password shows only in the import log, while the other two cases are refused for
    // the form of the connection. The launcher needs database/catalog, unlike the library, which
    // takes a name without a slash.
    struct Case {
        std::string connection, password, error;
    } cases[] = {
        {"SALESDB/MAIN", "wrong", "The catalogue import log has no success line."},
        {"SALESDB", kPassword, "The catalogue connection must be given as database/catalog."},
        {"SALES\"DB/MAIN", kPassword,
         "The catalogue connection, the user id and the file names may not contain a double quote."},
    };
    for (const Case& c : cases) {
        Connect(c.connection, c.password);
        EXPECT_EQ(Call("ExportObjTypes2OC"), 1) << c.connection;
        EXPECT_EQ(LastError(), c.error);
        EXPECT_TRUE(FilesUnder(TempFolder()).empty());
    }
    // None of the failed cases may have reached the catalogue as an import.
    EXPECT_TRUE(vyk::ostrel::Imports().empty());

    // This folder does not exist, so the launcher cannot be started. Only the presence of a
    // message is required, not its wording.
    setenv("TARVPATH", (machine_.Path() / "nowhere").c_str(), 1);
    Connect("SALESDB/MAIN", kPassword);
    EXPECT_EQ(Call("ExportObjTypes2OC"), 1);
    EXPECT_FALSE(LastError().empty());
    EXPECT_TRUE(FilesUnder(TempFolder()).empty());
}

TEST_F(CKV2OCexportTest, LibraryCodesBecomeResults) {
    vyk::ostrel::SetAccount("ANNA", kPassword);
    WithHost();
    // The library takes a connection without "/" whole.
    Connect("SALESDB", kPassword);
    ASSERT_EQ(Call("ExportObjTypes2OC"), 0) << LastError();
    EXPECT_EQ(vyk::ostrel::Imports().back().connection, "SALESDB");

    Connect("SALESDB/MAIN", "wrong");
    EXPECT_EQ(Call("ExportObjTypes2OC"), 1);
    EXPECT_EQ(LastError(), "The catalogue refused the sign-on (code 1017).");

    Connect("SALESDB/MAIN", kPassword);
    // A scripted code stays in force until it is set back to 0, so each one is cleared before the
    // next step.
    vyk::ostrel::SetScriptedCode("FLGImport", 30001);
    EXPECT_EQ(Call("ExportObjTypes2OC"), 1);
    EXPECT_EQ(LastError(), "The catalogue import failed (code 30001).");
    vyk::ostrel::SetScriptedCode("FLGImport", 0);

    // A sign-off code of 30000 or less fails the export without a text of its own.
    vyk::ostrel::SetScriptedCode("FLGTerm", 5);
    // Provokes a known error first. If the export below set a text of its own, it would replace
    // this one; finding the old text shows that it did not.
    EXPECT_EQ(Call("Initialize", Variant(), std::string()), 1);
    EXPECT_EQ(Call("ExportObjTypes2OC"), 1);
    EXPECT_EQ(LastError(), "A required argument is missing or empty.");
    // Above 30000 the sign-off code does get a text, the same one as for a failed import.
    vyk::ostrel::SetScriptedCode("FLGTerm", 30002);
    EXPECT_EQ(Call("ExportObjTypes2OC"), 1);
    EXPECT_EQ(LastError(), "The catalogue import failed (code 30002).");
    vyk::ostrel::SetScriptedCode("FLGTerm", 0);

    // Points the loader at a library that lacks some functions, which must be reported as an error
    // before any call into it is made.
    vyk::modules::SetLibraryFolders({PARTIAL_OSTRELAPI_FOLDER});
    EXPECT_EQ(Call("ExportObjTypes2OC"), 1);
    EXPECT_EQ(LastError(), "The catalogue interface library lacks one of its functions.");
    EXPECT_TRUE(FilesUnder(TempFolder()).empty());
}

TEST_F(CKV2OCexportTest, MassExportWalksTheHostsObjects) {
    auto host = WithHost("PROD1");
    host->objects = {{"SALES.TOP10", "QUERY"}, {"HR.STAFF", "form"}};
    const auto tag = out / "mass.tag";
    ASSERT_EQ(Call("MassExport2Tag", std::string("A"), std::string("B"), std::int16_t{1}, tag.string()), 0)
        << LastError();
    // 19 entries come before the objects, and each of the two objects adds its instance and its
    // relation: 23 in all.
    EXPECT_EQ(Checkpoints(tag).size(), 19u + 2 * 2);
    // Two objects take three calls with the same selection, the last of which finds the end.
    EXPECT_EQ(host->selections, (std::vector<std::string>{"A|B|1", "A|B|1", "A|B|1"}));
    EXPECT_TRUE(std::filesystem::exists(out / "vykproc.ico"));

    // Describe code 0 and end code 100 are the values that raise no error, so each case has
    // exactly one fault: the kind, the describe code or the end code.
    struct Case {
        std::string kind;
        std::int16_t describe, end;
        std::string error;
    } cases[] = {
        {"TABLE", 0, 100, "The object kind is not a query, a form or a procedure."},
        {"QUERY", 4, 100, "The query product reported an error: host says no"},
        {"QUERY", 0, 3, "The query product reported an error: host says no"},
    };
    for (const Case& c : cases) {
        host->objects = {{"X.Y", c.kind}};
        host->describeCode = c.describe;
        host->endCode = c.end;
        EXPECT_EQ(Call("MassExport2Tag", std::string(), std::string(), std::int16_t{0}, tag.string()), 1);
        EXPECT_EQ(LastError(), c.error);
    }

    // A null host together with a server name is accepted by Initialize; only the mass export,
    // which has to ask the host for its objects, refuses to run.
    EXPECT_EQ(Call("Initialize", Variant(static_cast<IDispatch*>(nullptr)), std::string("PROD1")), 0);
    EXPECT_EQ(Call("MassExport2Tag", std::string(), std::string(), std::int16_t{0}, tag.string()), 1);
    EXPECT_EQ(LastError(), "A mass export needs the query product's object.");
}

TEST_F(CKV2OCexportTest, ObjectHoldsTheLibraryAndReleasesItsHost) {
    auto host = WithHost();
    // AddRef returns the new count, so subtracting 1 gives the count before the call; the Release
    // that follows restores it.
    const ULONG held = host->AddRef() - 1;
    host->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    // Assigning an empty object drops the last reference to the exporter. That must give up
    // exactly one reference to the host and let the library be unloaded.
    exporter = Object();
    EXPECT_EQ(host->AddRef() - 1, held - 1);
    host->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

} // namespace
} // namespace vyk::kvinfcat::test
