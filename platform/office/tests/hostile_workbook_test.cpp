// The workbook reader under files made to hurt it: a sound workbook whose used range is the whole
// sheet, zip records that claim sizes the file does not have, and XML parts cut short. Each is
// read the way the spreadsheet stand-ins open a workbook; a sound file loads quickly with what it
// holds, a forged or cut one is refused with the spreadsheet's "not valid" error and no crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/office/workbook_model.h"
#include "platform/office/xlsx_file.h"
#include "platform/office/zip_package.h"
#include "platform/testing/machine_folder.h"

namespace vyk::office {
namespace {

namespace fs = std::filesystem;

constexpr char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

std::string SheetXml(const std::string& rows) {
    return std::string(kHead) + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
           "</sheetData></worksheet>";
}

// A workbook of one sheet "Data" with the sheet part given.
std::vector<PackagePart> XlsxParts(const std::string& sheet) {
    return {
        {"[Content_Types].xml",
         std::string(kHead) +
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "</Types>"},
        {"_rels/.rels", std::string(kHead) +
                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                            "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", std::string(kHead) +
                                "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         std::string(kHead) +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
             "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
}

// An OpenDocument spreadsheet of one table "Data" with the rows given.
std::string OdsBytes(const std::string& rows) {
    PackagePart mimetype{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true};
    const std::string content =
        std::string(kHead) +
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
        "<office:body><office:spreadsheet><table:table table:name=\"Data\">" +
        rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
    const std::string manifest =
        std::string(kHead) +
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>";
    return PackageBytes({mimetype, {"META-INF/manifest.xml", manifest}, {"content.xml", content}});
}

void Put32(std::string& bytes, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The sizes of the entry named `name` in its local record (sizes at 18 and 22 after the record's
// start) and its directory record (20 and 24): each given value replaces the one there.
std::string Forged(std::string bytes, const std::string& name, std::function<void(std::string&, size_t local, size_t central)> edit) {
    const size_t local = bytes.find(name) - 30;
    const size_t central = bytes.find(name, local + 31) - 46;
    edit(bytes, local, central);
    return bytes;
}

constexpr char kSparseRows[] = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                               "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>";

struct Case {
    const char* what;
    const char* name;  // the file's name: its extension tells the format
    std::function<std::string()> bytes;
    bool loads;
};

class HostileWorkbooks : public vyktest::MachineFolderTest {};

TEST_F(HostileWorkbooks, SoundOnesLoadQuicklyAndForgedOrCutOnesAreRefused) {
    const std::string sparseSheet = SheetXml(kSparseRows);
    const std::string sheetName = "xl/worksheets/sheet1.xml";
    const Case cases[] = {
        {"cells at A1 and XFD1048576 only", "sparse.xlsx", [&] { return PackageBytes(XlsxParts(sparseSheet)); }, true},
        {"an OpenDocument table with cells at A1 and XFD1048576 only", "sparse.ods",
         [] {
             return OdsBytes("<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"><text:p>1</text:p></table:table-cell></table:table-row>"
                             "<table:table-row table:number-rows-repeated=\"1048574\"><table:table-cell/></table:table-row>"
                             "<table:table-row><table:table-cell table:number-columns-repeated=\"16383\"/>"
                             "<table:table-cell office:value-type=\"float\" office:value=\"2\"><text:p>2</text:p></table:table-cell></table:table-row>");
         },
         true},
        {"an unpacked size of 4 GB claimed for a small part", "forged-size.xlsx",
         [&] {
             return Forged(PackageBytes(XlsxParts(sparseSheet)), sheetName, [](std::string& b, size_t local, size_t central) {
                 Put32(b, local + 22, 0xFFFFFFF0u);
                 Put32(b, central + 24, 0xFFFFFFF0u);
             });
         },
         false},
        {"a packed size beyond the end of the file", "forged-packed.xlsx",
         [&] {
             return Forged(PackageBytes(XlsxParts(sparseSheet)), sheetName, [](std::string& b, size_t local, size_t central) {
                 Put32(b, local + 18, 0x7FFFFFF0u);
                 Put32(b, central + 20, 0x7FFFFFF0u);
             });
         },
         false},
        {"local and directory records that disagree on a size", "disagreeing.xlsx",
         [&] {
             return Forged(PackageBytes(XlsxParts(sparseSheet)), sheetName,
                           [](std::string& b, size_t local, size_t) { Put32(b, local + 22, 1u << 20); });
         },
         false},
        {"a sheet part that ends inside an element's name", "cut-in-name.xlsx",
         [&] { return PackageBytes(XlsxParts(sparseSheet.substr(0, sparseSheet.size() - 5))); }, false},
        {"a sheet part that ends inside a tag", "cut-in-tag.xlsx",
         [&] { return PackageBytes(XlsxParts(sparseSheet.substr(0, sparseSheet.find("<c r=\"XFD") + 6))); }, false},
        {"a relationship part cut short", "cut-rels.xlsx",
         [&] {
             auto parts = XlsxParts(sparseSheet);
             parts[3].bytes.resize(parts[3].bytes.size() - 3);
             return PackageBytes(parts);
         },
         false},
        {"an OpenDocument content part that ends inside a name", "cut.ods",
         [] {
             std::string bytes = OdsBytes("<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>");
             std::vector<PackagePart> parts;
             EXPECT_TRUE(ReadPackageBytes(bytes, parts));
             for (PackagePart& p : parts)
                 if (p.name == "content.xml") p.bytes.resize(p.bytes.size() - 12);
             parts[0].stored = true;
             return PackageBytes(parts);
         },
         false},
        {"bytes that are no archive at all", "noise.xlsx", [] { return std::string(4096, '\x50'); }, false},
    };
    // The package's own list of parts broken in the ways that made the reader read past it or
    // throw what no caller expects. Each edit replaces the first text with the second.
    const std::pair<const char*, std::pair<const char*, const char*>> contentTypes[] = {
        {"a value whose closing quote is missing", {"ContentType=\"application/xml\"/>", "ContentType=\"application/xml/>"}},
        {"a value running into the end tag", {"+xml\"/></Types>", "+xml/></Types>"}},
        {"an undeclared prefix", {"<Types ", "<a:Types "}},
        {"a character beyond Unicode", {"ContentType=\"application/xml\"", "ContentType=\"&#xFFFFFFFF;\""}},
        {"an entity nobody declared", {"ContentType=\"application/xml\"", "ContentType=\"&bogus;\""}},
        {"a comment that does not end", {"<Default", "<!-- <Default"}},
        {"an end tag of another element", {"</Types>", "</Typesx></Types>"}},
        {"an attribute named twice", {"<Default Extension=\"rels\"", "<Default Extension=\"q\" Extension=\"rels\""}},
        {"an attribute without a value", {"<Default Extension=\"rels\"", "<Default Extension"}},
        {"a document type", {"<Types ", "<!DOCTYPE Types><Types "}},
        {"a NUL byte", {"ContentType=\"application/xml\"", "ContentType=\"\\0\""}},
    };
    std::vector<Case> broken;
    for (const auto& [what, edit] : contentTypes)
        broken.push_back({what, "content-types.xlsx", [&, edit = edit] {
                              auto parts = XlsxParts(sparseSheet);
                              std::string& xml = parts[0].bytes;
                              const std::string from = edit.first;
                              // A C string holds no NUL: the edit's backslash and zero stand for one.
                              std::string to = edit.second;
                              if (const size_t nul = to.find("\\0"); nul != std::string::npos) to.replace(nul, 2, std::string(1, '\0'));
                              EXPECT_NE(xml.find(from), std::string::npos) << from;
                              xml.replace(xml.find(from), from.size(), to);
                              return PackageBytes(parts);
                          },
                          false});
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), broken.begin(), broken.end());
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        const fs::path path = machine_.Path() / c.name;
        const std::string bytes = c.bytes();
        std::ofstream(path, std::ios::binary) << bytes;
        std::unique_ptr<Book> book;
        long refused = 0;
        try {
            book = LoadWorkbookFile(path.string());
        } catch (const ModelError& e) {
            refused = e.Number();
        }
        // A reader that visited the whole sheet cell by cell (seventeen billion cells, hours) would
        // run into the test's own time-out; how fast a sound one reads is measured in bench/.
        if (!c.loads) {
            EXPECT_EQ(refused, 1004);
            EXPECT_FALSE(book);
            continue;
        }
        ASSERT_TRUE(book) << "refused with " << refused;
        const Sheet& sheet = *book->SheetAt(0);
        EXPECT_EQ(sheet.Name(), "Data");
        EXPECT_EQ(sheet.GetValue(1, 1), Value{1.0});
        EXPECT_EQ(sheet.GetValue(kMaxRows, kMaxColumns), Value{2.0});
        EXPECT_EQ(sheet.UsedArea(), (Area{1, 1, kMaxRows, kMaxColumns}));
    }
}

TEST(PackageSizes, OwnPackagesPassAndEveryForgedFieldFails) {
    const std::string sound = PackageBytes(XlsxParts(SheetXml(kSparseRows)));
    EXPECT_TRUE(PackageSizesSound(sound));
    std::vector<PackagePart> parts;
    EXPECT_TRUE(ReadPackageBytes(sound, parts));
    EXPECT_EQ(parts.size(), 5u);
    // Each field of the directory record that places or sizes an entry, set beyond the file.
    const size_t central = sound.find("xl/worksheets/sheet1.xml", sound.find("xl/worksheets/sheet1.xml") + 1) - 46;
    for (const size_t field : {20u, 24u, 42u}) {
        SCOPED_TRACE(field);
        std::string forged = sound;
        Put32(forged, central + field, 0x7FFFFFF0u);
        EXPECT_FALSE(PackageSizesSound(forged));
        EXPECT_FALSE(ReadPackageBytes(forged, parts));
    }
    // A directory that claims to start beyond the end record.
    std::string forged = sound;
    Put32(forged, forged.size() - 22 + 16, static_cast<std::uint32_t>(forged.size()));
    EXPECT_FALSE(PackageSizesSound(forged));
    EXPECT_FALSE(PackageSizesSound(sound.substr(0, sound.size() - 1)));
}

} // namespace
} // namespace vyk::office
