// Report runs that end in an output target: a Word document through the word processor, a
// spreadsheet through the export runner, and a print on the current printer's spool.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <cstdio>

#include <gtest/gtest.h>

#include "platform/forms/Printer.h"
#include "platform/office/tests/python_reader.h"
#include "platform/win32/shell.h"
#include "vykbv/core/RegistrySettings.h"
#include "vykbv/execution/RunQueryReport.h"
#include "vykbv/execution/tests/SampleServerTest.h"
#include "vykbv/output/VykWord.h"
#include "vykbv/output/tests/OutputFakes.h"

namespace vykbv {
namespace {

class OutputRunBase : public testing::SampleServerTest {
protected:
    void SetUp() override {
        SampleServerTest::SetUp();
        g.sCurrentObject = "Q.SALES_BY_CATEGORY";
        dialog.bSurpressAllErrorMessages = true;
    }
    // The Location of every history entry.
    std::vector<std::string> History() {
        std::vector<std::string> locations;
        const std::string root = g.SettingsRoot + "ReportsRun";
        if (!EnumUserRegSubKeys(g, root, "")) return locations;
        const auto keys = g.RegEnumArray;
        for (const auto& row : keys)
            if (!row[1].empty()) locations.push_back(GetRegValue(g, HKEY_CURRENT_USER, root + "\\" + row[1], "Location"));
        return locations;
    }
    void Run(bool dataOnly = true) { RunQueryReport(g, dialog, product, dataOnly, false, dialog.CmbOutput.Text()); }
};

// Against the doubles of the export runner and the word processor.
class OutputRunTest : public OutputRunBase {
protected:
    void SetUp() override {
        OutputRunBase::SetUp();
        ASSERT_TRUE(testing::RegisterOutputFakes(fakes));
    }

