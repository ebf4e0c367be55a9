// The Internet Mail Wizard as a person goes through it, and its split of address texts.
#include "services/kvmail/CMessageWizard.h"

#include "platform/forms/Control.h"
#include "platform/forms/Form.h"
#include "platform/forms/Runtime.h"
#include "platform/forms/TextBox.h"
#include "services/kvmail/tests/MailTest.h"

namespace {

using vyktest::Texts;

// Fixture for driving the wizard without a user. A test hands its steps to WhenShown, then calls
// Prompt on the inherited message, and the steps run while the wizard is up. Checks on the message
// come after Prompt returns.
class CMessageWizardTest : public vyktest::MailTest {
protected:
    // What a person does on the shown wizard, as the test scripts it.
    void WhenShown(std::function<void(CMessageWizard&)> act) {
        // This only registers the steps, so it must come before Prompt. The lambda holds its own
        // copy of act because it runs after WhenShown has returned.
        host_.WhenShownModally("CMessageWizard", [act](forms::Form& form) {
            act(*static_cast<CMessageWizard*>(CDialog::FromForm(form)));
        });
    }
    static void Type(CMessageWizard& w, int id, const std::string& text) {
        // The id is looked up on the active page only, so a script must first move to the page
        // that holds the box. The cast is unchecked: the id has to be that of a text box.
        static_cast<forms::TextBox*>(w.GetActivePage()->GetDlgItem(id)->GetControl())->UserType(text);
    }
    static void Press(CMessageWizard& w, int id) {
        // The wizard itself is asked first and the active page second, so one helper serves both
        // Next or Cancel and a page's own buttons such as 10225.
        CWnd* button = w.GetDlgItem(id);
        if (!button) button = w.GetActivePage()->GetDlgItem(id);
        button->GetControl()->UserClick();
    }
    forms::ScriptedHost host_{false};
    // Declared after host_ because it is built from it; members are destroyed in reverse order, so
    // the host outlives the runtime.
    forms::ScopedRuntime runtime_{host_};
};

TEST(SplitAddresses, CommaFirstThenSemicolon) {
    EXPECT_EQ(SplitAddresses("a@x.example, b@x.example"), (std::vector<std::string>{"a@x.example", "b@x.example"}));
    // One comma anywhere makes the comma the only separator, so the semicolon stays inside the
    // first entry. Without a comma the text is split at semicolons.
    EXPECT_EQ(SplitAddresses("a@x.example; b@x.example, c@x.example"),
              (std::vector<std::string>{"a@x.example; b@x.example", "c@x.example"}));
    EXPECT_EQ(SplitAddresses("a@x.example;b@x.example"), (std::vector<std::string>{"a@x.example", "b@x.example"}));
    EXPECT_TRUE(SplitAddresses(" , ; ").empty());
}

// Next stores the first page into the message, so its recipients and subject survive the later
// Cancel, although Prompt answers False.
TEST_F(CMessageWizardTest, TwoPagesWithBothSuppressedAndCancelKeepsWhatWasLeft) {
    message.Let("SuppressPromptIntro", true);
    message.Let("SuppressPromptAttachments", true);
    WhenShown([](CMessageWizard& w) {
        EXPECT_EQ(w.GetPageCount(), 2);
        Type(w, 10230, "anna@vyk.example; ben@vyk.example, carl@vyk.example");
        Type(w, 10228, "דוח");
        Press(w, ID_WIZNEXT);
        EXPECT_EQ(w.GetActiveIndex(), 1);
        Press(w, IDCANCEL);
    });
    EXPECT_FALSE(::CBool(message.Call("Prompt")));
    EXPECT_EQ(Texts(message.Call("GetRecipients")),
              (std::vector<std::string>{"anna@vyk.example; ben@vyk.example", "carl@vyk.example"}));
    EXPECT_EQ(::CStr(message.Get("Subject")), "דוח");
}

// Each refused step leaves the page index unchanged and shows one message box, so the two refusals
// give exactly two boxes, in that order.
TEST_F(CMessageWizardTest, EmptyToAndEmptyServerKeepTheirPagesUntilFilled) {
    message.Let("SuppressPromptIntro", true);
    message.Let("SuppressPromptAttachments", true);
    WhenShown([](CMessageWizard& w) {
        Press(w, ID_WIZNEXT);
        EXPECT_EQ(w.GetActiveIndex(), 0) << "an empty To stays";
        Type(w, 10230, "anna@vyk.example");
        Press(w, ID_WIZNEXT);
        Press(w, ID_WIZFINISH);
        EXPECT_EQ(w.GetActiveIndex(), 1) << "an empty server stays";
        Type(w, 10227, "mail.vyk.example");
        Press(w, ID_WIZFINISH);
    });
    EXPECT_TRUE(::CBool(message.Call("Prompt")));
    EXPECT_EQ(::CStr(message.Get("Server")), "mail.vyk.example");
    // An assertion rather than an expectation, since the lines below index into the list.
    ASSERT_EQ(host_.MessageBoxes().size(), 2u);
    EXPECT_EQ(host_.MessageBoxes()[0].Prompt, "You must specify a \"To\" address.");
    EXPECT_EQ(host_.MessageBoxes()[1].Prompt, "You must specify a server name.");
    EXPECT_EQ(host_.MessageBoxes()[0].Title, "Internet Mail");
}

// With nothing suppressed there are four pages. After the tick, Next goes from 0 to 1 and Back
// stays at 1 instead of returning to 0; the tick reaches the message even though the wizard is
// cancelled.
TEST_F(CMessageWizardTest, IntroductionTickedSkipsItOnceAndIsRemembered) {
    WhenShown([](CMessageWizard& w) {
        EXPECT_EQ(w.GetPageCount(), 4);
        w.GetActivePage()->GetDlgItem(10229)->GetControl()->UserClick();
        Press(w, ID_WIZNEXT);
        EXPECT_EQ(w.GetActiveIndex(), 1);
        Press(w, ID_WIZBACK);
        EXPECT_EQ(w.GetActiveIndex(), 1) << "the introduction is skipped once";
        Press(w, IDCANCEL);
    });
    EXPECT_FALSE(::CBool(message.Call("Prompt")));
    EXPECT_TRUE(::CBool(message.Get("SuppressPromptIntro")));
}

TEST_F(CMessageWizardTest, RemovingEveryRowLeavesNoAttachment) {
    message.Let("SuppressPromptIntro", true);
    // The recipient is set beforehand so that the first Next is not held back by an empty To.
    message.Call("AddRecipient", "anna@vyk.example");
    message.Call("AddAttachment", "/out/report.txt");
    WhenShown([](CMessageWizard& w) {
        Press(w, ID_WIZNEXT);
        ASSERT_EQ(w.GetActiveIndex(), 1);
        CWnd* list = w.GetActivePage()->GetDlgItem(10220);
        ASSERT_EQ(list->GetCount(), 1);
        // Tabs part the columns. Type and disposition were not given to AddAttachment, so the row
        // shows values derived from the path.
        EXPECT_EQ(std::string(list->GetText(0)), "/out/report.txt\ttext/plain\tattachment; filename=\"report.txt\"");
        Press(w, 10225);
        EXPECT_EQ(list->GetCount(), 0);
        // Leaving the page by Next comes before Cancel, so that the emptied list is what the
        // message holds afterwards.
        Press(w, ID_WIZNEXT);
        Press(w, IDCANCEL);
    });
    EXPECT_FALSE(::CBool(message.Call("Prompt")));
    EXPECT_TRUE(Texts(message.Call("GetAttachments")).empty());
}

} // namespace
