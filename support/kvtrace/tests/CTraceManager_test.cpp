// Tests of the trace manager: the TraceFile format, the size limit, profile start-up and two writers.
#include "support/kvtrace/CTraceManager.h"

#include "platform/kvccsmgr/profile.h"
#include "platform/testing/machine_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads in binary mode, so CR LF pairs and byte counts reach the size and offset checks unchanged.
// A file that does not exist gives an empty string, not an error.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The header fields that change from run to run, checked and replaced by the golden file's
// placeholders: process and thread ids (which must be ours) and the time text.
const std::regex kHeader(
    "(\r\n===== [^\r\n]{23} )([0-9A-F]{8})/([0-9A-F]{8}) == "
    "((Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-3][0-9] "
    "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{2} [0-9]{4})\r\n");

// Keeps the low 32 bits and pads with zeros to eight upper-case digits, the form the headers use
// for both ids: 255 becomes 000000FF.
std::string Hex8(unsigned long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08lX", v & 0xFFFFFFFFul);
    return buf;
}

// Copies the text between headers unchanged and rebuilds each header from its first group, which
// holds the line break, the title and its padding. The replacement is as long as the original, 82
// characters, so offsets do not move. Text without a header comes back as it was.
std::string MaskHeaders(const std::string& text, unsigned long pid, unsigned long tid) {
    std::string out;
    auto begin = std::sregex_iterator(text.begin(), text.end(), kHeader);
    std::size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        // A wrong id is reported here and masked all the same, so the comparison with the golden
        // file still runs and shows other differences.
        EXPECT_EQ(m[2].str(), Hex8(pid));
        EXPECT_EQ(m[3].str(), Hex8(tid));
        out += text.substr(last, static_cast<std::size_t>(m.position(0)) - last);
        out += m[1].str() + "PPPPPPPP/TTTTTTTT == DDD MMM dd hh:mm:ss.cc yyyy\r\n";
        // Marks the end of this header, from where the next round, or the tail after the loop,
        // goes on copying.
        last = static_cast<std::size_t>(m.position(0) + m.length(0));
    }
    out += text.substr(last);
    return out;
}

class TraceManager : public vyktest::MachineFolderTest {
protected:
    // The manager is shared by the whole process and only borrowed here. It is reset before and
    // after each test, so that a file name, a limit or a stopped state does not carry over.
    void SetUp() override {
        m_trace = GetTraceManager();
        m_trace->Reset();
        m_file = machine_.Path() / "trace.log";
    }
    void TearDown() override { m_trace->Reset(); }

    CTraceManager* m_trace = nullptr;
    std::filesystem::path m_file;
};

