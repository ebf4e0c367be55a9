// Tests of the trace options page: listed areas, the security questions, file checks, browse and delete.
#include "support/kvtrace/COptionsTracePage.h"

#include "platform/kvccsmgr/profile.h"
#include "platform/mfc/module.h"
#include "platform/testing/machine_folder.h"
#include "support/kvtrace/CTraceManager.h"
#include "support/kvtrace/MaybeMessageBox.h"

#include "platform/forms/Form.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TextBox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace {

// Runs the trace options page inside a property sheet with scripted user input and checks what
// reaches the profile, the trace file and the user. CTraceSheet gives the page a sheet whose class
// name the scripts can wait for. The fixture registers strings and templates, points TEMP at the
// test folder and resets the trace manager; a test then queues the answers it needs, ticks rows,
// presses OK and reads the result. Scripts and answers must be queued before the sheet runs,
// because DoModal returns only once it has closed.
class CTraceSheet : public CPropertySheetExtKV {
    DECLARE_DYNAMIC(CTraceSheet)
public:
    CTraceSheet() : CPropertySheetExtKV(0) {}
};
IMPLEMENT_DYNAMIC(CTraceSheet, CPropertySheetExtKV)

const char* const kKeys[] = {"DDMTraceLevel",        "TCPTraceLevel",   "CPICTraceLevel", "CLITraceLevel",
                             "ODBCTraceLevel",       "MessagesTraceLevel", "DynamicSQLTraceLevel",
                             "EmbeddedSQLTraceLevel", "SQLAMTraceLevel", "REXXTraceLevel", "MailTraceLevel"};

