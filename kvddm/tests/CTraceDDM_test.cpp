// Tests of the DDM trace: the text tree, the "DDM" record a DSS writes, and the replay of a
// network-buffer trace file.
#include "kvddm/CTraceDDM.h"

#include "kvddm/CDSS.h"
#include "kvddm/ServerAttributes.h"
#include "kvddm/tests/ddm_test_util.h"
#include "platform/testing/machine_folder.h"
#include "support/kvtrace/CTraceManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace ddmtest;

namespace {

// Names inside a set each start a new line, indented by two blanks per level, while values stay on
// the line of their name, as in B(1, 2). The comma and blank come before the line break, and an
// empty set still prints its brackets.
TEST(CTraceDDMTree, NamesValuesAndNestedSets) {
    CTraceDDM trace;
    trace.SetTraceLevel(1);
    trace.AddName(u"A");
    trace.BeginSet();
    trace.AddName(u"B");
    trace.BeginSet();
    trace.AddValue(u"1");
    trace.AddValue(u"2");
    trace.EndSet();
    trace.AddName(u"C");
    trace.BeginSet();
    trace.EndSet();
    trace.EndSet();
    trace.AddName(u"D");
    trace.Format();
    EXPECT_EQ(trace.GetString().str(), u"A(\r\n  B(1, 2), \r\n  C()), \r\nD\r\n");
    trace.AddData("xy", 2);  // below level 2
    // Starts at 7 so that the check for 0 proves GetFirstData sets the length even when it has no
    // block to return.
    DWORD length = 7;
    EXPECT_EQ(trace.GetFirstData(length), nullptr);
    EXPECT_EQ(length, 0u);

    CTraceDDM off;
    off.AddName(u"A");
    off.AddValue(u"1");
    EXPECT_TRUE(off.GetString().IsEmpty());
}

TEST(CTraceDDMTree, DataBlocksInOrderAndStreamsByFirstPage) {
    CTraceDDM trace;
    trace.SetTraceLevel(2);
    const char bytes[] = "abc";
    CByteStream big;
    // Two pages long, so the check below for one page's length shows that only the first page of a
    // stream becomes a block; the next call returns null instead of the second page. The content
    // is left unset because only addresses and lengths are compared.
    big.GetBufferSetLength(CBytePage::m_dwPageSize * 2);
    trace.AddName(u"X");
    trace.BeginSet();
    trace.AddData(bytes, 3);
    trace.AddData(&big);
    trace.EndSet();
    DWORD length = 0;
    // Compares addresses, not content: the trace hands back the caller's own pointer, so traced
    // memory has to stay alive until the blocks are read.
    EXPECT_EQ(trace.GetFirstData(length), bytes);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(trace.GetNextData(length), big.GetData());
    EXPECT_EQ(length, CBytePage::m_dwPageSize);
    EXPECT_EQ(trace.GetNextData(length), nullptr);
    const std::u16string text = trace.GetString().str();
    EXPECT_EQ(text.rfind(u"X(Data at x'", 0), 0u);
    EXPECT_NE(text.find(u"', Data at x'"), std::u16string::npos);
}

// The trace manager comes from GetTraceManager and is not the fixture's own, so it is reset before
// and after each test to keep a file name from leaking into the next one.
class DDMTraceFile : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        m_manager = GetTraceManager();
        m_manager->Reset();
        m_file = machine_.Path() / "ddm.trc";
        m_manager->SetFileName(m_file.c_str());
        ASSERT_TRUE(m_manager->IsActive());
    }
    void TearDown() override { m_manager->Reset(); }

    std::string Contents() const {
        // Cleanup runs before the file is read, and binary mode keeps the \r\n pairs the expected
        // texts contain. The path is m_file, so a test that switches the manager to another file
        // must change m_file too.
        m_manager->Cleanup();
        std::ifstream in(m_file, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    CTraceManager* m_manager = nullptr;
    std::filesystem::path m_file;
};

TEST_F(DDMTraceFile, DSSRecordHasHeaderTreeAndDumps) {
    CDSS dss;
    dss.SetCorrelator(7);
    dss.SetChained(TRUE);
    auto* excsat = new CEXCSAT;
    excsat->SetEXTNAM(u"A");
    excsat->SetSRVNAM(u"B");
    // TRUE hands the heap object to the DSS, which is why nothing here deletes it; Request passes
    // FALSE for objects its callers keep.
    dss.AddDDMCommand(excsat, TRUE);
    // The tree must show this parameter as PASSWORD() with its value left out, even at level 2;
    // the search for the plain text further down guards that.
    auto* password = new CCharsDDM(0x11A1);
    password->SetData(u"Sesame42", 0);
    dss.AddDDMCommand(password, TRUE);
    auto* bytes = new CBytesDDM(0x1153);
    bytes->SetData(Hex("C1C2C3"));
    dss.AddDDMCommand(bytes, TRUE);
    dss.Trace(2, u"Sending\r\n");
    const std::string text = Contents();
    const char* expected[] = {
        "DDM",
        "Sending\r\n\r\nRQSDSS\r\n  Correlator = x'0007'\r\n  Encrypted FD:OCA Object = False\r\n"
        "  Chained to next DSS = True\r\n  Next DSS has same correlator = False\r\n"
        "  Continue on error = False\r\n\r\n",
        "EXCSAT(\r\n  EXTNAM(\"A\"), \r\n  SRVNAM(\"B\")), \r\nPASSWORD(), \r\nSRVDGN(Data at x'",
        "Buffer at address",
        "C1C2C3",
    };
    for (const char* piece : expected) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
    EXPECT_EQ(text.find("Sesame42"), std::string::npos);
    // The data label and the dump's banner name the same address, the whole pointer.
    const std::size_t label = text.find("SRVDGN(Data at x'");
    const std::size_t banner = text.find("Buffer at address x'");
    ASSERT_NE(banner, std::string::npos);
    // 17 is the length of the searched text SRVDGN(Data at x' and 20 that of Buffer at address x',
    // so each substring runs from the first digit to the closing quote.
    const std::string labelled = text.substr(label + 17, text.find('\'', label + 17) - label - 17);
    const std::string dumped = text.substr(banner + 20, text.find('\'', banner + 20) - banner - 20);
    EXPECT_EQ(labelled, dumped);
    char whole[32];
    std::snprintf(whole, sizeof whole, "%08lX", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(bytes->GetData()->GetData())));
    EXPECT_EQ(dumped, whole);

    // Level 1: names and values, no data labels and no dumps; level 0: no record.
    m_manager->Reset();
    std::filesystem::remove(m_file);
    m_manager->SetFileName((machine_.Path() / "level1.trc").c_str());
    m_file = machine_.Path() / "level1.trc";
    dss.Trace(1, u"Sending\r\n");
    dss.Trace(0, u"Nothing\r\n");
    const std::string level1 = Contents();
    EXPECT_NE(level1.find("SRVDGN()"), std::string::npos) << level1;
    EXPECT_EQ(level1.find("Data at"), std::string::npos);
    EXPECT_EQ(level1.find("Buffer at address"), std::string::npos);
    EXPECT_EQ(level1.find("Nothing"), std::string::npos);
}