// Runs one record through the 8-bit, UTF-16 and raw byte overloads, then writes a second one with
// the single-call form. The golden file fixes every byte except the ids, the times and the
// buffer's address.
TEST_F(TraceManager, RecordMatchesTheGoldenFile) {
    ASSERT_EQ(GetTraceManager(), CTraceManager::Get());
    ASSERT_TRUE(m_trace->IsKindOf(RUNTIME_CLASS(CTraceManager)));
    EXPECT_FALSE(m_trace->IsActive());  // no file named in the profile
    m_trace->SetFileName(m_file.c_str());
    ASSERT_TRUE(m_trace->IsActive());

    // The array contains a zero byte, so its length has to be passed along; it cannot be found by
    // looking for a terminator.
    const unsigned char bytes[] = {0xC1, 0xC2, 0xC3, 0x40, 0xF1, 0xF2, 0x4A, 0x5A, 0x6A, 0x7F,
                                   0x00, 0x7E, 0x41, 0x61, 0xBB, 0xFF, 0x81, 0x99, 0xA1, 0xE0};
    POSITION rec = m_trace->StartTraceRecord(u"DDM");
    ASSERT_NE(rec, nullptr);
    m_trace->Trace(rec, "Send buffer\r\n");  // 8-bit text is UTF-8, written in the ANSI code page
    m_trace->Trace(rec, u"Wide: \u05E9\u05DC\u05D5\u05DD\r\n");
    m_trace->Trace(rec, "Narrow: \xD7\xA9\xE2\x82\xAC\xE4\xB8\x80\r\n");  // the last has no byte in 1255
    m_trace->Trace(rec, bytes, static_cast<DWORD>(sizeof bytes));
    // Nothing reaches the file before the record is closed.
    std::string before = ReadFile(m_file);
    EXPECT_EQ(before.find("Send buffer"), std::string::npos);
    m_trace->EndTraceRecord(rec);
    // The single-call form takes a title in place of a handle and needs no closing call: the text
    // is in the file when it is read below.
    m_trace->Trace("Message", "direct text\r\n");

    std::string golden = ReadFile(vyktest::SourceDir() / "support/kvtrace/tests/data/trace_golden.txt");
    ASSERT_FALSE(golden.empty());
    // The banner names the whole address, as the DDM trace's data labels do.
    char address[32];
    // The width of eight is a minimum. A 64-bit address may print twelve digits, and the
    // replacement below then makes the golden text longer than its placeholder.
    std::snprintf(address, sizeof address, "%08lX", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(bytes)));
    std::size_t at = golden.find("AAAAAAAA");
    ASSERT_NE(at, std::string::npos);
    golden.replace(at, 8, address);
    // The header carries the kernel's thread id, so it is fetched with the system call; a
    // std::thread id would not be comparable.
    std::string actual = MaskHeaders(ReadFile(m_file), static_cast<unsigned long>(getpid()),
                                     static_cast<unsigned long>(syscall(SYS_gettid)));
    EXPECT_EQ(actual, golden);

    struct stat st {};
    ASSERT_EQ(stat(m_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // a trace may hold message contents: owner only
}

// Header offsets: line break at 0, five equal signs from 2, title from 8, process id at 32, slash
// at 40, thread id at 41, separator at 49, time at 53, line break at 80. A long title overwrites
// the fields after it and does not move them, so the length stays 82.
TEST_F(TraceManager, HeaderIsAlwaysEightyTwoCharactersAndCutsLongTitles) {
    m_trace->SetFileName(m_file.c_str());
    // Removing the file drops the record written when it was named. What follows is then just the
    // six headers, 492 bytes.
    std::filesystem::remove(m_file);
    const std::string titles[] = {"", "X", std::string(23, 'a'), std::string(30, 'b'), std::string(42, 'c'),
                                  std::string(60, 'd')};
    // A record closed without any text still writes its header, and nothing else.
    for (const auto& t : titles) m_trace->EndTraceRecord(m_trace->StartTraceRecord(t.c_str()));
    std::string file = ReadFile(m_file);
    ASSERT_EQ(file.size(), 82u * std::size(titles));  // the deleted file was made anew, counted from 0
    for (std::size_t i = 0; i < std::size(titles); ++i) {
        std::string h = file.substr(i * 82, 82);
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(h.substr(0, 8), "\r\n===== ");
        EXPECT_EQ(h.substr(80), "\r\n");
        // Titles are cut at 42 characters: the one of 60 keeps its first 42, at offsets 8 to 49,
        // and the space after it lands at 50.
        std::size_t n = std::min<std::size_t>(titles[i].size(), 42);
        EXPECT_EQ(h.substr(8, n), titles[i].substr(0, n));
        EXPECT_EQ(h[8 + n], ' ');
        // Short titles are padded up to the process id. For "X" the space is at 9, then 21 equal
        // signs fill 10 to 30, and a space stands at 31. From 23 characters on there is no room
        // for padding.
        if (n < 23) {
            EXPECT_EQ(h.substr(9 + n, 22 - n), std::string(22 - n, '='));
            EXPECT_EQ(h[31], ' ');
            EXPECT_EQ(h.substr(32, 8), Hex8(static_cast<unsigned long>(getpid())));
            EXPECT_EQ(h[40], '/');
        }
        // A title of 40 ends at 47 and its space takes 48, the last offset before the separator.
        if (n <= 40) {
            EXPECT_EQ(h.substr(49, 4), " == ");  // longer titles run over it
        }
    }
}

// The limit must be set before the file is named, because naming the file writes the first record
// at once.
TEST_F(TraceManager, SizeLimitStopsTheFileForGood) {
    m_trace->SetMaxSize(500);
    m_trace->SetFileName(m_file.c_str());
    std::size_t size = ReadFile(m_file).size();
    ASSERT_GT(size, 0u);
    const std::string text = "eighteen bytes..\r\n";
    int written = 0;
    // Repeats the manager's own rule: a record is written if the file ends at or below the limit.
    // Each record takes 82 + 18 = 100 bytes. If the first record left 130 bytes, three more would
    // bring the file to 430, and a fourth would need 530.
    while (size + 82 + text.size() <= 500) {
        POSITION rec = m_trace->StartTraceRecord("DDM");
        m_trace->Trace(rec, text.c_str());
        m_trace->EndTraceRecord(rec);
        size += 82 + text.size();
        ++written;
        ASSERT_EQ(ReadFile(m_file).size(), size);
    }
    // Without at least one accepted record the loop would have proved nothing about writing below
    // the limit.
    ASSERT_GT(written, 0);
    EXPECT_TRUE(m_trace->IsActive());
    // The record that would pass the limit is not written, not even in part, and stops tracing.
    POSITION rec = m_trace->StartTraceRecord("DDM");
    m_trace->Trace(rec, text.c_str());
    m_trace->EndTraceRecord(rec);
    EXPECT_FALSE(m_trace->IsActive());
    EXPECT_EQ(ReadFile(m_file).size(), size);
    // Nothing small gets through later, and naming the same file again does not restart.
    m_trace->Trace("X", "");
    m_trace->SetFileName(m_file.c_str());
    EXPECT_FALSE(m_trace->IsActive());
    // The stop belongs to the manager, not to the file's present size: with the file gone there is
    // room again, yet nothing is created.
    std::filesystem::remove(m_file);
    m_trace->Trace("X", "y");
    EXPECT_FALSE(std::filesystem::exists(m_file));
    // Another file starts tracing again.
    auto other = machine_.Path() / "other.log";
    m_trace->SetFileName(other.c_str());
    EXPECT_TRUE(m_trace->IsActive());
    EXPECT_NE(ReadFile(other).find("Trace started\r\n"), std::string::npos);
}

// No call names a file here. The profile entries are written after the reset in SetUp and must
// have been picked up by the time IsActive answers.
TEST_F(TraceManager, ProfileStartsTracingAndSetsTheLimit) {
    ASSERT_TRUE(KVWriteProfileString(KV_PROFILE_SCOPE_USER, "Options", "TraceFile1", m_file.c_str(), 0));
    ASSERT_TRUE(KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "TraceMaxSize", 1, 0));  // 1 KB
    EXPECT_TRUE(m_trace->IsActive());
    std::size_t size = ReadFile(m_file).size();
    EXPECT_NE(ReadFile(m_file).find("Trace DLL version = "), std::string::npos);
    std::string big(1024 - size, 'x');  // one byte too many with the header
    // The text alone would fill the file to exactly 1024 bytes, so the 82-byte header takes the
    // record past the limit. With 200 bytes present, 824 characters and the header would end at
    // 1106.
    m_trace->Trace("Big", big.c_str());
    EXPECT_FALSE(m_trace->IsActive());
    EXPECT_EQ(ReadFile(m_file).size(), size);
}

