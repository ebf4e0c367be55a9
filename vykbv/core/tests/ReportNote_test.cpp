// Tests of report notes: the stored pieces joined and shown, one modeless window per favourite from
// the main window, modal windows from other windows, and the text window's saving of a note.
#include "vykbv/core/ReportNote.h"

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/Screen.h"
#include "platform/testing/machine_folder.h"
#include "vykbv/core/tests/ProductRegistration.h"
#include "platform/win32/system.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/FavoritesStore.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/core/frmVykText.h"
#include "platform/win32/menu.h"
#include "vykbv/mainwindow/FrmSelectQry.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Drives report notes through the main window's favourites tree and the text window. A note is
// stored as numbered ReportNote values under the favourite's key; ShowReportNote joins them for
// display, and saving cuts the edited text into pieces again. From the main window a favourite
// gets one modeless window, entered in g.ReportNoteWindows, while another owner gets modal windows
// that leave that table empty. SetUp registers the two server libraries, loads the main window,
// adds two favourites and selects the first, so a test calls Select only to change favourite.
class ReportNoteTest : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
#if defined(VYKWIN_SERVER_LIBRARY) && defined(CANCELSERVER_LIBRARY)
        ASSERT_TRUE(testing::RegisterLibrary(VYKWIN_SERVER_LIBRARY));
        ASSERT_TRUE(testing::RegisterLibrary(CANCELSERVER_LIBRARY));
#else
        GTEST_SKIP() << "the product stand-in or the cancel server is not built";
#endif
        g.AppEXEName = "VykBv";
        g.AppPath = machine_.Path().string();
        main = std::make_unique<FrmSelectQry>(g);
        main->Load();
        // A favourite needs both halves: the registry key that holds its note pieces and the tree
        // node that lets ShowReportNote find it through the selection.
        for (const char* key : {"*N1", "*N2"}) {
            SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "Description", std::string("Report ") + key);
            main->TreeView1.Nodes().Add("FAV", tvwChild, key, std::string("Report ") + key, "NotePad");
        }
        Select("*N1");
    }
    void TearDown() override {
        // The test framework runs TearDown even when SetUp skipped or failed early, and main is
        // still null then.
        if (main) {
            g.NoteWindowObjects.clear();
            main->Unload();
        }
    }
    void Select(const std::string& key) { main->TreeView1.SetSelectedItem(&main->TreeView1.Nodes()(key)); }
    std::string Piece(const std::string& key, int n) {
        return GetRegValue(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "ReportNote" + std::to_string(n));
    }
    void StorePiece(const std::string& key, int n, const std::string& text) {
        SaveRegValueText(g, HKEY_CURRENT_USER, FavoriteKeyPath(g, key), "ReportNote" + std::to_string(n), text);
    }

    // Members are destroyed in reverse order, so main goes before the Globals it was built with,
    // and the runtime before the host it refers to.
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
    std::unique_ptr<FrmSelectQry> main;
};

TEST_F(ReportNoteTest, PiecesAreJoinedUpToTheFirstMissingOneAndLineBreaksRestored) {
    // The marker "%*~@" stands for a line break and is split here between pieces 0 and 1, so it
    // can be recognised only after joining. Piece 2 is missing, which ends the note before piece
    // 3.
    StorePiece("*N1", 0, "first line%*");
    StorePiece("*N1", 1, "~@second");
    StorePiece("*N1", 3, "beyond the gap");
    ShowReportNote(g, *main);
    // The first note window goes to index 1, so one open note means a size of 2.
    ASSERT_EQ(g.ReportNoteWindows.size(), 2u);
    auto* window = dynamic_cast<frmVykText*>(g.ReportNoteWindows[1]);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Visible());
    EXPECT_EQ(window->txtVykText.Text(), "first line\r\nsecond");
    EXPECT_EQ(window->Caption(), LoadResString(41078));
    EXPECT_EQ(window->lblQueryOrText.Caption(), InsertStrings({"Report *N1"}, LoadResString(41079)));
    EXPECT_EQ(window->iFrmNumber, 1);

    // The same favourite again: its window is focused, no second one opens.
    ShowReportNote(g, *main);
    EXPECT_EQ(g.ReportNoteWindows.size(), 2u);
    Select("*N2");
    ShowReportNote(g, *main);
    ASSERT_EQ(g.ReportNoteWindows.size(), 3u);
    EXPECT_EQ(dynamic_cast<frmVykText*>(g.ReportNoteWindows[2])->txtVykText.Text(), "") << "no piece 0: empty note";

    // Closing leaves a null entry in the table instead of removing it, so code that walks the
    // table must expect nulls.
    window->cmdOK.UserClick();
    EXPECT_EQ(g.ReportNoteWindows[1], nullptr) << "a closed window empties its entry";
}