// Writes bytes as the network trace does: offset, hexadecimal columns, a character column.
std::string HexBlock(const CByteStream& bytes, bool closeWithEmptyLine = true) {
    std::string out;
    for (DWORD at = 0; at < bytes.GetLength(); at += 16) {
        const DWORD n = bytes.GetLength() - at < 16 ? bytes.GetLength() - at : 16;
        char offset[16];
        std::snprintf(offset, sizeof offset, "  %04X  ", at);
        std::string hex;
        bytes.CopyToHex(at, hex, n);
        // Sixteen bytes are 32 digits, split into two groups of 16 by one blank, 33 characters in
        // all. Ten bytes give 16 digits, the blank and 4 more, then padding to 33, so the
        // character column starts at the same place in each row.
        if (hex.size() > 16) hex.insert(16, " ");
        hex.resize(33, ' ');
        out += offset + hex + "        |................|\n";
    }
    if (closeWithEmptyLine) out += "\n";
    return out;
}

CByteStream Request(const CDDM* object, CDSS::EDSSType type, WORD ccsid) {
    CDSS dss;
    dss.SetType(type);
    dss.SetCorrelator(1);
    // FALSE leaves the object with the caller, since the callers pass objects from their stack.
    // The cast is needed because the parameter is const and AddDDMCommand is given a plain
    // pointer.
    dss.AddDDMCommand(const_cast<CDDM*>(object), FALSE);
    CByteStream wire;
    dss.Emit(wire, ccsid);
    return wire;
}