TEST_F(TraceManager, ExistingFileSizeCountsTowardsTheLimit) {
    { std::ofstream(m_file, std::ios::binary) << std::string(1000, 'z'); }
    m_trace->SetMaxSize(1100);
    m_trace->SetFileName(m_file.c_str());  // the TRACE record fits (1000 + ~128)? no: it is refused
    // After the 1000 old bytes the header alone would reach 1082, leaving 18 bytes for the first
    // record's text, which is longer than that.
    EXPECT_FALSE(m_trace->IsActive());
    EXPECT_EQ(ReadFile(m_file), std::string(1000, 'z'));  // never rewritten or truncated
}

TEST_F(TraceManager, NullHandlesAndUnwritableFilesAreSilent) {
    // The typed constant selects the overloads that take a record handle; a bare nullptr could
    // also stand for a title.
    const POSITION none = nullptr;
    m_trace->Trace(none, "x");
    m_trace->Trace(none, u"x");
    m_trace->Trace(none, "x", 1);
    m_trace->EndTraceRecord(nullptr);
    m_trace->SetFileName((machine_.Path() / "missing-folder" / "t.log").c_str());
    // The "TRACE" record is the first write; its failure turns tracing off.
    EXPECT_FALSE(m_trace->IsActive());
    // Records opened while inactive are still accepted and freed.
    POSITION rec = m_trace->StartTraceRecord("DDM");
    ASSERT_NE(rec, nullptr);
    m_trace->Trace(rec, "dropped");
    m_trace->EndTraceRecord(rec);
}

