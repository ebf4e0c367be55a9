/*
 * Checks the text of the tag files by running exports through the exporter's methods and reading
 * the files back. Some tests compare the raw text, for line ends, percent signs and checkpoint
 * numbers; others parse it with the catalogue's own reader and compare the values. The entry
 * counts and positions used here follow from the order in which CTagFile writes its entries, so a
 * change to that order or to the program table changes them as well.
 */
#include "services/kvinfcat/tests/ExportTest.h"

#include "services/kvinfcat/CTagFile.h"

#include <functional>

namespace vyk::kvinfcat::test {
namespace {

using CTagFileTest = ExportTest;

// Gives the checkpoint numbers expected from one export: OneTo(3) is 1, 2, 3.
std::vector<long> OneTo(long n) {
    std::vector<long> v;
    for (long i = 1; i <= n; ++i) v.push_back(i);
    return v;
}

TEST_F(CTagFileTest, EachExportWritesItsEntriesNumberedFromOneWithCrLfLines) {
    WithHost();
    const std::string tag = (out / "t.tag").string();
    const std::string name = "OWN.OBJ1";
    struct Case {
        const char* what;
        std::function<std::int16_t()> run;
        long entries;
        const char* lastEntryHas;
    };
    // A query or procedure takes 11 entries, a form 9, because VYKFORM has one program where the
    // others have three. An object file takes its type, its programs and one instance: 1 + 1 + 1 =
    // 3 for a form, 1 + 3 + 1 = 5 for the others. Order.FRM also covers an extension in capitals.
    const Case cases[] = {
        {"all types", [&] { return Call("ExportObjTypes2Tag", tag); }, 25, "HANDLES(VYKPRCEX)"},
        {"procedure", [&] { return Call("ExportObject2Tag", name, kProcedureKind, tag); }, 11, "TARGETYPE(VYKPROC)"},
        {"query", [&] { return Call("ExportObject2Tag", name, kQueryKind, tag); }, 11, "TARGETYPE(VYKQRY)"},
        {"form", [&] { return Call("ExportObject2Tag", name, kFormKind, tag); }, 9, "TARGETYPE(VYKFORM)"},
        {"form file", [&] { return Call("ExportExternalObject2Tag", std::string("/data/Order.FRM"), tag); }, 3,
         "TYPE(VYKFRMEX)"},
        {"procedure file", [&] { return Call("ExportExternalObject2Tag", std::string("/data/close.prc"), tag); }, 5,
         "TYPE(VYKPRCEX)"},
        {"query file", [&] { return Call("ExportExternalObject2Tag", std::string("/data/sales.sql"), tag); }, 5,
         "TYPE(VYKQRYEX)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.run(), 0) << LastError();
        const std::string text = ReadFile(tag);
        EXPECT_EQ(Checkpoints(tag), OneTo(c.entries));
        // Cuts out the last entry as the text between the last two commits. The second search
        // starts one character earlier so that it does not find the same commit again.
        const std::size_t lastCommit = text.rfind(":COMMIT.");
        const std::size_t previousCommit = text.rfind(":COMMIT.", lastCommit - 1);
        EXPECT_NE(text.substr(previousCommit, lastCommit - previousCommit).find(c.lastEntryHas), std::string::npos);
        for (std::size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 1))
            ASSERT_EQ(text[p - 1], '\r') << "bare line feed at " << p;
    }
}

TEST_F(CTagFileTest, ObjectInstanceIsWrittenAsTheCatalogueExpects) {
    WithHost("S");
    const auto tag = out / "f.tag";
    ASSERT_EQ(Call("ExportObject2Tag", std::string("OWNER.FORM1"), kFormKind, tag.string()), 0);
    // Seven entries come before this one: two for the server type, the server, two for the form
    // type, the group type and the group. The object is therefore checkpoint 8.
    const std::string expected = ":ACTION.OBJINST(MERGE)\r\n:OBJECT.TYPE(VYKFORM)\r\n:INSTANCE.\r\n"
                                 "    NAME(OWNER.FORM1)\r\n    SERVER(S)\r\n    OBJOWNER(OWNER)\r\n"
                                 "    OBJNAME(FORM1)\r\n    USERID()\r\n    PASSWORD()\r\n:COMMIT.CHKPID(8)\r\n";
    EXPECT_NE(ReadFile(tag).find(expected), std::string::npos) << ReadFile(tag);
}

TEST_F(CTagFileTest, QualifiedNamesSplitAtTheFirstPoint) {
    WithHost();
    const auto tag = out / "q.tag";
    const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
        {"A.B.C", {"A", "B.C"}}, {"LONELY", {"", "LONELY"}}, {".X", {"", "X"}}};
    for (const auto& [qualified, split] : cases) {
        ASSERT_EQ(Call("ExportObject2Tag", qualified, kQueryKind, tag.string()), 0);
        const auto doc = vyk::ostrel::ParseTagText(ReadFile(tag));
        ASSERT_EQ(doc.entries.size(), 11u);
        // For a query the object is the tenth entry, index 9, and its statements are ACTION,
        // OBJECT and INSTANCE, so the instance is at index 2.
        const vyk::ostrel::TagStatement& instance = doc.entries[9].statements[2];
        ASSERT_EQ(instance.keyword, "INSTANCE");
        EXPECT_EQ(instance.Find("OBJOWNER")->Value(), split.first) << qualified;
        EXPECT_EQ(instance.Find("OBJNAME")->Value(), split.second) << qualified;
    }
}

TEST_F(CTagFileTest, TemplatePercentsAreSingleWhileValuePercentsAreKept) {
    WithHost("50%SERVER%");
    const auto tag = out / "p.tag";
    // The name contains both placeholders of the templates. They would be filled or cause a
    // failure if an inserted value were scanned again.
    ASSERT_EQ(Call("ExportObject2Tag", std::string("O.Q%d%s"), kQueryKind, tag.string()), 0);
    const std::string text = ReadFile(tag);
    EXPECT_NE(text.find("PARMLIST(/IServer:\"%SERVER%\" /IObject:\"%OBJOWNER%\".\"%OBJNAME%\" /Run "
                        "/IUserID:\"%USERID%\" /IPassword:\"%PASSWORD%\" /Batch)"),
              std::string::npos);
    // Doubled percent signs exist only in the templates, so none may be left in the file.
    EXPECT_EQ(text.find("%%"), std::string::npos);
    EXPECT_NE(text.find("SERVER(50%SERVER%)"), std::string::npos);
    EXPECT_NE(text.find("OBJNAME(Q%d%s)"), std::string::npos);
}

// Names from a database catalogue may hold anything; none may end its attribute or add a
// statement, and the catalogue must read back the name itself.
TEST_F(CTagFileTest, HostileNamesAreReadBackByTheCatalogueAsWritten) {
    // Each name tries one way of breaking out of an attribute: quotes, a closing parenthesis, line
    // ends, a backslash before a parenthesis, nested parentheses with percent signs, and control
    // characters.
    const std::string hostile[] = {
        "it's \"quoted\"",
        "close) :ACTION.OBJINST(MERGE)",
        "two\nlines\r\n:ACTION.RELATION(ADD)",
        "back\\slash(\\",
        "((nested)) %d %s %%",
        "tab\there\x01",
    };
    WithHost("SRV) :COMMIT.CHKPID(99");
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        const auto tag = out / "h.tag";
        ASSERT_EQ(Call("ExportObject2Tag", "OWN\"ER." + name, kFormKind, tag.string()), 0) << LastError();
        const auto doc = vyk::ostrel::ParseTagText(ReadFile(tag));
        ASSERT_TRUE(doc.error.empty()) << doc.error << " at line " << doc.errorLine;
        // Still the nine entries of a form: neither the object's name nor the server's has added a
        // commit of its own.
        ASSERT_EQ(doc.entries.size(), 9u);
        const vyk::ostrel::TagStatement& instance = doc.entries[7].statements[2];
        EXPECT_EQ(instance.Find("OBJNAME")->Value(), name);
        EXPECT_EQ(instance.Find("OBJOWNER")->Value(), "OWN\"ER");
        EXPECT_EQ(instance.Find("NAME")->Value(), "OWN\"ER." + name);
        EXPECT_EQ(instance.Find("SERVER")->Value(), "SRV) :COMMIT.CHKPID(99");

        // The catalogue's own import holds the same names.
        ASSERT_EQ(vyk::ostrel::ImportTagFile(tag, out / "h.log", out, "D/C", "ANNA", "test"), 0) << ReadFile(out / "h.log");
    }
    const auto forms = vyk::ostrel::Instances("VYKFORM");
    // The tag file is replaced in each round but the catalogue keeps what it imported, so by now
    // it holds one form for each name.
    ASSERT_EQ(forms.size(), std::size(hostile));
    for (const std::string& name : hostile) {
        bool found = false;
        for (const auto& f : forms) found = found || (f.name == "OWN\"ER." + name && f.properties.at("OBJNAME") == name);
        EXPECT_TRUE(found) << name;
    }
}

