// Tests of kvbytstr's text services: resource strings by module, resource library files, formatting.
#include "platform/kvbytstr/strings.h"

#include "platform/mfc/module.h"
#include "platform/testing/machine_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Checks text lookup and formatting against registered resource modules. The fixture gives two
// modules different text under the same id, so a lookup in the wrong module would show, and makes
// the first one the default that a null handle stands for. Teardown restores the former default
// before it unregisters both. The library test writes its own files into the machine folder and
// unregisters the module it loaded.
class KvbytstrStrings : public vyktest::MachineFolderTest {
protected:
    void SetUp() override {
        m_app = vyk::mfc::RegisterResourceModule("testapp", {{40506, u"Trace file deleted."}, {7, u"%1 of %2"}});
        m_other = vyk::mfc::RegisterResourceModule("other", {{40506, u"\u05E0\u05DE\u05D7\u05E7"}});
        m_previous = AfxGetResourceHandle();
        AfxSetResourceHandle(m_app);
    }
    void TearDown() override {
        AfxSetResourceHandle(m_previous);
        vyk::mfc::UnregisterResourceModule(m_app);
        vyk::mfc::UnregisterResourceModule(m_other);
    }
    HINSTANCE m_app = nullptr, m_other = nullptr, m_previous = nullptr;
};

TEST_F(KvbytstrStrings, StringsComeFromTheGivenModuleOrTheDefault) {
    CStringW w;
    ASSERT_TRUE(LoadStringW(w, 40506, nullptr));
    EXPECT_EQ(w.str(), u"Trace file deleted.");
    ASSERT_TRUE(LoadStringW(w, 40506, m_other));
    EXPECT_EQ(w.str(), u"\u05E0\u05DE\u05D7\u05E7");
    // Starts with text so that the failed load can be seen to leave the target alone.
    CStringA a("unchanged");
    EXPECT_FALSE(LoadStringA(a, 99, nullptr));
    EXPECT_EQ(a, "unchanged");
    ASSERT_TRUE(LoadStringA(a, 40506, m_other));
    EXPECT_EQ(a.str(), "\xD7\xA0\xD7\x9E\xD7\x97\xD7\xA7");  // UTF-8 in the 8-bit form
    AfxSetResourceHandle(nullptr);
    EXPECT_FALSE(LoadStringW(w, 40506, nullptr));  // no default module: nothing found
}

TEST_F(KvbytstrStrings, ResourceLibraryFileIsLoadedOnceByBaseName) {
    auto folder = machine_.Path() / "resources";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / "kvtestrc.rc", std::ios::binary);
        // A string line is an id, a tab and the text, with \n and \t spelled as two characters
        // that the loader must turn into control characters; the @layout line is what
        // ResourcesAreBiDi reports below.
        out << "# language library\r\n@layout\trtl\r\n40510\tLine one\\nLine two\\t!\r\n40511\t\xD7\xA9\r\n";
    }
    HINSTANCE h = LoadResourceDLL("kvtestrc");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LoadResourceDLL(u"KVTESTRC"), h);  // same module, names without case
    CStringW w;
    ASSERT_TRUE(LoadStringW(w, 40510, h));
    EXPECT_EQ(w.str(), u"Line one\nLine two\t!");
    ASSERT_TRUE(LoadStringW(w, 40511, h));
    EXPECT_EQ(w.str(), u"\u05E9");
    EXPECT_TRUE(ResourcesAreBiDi(h));
    EXPECT_FALSE(ResourcesAreBiDi(nullptr));  // the default module is left to right
    EXPECT_EQ(LoadResourceDLL("kvmissing"), nullptr);
    // The path leads to the file that loaded above, so the refusal comes from the form of the name
    // and not from a missing file.
    EXPECT_EQ(LoadResourceDLL("../resources/kvtestrc"), nullptr);  // a base name only
    {
        std::ofstream out(folder / "kvbad.rc", std::ios::binary);
        out << "not a string line\n";
    }
    EXPECT_EQ(LoadResourceDLL("kvbad"), nullptr);
    vyk::mfc::UnregisterResourceModule(h);
}

TEST_F(KvbytstrStrings, InsertsAreFilledInOrderAndNeverAsFormats) {
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"%1 of %2", "QUERY of 12"},
        {"%2%1", "12QUERY"},
        {"100%% %1", "100% QUERY"},
        {"%3 stays", "%3 stays"},
        {"%s %d %1", "%s %d QUERY"},
        {"end %", "end %"},
    };
    for (const auto& c : cases) {
        CStringA a;
        // Only numbered inserts are replaced: %s and %d in the format stay as they are, and %3
        // stays because just two inserts are given.
        FormatStringEx(a, c.format, {"QUERY", "12"});
        EXPECT_EQ(a.str(), c.expected) << c.format;
    }
    CStringW w;
    ASSERT_TRUE(FormatStringEx(w, 7, nullptr, {u"\u05D0", u"B"}));
    EXPECT_EQ(w.str(), u"\u05D0 of B");
    // Starts non-empty because, unlike the failed LoadStringA above, a failed lookup here clears
    // the target.
    w = u"x";
    EXPECT_FALSE(FormatStringEx(w, 8, nullptr, {u"a"}));
    EXPECT_TRUE(w.IsEmpty());
    // Two-digit insert numbers.
    FormatStringEx(w, u"%10-%1", {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"ten"});
    EXPECT_EQ(w.str(), u"ten-1");
}

TEST_F(KvbytstrStrings, PrintfFormattingInBothWidths) {
    CStringA a;
    int n = FormatString(a, "x'%08lX' %-4s|%5.2f|%hu|%ls", 0xABCDu, "ab", 3.14159, static_cast<unsigned short>(7),
                         u"\u05D0");
    EXPECT_EQ(n, a.GetLength());
    EXPECT_EQ(a.str(), "x'0000ABCD' ab  | 3.14|7|\xD7\x90");
    CStringW w;
    FormatString(w, u"%s=%d %hs %c%%", u"\u05D0", -5, "narrow", u'z');
    EXPECT_EQ(w.str(), u"\u05D0=-5 narrow z%");
    // The h cuts 0x12345 to its low 16 bits, 0x2345, before zero padding to eight digits; -1
    // shifted by 40 is -2^40, which does not fit 32 bits.
    FormatString(a, "%08hX|%I64d|%lld|%x", 0x12345u, static_cast<long long>(-1) << 40, 5ll, 255u);
    EXPECT_EQ(a.str(), "00002345|-1099511627776|5|ff");
}

TEST_F(KvbytstrStrings, NumbersAndUpperCase) {
    CStringW w;
    FormatWORD(w, 65535);
    EXPECT_EQ(w.str(), u"65535");
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
    // spelled as one literal.
    FormatLong(w, -2147483647 - 1);
    EXPECT_EQ(w.str(), u"-2147483648");
    CStringA a;
    FormatDWORD(a, 4294967295u);
    EXPECT_EQ(a, "4294967295");
    // The sharp s has no single capital in common use and stays, y with diaeresis leaves Latin-1
    // for U+0178, final sigma becomes the ordinary capital sigma, and the Hebrew letter has no
    // case.
    w = u"abc \u00E9\u00DF\u00FF \u03B1\u03C2 \u0434 \u05D0";
    MakeStringUpper(w);
    EXPECT_EQ(w.str(), u"ABC \u00C9\u00DF\u0178 \u0391\u03A3 \u0414 \u05D0");
    a = "mixed Case 1";
    MakeStringUpper(a);
    EXPECT_EQ(a, "MIXED CASE 1");
}

} // namespace