TEST_F(TraceManager, MessageRecordsFollowTheMessagesLevel) {
    m_trace->SetFileName(m_file.c_str());
    // Marks the end of the first record, so that the checks below see only what the message calls
    // add.
    std::size_t start = ReadFile(m_file).size();
    m_trace->TraceMessageBox("Hidden?", 0x24, 40507, TRUE, 6);
    m_trace->TraceStatusMessage("status");
    EXPECT_EQ(ReadFile(m_file).size(), start);  // level 0: nothing

    // The new level applies to a manager already tracing, without a reset or a new file name.
    ASSERT_TRUE(KVWriteProfileDWORD(KV_PROFILE_SCOPE_USER, "Options", "MessagesTraceLevel", 1, 0));
    m_trace->TraceMessageBox("Clear the trace files?", 0x24, 40508, FALSE, -1);
    // A null status text writes no record, which is why the size check below counts two headers
    // and not three.
    m_trace->TraceStatusMessage(nullptr);
    m_trace->TraceStatusMessage("Ready");
    const std::string rule(78, '-');
    // These bodies use a bare line feed, unlike the headers. Numbers are eight hex digits: 40508
    // prints as 00009E3C, and the result -1 as FFFFFFFF.
    std::string expected = std::string("Message box:\n") + rule + "\nClear the trace files?\n" + rule + "\n" +
                           "Type: 00000024\nHelp ID: 00009E3C\nSuppressed: false\nResult: FFFFFFFF\n";
    std::string status = std::string("Status message:\n") + rule + "\nReady\n" + rule + "\n";
    std::string file = ReadFile(m_file).substr(start);
    ASSERT_EQ(file.size(), 82 + expected.size() + 82 + status.size());
    EXPECT_EQ(file.substr(8, 8), "Message ");
    EXPECT_EQ(file.substr(82, expected.size()), expected);
    EXPECT_EQ(file.substr(82 + expected.size() + 82), status);
}

// Text is added to B before A, so the order in the file shows that Cleanup goes by when records
// were opened, not by when they were filled.
TEST_F(TraceManager, CleanupWritesOpenRecordsInOrderAndStops) {
    m_trace->SetFileName(m_file.c_str());
    POSITION a = m_trace->StartTraceRecord("A");
    POSITION b = m_trace->StartTraceRecord("B");
    m_trace->Trace(b, "second\r\n");
    m_trace->Trace(a, "first\r\n");
    m_trace->Cleanup();
    EXPECT_FALSE(m_trace->IsActive());
    std::string file = ReadFile(m_file);
    std::size_t pa = file.find("first\r\n"), pb = file.find("second\r\n");
    ASSERT_NE(pa, std::string::npos);
    ASSERT_NE(pb, std::string::npos);
    EXPECT_LT(pa, pb);
}

