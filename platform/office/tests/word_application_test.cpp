// Tests of the word processor's stand-in through "Word.Application" and "Word.Basic", called late
// bound as the Word conversion calls them, with the documents read back by python3-docx.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/com/dispatch.h"
#include "platform/office/tests/standin_fixture.h"
#include "platform/office/word_file.h"
#include "platform/win32/window.h"

namespace vyk::office {
namespace {

namespace fs = std::filesystem;
using vyk::com::Named;

// A result as the query product writes it for a Word target: a Hebrew heading with its
// right-to-left mark, tab-separated columns, a Latin line.
const std::string kResult = "\xE2\x80\x8F\xD7\x93\xD7\x95\xD7\x97 \xD7\x9E\xD7\x9B\xD7\x99\xD7\xA8\xD7\x95\xD7\xAA\r\n"
                            "\xD7\xA2\xD7\x99\xD7\xA8\t\xD7\xA1\xD7\x9B\xD7\x95\xD7\x9D\r\n"
                            "West\t30 & <5>\r\n";

class WordApplication : public StandInTest {
protected:
    // The base SetUp comes first: it clears what earlier tests scripted and installs the scripted
    // host. Register then loads the Word server and calls its DllRegisterServer, so that the
    // ProgIDs used below can be created. A failed assertion in Register leaves only that helper,
    // but it is fatal and gtest then does not run the test body.
    void SetUp() override {
        StandInTest::SetUp();
        Register(WORD_SERVER_LIBRARY);
    }
};

TEST_F(WordApplication, ResultTextBecomesADocumentAWordProcessorReadsRightToLeft) {
    if (!HavePythonModule("docx")) GTEST_SKIP() << "python3-docx is not installed";
    Write("R1.txt", kResult);
    // Asked before Start, while no application runs: GetObject must fail with 429 here. Moved
    // below Start it would find the running one.
    EXPECT_EQ(RaisedBy([] { vyk::com::GetObject("", "Word.APPLICATION"); }).Number(), 429);
    Ref word = Start("Word.APPLICATION");
    ASSERT_NE(FindWindowA("OpusApp", nullptr), nullptr);
    // GetObject returns the very object that Start created, not a second application.
    EXPECT_TRUE(vyk::com::GetObject("", "Word.APPLICATION") == word.Obj());

    word.Let("Visible", false);
    // The plain names R1.txt and R1.doc below resolve against this folder.
    word.Call("ChangeFileOpenDirectory", machine_.Path().string());
    word.Get("Documents").Call("Open", Named("FileName", "R1.txt"), Named("Format", 0));
    EXPECT_EQ(CStr(word.Get("ActiveDocument").Get("Name")), "R1.txt");
    word.Get("ActiveDocument").Call("SaveAs", Named("FileName", "R1.doc"), Named("FileFormat", 0));
    word.Get("ActiveDocument").Call("Close");
    EXPECT_EQ(CLng(word.Get("Documents").Get("Count")), 0);
    // Quit here, not left to TearDown, because the window check that follows needs the application
    // gone. TearDown sends Quit once more, under ResumeNext.
    word.Call("Quit");
    EXPECT_EQ(FindWindowA("OpusApp", nullptr), nullptr);

    // The script prints R only when the paragraph carries w:bidi and every run in it carries
    // w:rtl; if either is missing it prints L. Tabs are spelled out so that they show in the
    // comparison.
    const auto r = Python(R"(import sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
for p in d.paragraphs:
    bidi = p._p.pPr is not None and p._p.pPr.find(qn('w:bidi')) is not None
    rtl = all(r._r.rPr is not None and r._r.rPr.find(qn('w:rtl')) is not None for r in p.runs)
    print(('R' if bidi and rtl else 'L') + '|' + p.text.replace('\t', '<TAB>'))
)", {File("R1.doc").string()});
    ASSERT_TRUE(r.ok) << r.out;
    // Three lines in, three paragraphs out: the CR LF that ends the text adds no empty fourth one.
    // The right-to-left mark stays in the heading's text.
    EXPECT_EQ(r.out, "R|\xE2\x80\x8F\xD7\x93\xD7\x95\xD7\x97 \xD7\x9E\xD7\x9B\xD7\x99\xD7\xA8\xD7\x95\xD7\xAA\n"
                     "R|\xD7\xA2\xD7\x99\xD7\xA8<TAB>\xD7\xA1\xD7\x9B\xD7\x95\xD7\x9D\n"
                     "L|West<TAB>30 & <5>\n");
}

TEST_F(WordApplication, TextInTheAnsiCodePageIsReadAsHebrew) {
    // "שלום" in Windows-1255.
    Write("R2.txt", std::string("\xF9\xEC\xE5\xED\r\n"));
    // F9 cannot start a UTF-8 sequence, so the four bytes have to be read through the code page.
    // They come back as eight bytes of UTF-8, and the paragraph ends in a CR without the LF.
    Ref word = Start("Word.Application");
    word.Get("Documents").Call("Open", Named("FileName", File("R2.txt").string()));
    EXPECT_EQ(CStr(word.Get("ActiveDocument").Get("Text")), "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\r");
}

TEST_F(WordApplication, MacroObjectConvertsNextToTheInputAndReopens) {
    Write("R3.txt", kResult + "\fPage 2\r\n");
    {
        // Created directly and not with Start, which would keep a second reference in started_
        // until TearDown. The end of this block therefore drops the test's last reference, which
        // the window check after it relies on.
        Ref basic = vyk::com::CreateObject("Word.Basic");
        basic.Call("Fileopen", File("R3.txt").string());
        basic.Call("FileSaveAs", Named("Name", File("R3.doc").string()), Named("Format", 0));
        basic.Call("fileclose");
        // The first fileclose took the one open document, so the second has nothing to close and
        // raises 4248.
        EXPECT_EQ(RaisedBy([&] { basic.Call("fileclose"); }).Number(), 4248);
    }
    // The macro object's own application is gone with it.
    EXPECT_EQ(FindWindowA("OpusApp", nullptr), nullptr);
    const WordDocument back = LoadWordFile(File("R3.doc").string());
    // Three paragraphs from kResult and one for the page after the form feed, which stays as the
    // first character of its paragraph's text.
    ASSERT_EQ(back.paragraphs.size(), 4u);
    EXPECT_EQ(back.paragraphs[3].text, "\fPage 2");
    EXPECT_TRUE(back.paragraphs[1].rightToLeft);
    EXPECT_EQ(back.paragraphs[2].text, "West\t30 & <5>");
    EXPECT_FALSE(back.paragraphs[2].rightToLeft);
}

TEST_F(WordApplication, RefusedFilesRaiseWordsErrorAndLeaveNoPartialDocument) {
    fs::create_directory(File("docs"));
    Write("docs/R4.txt", kResult);
    // The zip signature at the front makes this look like a package, so it fails as a damaged
    // document (5792) and not as a missing file (5174).
    Write("docs/broken.doc", std::string("PK\x03\x04") + " not a package");
    Write("docs/old.doc", "earlier document");
    Ref word = Start("Word.Application");
    word.Call("ChangeFileOpenDirectory", File("docs").string());

    EXPECT_EQ(RaisedBy([&] { word.Call("ChangeFileOpenDirectory", File("no such folder").string()); }).Number(), 5273);
    EXPECT_EQ(RaisedBy([&] { word.Get("Documents").Call("Open", Named("FileName", "missing.txt")); }).Number(), 5174);
    EXPECT_EQ(RaisedBy([&] { word.Get("Documents").Call("Open", Named("FileName", "broken.doc")); }).Number(), 5792);
    // The failed opens left no document behind, so there is no active one.
    EXPECT_EQ(RaisedBy([&] { word.Get("ActiveDocument"); }).Number(), 4248);

    word.Get("Documents").Call("Open", Named("FileName", "R4.txt"));
    Ref doc = word.Get("ActiveDocument");
    // A folder that is a file, a missing folder, a name that is a folder.
    for (const std::string target : {"R4.txt/x.doc", "nowhere/x.doc", ".", "what?.doc"}) {
        SCOPED_TRACE(target);
        // The fourth target is refused for the question mark in its name; like the other three it
        // must give 5152 with Word as the source.
        const auto e = RaisedBy([&] { doc.Call("SaveAs", Named("FileName", target), Named("FileFormat", 0)); });
        EXPECT_EQ(e.Number(), 5152);
        EXPECT_EQ(e.Source(), "Microsoft Word");
    }
    // Root is not held back by permission bits, so the refusal can be seen only under another
    // user.
    if (::geteuid() != 0) {
        ::chmod(File("docs/old.doc").c_str(), 0444);
        EXPECT_EQ(RaisedBy([&] { doc.Call("SaveAs", Named("FileName", "old.doc")); }).Number(), 5155);
    }
    // A write that fails on the way leaves the earlier file whole and no temporary beside it.
    testing::ScriptFailure({"Document.SaveAs", 1, 5153, "Microsoft Word", "Word cannot complete the save due to a file permission error."});
    EXPECT_EQ(RaisedBy([&] { doc.Call("SaveAs", Named("FileName", "old.doc")); }).Description(),
              "Word cannot complete the save due to a file permission error.");
    EXPECT_EQ(Read(File("docs/old.doc")), "earlier document");
    // This also covers the refused targets above: a folder "nowhere" or a stray file created for
    // one of them would be listed here.
    EXPECT_TRUE(Leftovers(File("docs"), {"R4.txt", "broken.doc", "old.doc"}).empty());
    doc.Call("SaveAs", Named("FileName", "old.doc"));
    EXPECT_EQ(LoadWordFile(File("docs/old.doc").string()).paragraphs.size(), 3u);
}

} // namespace
} // namespace vyk::office