    testing::OutputFakes fakes;
};

// Against the word processor's stand-in.
class WordReportTest : public OutputRunBase {
protected:
    void SetUp() override {
        OutputRunBase::SetUp();
        void* library = dlopen(WORD_SERVER_LIBRARY, RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        ASSERT_EQ(reinterpret_cast<DllRegisterServerFn>(dlsym(library, "DllRegisterServer"))(), S_OK);
    }
};

TEST_F(OutputRunTest, WordReportBecomesADocumentHoldingTheReportsText) {
    dialog.CmbOutput.SetText(LoadResString(32));
    Run();
    const auto history = History();
    ASSERT_EQ(history.size(), 1u) << Log();
    const std::filesystem::path document = history[0];
    EXPECT_EQ(document.extension(), ".doc");
    const std::string text = testing::ReadWholeFile(document);
    for (const char* category : {"GARDEN", "KITCHEN", "OFFICE", "TOOLS"})
        EXPECT_NE(text.find(category), std::string::npos) << text;
    // Word was started for the conversion, hidden while it ran and quit afterwards.
    const auto calls = testing::Lines(fakes.WordCalls());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "Visible=False");
    EXPECT_EQ(calls.back(), "Quit");
}

TEST_F(OutputRunTest, WordDocumentGoesToTheSpecificFileAndIsRecordedThere) {
    dialog.CmbOutput.SetText(LoadResString(32));
    dialog.OptFile(1).SetValue(true);
    const std::string specific = (out / "Named report.doc").string();
    dialog.txtFileLocation(0).SetText(specific);
    bool done = false;
    std::string location;
    const std::filesystem::path input = out / "R9.txt";
    std::ofstream(input) << "ROW ONE\r\nROW TWO\r\n";
    done = SaveAsWordDocument(g, dialog, input.string(), std::string(), false, location, true);
    ASSERT_TRUE(done) << Log();
    EXPECT_EQ(location, specific);
    EXPECT_EQ(testing::ReadWholeFile(specific), "ROW ONE\r\nROW TWO\r\n");
    EXPECT_FALSE(std::filesystem::exists(out / "R9.doc"));
}

TEST_F(OutputRunTest, WithOnlyTheMacroObjectTheDocumentStillGoesToTheSpecificFile) {
    // The application object is not installed: only the older macro interface answers.
    ASSERT_TRUE(DeleteRegKey(g, HKEY_CLASSES_ROOT, "Word.APPLICATION\\CLSID"));
    ASSERT_TRUE(DeleteRegKey(g, HKEY_CLASSES_ROOT, "Word.APPLICATION"));
    dialog.OptFile(1).SetValue(true);
    const std::filesystem::path input = out / "R7.txt";
    std::ofstream(input) << "MACRO ROWS\r\n";
    std::string location;
    dialog.txtFileLocation(0).SetText((out / "Chosen.doc").string());
    ASSERT_TRUE(SaveAsWordDocument(g, dialog, input.string(), std::string(), false, location, true)) << Log();
    EXPECT_EQ(location, (out / "Chosen.doc").string());
    EXPECT_EQ(testing::ReadWholeFile(out / "Chosen.doc"), "MACRO ROWS\r\n");
    // Without a specific file it is written next to the input.
    dialog.OptFile(0).SetValue(true);
    ASSERT_TRUE(SaveAsWordDocument(g, dialog, input.string(), std::string(), false, location, true));
    EXPECT_EQ(location, (out / "R7.doc").string());
    EXPECT_TRUE(std::filesystem::exists(out / "R7.doc"));
    EXPECT_EQ(testing::Lines(fakes.WordCalls()).back(), "fileclose");
}

TEST_F(OutputRunTest, FailedConversionStopsTheRunWithItsMessageAndNoHistory) {
    dialog.CmbOutput.SetText(LoadResString(32));
    fakes.WordFailSaveAs(1);
    Run();
    EXPECT_TRUE(History().empty());
    const std::string log = Log();
    EXPECT_NE(log.find(LoadResString(30131)), std::string::npos) << log;
    EXPECT_NE(log.find(InsertStrings({"5152", "Microsoft Word"}, LoadResString(30130))), std::string::npos) << log;
    EXPECT_NE(log.find("This is not a valid file name."), std::string::npos);
    // The opened document was closed and the started Word quit.
    const std::string calls = fakes.WordCalls();
    EXPECT_NE(calls.find("Close\nQuit\n"), std::string::npos) << calls;
}

// The document is read back by another program; it is opened after the run only when the report
// asks for it, and the word processor started for the conversion is gone.
TEST_F(WordReportTest, DocumentHoldsTheReportsRowsAndOpensWhenTheReportAsks) {
    if (!vyk::office::HavePythonModule("docx")) GTEST_SKIP() << "python3-docx is not installed";
    vyk::shell::Recorder shell;
    dialog.CmbOutput.SetText(LoadResString(32));
    for (const int view : {0, 1}) {
        SCOPED_TRACE(view);
        dialog.ChkViewFile.SetValue(view);
        const std::size_t before = History().size();
        Run();
        const auto history = History();
        ASSERT_EQ(history.size(), before + 1) << Log();
        const std::string document = history.back();
        const auto read = vyk::office::RunPython(machine_.Path(), R"(import sys, docx
for p in docx.Document(sys.argv[1]).paragraphs:
    print(p.text)
)",
                                                 {document});
        ASSERT_TRUE(read.ok) << read.out;
        for (const char* category : {"GARDEN", "KITCHEN", "OFFICE", "TOOLS"})
            EXPECT_NE(read.out.find(category), std::string::npos) << read.out;
        const auto opened = shell.Calls();
        ASSERT_EQ(opened.size(), static_cast<std::size_t>(view));
        for (const auto& call : opened) EXPECT_EQ(call.file, document);
        EXPECT_THROW(vyk::com::GetObject("", "Word.Application"), vyk::com::VbError);
    }
}

TEST_F(OutputRunTest, SpreadsheetReportHandsItsDataFileToTheRunner) {
    dialog.CmbOutput.SetText(LoadResString(34));
    Run();
    const auto history = History();
    ASSERT_EQ(history.size(), 1u) << Log();
    const auto lines = testing::Lines(fakes.CommandLines());
    ASSERT_EQ(lines.size(), 1u);
    const auto view = testing::ReadAsRunner(lines[0]);
    EXPECT_EQ(view.Target, "1");
    EXPECT_EQ(view.Values.at('B'), "VYK");
    EXPECT_EQ(view.Values.at('C'), "A1");
    EXPECT_FALSE(view.Values.at('M').empty());
    EXPECT_EQ(view.Values.at('D'), testing::RunnerPath(g.sDataFilePath));
    EXPECT_EQ(view.Values.at('I'), "T");
    EXPECT_EQ(std::filesystem::path(history[0]).extension(), ".xls");
}

TEST_F(OutputRunTest, PrintedReportsSpoolFileHoldsItsRows) {
    forms::SetPrinters({{"Laser One", "drv", "LPT1"}, {"Office Jet", "drv", "LPT2"}}, 0);
    forms::SetCurrentPrinter(1);
    SaveRegValueText(g, HKEY_CURRENT_USER, g.SettingsRoot + "Favorites\\" + testing::kRunReportKey, "sPrinter",
                     "Default Printer");
    dialog.CmbOutput.SetText(LoadResString(37));
    Run(false);
    ASSERT_EQ(History().size(), 1u) << Log();
    // "Default Printer" is the printer current at the time of the print.
    const std::filesystem::path spool = forms::SpoolFolder("Office Jet");
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(spool)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".pdf");
    // The spooled pages, read as a person's PDF reader reads them.
    std::string printed;
    if (FILE* pipe = popen(("pdftotext '" + files[0].string() + "' - 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) printed.append(buffer, n);
        pclose(pipe);
    }
    for (const char* category : {"GARDEN", "KITCHEN", "OFFICE", "TOOLS"})
        EXPECT_NE(printed.find(category), std::string::npos) << printed;
    EXPECT_FALSE(std::filesystem::exists(forms::SpoolFolder("Laser One")));

    // The stored orientation and copies reach the printer: portrait, two copies.
    const std::string key = g.SettingsRoot + "Favorites\\" + testing::kRunReportKey;
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "bPortLand", "0");
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "iCopies", "2");
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "sPrinter", "Laser One");
    // Stored form settings do not apply to a report printed without its form.
    SaveRegValueText(g, HKEY_CURRENT_USER, key, "bUseFormSettings", "True");
    vyk::vykwin::testing::EnableCallLog(true);
    Run(false);
    ASSERT_EQ(History().size(), 2u) << Log();
    const auto documents = forms::PrintedDocuments();
    ASSERT_FALSE(documents.empty());
    EXPECT_EQ(documents.back().DeviceName, "Laser One");
    EXPECT_EQ(documents.back().Orientation, 1);
    EXPECT_EQ(documents.back().Copies, 2);
    EXPECT_EQ(::Printer.Copies(), 1) << "the program's printer keeps its own settings";
    bool printCall = false;
    for (const std::string& call : Calls()) {
        if (call.rfind("PrintReportEx(", 0) != 0) continue;
        printCall = true;
        // handle, named form 0, form, printer, then the form-settings switch
        EXPECT_NE(call.find(", 0, \"\", \"Laser One\", 0, -1, -1, "), std::string::npos) << call;
    }
    EXPECT_TRUE(printCall);
}

