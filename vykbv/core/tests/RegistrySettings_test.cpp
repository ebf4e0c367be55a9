// Tests of the registry settings layer: stored format, reading any type, listing and deleting.
#include "vykbv/core/RegistrySettings.h"

#include <gtest/gtest.h>

#include "platform/testing/machine_folder.h"
#include "platform/win32/registry.h"

namespace vykbv {
namespace {

// Writes values through the settings functions or as raw bytes, then reads them back through
// GetRegValue, ReadRegValueOnce and RegValueReader, so that stored format and converted text can
// be checked apart. Globals carries state between calls: hCurrentKey is the key OpenRegKey leaves
// open, and RegEnumArray receives subkey listings. Listing value names therefore needs OpenRegKey
// first. The last test uses no registry and checks how stored flag texts turn into booleans.
const std::string kKey = "Software\\Test\\Brevona\\GlobalOptions";

// Raw and RawRead go past the settings layer, so a test can store bytes the layer would not write
// itself and see exactly which bytes and type it did write.
class RegistrySettingsTest : public vyktest::MachineFolderTest {
protected:
    // Writes a value directly, as another program would.
    void Raw(const std::string& key, const std::string& name, DWORD type, const std::string& bytes) {
        HKEY h = nullptr;
        // A failed ASSERT in this helper returns from Raw only; the calling test carries on,
        // though it is marked as failed.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(h);
    }
    // Returns the stored bytes at their exact length. A missing key or value gives a marker text,
    // so neither can be mistaken for an empty value; type is not set when the key cannot be
    // opened.
    std::string RawRead(const std::string& key, const std::string& name, DWORD& type) {
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "<no key>";
        // Values longer than this buffer make the query fail and come back as "<no value>", so
        // long values have to be checked through the layer's own readers.
        char buffer[4096];
        DWORD size = sizeof buffer;
        const LONG rc = RegQueryValueExA(h, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
        RegCloseKey(h);
        return rc == ERROR_SUCCESS ? std::string(buffer, size) : "<no value>";
    }
    Globals g;
};

TEST_F(RegistrySettingsTest, SavesBinaryAnsiTextWithoutNulAndEmptyAsBlank) {
    std::string hebrew = "\xD7\x90\xD7\x91"; // two Hebrew letters in UTF-8
    ASSERT_TRUE(SaveRegValue(g, HKEY_CURRENT_USER, kKey, "Name", hebrew));
    DWORD type = 0;
    EXPECT_EQ(RawRead(kKey, "Name", type), "\xE0\xE1"); // windows-1255 bytes, no terminator
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey, "Name"), hebrew);

    // A named string is needed because SaveRegValue writes the blank back into its argument: the
    // caller's text changes along with the stored one.
    std::string empty;
    ASSERT_TRUE(SaveRegValue(g, HKEY_CURRENT_USER, kKey, "Empty", empty));
    EXPECT_EQ(empty, " ");
    EXPECT_EQ(RawRead(kKey, "Empty", type), " ");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey, "Empty"), " ");
    EXPECT_EQ(g.hCurrentKey, nullptr);
}

TEST_F(RegistrySettingsTest, TextTheCodePageCannotHoldIsKeptWholeInUtf8) {
    std::string report = "Müller – דוח 📊"; // u umlaut, en dash, Hebrew, emoji
    ASSERT_TRUE(SaveRegValue(g, HKEY_CURRENT_USER, kKey, "ReportName", report));
    DWORD type = 0;
    // The ü and the emoji have no windows-1255 byte, so the whole text, Hebrew included, is stored
    // as UTF-8 behind its three-byte mark. Without the mark a reader would take the bytes for
    // ANSI.
    EXPECT_EQ(RawRead(kKey, "ReportName", type), "\xEF\xBB\xBF" + report);
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey, "ReportName"), report);
}