// Puts back the process-wide parts it changes (resource handle, TEMP, delete function, trace
// manager) after each test, so that one test does not affect the next.
class OptionsTracePage : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        std::map<UINT, std::u16string> strings = {
            {32974, u"Abort"}, {32975, u"Cancel"}, {32976, u"Do not show again"}, {32977, u"Ignore"},
            {32978, u"No"}, {32979, u"OK"}, {32981, u"Retry"}, {32982, u"Yes"},
            {33455, u"DDM"}, {33463, u"TCP/IP"}, {33454, u"CPI-C"}, {33451, u"CLI"}, {33592, u"ODBC"},
            {34632, u"Messages"}, {35172, u"Dynamic SQL"}, {33456, u"Embedded SQL"}, {33462, u"SQLAM"},
            {33460, u"REXX"}, {34527, u"Mail"},
            {40505, u"Cannot open the trace file."}, {33459, u"A trace file name is needed."},
            {40506, u"The trace file was deleted."}, {40507, u"Traces may hold passwords."},
            {40508, u"Delete the trace file?"}, {40509, u"TCP/IP traces hold all data."},
            {33457, u"Trace files (*.trc)|*.trc|All files (*.*)|*.*||"}, {33458, u"Trace file"},
            {33464, u"kvtrace.trc"}};
        m_module = vyk::mfc::RegisterResourceModule("app", strings);
        m_previous = AfxGetResourceHandle();
        AfxSetResourceHandle(m_module);
        // Empty, because CMsgBox::OnInitDialog creates its controls itself; the options page below
        // gets its controls from the template.
        vyk::mfc::RegisterDialogTemplate(m_module, IDD_MSGBOX, {});
        vyk::mfc::DialogTemplate page;
        page.items = {{IDC_TRACE_FILE1, vyk::mfc::ControlKind::Edit, "", {}, 0},
                      {IDC_TRACE_BROWSE, vyk::mfc::ControlKind::PushButton, "...", {}, 0},
                      {IDC_TRACE_AREAS, vyk::mfc::ControlKind::CheckListBox, "", {}, 0},
                      {IDC_TRACE_CLEARALL, vyk::mfc::ControlKind::PushButton, "Clear all", {}, 0},
                      {IDC_TRACE_CLEARFILES, vyk::mfc::ControlKind::PushButton, "Delete", {}, 0}};
        vyk::mfc::RegisterDialogTemplate(m_module, IDD_OPTIONS_TRACE, page);
        // The manager is a process-wide singleton that keeps its settings once read, so it has to
        // forget those of an earlier test.
        GetTraceManager()->Reset();
        m_file = machine_.Path() / "t.trc";
        const char* temp = std::getenv("TEMP");
        m_hadTemp = temp != nullptr;
        // Copied now, since setenv may invalidate the pointer getenv gave; the flag keeps an unset
        // variable apart from an empty one.
        if (m_hadTemp) m_temp = temp;
        // The page's default file name is expected in this folder: the masked-page test looks for
        // kvtrace.trc here.
        setenv("TEMP", machine_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (m_hadTemp) setenv("TEMP", m_temp.c_str(), 1);
        else unsetenv("TEMP");
        vyk::kvtrace::SetDeleteFileForTest(nullptr);
        GetTraceManager()->Reset();
        vyk::mfc::UnregisterDialogTemplate(m_module, IDD_MSGBOX);
        vyk::mfc::UnregisterDialogTemplate(m_module, IDD_OPTIONS_TRACE);
        // The old handle comes back before the module is unregistered, so the current handle does
        // not name a module that is gone.
        AfxSetResourceHandle(m_previous);
        vyk::mfc::UnregisterResourceModule(m_module);
    }

    // Shows a sheet with the page; act runs while it is up, then OK is pressed until the sheet
    // closes or OK was refused (then Cancel). Returns the sheet's result.
    INT_PTR Run(COptionsTracePage& page, std::function<void(COptionsTracePage&)> act) {
        CTraceSheet sheet;
        sheet.AddPageEx(&page);
        host_.WhenShownModally("CTraceSheet", [&](forms::Form& form) {
            if (act) act(page);
            CDialog* d = CDialog::FromForm(form);
            d->GetDlgItem(IDOK)->GetControl()->UserClick();
            // A form that is still visible means that OK was refused; without the Cancel, DoModal
            // would not return. Run therefore gives IDOK for accepted input and IDCANCEL for
            // refused input.
            if (form.Visible()) d->GetDlgItem(IDCANCEL)->GetControl()->UserClick();
        });
        return sheet.DoModal();
    }
    // A message box shown by the framework (not a CMsgBox): the Host records it.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : host_.MessageBoxes()) out.push_back(b.Prompt);
        return out;
    }
    // Answers the next CMsgBox with a button and records its text.
    void AnswerMsgBox(int id, std::vector<std::string>* texts) {
        // Each call covers one box, and the boxes take the answers in the order of the calls. Only
        // the pointer is captured, so the vector must outlive the box.
        host_.WhenShownModally("CMsgBox", [id, texts](forms::Form& form) {
            CDialog* box = CDialog::FromForm(form);
            if (texts != nullptr) texts->push_back(box->GetDlgItemText(IDC_MSGBOX_TEXT).str());
            box->GetDlgItem(id)->GetControl()->UserClick();
        });
    }
    // A label that is not listed changes nothing and raises no error here; the test's later checks
    // have to show it.
    static void Tick(COptionsTracePage& page, const char* label) {
        CWnd* areas = page.GetDlgItem(IDC_TRACE_AREAS);
        for (int i = 0; i < areas->GetCount(); ++i) {
            if (areas->GetText(i) == label) areas->UserSetItemCheck(i, BST_CHECKED);
        }
    }
    // 77 comes back for a key that is not stored, which keeps "never written" apart from a written
    // 0.
    static DWORD Level(const char* key) { return KVGetProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", key, 77, 0); }

    // Declared before runtime_, which is built on it and so is destroyed first.
    forms::ScriptedHost host_;
    forms::ScopedRuntime runtime_{host_};
    HINSTANCE m_module = nullptr, m_previous = nullptr;
    std::filesystem::path m_file;
    bool m_hadTemp = false;
    std::string m_temp;
};

