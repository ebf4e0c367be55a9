// Tests of the global options dialog: what it shows from GlobalOptions, what OK and Cancel write
// back, the application and file-option rules, and the log buttons.
#include "vykbv/core/frmGlobalOptions.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"
#include "platform/win32/system.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Files.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/Text.h"
#include "vykbv/strings/Strings.h"

namespace fs = std::filesystem;

namespace vykbv {
namespace {

// Every value the dialog writes, in the order it writes them.
const char* const kValues[] = {
    "bDefaultSurpressSuccessMessages", "bDefaultSurpressErrorMessages", "bUseErrorTextFile", "ErrorFileDirectory",
    "bFavCopySurpressSuccessMessages", "bFavCopySurpressErrorMessages", "bFavCopyViewFileAfterRun",
    "bFavCopyOverWriteExistingFile", "bFavCopyOverUpfrontVar", "bFavCopyOverShowLastReport", "bFavCopychkStopOnError",
    "bFavCopyApplication", "bFavCopyFileEndWith", "bFavCopyFileStartWith", "bFavCopyOptfile", "sFavCopyTempDir",
    "bLocalTempDir", "sFavCopySavefileLocation", "bFavCopyOptUseForm", "bFavCopyColumnHeaders", "bShowSchDetailsMsg",
    "bDontShowSaveAsForm", "bShowInet1", "bShowFolderMail", "bChart_NeedtoSetVarValues",
    "bChart_NeedtoSetUniqueColValues"};

// Keeps the program folder as a subfolder of the machine folder, so a test can tell which of the
// two a default path points to. Store and Stored go straight to the registry without the dialog,
// which lets a test check what the dialog reads separately from what it writes.
class GlobalOptionsTest : public vyktest::MachineFolderTest {
protected:
    GlobalOptionsTest() {
        g.AppEXEName = "VykBv";
        g.AppPath = (machine_.Path() / "program").string();
        fs::create_directories(g.AppPath);
        SetBrandSettings(g);
    }
    // One test replaces the reported system version, and that setting outlives the fixture.
    // Resetting it in the destructor also covers a test that ends early.
    ~GlobalOptionsTest() override { vyk::system::ResetReportedVersion(); }
    std::string Stored(const std::string& name) {
        return GetRegValue(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", name);
    }
    void Store(const std::string& name, const std::string& value) {
        SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "GlobalOptions", name, value);
    }
    // Takes a snapshot keyed by value name, so two whole states can be compared in one check. A
    // value that was never written appears as an empty string.
    std::map<std::string, std::string> AllStored() {
        std::map<std::string, std::string> out;
        for (const char* name : kValues) out[name] = Stored(name);
        return out;
    }
    // The caller owns the form, and the object outlives the closing of its window, so Loaded() can
    // still be asked after OK or Cancel.
    std::unique_ptr<frmGlobalOptions> Open() {
        auto form = std::make_unique<frmGlobalOptions>(g);
        form->Show();
        return form;
    }
    // Finds a row by its resource text, so the tests need not rely on row order. Both sides are
    // trimmed, so padding does not matter; -1 means that no row matched.
    static int IndexOf(forms::ComboBox& box, int stringId) {
        for (int i = 0; i < box.ListCount(); ++i)
            if (text::Trim(box.List(i)) == text::Trim(LoadResString(stringId))) return i;
        return -1;
    }