TEST_F(RegistrySettingsTest, ReadsAnyTypeAndCutsAtTheFirstNul) {
    Raw(kKey, "Sz", REG_SZ, std::string("text\0", 5));
    Raw(kKey, "Inner", REG_BINARY, std::string("ab\0cd", 5));
    // A DWORD is read as bytes, not as a number: 31 00 00 00 is the character "1" followed by
    // NULs, so the text is "1" and not "49".
    Raw(kKey, "Dword", REG_DWORD, std::string("\x31\x00\x00\x00", 4));
    for (int mode : {0, 1}) {
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey, "Sz", mode), "text") << mode;
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey, "Inner", mode), "ab") << mode;
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey, "Dword", mode), "1") << mode;
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey, "Missing", mode), "") << mode;
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey + "\\Nowhere", "Sz", mode), "") << mode;
    }
}

TEST_F(RegistrySettingsTest, LongValuesReadWhole) {
    const std::string long_(5000, 'x');
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, kKey, "Long", long_));
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey, "Long"), long_);
    EXPECT_EQ(ReadRegValueOnce(g, HKEY_CURRENT_USER, kKey, "Long"), long_);
}

TEST_F(RegistrySettingsTest, ReaderReadsEachValueAsGetRegValueDoesAndSeesLaterWrites) {
    Raw(kKey, "Sz", REG_SZ, std::string("text\0", 5));
    Raw(kKey, "Dword", REG_DWORD, std::string("\x31\x00\x00\x00", 4));
    const std::string long_(5000, 'y'); // longer than the first read's buffer
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, kKey, "Long", long_));
    // The reader closes the layer's current key, as every GetRegValue does.
    ASSERT_TRUE(OpenRegKey(g, HKEY_CURRENT_USER, kKey));
    const RegValueReader reader(g, HKEY_CURRENT_USER, kKey);
    EXPECT_EQ(g.hCurrentKey, nullptr);
    for (const char* name : {"Sz", "Dword", "Long", "Missing"})
        EXPECT_EQ(reader.Get(name), GetRegValue(g, HKEY_CURRENT_USER, kKey, name)) << name;
    EXPECT_EQ(reader.Get("Long"), long_);
    // Through the open handle a read sees what was written after the reader opened the key.
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, kKey, "Sz", "changed"));
    EXPECT_EQ(reader.Get("Sz"), "changed");
    ASSERT_TRUE(DeleteRegValue(g, HKEY_CURRENT_USER, kKey, "Sz"));
    EXPECT_EQ(reader.Get("Sz"), "");

    // A reader on a key that does not exist can still be used; it answers with empty text.
    EXPECT_EQ(RegValueReader(g, HKEY_CURRENT_USER, kKey + "\\Nowhere").Get("Sz"), "");
    // Opened for reading and writing, as GetRegValue opens it: a key the user may only read reads empty.
    ASSERT_TRUE(vyk::registry::SetKeyReadOnly(HKEY_CURRENT_USER, kKey, true));
    // A new reader is made here because access is checked when the key is opened, not at each
    // read.
    EXPECT_EQ(RegValueReader(g, HKEY_CURRENT_USER, kKey).Get("Dword"), "");
}

// Every way of reading a value gives the same text: ANSI converted, UTF-8 behind its mark taken as it
// is, cut at the first NUL (whatever follows it), short or longer than the first read's buffer.
TEST_F(RegistrySettingsTest, EveryReadConvertsTheSameWay) {
    const std::string alef = "\xD7\x90", bet = "\xD7\x91"; // in UTF-8; 0xE0 and 0xE1 in the code page
    std::string longAnsi, longHebrew;
    // Each ANSI byte turns into two UTF-8 bytes, so 600 stored bytes give 1200 bytes of text. The
    // size of the result cannot be taken from the size of the value.
    for (int i = 0; i < 600; ++i) longAnsi += "\xE0", longHebrew += alef;
    const std::string longUtf8 = "\xEF\xBB\xBF" + longHebrew + " \xF0\x9F\x93\x8A";
    // In each row bytes is what gets stored and text is the UTF-8 expected back. Rows containing a
    // NUL pass an explicit length, since a string built from the bare literal would stop at the
    // NUL.
    const struct {
        const char* name;
        DWORD type;
        std::string bytes, text;
    } cases[] = {
        {"Ascii", REG_BINARY, "plain text", "plain text"},
        {"Ansi", REG_BINARY, "\xE0\xE1", alef + bet},
        {"AsciiThenAnsi", REG_BINARY, "ab \xE1", "ab " + bet},
        {"AsciiBeforeNul", REG_BINARY, std::string("ab\0\xE0", 4), "ab"},
        {"AnsiBeforeNul", REG_BINARY, std::string("\xE0\0ab", 4), alef},
        {"Utf8", REG_BINARY, "\xEF\xBB\xBFM\xC3\xBCller", "M\xC3\xBCller"},
        {"SzWithTerminator", REG_SZ, std::string("\xE1z\0", 3), bet + "z"},
        {"LongAnsi", REG_BINARY, longAnsi, longHebrew},
        {"LongUtf8", REG_BINARY, longUtf8, longUtf8.substr(3)},
    };
    for (const auto& c : cases) Raw(kKey, c.name, c.type, c.bytes);
    const RegValueReader reader(g, HKEY_CURRENT_USER, kKey);
    for (const auto& c : cases) {
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey, c.name), c.text) << c.name;
        EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey, c.name, 1), c.text) << c.name;
        EXPECT_EQ(reader.Get(c.name), c.text) << c.name;
    }
}