// Threads of one process share the open records and the file: each record still arrives whole.
TEST_F(TraceManager, ThreadsShareTheManagerWithoutMixingRecords) {
    // The highest limit keeps the size check from ending the trace while the threads are writing.
    m_trace->SetMaxSize(0xFFFFFFFF);
    m_trace->SetFileName(m_file.c_str());
    constexpr int kThreads = 4, kRecords = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int r = 0; r < kRecords; ++r) {
                POSITION rec = m_trace->StartTraceRecord(u"DDM");
                for (int k = 0; k < 4; ++k) {
                    // Each line is exactly ten bytes, with a single digit for the thread, so a
                    // whole record body is forty.
                    std::u16string line = u"thread " + std::u16string(1, static_cast<char16_t>(u'0' + t)) + u"\r\n";
                    m_trace->Trace(rec, line.c_str());
                }
                m_trace->EndTraceRecord(rec);
            }
        });
    }
    for (auto& th : threads) th.join();
    std::string file = ReadFile(m_file);
    std::size_t records = 0;
    for (auto it = std::sregex_iterator(file.begin(), file.end(), kHeader); it != std::sregex_iterator(); ++it) {
        std::size_t body = static_cast<std::size_t>(it->position(0) + it->length(0));
        // Skips the record written when the file was named, which has another title.
        if (file.compare(static_cast<std::size_t>(it->position(0)) + 8, 4, "DDM ") != 0) continue;
        std::string first = file.substr(body, 10);
        // Four equal lines mean that one thread filled the whole body: a line lost or taken from
        // another record would break the repetition.
        ASSERT_EQ(file.substr(body, 40), first + first + first + first);
        ++records;
    }
    EXPECT_EQ(records, static_cast<std::size_t>(kThreads * kRecords));
}

// Two processes append records of many chunks to one file: every record arrives whole.
TEST_F(TraceManager, TwoProcessesLoseAndInterleaveNoRecord) {
    constexpr int kRecords = 150;
    constexpr int kChunks = 8;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // The child inherits a copy of the parent's manager, so it starts from a clean state
            // and names the file itself. The two writers then share nothing but the file.
            m_trace->Reset();
            m_trace->SetMaxSize(0xFFFFFFFF);
            m_trace->SetFileName(m_file.c_str());
            for (int r = 0; r < kRecords; ++r) {
                POSITION rec = m_trace->StartTraceRecord("MAIL");
                for (int k = 0; k < kChunks; ++k) {
                    char line[64];
                    std::snprintf(line, sizeof line, "writer %d record %d chunk %d\r\n", c, r, k);
                    m_trace->Trace(rec, line);
                }
                m_trace->EndTraceRecord(rec);
            }
            // Leaves at once, so the child does not go on into the rest of the test or the
            // fixture's teardown. The exit code tells the parent whether tracing was still on at
            // the end.
            _exit(m_trace->IsActive() ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string file = ReadFile(m_file);
    // Split at the headers; each MAIL record must hold one writer's chunks 0..7 of one record.
    std::vector<std::pair<std::size_t, std::size_t>> headers;
    for (auto it = std::sregex_iterator(file.begin(), file.end(), kHeader); it != std::sregex_iterator(); ++it) {
        headers.emplace_back(static_cast<std::size_t>(it->position(0)), static_cast<std::size_t>(it->length(0)));
    }
    std::map<int, int> nextRecord;  // per writer: records arrive in order
    int mail = 0;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        std::size_t bodyStart = headers[i].first + headers[i].second;
        // A body runs up to the next header, or to the end of the file for the last one, so stray
        // bytes between records would show up in it.
        std::size_t bodyEnd = i + 1 < headers.size() ? headers[i + 1].first : file.size();
        std::string title = file.substr(headers[i].first + 8, 5);
        std::string body = file.substr(bodyStart, bodyEnd - bodyStart);
        // Each child writes such a record when it names the file, and these may fall anywhere
        // among the others.
        if (title == "TRACE") continue;
        ASSERT_EQ(title, "MAIL ");
        int c = -1, r = -1;
        // The first chunk tells which writer and record this is; the full body is then rebuilt
        // from those two numbers and compared.
        ASSERT_EQ(std::sscanf(body.c_str(), "writer %d record %d", &c, &r), 2) << body;
        std::string expected;
        for (int k = 0; k < kChunks; ++k) {
            expected += std::string("writer ") + std::to_string(c) + " record " + std::to_string(r) + " chunk " + std::to_string(k) +
                        "\r\n";
        }
        ASSERT_EQ(body, expected);
        // A missing entry starts at 0. Order is required within each writer only; the two may
        // alternate in any way.
        EXPECT_EQ(r, nextRecord[c]);
        nextRecord[c] = r + 1;
        ++mail;
    }
    EXPECT_EQ(mail, 2 * kRecords);
    EXPECT_EQ(nextRecord[0], kRecords);
    EXPECT_EQ(nextRecord[1], kRecords);
}

} // namespace
