// Tests of new favourite entries: identity and kind values, the copied global options, data-target
// switches, print settings, guarded writes and the copy form; and GetQueryAndForm.
#include "vykbv/core/FavoriteEntry.h"

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "platform/win32/registry.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/core/tests/FakeTree.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

class FavoriteEntryTest : public vyktest::MachineFolderTest {
protected:
    FavoriteEntryTest() {
        g.AppEXEName = "VykBv";
        SetBrandSettings(g);
        // The entry code reads node facts through this pointer, so tests that rely on a node's
        // image must add the node first.
        g.Tree = &tree;
    }
    void Option(const std::string& name, const std::string& value) {
        SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", name, value);
    }
    // An absent value and an empty one both read as empty text here, so the tests use "" to mean
    // that nothing useful was written.
    std::string Get(const std::string& key, const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), name);
    }
    // Creates an object entry for a catalogue tag and returns its key.
    std::string NewObject(const std::string& tag, const std::string& image = "NotePad", bool isTable = false,
                          std::string application = "") {
        const std::string key = NewFavoriteKey(g);
        // The node is added before the entry is created, because its image key becomes the
        // application when the caller names none and no copied option sets one.
        tree.Add(key, "report", image, "FAV");
        EXPECT_TRUE(CreateFavoriteEntry(g, "TARV1", application, key, "report", tag, isTable, false, false, "", false));
        return key;
    }
    testing::FakeTree tree;
    Globals g;
};

TEST_F(FavoriteEntryTest, NewFolderGetsItsKindAndTheFolderDefaultsThatAreOne) {
    // Blanks around a 1 are ignored, so " 1 " switches the setting on. "0" and "yes" do not, and
    // their values are then not written at all. The value in the entry has another name than its
    // option: bDefaultSurpressErrorMessages becomes bSurpressAllMsg.
    Option("bDefaultSurpressSuccessMessages", "1");
    Option("bDefaultSurpressErrorMessages", " 1 ");
    Option("bFavCopyOverUpfrontVar", "0");
    Option("bFavCopychkStopOnError", "yes");
    std::string application = "Stack";
    const std::string key = NewFavoriteKey(g);
    tree.Add(key, LoadResString(113), "StackClosed", "FAV");
    ASSERT_TRUE(CreateFavoriteEntry(g, "", application, key, LoadResString(113), "", false, false, false, "", false));
    EXPECT_EQ(Get(key, "Description"), LoadResString(113));
    EXPECT_EQ(Get(key, "Application"), "Stack");
    EXPECT_EQ(Get(key, "bChkNoSuccessMessages"), "1");
    EXPECT_EQ(Get(key, "bSurpressAllMsg"), "1");
    // The first three belong to report objects and have no place in a folder; the other two come
    // from the options that are not 1.
    for (const char* absent : {"UseForm", "Server", "Query", "bStackVariablePromptUpFront", "bNotStopOnError"})
        EXPECT_EQ(Get(key, absent), "") << absent;
}

TEST_F(FavoriteEntryTest, TableWithoutFormAndTheCopiedUseForm) {
    // The first entry is made before any option is set, so it shows the defaults: the marker "t?"
    // is cut from the name and UseForm is 1.
    const std::string plain = NewObject("t?OWNER.STOCK", "Table", true);
    EXPECT_EQ(Get(plain, "Query"), "OWNER.STOCK");
    EXPECT_EQ(Get(plain, "UseForm"), "1");
    EXPECT_EQ(Get(plain, "IsTable"), "True");
    EXPECT_EQ(Get(plain, "Application"), "Table"); // the node's image key

    // Unlike the folder switches, this option is copied even when it is 0, and replaces the
    // default of 1.
    Option("bFavCopyOptUseForm", "0");
    Option("bFavCopyViewFileAfterRun", "1");
    Option("sFavCopyTempDir", " /tmp/out ");
    const std::string copied = NewObject("t?OWNER.STOCK", "Table", true);
    EXPECT_EQ(Get(copied, "UseForm"), "0");
    EXPECT_EQ(Get(copied, "bViewFile"), "1");
    // The folder name is stored without the blanks around it.
    EXPECT_EQ(Get(copied, "TempDir"), "/tmp/out");
}