// The default mode asks for write access too, so a key the user may only read gives empty text
// although the value is there; mode 1 reads it. An empty result therefore does not prove that a
// value is missing.
TEST_F(RegistrySettingsTest, ReadOnlyKeyReadsOnlyInReadOnceMode) {
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, kKey, "Locked", "value"));
    ASSERT_TRUE(vyk::registry::SetKeyReadOnly(HKEY_CURRENT_USER, kKey, true));
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey, "Locked"), "");
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey, "Locked", 1), "value");
    EXPECT_FALSE(SaveRegValueText(g, HKEY_CURRENT_USER, kKey, "Locked", "new"));
}

TEST_F(RegistrySettingsTest, FailedWriteReturnsFalse) {
    vyk::registry::SetWriteFailure(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SaveRegValueText(g, HKEY_CURRENT_USER, kKey, "X", "1"));
    // The forced error is cleared before reading back, so the empty text shows that the failed
    // write stored nothing.
    vyk::registry::SetWriteFailure(0);
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, kKey, "X"), "");
}

TEST_F(RegistrySettingsTest, EnumRegSubKeysPrefixAndEmptyCases) {
    const std::string root = "Software\\Test\\Favorites";
    // A key that does not exist: false, table untouched.
    g.RegEnumArray.assign(2, RegEnumRow{});
    // The marked row tells an untouched table from one that was refilled with blank rows.
    g.RegEnumArray[1][1] = "kept";
    EXPECT_FALSE(EnumRegSubKeys(g, HKEY_CURRENT_USER, root, ""));
    ASSERT_EQ(g.RegEnumArray.size(), 2u);
    EXPECT_EQ(g.RegEnumArray[1][1], "kept");

    // A key without subkeys: false, one empty row.
    ASSERT_TRUE(SaveRegValueText(g, HKEY_CURRENT_USER, root, "v", "1"));
    EXPECT_FALSE(EnumRegSubKeys(g, HKEY_CURRENT_USER, root, ""));
    ASSERT_EQ(g.RegEnumArray.size(), 1u);
    EXPECT_EQ(g.RegEnumArray[0][1], "");

    for (const char* sub : {"S1", "s2", "T3"}) SaveRegValueText(g, HKEY_CURRENT_USER, root + "\\" + sub, "v", "1");
    EXPECT_TRUE(EnumRegSubKeys(g, HKEY_CURRENT_USER, root, "S"));
    ASSERT_EQ(g.RegEnumArray.size(), 1u); // the prefix is case-sensitive: "s2" is not listed
    EXPECT_EQ(g.RegEnumArray[0][1], "S1");

    // Subkeys exist but none matches: the answer is still true, with a single empty row. The same
    // row came with false when there were no subkeys, so a caller has to look at the row and not
    // only at the result.
    EXPECT_TRUE(EnumRegSubKeys(g, HKEY_CURRENT_USER, root, "Q"));
    ASSERT_EQ(g.RegEnumArray.size(), 1u);
    EXPECT_EQ(g.RegEnumArray[0][1], "");

    // The last argument does not filter here: all three subkeys are listed, although none starts
    // with "ignored".
    EnumAllRegSubKeys(g, HKEY_CURRENT_USER, root, "ignored");
    ASSERT_EQ(g.RegEnumArray.size(), 3u);
    EXPECT_EQ(g.RegEnumArray[0][1], "S1");
    EXPECT_EQ(g.RegEnumArray[1][1], "s2");
    EXPECT_EQ(g.RegEnumArray[2][1], "T3");
}