TEST_F(DDMTraceFile, ReplayTracesBothDirectionsAndFollowsTheCCSIDManager) {
    CEXCSAT excsat;  // no CCSIDMGR: the send side falls back to 500
    excsat.SetEXTNAM(u"REQ");
    CEXCSATRD reply;
    reply.SetEXTNAM(u"SRV");
    reply.SetMGRLevel(0x14CC, 1208);  // later replies come in UTF-8
    CCharsDDM name(0x116D);
    name.SetData(u"AFTER", 0);

    std::string file = "trace of a conversation\n";
    // The four blocks are encoded in 1208, 500, 1208 and 500. Replay starts with 1208 for sending
    // and 500 for receiving, so by the last two blocks both directions must have switched.
    file += "SEND BUFFER(AR):\n" + HexBlock(Request(&excsat, CDSS::RQSDSS, 1208));
    file += "RECEIVE BUFFER(AR):\n" + HexBlock(Request(&reply, CDSS::RPYDSS, 500));
    file += "RECEIVE BUFFER(AR):\n" + HexBlock(Request(&name, CDSS::RPYDSS, 1208));
    // Without the closing empty line this block ends only with the file, and its object must be
    // traced all the same.
    file += "SEND BUFFER(AR):\n" + HexBlock(Request(&name, CDSS::RQSDSS, 500), false);
    const auto input = machine_.Path() / "net.txt";
    std::ofstream(input) << file;

    ProcessTarvTraceFile(vyk::mfc::Utf8ToUtf16(input.string()).c_str(), 1208, 500);
    const std::string text = Contents();
    const std::size_t sent = text.find("Sending\r\n\r\nRQSDSS");
    const std::size_t received = text.find("Received\r\n\r\nRPYDSS");
    ASSERT_NE(sent, std::string::npos) << text;
    ASSERT_NE(received, std::string::npos) << text;
    EXPECT_NE(text.find("EXTNAM(\"REQ\")"), std::string::npos);  // sent in UTF-8 as announced
    EXPECT_NE(text.find("EXTNAM(\"SRV\")"), std::string::npos);
    EXPECT_NE(text.find("CCSIDMGR: x'04B8'"), std::string::npos);
    // Both later objects decode only if each side took its new CCSID.
    std::size_t first = text.find("SRVNAM(\"AFTER\")");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("SRVNAM(\"AFTER\")", first + 1), std::string::npos) << text;
}

TEST_F(DDMTraceFile, ReplayReadsATraceWrittenWithCrLfLineEnds) {
    CEXCSAT excsat;
    excsat.SetEXTNAM(u"REQ");
    // The second heading has no block after it, so the replay must also accept a heading followed
    // by the end of the file.
    std::string file = "SEND BUFFER(AR):\n" + HexBlock(Request(&excsat, CDSS::RQSDSS, 500)) + "RECEIVE BUFFER(AR):\n";
    std::string windows;
    for (char c : file) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const auto input = machine_.Path() / "crlf.txt";
    std::ofstream(input, std::ios::binary) << windows;
    ProcessTarvTraceFile(vyk::mfc::Utf8ToUtf16(input.string()).c_str(), 500, 500);
    EXPECT_NE(Contents().find("EXTNAM(\"REQ\")"), std::string::npos) << Contents();
}

TEST_F(DDMTraceFile, ReplayFailuresAreReportedAsTexts) {
    const std::u16string missing = vyk::mfc::Utf8ToUtf16((machine_.Path() / "none.txt").string());
    try {
        ProcessTarvTraceFile(missing.c_str(), 500, 500);
        FAIL() << "no exception";
    } catch (const CStringW& text) {
        EXPECT_EQ(text.str(), u"An error occurred while opening input file " + missing + u".");
    }

    CEXCSAT excsat;
    excsat.SetEXTNAM(u"REQ");
    CByteStream wire = Request(&excsat, CDSS::RQSDSS, 500);
    CByteStream cut;
    // The DSS header still counts the three dropped bytes, so the block ends before the DSS does.
    cut.CopyFrom(0, wire, 0, wire.GetLength() - 3);
    const auto input = machine_.Path() / "cut.txt";
    std::ofstream(input) << "SEND BUFFER(AR):\n" << HexBlock(cut);
    try {
        ProcessTarvTraceFile(vyk::mfc::Utf8ToUtf16(input.string()).c_str(), 500, 500);
        FAIL() << "no exception";
    } catch (const CStringW& text) {
        EXPECT_EQ(text.str(), u"Incomplete DSS.");
    }

    // Text in a block that is not hexadecimal has its own message, not the read error's.
    const auto bad = machine_.Path() / "bad.txt";
    // The first two bytes announce 0x12 = 18 bytes and only 12 stand before ZZ. A reader that
    // quietly dropped ZZ would be left with an incomplete DSS, so the exact message matters here.
    std::ofstream(bad) << "SEND BUFFER(AR):\n  0000  0012D041 0001000C 11A2C1C2 ZZ      |................|\n\n";
    const std::u16string badName = vyk::mfc::Utf8ToUtf16(bad.string());
    try {
        ProcessTarvTraceFile(badName.c_str(), 500, 500);
        FAIL() << "no exception";
    } catch (const CStringW& text) {
        EXPECT_EQ(text.str(), u"The input file " + badName + u" holds a hexadecimal block with text that is not hexadecimal.");
    }
}

} // namespace