TEST_F(FavoriteEntryTest, FormsAndTheDataOnlyMarker) {
    // Two applications are set, one for plain data and one for reports, so the result shows which
    // of them the form led to.
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "Data", "Excel");
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "UserInfo", "Report", "Browser");
    struct Case {
        std::string form;
        std::string useForm;
        std::string application;
    };
    // The marker "*data" gives UseForm 2 and the data application. A named form gives 0, and a
    // blank one counts as no form and gives 1; both of these take the report application.
    const Case cases[] = {{"*data", "2", "Excel"}, {"OWNER.FORM1", "0", "Browser"}, {" ", "1", "Browser"}};
    for (const Case& c : cases) {
        const std::string key = NewFavoriteKey(g);
        // The node has no image key, so the application has to come from the user's settings.
        tree.Add(key, "r", "", "FAV");
        // A favourite's own Form and Query values name the object when the text is not a tag.
        SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "Form", c.form);
        SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "Query", "OWNER.Q1");
        // The application goes in empty and comes back filled with the same name that is stored in
        // the entry.
        std::string application;
        ASSERT_TRUE(CreateFavoriteEntry(g, "TARV1", application, key, "r", "OWNER.Q1", false, false, false, "", false));
        EXPECT_EQ(Get(key, "UseForm"), c.useForm) << c.form;
        EXPECT_EQ(application, c.application) << c.form;
        EXPECT_EQ(Get(key, "Application"), c.application) << c.form;
    }
}

TEST_F(FavoriteEntryTest, QueryAsIsKeepsAMarkerText) {
    const std::string key = NewFavoriteKey(g);
    tree.Add(key, "r", "NotePad", "FAV");
    std::string application;
    // The last argument keeps the text whole. Without it the two characters "q?" would be taken as
    // a marker and cut off, as "t?" is in the table test.
    ASSERT_TRUE(CreateFavoriteEntry(g, "", application, key, "r", "q?x.y", false, false, false, "", true));
    EXPECT_EQ(Get(key, "Query"), "q?x.y");
    EXPECT_EQ(application, "NotePad");
}

TEST_F(FavoriteEntryTest, DataTargetSwitchesByApplication) {
    Option("bFavCopyColumnHeaders", "1");
    Option("bOptSheetTableName", "1");
    // The name has 42 characters: six for "OWNER.", 26 letters and ten digits. That is long enough
    // to show where each application cuts it.
    const std::string longName = "OWNER.ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    Option("bFavCopyApplication", text::Trim(LoadResString(34))); // the Excel text without its blank
    const std::string excel = NewObject("q?" + longName);
    EXPECT_EQ(Get(excel, "Application"), "Excel");
    // The dot becomes an underscore and the name is cut to 31 characters, the longest sheet name
    // Excel allows: "OWNER_" and 25 letters. The option for column headers decides the TRUE at the
    // end.
    EXPECT_EQ(Get(excel, "CommandLine"), "/+1 /B OWNER_ABCDEFGHIJKLMNOPQRSTUVWXY/C A1/I TRUE");
    // iAppStr was not set, and the entry then gets one blank.
    EXPECT_EQ(Get(excel, "iAppStr"), " ");
    EXPECT_EQ(Get(excel, "iUseVykName"), "1");

    Option("bFavCopyApplication", LoadResString(35));
    Option("bFavCopyColumnHeaders", "0");
    Option("iAppStr", "3");
    const std::string sprelli = NewObject("q?" + longName);
    // Here the name is cut to 15 characters, "OWNER_" and nine letters, and the headers switched
    // off give FALSE at the end.
    EXPECT_EQ(Get(sprelli, "CommandLine"), "/+2 /B OWNER_ABCDEFGHI/C A1/I FALSE");
    EXPECT_EQ(Get(sprelli, "iAppStr"), "3");

    Option("bFavCopyApplication", LoadResString(36));
    // Options stay set from step to step. Column headers are still off here, so the TRUE after /C
    // is not theirs.
    Option("bDefaultDataOverWrite", "1");
    const std::string access = NewObject("q?" + longName);
    EXPECT_EQ(Get(access, "Application"), "Access");
    // All 42 characters are kept for this target; just the dot is replaced.
    EXPECT_EQ(Get(access, "CommandLine"), "/+0 /B OWNER_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/C TRUE");

    Option("bOptSheetTableName", "0");
    const std::string defaulted = NewObject("q?" + longName);
    // When the object's name is not to be used, a fixed name takes its place until
    // sDefaultDataName supplies another.
    EXPECT_EQ(Get(defaulted, "CommandLine"), "/+0 /B Vyk_Bv/C TRUE");
    EXPECT_EQ(Get(defaulted, "iUseVykName"), "");
    Option("sDefaultDataName", "Out/F 7");
    const std::string slashed = NewObject("q?" + longName);
    EXPECT_EQ(Get(slashed, "CommandLine"), "/+0 /B Out_F 7/C TRUE"); // a "/" cannot add a switch
}

TEST_F(FavoriteEntryTest, PrinterEntriesGetTheDefaultPrintSettings) {
    Option("bFavCopyApplication", LoadResString(37));
    Option("sFont", "Arial");
    Option("iFontSize", "10");
    const std::string key = NewObject("q?OWNER.Q");
    EXPECT_EQ(Get(key, "Application"), "Printer");
    // The printer entry takes font and size from global options of the same names.
    EXPECT_EQ(Get(key, "sFont"), "Arial");
    EXPECT_EQ(Get(key, "iFontSize"), "10");
}