TEST_F(ReportNoteTest, FromAnotherWindowEveryNoteIsANewModalWindow) {
    forms::Form other("frmTabProp");
    other.Show();
    int shown = 0;
    for (int i = 0; i < 2; ++i) {
        // The handler runs while ShowReportNote is waiting on the modal window and has to close
        // it, or the call would not return. It is set again for each showing.
        host.WhenShownModally("frmVykText", [&](forms::Form& w) {
            ++shown;
            EXPECT_EQ(w.Owner(), &other);
            dynamic_cast<frmVykText&>(w).cmdOK.UserClick();
        });
        ShowReportNote(g, other);
    }
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(g.ReportNoteWindows.empty());
}

TEST_F(ReportNoteTest, SavedNoteIsCutIntoPiecesAndTheNextPieceRemoved) {
    main->mRename.SetEnabled(true); // the favourite may be changed
    StorePiece("*N1", 0, "old");
    // The new note fills pieces 0 to 2. A leftover piece 3 would follow them without a gap and be
    // joined to the note at the next reading, so saving has to remove it.
    StorePiece("*N1", 3, "stale piece");
    ShowReportNote(g, *main);
    auto* window = dynamic_cast<frmVykText*>(g.ReportNoteWindows[1]);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->cmdSave.Visible());
    EXPECT_FALSE(window->cmdSave.Enabled());
    std::string note(449, 'x');
    note[199] = '\r';
    note.insert(200, "\n"); // a line break that straddles the first piece boundary
    window->txtVykText.SetText(note);
    EXPECT_TRUE(window->cmdSave.Enabled());
    window->cmdSave.UserClick();
    EXPECT_FALSE(window->Loaded());
    // The two-character line break becomes a four-character marker, so 450 characters of text are
    // stored as 199 + 4 + 249 = 452. Piece 0 ends with "%", piece 1 begins with "*~@", and piece 2
    // holds the last 52 characters.
    const std::string stored = std::string(199, 'x') + "%*~@" + std::string(249, 'x');
    EXPECT_EQ(Piece("*N1", 0), stored.substr(0, 200));
    EXPECT_EQ(Piece("*N1", 1), stored.substr(200, 200));
    EXPECT_EQ(Piece("*N1", 2), stored.substr(400));
    EXPECT_EQ(Piece("*N1", 3), "");
    // A personal favourite's note is kept by the registry alone: nothing waits for the public save.
    EXPECT_FALSE(main->mSaveReport.Enabled());
    EXPECT_EQ(main->TreeView1.Nodes()("*N1").Tag(), "");

    // Reopened, the note reads back as it was written.
    ShowReportNote(g, *main);
    auto* again = dynamic_cast<frmVykText*>(g.ReportNoteWindows.back());
    EXPECT_EQ(again->txtVykText.Text(), note);

    // A change closed with No is dropped; the question names the window.
    again->txtVykText.SetText("changed");
    // The answer has to be queued before the click, because the question is asked while the click
    // is being handled.
    host.AnswerMessageBox(vbNo);
    again->cmdOK.UserClick();
    ASSERT_FALSE(host.MessageBoxes().empty());
    EXPECT_EQ(host.MessageBoxes().back().Prompt, LoadResString(41084));
    EXPECT_FALSE(again->Loaded());
    EXPECT_EQ(Piece("*N1", 0), stored.substr(0, 200));
}