// The mask 0x300 lists two rows, Messages and Mail. Messages starts ticked from its stored 5, is
// cleared and saved as 0; Mail is ticked and saved as 1; DDM is not listed and still reads 77.
TEST_F(OptionsTracePage, MaskedPageListsItsRowsAndWritesOnlyThem) {
    KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MessagesTraceLevel", 5, 0);
    COptionsTracePage page(0x300);
    std::vector<std::string> labels;
    EXPECT_EQ(Run(page, [&](COptionsTracePage& p) {
                  CWnd* areas = p.GetDlgItem(IDC_TRACE_AREAS);
                  for (int i = 0; i < areas->GetCount(); ++i) labels.push_back(areas->GetText(i).str());
                  EXPECT_EQ(p.GetDlgItemText(IDC_TRACE_FILE1).str(), (machine_.Path() / "kvtrace.trc").string());
                  EXPECT_EQ(areas->GetItemCheck(0), BST_CHECKED);  // the stored level ticks Messages
                  EXPECT_TRUE(p.GetDlgItem(IDC_TRACE_CLEARALL)->IsWindowEnabled());
                  p.GetDlgItem(IDC_TRACE_CLEARALL)->GetControl()->UserClick();
                  EXPECT_EQ(areas->GetItemCheck(0), BST_UNCHECKED);
                  EXPECT_FALSE(p.GetDlgItem(IDC_TRACE_CLEARALL)->IsWindowEnabled());
                  auto* edit = dynamic_cast<forms::TextBox*>(p.GetDlgItem(IDC_TRACE_FILE1)->GetControl());
                  ASSERT_NE(edit, nullptr);
                  EXPECT_EQ(edit->MaxLength(), 260);
                  Tick(p, "Mail");
                  EXPECT_TRUE(p.GetDlgItem(IDC_TRACE_CLEARALL)->IsWindowEnabled());
                  p.SetDlgItemText(IDC_TRACE_FILE1, m_file.c_str());
              }),
              IDOK);
    EXPECT_EQ(labels, (std::vector<std::string>{"Messages", "Mail"}));
    EXPECT_EQ(Level("MailTraceLevel"), 1u);
    EXPECT_EQ(Level("MessagesTraceLevel"), 0u);
    EXPECT_EQ(Level("DDMTraceLevel"), 77u);  // not listed: not written
    EXPECT_TRUE(host_.MessageBoxes().empty());
    EXPECT_TRUE(std::filesystem::exists(m_file));  // validation made the file
    EXPECT_EQ(KVGetProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", nullptr, 0), m_file.string());
    EXPECT_TRUE(GetTraceManager()->IsActive());
}

// Two questions come up, the one about TCP/IP first, and a Yes to it does not answer the second.
// The No refuses OK, and the page moves focus and selection to the TCP/IP row although CLI is
// ticked as well.
TEST_F(OptionsTracePage, TcpAsksBothQuestionsAndNoSelectsTheTcpRow) {
    KVWriteProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", m_file.c_str(), 0);
    std::vector<std::string> asked;
    AnswerMsgBox(IDYES, &asked);
    AnswerMsgBox(IDNO, &asked);
    COptionsTracePage page;
    // A list box without a selection gives -1, so -2 would show that the script never ran.
    int selected = -2;
    // Run is not used here, because the state after the refused OK has to be read before Cancel
    // closes the sheet.
    CTraceSheet sheet;
    sheet.AddPageEx(&page);
    host_.WhenShownModally("CTraceSheet", [&](forms::Form& form) {
        Tick(page, "TCP/IP");
        Tick(page, "CLI");
        CDialog* d = CDialog::FromForm(form);
        d->GetDlgItem(IDOK)->GetControl()->UserClick();
        EXPECT_TRUE(form.Visible());
        selected = page.GetDlgItem(IDC_TRACE_AREAS)->GetCurSel();
        EXPECT_EQ(CWnd::GetFocus(&page), page.GetDlgItem(IDC_TRACE_AREAS));
        d->GetDlgItem(IDCANCEL)->GetControl()->UserClick();
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(asked, (std::vector<std::string>{"TCP/IP traces hold all data.", "Traces may hold passwords."}));
    EXPECT_EQ(selected, 1);  // TCP/IP is the second row
    EXPECT_EQ(Level("TCPTraceLevel"), 77u);  // nothing written
}

// Stores the answers directly, as a ticked box would. With IDNO, MaybeMessageBox returns No
// without a box and OK is refused; with IDYES the same input passes and DDM is saved as 2.
TEST_F(OptionsTracePage, RememberedNoRefusesAtOnceAndYesLetsItThrough) {
    KVWriteProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", m_file.c_str(), 0);
    KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "SuppressedMessages", "TraceSecurity", IDNO, 0);
    COptionsTracePage refused;
    EXPECT_EQ(Run(refused, [](COptionsTracePage& p) { Tick(p, "DDM"); }), IDCANCEL);
    EXPECT_TRUE(host_.ModalForms().size() == 1);  // only the sheet: no box was shown
    EXPECT_EQ(Level("DDMTraceLevel"), 77u);

    KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "SuppressedMessages", "TraceSecurity", IDYES, 0);
    COptionsTracePage accepted;
    EXPECT_EQ(Run(accepted, [](COptionsTracePage& p) { Tick(p, "DDM"); }), IDOK);
    EXPECT_EQ(Level("DDMTraceLevel"), 2u);
    // TCP/IP is listed but not ticked, so it is written as 0 and no longer reads 77.
    EXPECT_EQ(Level("TCPTraceLevel"), 0u);
    EXPECT_TRUE(COptionsTracePage::AnyTraceOn());
    COptionsTracePage::AllTraceOff();
    EXPECT_FALSE(COptionsTracePage::AnyTraceOn());
    for (const char* key : kKeys) EXPECT_EQ(Level(key), 0u) << key;
}

// No file name is needed while nothing is traced; once Mail is ticked, the page insists on one and
// refuses OK.
TEST_F(OptionsTracePage, EmptyFileNameIsAcceptedOnlyWithNothingTicked) {
    COptionsTracePage empty;
    EXPECT_EQ(Run(empty, [](COptionsTracePage& p) { p.SetDlgItemText(IDC_TRACE_FILE1, ""); }), IDOK);
    EXPECT_EQ(KVGetProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", "unset", 0), "");
    host_.AnswerMessageBox(vbOK);
    COptionsTracePage ticked;
    EXPECT_EQ(Run(ticked,
                  [](COptionsTracePage& p) {
                      p.SetDlgItemText(IDC_TRACE_FILE1, "");
                      Tick(p, "Mail");
                  }),
              IDCANCEL);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"A trace file name is needed."}));
    EXPECT_EQ(host_.MessageBoxes()[0].Context, 33459);
}