    // The runtime is constructed from the host, so the host must be declared first. It is then
    // also destroyed after the runtime.
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
};

TEST_F(GlobalOptionsTest, NothingStoredShowsTheDefaultsAndOkWritesEveryValue) {
    auto form = Open();
    // Tab 0 is hidden, so the dialog opens on tab 1, and the tests below click only tabs 2 to 4.
    EXPECT_EQ(form->SSTab1.Tab(), 1);
    EXPECT_FALSE(form->SSTab1.TabVisible(0));
    EXPECT_EQ(form->SSTab1.TabCaption(1), LoadResString(50000));
    // The log's folder by default is the machine folder's, not the program's that all of them share.
    EXPECT_EQ(fs::path(form->txtErrorFileLocation.Text()), machine_.Path());
    EXPECT_EQ(text::Trim(form->CmbOutput.Text()), text::Trim(LoadResString(31)));
    EXPECT_EQ(form->CmbOutput.ListCount(), 8);
    EXPECT_EQ(form->cmbAppend.ListIndex(), 0);
    EXPECT_TRUE(form->OptFile(0).Value());
    EXPECT_TRUE(form->OptUseForm(1).Value());
    EXPECT_EQ(form->chkColumnHeaders.Value(), 1);
    EXPECT_EQ(form->txtTempDir.Text(), GetTempDirectory(g));
    EXPECT_EQ(form->chkMisc(0).Value(), 1);
    EXPECT_TRUE(form->chkMisc(1).Enabled());
    form->Cmd(0).UserClick();
    EXPECT_FALSE(form->Loaded());

    const auto stored = AllStored();
    // An unwritten value reads as empty while a clear box is stored as "0", so this tells the two
    // apart for every name in the list.
    for (const auto& [name, value] : stored) EXPECT_FALSE(value.empty()) << name << " was not written";
    EXPECT_EQ(fs::path(stored.at("ErrorFileDirectory")), machine_.Path());
    EXPECT_EQ(stored.at("bFavCopyFileStartWith"), "Vyk");
    EXPECT_EQ(stored.at("bFavCopyApplication"), text::Trim(LoadResString(31)));
    EXPECT_EQ(stored.at("bFavCopyColumnHeaders"), "1");
    EXPECT_EQ(stored.at("bFavCopyFileEndWith"), "0");
    EXPECT_EQ(stored.at("bFavCopyOptUseForm"), "1");
    EXPECT_EQ(stored.at("bUseErrorTextFile"), "0");
    EXPECT_EQ(stored.at("bShowSchDetailsMsg"), "0"); // box checked: the notice stays on
    EXPECT_EQ(stored.at("sFavCopyTempDir"), GetTempDirectory(g));
}

TEST_F(GlobalOptionsTest, RoundTripOkSavesTheChangesAndCancelDropsThem) {
    Store("bUseErrorTextFile", "1");
    Store("bFavCopyApplication", text::Trim(LoadResString(34)));
    Store("bFavCopyFileEndWith", "3");
    Store("bFavCopyFileStartWith", "Rep");
    Store("bShowFolderMail", "1");
    Store("bFavCopychkStopOnError", "1");
    Store("bFavCopyColumnHeaders", "0");

    {
        auto form = Open();
        EXPECT_EQ(form->ChkUseErrortextfile.Value(), 1);
        EXPECT_EQ(form->CmbOutput.ListIndex(), IndexOf(form->CmbOutput, 34));
        EXPECT_EQ(form->cmbAppend.ListIndex(), 3);
        EXPECT_EQ(form->txtStartFileName.Text(), "Rep");
        EXPECT_EQ(form->chkFolderEmailMsg.Value(), 0); // inverted: the notice was switched off
        EXPECT_EQ(form->chkStopOnError.Value(), 1);
        EXPECT_EQ(form->chkColumnHeaders.Value(), 0);
        form->Cmd(0).UserClick(); // unchanged: every value is now written
    }

    // The baseline is taken after an OK without changes. Before that, the values not stored above
    // would be empty, and their first writing would show up as differences in the comparisons
    // below.
    const auto before = AllStored();
    // A person reaches a box only on the tab that shows it.
    const auto change = [](frmGlobalOptions& form) {
        form.ChkUseErrortextfile.UserClick();
        form.SSTab1.UserClickTab(2);
        form.txtStartFileName.SetText("  Daily ");
        form.cmbAppend.UserSelect(6);
        form.CmbOutput.UserSelect(0);
        form.SSTab1.UserClickTab(4);
        // The box is the reverse of the stored value: the stored 1 shows it clear, this click
        // ticks it, and OK then stores 0.
        form.chkFolderEmailMsg.UserClick();
        form.SSTab1.UserClickTab(3);
        form.chkOnlyError.UserClick();
    };
    // The same changes are made twice. The cancelled pass must leave the registry untouched, or
    // the confirmed pass would click its boxes from a different starting state.
    auto cancelled = Open();
    change(*cancelled);
    cancelled->Cmd(2).UserClick();
    EXPECT_FALSE(cancelled->Loaded());
    EXPECT_EQ(AllStored(), before);

    auto confirmed = Open();
    change(*confirmed);
    confirmed->Cmd(0).UserClick();
    // Six entries change and the rest must equal the baseline, so the whole-map comparison also
    // catches an OK that disturbs a value nobody touched.
    auto expected = before;
    expected["bUseErrorTextFile"] = "0";
    expected["bFavCopyFileStartWith"] = "Daily";
    expected["bFavCopyFileEndWith"] = "6";
    expected["bShowFolderMail"] = "0";
    expected["bDefaultSurpressSuccessMessages"] = "1";
    expected["bFavCopyApplication"] = text::Trim(LoadResString(30));
    EXPECT_EQ(AllStored(), expected);

    // What was saved is what the next opening shows.
    auto reopened = Open();
    EXPECT_EQ(reopened->CmbOutput.ListIndex(), 0);
    EXPECT_EQ(reopened->txtStartFileName.Text(), "Daily");
    EXPECT_EQ(reopened->chkFolderEmailMsg.Value(), 1);
}

TEST_F(GlobalOptionsTest, OutsideWindowsNtTheScheduleNoticeBoxIsOffAndOkSwitchesTheNoticeOff) {
    // The version must be replaced before the form opens. On Windows NT the stored 0 would show a
    // ticked box; here the box is clear and disabled, and as the value is inverted, OK turns the 0
    // into 1.
    vyk::system::SetReportedVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1, "");
    Store("bShowSchDetailsMsg", "0");
    auto form = Open();
    EXPECT_EQ(form->chkMisc(1).Value(), 0);
    EXPECT_FALSE(form->chkMisc(1).Enabled());
    form->Cmd(0).UserClick();
    EXPECT_EQ(Stored("bShowSchDetailsMsg"), "1");
}

TEST_F(GlobalOptionsTest, PrinterAndAccessSetTheirFormatting) {
    auto form = Open();
    form->SSTab1.UserClickTab(2);
    // Option 1 is the default, so option 2 is chosen first; otherwise the printer's switch back to
    // option 1 could not be seen.
    form->OptUseForm(2).UserClick();
    form->CmbOutput.UserSelect(IndexOf(form->CmbOutput, 37));
    EXPECT_FALSE(form->frmOutPut.Enabled());
    EXPECT_FALSE(form->OptFile(1).Enabled());
    EXPECT_TRUE(form->OptUseForm(1).Value());
    EXPECT_FALSE(form->OptUseForm(2).Enabled());
    EXPECT_FALSE(form->chkColumnHeaders.Enabled());
    EXPECT_TRUE(form->cmdOptions.Enabled());

    // Access is the opposite of the printer: it locks option 1 and moves the choice to option 2.
    // The column headers box stays ticked and cannot be changed.
    form->CmbOutput.UserSelect(IndexOf(form->CmbOutput, 36));
    EXPECT_TRUE(form->frmOutPut.Enabled());
    EXPECT_FALSE(form->OptUseForm(1).Enabled());
    EXPECT_TRUE(form->OptUseForm(2).Value());
    EXPECT_EQ(form->chkColumnHeaders.Value(), 1);
    EXPECT_FALSE(form->chkColumnHeaders.Enabled());

    // Access left option 2 chosen, so going back to the printer must move it to 1 once more before
    // OK stores it.
    form->CmbOutput.UserSelect(IndexOf(form->CmbOutput, 37));
    form->Cmd(0).UserClick();
    EXPECT_EQ(Stored("bFavCopyOptUseForm"), "1");
    EXPECT_EQ(Stored("bFavCopyApplication"), text::Trim(LoadResString(37)));
}

TEST_F(GlobalOptionsTest, NamedFileWithoutLocationAsksForOneAndFallsBackWhenCancelled) {
    auto form = Open();
    form->SSTab1.UserClickTab(2);
    form->OptFile(1).UserClick(); // the chooser is cancelled (the host's default)
    ASSERT_EQ(host.Dialogs().size(), 1u);
    EXPECT_EQ(host.Dialogs()[0].Flags, 8196);
    // A named file needs a location. With none stored and none chosen, the selection returns to
    // option 0.
    EXPECT_TRUE(form->OptFile(0).Value());

    const std::string chosen = (machine_.Path() / "out.xls").string();
    // The answer is queued before the click that opens the chooser and serves that one dialog. The
    // next chooser is therefore cancelled again by the host's default.
    host.AnswerDialog(forms::DialogAnswer::File(chosen));
    form->CmbOutput.UserSelect(IndexOf(form->CmbOutput, 34));
    form->OptFile(1).UserClick();
    EXPECT_TRUE(form->OptFile(1).Value());
    EXPECT_EQ(form->txtFileLocation.Text(), chosen);
    // The chosen path already names the file, so the box for the start of a generated name is
    // switched off.
    EXPECT_FALSE(form->txtStartFileName.Enabled());

    // Another application with the file set: the chooser opens; cancelling it brings back Excel.
    form->CmbOutput.UserSelect(IndexOf(form->CmbOutput, 32));
    EXPECT_EQ(host.Dialogs().size(), 3u);
    EXPECT_EQ(form->CmbOutput.ListIndex(), IndexOf(form->CmbOutput, 34));
    form->Cmd(0).UserClick();
    // The cancelled change of application leaves the named-file option and its path in place, and
    // OK stores both.
    EXPECT_EQ(Stored("bFavCopyOptfile"), "1");
    EXPECT_EQ(Stored("sFavCopySavefileLocation"), chosen);
}

TEST_F(GlobalOptionsTest, LocalMachineFolderKeepsTheShownFolderBehindThePlaceholder) {
    Store("sFavCopyTempDir", "/data/reports/");
    auto form = Open();
    form->SSTab1.UserClickTab(2);
    form->chkUseTempDirOnLocalMachine.UserClick();
    EXPECT_EQ(form->txtTempDir.Text(), LoadResString(41003));
    EXPECT_FALSE(form->CmdExplorer(1).Enabled());
    form->chkUseTempDirOnLocalMachine.UserClick();
    EXPECT_EQ(form->txtTempDir.Text(), "/data/reports/");
    EXPECT_TRUE(form->CmdExplorer(1).Enabled());
    form->chkUseTempDirOnLocalMachine.UserClick();
    form->Cmd(0).UserClick();
    // OK stores the remembered folder and not the text in the box. Storing the text would replace
    // the user's folder with the placeholder.
    EXPECT_EQ(Stored("sFavCopyTempDir"), "/data/reports/");
    EXPECT_EQ(Stored("bLocalTempDir"), "1");

    auto reopened = Open(); // a stored "1" shows the placeholder again, over the stored folder
    reopened->SSTab1.UserClickTab(2);
    EXPECT_EQ(reopened->txtTempDir.Text(), LoadResString(41003));
    // Nobody clicked the box in this form, so the folder behind the placeholder must have been
    // remembered while the dialog was opening.
    reopened->Cmd(0).UserClick();
    EXPECT_EQ(Stored("sFavCopyTempDir"), "/data/reports/");
}

TEST_F(GlobalOptionsTest, LogButtonsShowAndDeleteTheLogAndSayWhyADeleteFailed) {
    auto form = Open();
    const fs::path log = fs::path(form->txtErrorFileLocation.Text()) / LoadResString(6001);
    EXPECT_EQ(log.parent_path(), machine_.Path());

    // Button 1 shows the log and button 0 deletes it. With no log to show, the message names the
    // full path that was looked for.
    form->cmdDeleteErrorFile(1).UserClick(); // no log yet
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].Prompt, InsertStrings({log.string()}, LoadResString(6002)));
    EXPECT_EQ(host.MessageBoxes()[0].Context, 6002);

    std::ofstream(log) << "entry\n";
    // The question is asked inside the click, so its answer has to be queued beforehand. The click
    // adds two boxes, the question and then the report, which takes the count from 1 to 3.
    host.AnswerMessageBox(vbYes);
    form->cmdDeleteErrorFile(0).UserClick();
    // ASSERT stops the test when a box is missing; the indexing below would otherwise read past
    // the end of the list.
    ASSERT_EQ(host.MessageBoxes().size(), 3u);
    EXPECT_EQ(host.MessageBoxes()[1].Prompt, InsertStrings({log.string(), ""}, LoadResString(1224)));
    EXPECT_EQ(host.MessageBoxes()[2].Prompt, LoadResString(6003));
    EXPECT_FALSE(fs::exists(log));

    // A log that cannot be deleted (here a folder of that name) is reported, not claimed deleted.
    fs::create_directories(log / "inside");
    host.AnswerMessageBox(vbYes);
    form->cmdDeleteErrorFile(0).UserClick();
    ASSERT_EQ(host.MessageBoxes().size(), 5u);
    // The wording of the failure is left open: it must differ from the message of a successful
    // deletion and must name the log's path.
    EXPECT_NE(host.MessageBoxes()[4].Prompt, LoadResString(6003));
    EXPECT_NE(host.MessageBoxes()[4].Prompt.find(log.string()), std::string::npos);
    EXPECT_TRUE(fs::exists(log));

    // No: nothing is deleted and nothing more is said.
    fs::remove_all(log);
    std::ofstream(log) << "entry\n";
    host.AnswerMessageBox(vbNo);
    form->cmdDeleteErrorFile(0).UserClick();
    // Five boxes came before and the question is the sixth. A report after the answer No would
    // make it seven.
    EXPECT_EQ(host.MessageBoxes().size(), 6u);
    EXPECT_TRUE(fs::exists(log));
}