TEST_F(RegistrySettingsTest, DeleteRegKeyKeepsAKeyWithSubkeys) {
    const std::string parent = "Software\\Test\\Fav\\*??1";
    SaveRegValueText(g, HKEY_CURRENT_USER, parent, "Description", "d");
    SaveRegValueText(g, HKEY_CURRENT_USER, parent + "\\S1", "x", "1");
    // S1 still sits below the parent, so the deletion is refused and the parent's own values
    // survive. Subkeys have to be deleted first, as the next steps do.
    EXPECT_FALSE(DeleteRegKey(g, HKEY_CURRENT_USER, parent));
    EXPECT_EQ(GetRegValue(g, HKEY_CURRENT_USER, parent, "Description"), "d");
    EXPECT_TRUE(DeleteRegKey(g, HKEY_CURRENT_USER, parent + "\\S1"));
    EXPECT_TRUE(DeleteRegKey(g, HKEY_CURRENT_USER, parent));
    EXPECT_FALSE(OpenRegKey(g, HKEY_CURRENT_USER, parent));
    // Deleting a key that is already gone counts as a failure, not as success.
    EXPECT_FALSE(DeleteRegKey(g, HKEY_CURRENT_USER, parent));
}

TEST_F(RegistrySettingsTest, DeleteRegValueIsFalseForAMissingValue) {
    SaveRegValueText(g, HKEY_CURRENT_USER, kKey, "A", "1");
    EXPECT_TRUE(DeleteRegValue(g, HKEY_CURRENT_USER, kKey, "A"));
    EXPECT_FALSE(DeleteRegValue(g, HKEY_CURRENT_USER, kKey, "A"));
    EXPECT_FALSE(DeleteRegValue(g, HKEY_CURRENT_USER, kKey + "\\None", "A"));
}

TEST_F(RegistrySettingsTest, EnumRegValueNamesInCreationOrder) {
    const std::string key = "Software\\Test\\Values";
    SaveRegValueText(g, HKEY_CURRENT_USER, key + "\\Sub", "x", "1"); // key exists, no values of its own
    // EnumRegValueNames works on the key held in g.hCurrentKey and closes it, so every listing
    // needs an OpenRegKey of its own.
    ASSERT_TRUE(OpenRegKey(g, HKEY_CURRENT_USER, key));
    std::vector<std::string> names;
    EnumRegValueNames(g, names);
    // A key without values gives one empty name rather than an empty list, so the size of the list
    // cannot tell whether values exist.
    EXPECT_EQ(names, std::vector<std::string>{""});
    EXPECT_EQ(g.hCurrentKey, nullptr);

    for (const char* n : {"Zeta", "Alpha", "Mid"}) SaveRegValueText(g, HKEY_CURRENT_USER, key, n, "v");
    ASSERT_TRUE(OpenRegKey(g, HKEY_CURRENT_USER, key));
    EnumRegValueNames(g, names);
    // The list is replaced, not added to: the empty name from the first listing is gone.
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "Alpha", "Mid"}));
}

TEST(VariantToBool, StoredFlagTexts) {
    struct Case {
        const char* text;
        bool value;
    };
    // Numbers are true when they are not zero, with blanks around them allowed, and "true" is
    // matched in mixed case too. Text that is neither, such as "yes" or "1x", gives false instead
    // of an error.
    const Case cases[] = {{"1", true},     {"-1", true},  {"0", false},   {"", false},   {" ", false},
                          {"True", true},  {"tRUE", true}, {"false", false}, {"yes", false}, {"2.5", true},
                          {" 1 ", true},   {"1x", false}};
    for (const Case& c : cases) EXPECT_EQ(VariantToBool(std::string(c.text)), c.value) << "'" << c.text << "'";
}

} // namespace
} // namespace vykbv