TEST_F(FavoriteEntryTest, ProcedureAndFormApplicationsGetNoOutputDefaults) {
    Option("bFavCopyViewFileAfterRun", "1");
    // The printer is the copied default, but the application passed by the caller wins. The entry
    // must then stay without the view and font settings that the printer test and the table test
    // do find.
    Option("bFavCopyApplication", LoadResString(37));
    Option("sFont", "Arial");
    for (const char* app : {"Proc", "Form"}) {
        const std::string key = NewObject("p?OWNER.P", "NotePad", false, app);
        EXPECT_EQ(Get(key, "Application"), app);
        EXPECT_EQ(Get(key, "bViewFile"), "") << app;
        EXPECT_EQ(Get(key, "sFont"), "") << app;
    }
}

TEST_F(FavoriteEntryTest, FailedGuardedWriteStopsTheEntry) {
    const std::string key = NewFavoriteKey(g);
    tree.Add(key, "r", "NotePad", "FAV");
    // The hook is called ahead of each registry write and sets or clears the failure by value
    // name, so the write of Query fails and the others succeed.
    g.OnRegistryWrite = [](const std::string&, const std::string& name) {
        vyk::registry::SetWriteFailure(name == "Query" ? ERROR_ACCESS_DENIED : 0);
    };
    std::string application;
    EXPECT_FALSE(CreateFavoriteEntry(g, "TARV1", application, key, "r", "q?A.B", false, false, false, "", false));
    g.OnRegistryWrite = nullptr;
    // The failure is set outside g, so removing the hook does not clear it; left on, it would
    // reach later writes.
    vyk::registry::SetWriteFailure(0);
    // The values show the order of writing: Description and Server come before Query and are kept,
    // while UseForm comes after it and is not reached. A failed entry is therefore left partly
    // written.
    EXPECT_EQ(Get(key, "Description"), "r");
    EXPECT_EQ(Get(key, "Server"), "TARV1");
    EXPECT_EQ(Get(key, "UseForm"), "");
}

TEST_F(FavoriteEntryTest, CopyFormCopiesAndDropsTheChildLimit) {
    tree.Add("*??S1+1:2", "public folder", "FolderR");
    // The same values go into a public source and one of the user's own, so any difference in the
    // copies comes from the kind of source.
    for (const char* source : {"*??S1+1:2", "*??10"}) {
        SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, source), "Description", "old");
        SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, source), "MAXNOCHILDREN", "5");
        SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, source), "Query", "A.B");
    }
    tree.Add("*??10", "mine", "StackClosed", "FAV");
    std::string application;
    // The copy of the public folder takes the new name, while the copy of the user's own entry
    // below keeps its old description although a new name is passed.
    ASSERT_TRUE(CreateFavoriteEntry(g, "", application, "*??20", "new name", "", false, false, true, "*??S1+1:2", false));
    EXPECT_EQ(Get("*??20", "Description"), "new name");
    EXPECT_EQ(Get("*??20", "Query"), "A.B");
    EXPECT_EQ(Get("*??20", "MAXNOCHILDREN"), "");
    ASSERT_TRUE(CreateFavoriteEntry(g, "", application, "*??21", "new name", "", false, false, true, "*??10", false));
    EXPECT_EQ(Get("*??21", "Description"), "old");
    // The limit is left out of the copy and stays in the source.
    EXPECT_EQ(Get("*??10", "MAXNOCHILDREN"), "5");
}

TEST_F(FavoriteEntryTest, GetQueryAndFormByTagOrFavourite) {
    std::string form = "F", query = "Q", procedure = "P";
    // A tagged text sets just the part that its marker names; the other two keep what the caller
    // had in them.
    GetQueryAndForm(g, "q?OWNER.NAME", form, query, procedure, "");
    EXPECT_EQ(form + "|" + query + "|" + procedure, "F|OWNER.NAME|P");
    // With nothing after the marker, the query from the call before is kept and not emptied.
    GetQueryAndForm(g, "q?", form, query, procedure, "");
    EXPECT_EQ(query, "OWNER.NAME");
    GetQueryAndForm(g, "PLAIN", form, query, procedure, "");
    EXPECT_EQ(query, "PLAIN");
    SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, "*??5"), "Form", "OWNER.F");
    // The text has no marker, so the favourite's own values are used for all three. Those it lacks
    // are emptied, which gives "OWNER.F||".
    GetQueryAndForm(g, "x", form, query, procedure, "*??5");
    EXPECT_EQ(form + "|" + query + "|" + procedure, "OWNER.F||");
    // A tagged text goes before the values of the favourite, even when a key is passed.
    GetQueryAndForm(g, "q?A.B", form, query, procedure, "*??5");
    EXPECT_EQ(query, "A.B");
}

} // namespace
} // namespace vykbv