// What a program reading the printed PDF gets: its text in the order it was set (pdftotext -raw) or
// its document information (pdfinfo); empty when the reader is not installed.
std::string ReadPdf(const char* program, const std::filesystem::path& file) {
    std::string out;
    const std::string command = std::string(program) + " '" + file.string() + "'" + (std::string(program) == "pdftotext" ? " -raw -" : "");
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::string WithoutSpaces(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

// Margins that leave room for 20 characters: the report's lines are wider. Continuous, a line goes
// on in the rows under it; a given width of 30 characters is printed in a smaller size; either way
// the page holds every character given, none cut at the margin, and the job goes under the
// report's name.
TEST_F(OutputRunTest, PrintedLinesWiderThanTheMarginsAreNeitherCutNorLost) {
    if (std::system("pdftotext -v >/dev/null 2>&1") != 0 || std::system("pdfinfo -v >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext is not installed";
    forms::SetPrinters({{"Narrow", "drv", "LPT1"}}, 0);
    const std::string key = g.SettingsRoot + "Favorites\\" + testing::kRunReportKey;
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"sPrinter", "Narrow"}, {"bPortLand", "0"}, {"iLeft", "3.3"}, {"iRight", "3.3"}})
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, key, name, value));
    dialog.CmbOutput.SetText(LoadResString(37));
    struct Case {
        const char* what;
        const char* widthChoice;
        const char* width;    // characters, for the given width
        std::size_t longest;  // the widest row the pages may be given
    };
    // 400 characters do not fit even in the font's smallest size: they are cut at a whole one.
    for (const Case& c : {Case{"continuous", "5", "60", 20}, Case{"30 characters", "4", "30", 30},
                          Case{"400 characters", "4", "400", 400}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, key, "bPageWidth", c.widthChoice));
        ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, key, "iPageWidth", c.width));
        const std::size_t before = forms::PrintedDocuments().size();
        Run(false);
        const auto documents = forms::PrintedDocuments();
        ASSERT_EQ(documents.size(), before + 1) << Log();
        const forms::PrintedDocument& printed = documents.back();
        EXPECT_EQ(printed.Title, "Q.SALES_BY_CATEGORY");
        std::string given;
        std::size_t longest = 0;
        for (const std::string& page : printed.Pages) {
            given += page;
            for (const std::string& row : testing::Lines(page)) longest = std::max(longest, row.size());
        }
        EXPECT_LE(longest, c.longest);
        EXPECT_GT(longest, std::size_t{0});
        for (const char* category : {"GARDEN", "KITCHEN", "OFFICE", "TOOLS"}) EXPECT_NE(given.find(category), std::string::npos);
        // Every character given is on the paper, in order.
        EXPECT_EQ(WithoutSpaces(ReadPdf("pdftotext", printed.File)), WithoutSpaces(given));
        const std::string info = ReadPdf("pdfinfo", printed.File);
        EXPECT_NE(info.find("Title:           Q.SALES_BY_CATEGORY"), std::string::npos) << info;
    }
}

} // namespace
} // namespace vykbv