TEST_F(ReportNoteTest, WithoutTheRightToChangeTheFavouriteThereIsNoSaveAndNoQuestion) {
    main->mRename.SetEnabled(false);
    StorePiece("*N1", 0, "note");
    ShowReportNote(g, *main);
    auto* window = dynamic_cast<frmVykText*>(g.ReportNoteWindows[1]);
    EXPECT_FALSE(window->cmdSave.Visible());
    // The text can still be edited without the right to change the favourite; the edit is simply
    // lost on closing, with no question asked.
    EXPECT_FALSE(window->txtVykText.Locked());
    window->txtVykText.SetText("edited");
    window->cmdOK.UserClick();
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_EQ(Piece("*N1", 0), "note");
}

TEST_F(ReportNoteTest, ShiftStateIsTheKeyboards) {
    vyk::system::SetKeyDown(0x10, true);
    EXPECT_TRUE(IsShiftDown());
    vyk::system::SetKeyDown(0x10, false);
    EXPECT_FALSE(IsShiftDown());
}

TEST_F(ReportNoteTest, WindowWidensForALongLineAndScrollBarsFollowTheText) {
    StorePiece("*N1", 0, std::string(61, 'a'));
    ShowReportNote(g, *main);
    auto* narrow = dynamic_cast<frmVykText*>(g.ReportNoteWindows.back());
    EXPECT_EQ(narrow->Width(), 9180 + 300) << "61 characters: the wide window, no bar to widen for";
    std::int32_t width = 0;
    EXPECT_FALSE(HasScrollBar(0, narrow->txtVykText.hWnd(), true, width));
    // The width is filled in even though the answer was false. The factor 15 turns pixels into
    // twips at 96 dpi.
    EXPECT_EQ(width, GetSystemMetrics(SM_CXHSCROLL) * 15);

    Select("*N2");
    StorePiece("*N2", 0, std::string(200, 'b'));
    ShowReportNote(g, *main);
    auto* wide = dynamic_cast<frmVykText*>(g.ReportNoteWindows.back());
    // The right edge may stop up to 400 units short of the screen's width, so the check does not
    // depend on an exact margin.
    EXPECT_GT(wide->Left() + wide->Width(), Screen.Width() - 400) << "widened up to the screen's edge";
    EXPECT_TRUE(HasScrollBar(0, wide->txtVykText.hWnd(), false, width)) << "the line is longer than the screen";
    // The vertical bar never counts with a range that starts at 0.
    wide->txtVykText.SetText(std::string(40, '\n'));
    EXPECT_FALSE(HasScrollBar(1, wide->txtVykText.hWnd(), false, width));
    EXPECT_FALSE(HasScrollBar(0, wide->lblQueryOrText.hWnd(), false, width)) << "a label has no bars";
}

// The note window's menu keeps Restore, Move, Size and Maximize but not Minimize; the menu of a
// window the program left alone is the standard one.
TEST_F(ReportNoteTest, NoteWindowsMenuHasNoMinimize) {
    StorePiece("*N1", 0, "a note");
    ShowReportNote(g, *main);
    auto* note = dynamic_cast<frmVykText*>(g.ReportNoteWindows.back());
    ASSERT_NE(note, nullptr);
    // FALSE returns the window's menu as it now stands; TRUE would reset it to the standard menu
    // and undo the change under test.
    HMENU menu = GetSystemMenu(note->hWnd(), FALSE);
    ASSERT_NE(menu, nullptr);
    std::vector<UINT> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) items.push_back(GetMenuItemID(menu, i));
    // The 0 is the separator in front of Close, which has no command of its own. The order matters
    // too, since the whole list is compared.
    EXPECT_EQ(items, (std::vector<UINT>{SC_RESTORE, SC_MOVE, SC_SIZE, SC_MAXIMIZE, 0, SC_CLOSE}));
    EXPECT_FALSE(vyk::windows::SystemMenuOffers(note->hWnd(), SC_MINIMIZE));
    EXPECT_TRUE(vyk::windows::SystemMenuOffers(main->hWnd(), SC_MINIMIZE));
}

} // namespace
} // namespace vykbv