TEST_F(GlobalOptionsTest, OptionsButtonOpensTheFurtherDataOptionsOverTheDialog) {
    auto form = Open();
    form->SSTab1.UserClickTab(2);
    form->CmbOutput.UserSelect(IndexOf(form->CmbOutput, 36));
    bool shown = false;
    // The handler is registered before the click because the modal window runs inside it. The
    // shown flag proves that the handler ran; without it, the checks in here could be skipped
    // unnoticed.
    host.WhenShownModally("frmFurtherDataOptions", [&](forms::Form& further) {
        shown = true;
        EXPECT_EQ(further.FindControl("lblFurtherOptions") != nullptr, true);
        EXPECT_EQ(further.Width(), 4800);
        EXPECT_EQ(further.Height(), 2940);
        // Button 0 is the inner dialog's OK. It writes to the registry at once, while the outer
        // dialog is still open.
        further.FindControl("Cmd", 0)->UserClick();
    });
    form->cmdOptions.UserClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Stored("bDefaultDataOverWrite"), "0"); // the Access wording and its box were used
    form->Cmd(2).UserClick();
    EXPECT_EQ(Stored("bDefaultDataOverWrite"), "0"); // its own OK stands whatever this dialog does
}

TEST_F(GlobalOptionsTest, TabChangeSetsTheHelpContext) {
    auto form = Open();
    // Changing the tab moves the focus as well as the help context: on tab 3 it lands on
    // chkOnlyError.
    form->SSTab1.UserClickTab(3);
    EXPECT_EQ(form->HelpContextID(), 11200);
    EXPECT_EQ(form->ActiveControl(), &form->chkOnlyError);
    form->SSTab1.UserClickTab(4);
    EXPECT_EQ(form->HelpContextID(), 11300);
}

} // namespace
} // namespace vykbv