TEST_F(CTagFileTest, AppendModeAddsARunOfEntriesPerCall) {
    WithHost();
    const auto tag = out / "a.tag";
    Call("SetTagFileCreationMode", std::int16_t{1});
    ASSERT_EQ(Call("ExportObject2Tag", std::string("O.F1"), kFormKind, tag.string()), 0);
    ASSERT_EQ(Call("ExportObject2Tag", std::string("O.F2"), kFormKind, tag.string()), 0);
    // Each call numbers its entries from 1 again, so the appended file holds 1 to 9 twice and not
    // 1 to 18.
    std::vector<long> twice = OneTo(9);
    for (long i = 1; i <= 9; ++i) twice.push_back(i);
    EXPECT_EQ(Checkpoints(tag), twice);
    const std::string text = ReadFile(tag);
    for (std::size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 1))
        ASSERT_EQ(text[p - 1], '\r');

    // Mode 0 replaces the file, so only the nine entries of the last export remain.
    Call("SetTagFileCreationMode", std::int16_t{0});
    ASSERT_EQ(Call("ExportObject2Tag", std::string("O.F3"), kFormKind, tag.string()), 0);
    EXPECT_EQ(Checkpoints(tag), OneTo(9));
}

TEST_F(CTagFileTest, IconFilesAreWrittenBesideTheTagFile) {
    ASSERT_EQ(Call("ExportObjTypes2Tag", (out / "types.tag").string()), 0);
    for (const char* icon : {"vyk.ico", "vykqry.ico", "vykform.ico", "vykproc.ico"}) {
        const std::string expected = ReadFile(vyktest::SourceDir() / "services/kvinfcat/res" / icon);
        // Two empty texts would compare as equal, so the source icon must be shown to have content
        // first.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadFile(out / icon), expected) << icon;
    }
}

} // namespace
} // namespace vyk::kvinfcat::test