// The folder is missing, so the file cannot be created and OK is refused with a message. The
// second page was never shown: Validate accepts it, and the file name is still unset after both.
TEST_F(OptionsTracePage, UnopenableFileIsRefusedAndAnUnshownPageWritesNothing) {
    host_.AnswerMessageBox(vbOK);
    COptionsTracePage page;
    EXPECT_EQ(Run(page, [&](COptionsTracePage& p) {
                  p.SetDlgItemText(IDC_TRACE_FILE1, (machine_.Path() / "no-such-folder" / "t.trc").c_str());
              }),
              IDCANCEL);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Cannot open the trace file."}));
    COptionsTracePage never;
    EXPECT_TRUE(never.Validate());
    EXPECT_EQ(KVGetProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", "unset", 0), "unset");
}

TEST_F(OptionsTracePage, BrowseRetriesWithoutAnInvalidStartName) {
    host_.AnswerDialog(forms::DialogAnswer::File(m_file.string()));
    COptionsTracePage page;
    // "|" is allowed in a Linux file name (the page's own check passes) but refused by the
    // file dialog, which then starts again with no start name.
    const std::string odd = (machine_.Path() / "a|b.trc").string();
    EXPECT_EQ(Run(page, [&](COptionsTracePage& p) {
                  p.SetDlgItemText(IDC_TRACE_FILE1, odd.c_str());
                  p.GetDlgItem(IDC_TRACE_BROWSE)->GetControl()->UserClick();
                  EXPECT_EQ(p.GetDlgItemText(IDC_TRACE_FILE1).str(), m_file.string());
                  EXPECT_EQ(CWnd::GetFocus(&p), p.GetDlgItem(IDC_TRACE_FILE1));
              }),
              IDOK);
    // One dialog is recorded although two were started: the start refused for its name does not
    // count.
    ASSERT_EQ(host_.Dialogs().size(), 1u);
    EXPECT_EQ(host_.Dialogs()[0].FileName, "");
    EXPECT_EQ(host_.Dialogs()[0].DefaultExt, "trc");
    EXPECT_EQ(host_.Dialogs()[0].Title, "Trace file");
    // The "||" that ends the resource string is gone from the filter the dialog receives.
    EXPECT_EQ(host_.Dialogs()[0].Filter, "Trace files (*.trc)|*.trc|All files (*.*)|*.*");
    EXPECT_EQ(KVGetProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", nullptr, 0), m_file.string());
}

// Fails the way the C library's remove does, with a non-zero result and errno set, and leaves the
// file alone.
int FailingDelete(const char*) {
    errno = EACCES;
    return -1;
}

// Two rounds, each a CMsgBox question answered Yes and then a framework message. The first deletes
// the real file; the second runs with the failing function, so its message must name the file and
// not claim success.
TEST_F(OptionsTracePage, ClearFilesAsksThenDeletesAndReportsAFailure) {
    KVWriteProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", m_file.c_str(), 0);
    { std::ofstream(m_file) << "old trace"; }
    AnswerMsgBox(IDYES, nullptr);
    host_.AnswerMessageBox(vbOK);
    AnswerMsgBox(IDYES, nullptr);
    host_.AnswerMessageBox(vbOK);
    COptionsTracePage page;
    Run(page, [&](COptionsTracePage& p) {
        p.GetDlgItem(IDC_TRACE_CLEARFILES)->GetControl()->UserClick();
        EXPECT_FALSE(std::filesystem::exists(m_file));
        vyk::kvtrace::SetDeleteFileForTest(FailingDelete);
        p.GetDlgItem(IDC_TRACE_CLEARFILES)->GetControl()->UserClick();
    });
    std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "The trace file was deleted.");
    EXPECT_NE(texts[1], "The trace file was deleted.");  // a failed deletion is not reported as done
    EXPECT_NE(texts[1].find(m_file.string()), std::string::npos);
}

} // namespace
