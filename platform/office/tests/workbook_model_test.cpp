// Tests of the workbook model: addresses, sheet names, text import, regions, sorting, subtotals,
// formulas, pivot tables, and the file round trip.
#include "platform/office/workbook_model.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/office/text_import.h"
#include "platform/office/xlsx_file.h"
#include "platform/office/zip_package.h"
#include "platform/testing/machine_folder.h"

namespace vyk::office {
namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture for each test, so each starts with a book of one empty worksheet,
// which the book names "Sheet1". Several tests rely on that name.
class WorkbookModel : public vyktest::MachineFolderTest {
protected:
    // The stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before the path is returned. Binary mode keeps CR LF, marks and code page bytes as
    // given.
    fs::path Write(const std::string& name, const std::string& text) {
        fs::path p = machine_.Path() / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    Book book_{"Book1"};
    // Declared after book_ because its initializer calls into it; members are initialized in the
    // order of their declaration.
    std::shared_ptr<Sheet> sheet_ = book_.AddSheet(Sheet::Kind::Worksheet);
};

// A cell that holds no number is reported with its address and content, and -1e300 is returned in
// place of letting std::get throw. The test goes on, and the comparison in the caller fails as
// well.
double Num(const Sheet& s, int r, int c) {
    const Value& v = s.GetValue(r, c);
    EXPECT_TRUE(std::holds_alternative<double>(v)) << "R" << r << "C" << c << " = " << ValueText(v);
    return std::holds_alternative<double>(v) ? std::get<double>(v) : -1e300;
}

TEST(Addresses, ParseTheFormsTheObjectModelTakes) {
    // An area is written as first row, first column, last row, last column: $B$3:$D$7 is {3, 2, 7,
    // 4}. Corners given in the other order (D7:B3) give the same area, and whole columns or rows
    // run to the sheet's limits.
    struct Case {
        const char* text;
        std::vector<Area> want;
    } cases[] = {
        {"a1", {{1, 1, 1, 1}}},
        {"$B$3:$D$7", {{3, 2, 7, 4}}},
        {"D7:B3", {{3, 2, 7, 4}}},
        {"A:B", {{1, 1, kMaxRows, 2}}},
        {"3:5", {{3, 1, 5, kMaxColumns}}},
        {"A1,C3:D4", {{1, 1, 1, 1}, {3, 3, 4, 4}}},
        {"XFD1048576", {{kMaxRows, kMaxColumns, kMaxRows, kMaxColumns}}},
    };
    for (const auto& c : cases) {
        auto got = ParseAddress(c.text);
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(*got, c.want) << c.text;
    }
    // XFE1 is one column past the last and A1048577 one row past it. A1:B pairs a cell with a
    // column, and an address that names its sheet is not taken here.
    for (const char* bad : {"", "A0", "1A", "A1:", "XFE1", "A1048577", "A1:B", "Sheet1!A1", "A", "A1,,B2"})
        EXPECT_FALSE(ParseAddress(bad)) << bad;
    EXPECT_EQ(AreaAddress({3, 2, 7, 4}, true), "$B$3:$D$7");
    // Column letters count in 26s without a zero: 27 is 26 + 1 (AA), 702 is 26 * 26 + 26 (ZZ), and
    // 703 is the first with three letters.
    EXPECT_EQ(ColumnName(27), "AA");
    EXPECT_EQ(ColumnName(702), "ZZ");
    EXPECT_EQ(ColumnName(703), "AAA");
}

// A cell keeps each kind of value, in place or shared, through copies, moves and overwrites; a
// copy of a formula cell is a formula of its own.
TEST(Cells, KeepEveryKindOfValueThroughCopiesAndMoves) {
    // The texts have no bytes, eight, nine and more, so that both ways of holding a text are met
    // whichever side of a short length they fall on.
    const Value values[] = {Value{}, Value{0.0}, Value{-12.5}, Value{std::string("")}, Value{std::string("12345678")},
                            Value{std::string("123456789")}, Value{std::string("שלום עולם")}, Value{true}, Value{false},
                            Value{ErrorValue{"#DIV/0!"}}};
    for (const Value& v : values) {
        Cell a;
        a.style = 7;
        a.SetValue(v);
        // Whatever IsEmpty accepts is expected back as an empty Value, and HasContent below has to
        // agree with it.
        const Value expected = IsEmpty(v) ? Value{} : v;
        Cell copy(a);
        // The copy is taken first, since the move may leave nothing in the source; the source is
        // not read again.
        Cell moved(std::move(a));
        for (const Cell* c : {&copy, &moved}) {
            EXPECT_EQ(c->GetValue(), expected) << ValueText(v);
            // ValueKind has to equal the variant's index, so a change in the order of Value's
            // alternatives must be carried into the cell's own kinds.
            EXPECT_EQ(c->ValueKind(), static_cast<int>(expected.index())) << ValueText(v);
            EXPECT_EQ(c->style, 7);
            EXPECT_EQ(c->HasContent(), !IsEmpty(v));
        }
        // Overwriting one copy leaves the other as it was (a shared text is not changed under it).
        copy.SetValue(Value{std::string("something else entirely")});
        EXPECT_EQ(moved.GetValue(), expected) << ValueText(v);
        // Assignment over a cell that already holds a value, unlike the copy and move into new
        // cells above.
        moved = copy;
        EXPECT_EQ(moved.Text(), "something else entirely");
    }
    Cell f;
    f.SetFormula("SUM(A1:A2)", Value{3.0});
    // The copy gets its own formula text and result. The original must still show its old text and
    // 3, which would fail if both cells shared one formula record.
    Cell g = f;
    g.SetFormulaText("SUM(A1:A3)");
    g.SetComputed(Value{6.0});
    EXPECT_EQ(*f.Formula(), "SUM(A1:A2)");
    EXPECT_EQ(f.Number(), 3.0);
    EXPECT_EQ(*g.Formula(), "SUM(A1:A3)");
    EXPECT_EQ(g.Number(), 6.0);
    // Its value taken as a constant: the formula goes, the style of the target stays.
    Cell h;
    h.style = 3;
    h.SetValueOf(g);
    EXPECT_EQ(h.Formula(), nullptr);
    EXPECT_EQ(h.GetValue(), Value{6.0});
    EXPECT_EQ(h.style, 3);
    // A pool hands out one text for equal texts, and the cells keep it after the pool is gone.
    Cell x, y;
    {
        TextPool pool;
        x.SetShared(pool.Get("Customer 1001"));
        y.SetShared(pool.Get("Customer 1001"));
        // The second key is put together at run time in another buffer, so the pool has to match
        // by content and not by address.
        EXPECT_EQ(pool.Get("Customer 1001"), pool.Get(std::string("Customer ") + "1001"));
    }
    EXPECT_EQ(x.Text(), "Customer 1001");
    // Equal addresses show that both cells hold the one text from the pool and not two equal
    // copies.
    EXPECT_EQ(x.Text().data(), y.Text().data());
}

TEST(SheetNames, RefusedAsTheProgramRefusesThem) {
    // The last name has 32 characters, one more than allowed; the 31 digits among the good names
    // are just within the limit. An apostrophe is refused at the start of a name but accepted
    // inside it.
    for (const char* bad : {"", "a[b", "a]b", "a:b", "a*b", "a?b", "a/b", "a\\b", "'quoted", "1234567890123456789012345678901x"})
        EXPECT_TRUE(SheetNameProblem(bad)) << bad;
    for (const char* good : {"Sheet1", "1234567890123456789012345678901", "דוח מכירות", "a'b"})
        EXPECT_FALSE(SheetNameProblem(good)) << good;
}

TEST_F(WorkbookModel, RenameRefusesBadAndTakenNamesAndKeepsTheOld) {
    book_.AddSheet(Sheet::Kind::Worksheet, -1, "Data");
    // "DATA" is taken because names are compared without regard to case, and the last name is one
    // character too long. The sheet keeps its old name after each refusal.
    for (const std::string& bad : std::vector<std::string>{"x/y", "DATA", std::string(32, 'n')}) {
        // A try block and not EXPECT_THROW, because the error's number is checked too. Reaching
        // the line after Rename means that the name was accepted.
        try {
            sheet_->Rename(bad);
            ADD_FAILURE() << bad;
        } catch (const ModelError& e) {
            EXPECT_EQ(e.Number(), 1004);
        }
        EXPECT_EQ(sheet_->Name(), "Sheet1");
    }
}

TEST_F(WorkbookModel, DelimitedImportKeepsTextColumnsAsWritten) {
    const fs::path file = Write("r.txt",
                                "Code,Name,Amount,Flag\r\n"
                                "\"007\",\"Smith, J\",12.5,TRUE\r\n"
                                "010,\"say \"\"hi\"\"\",-3,x\r\n"
                                ",,,\r\n");
    TextImportOptions o;
    o.comma = true;
    // Column 1 is imported as text (format 2); columns not listed get the general format. That is
    // why 007 and 010 keep their zeros while 12.5 becomes a number and TRUE a logical value.
    o.fieldInfo = {{1, 2}};
    ImportText(*sheet_, file.string(), o);
    EXPECT_EQ(sheet_->GetValue(2, 1), Value{"007"});
    EXPECT_EQ(sheet_->GetValue(3, 1), Value{"010"});
    EXPECT_EQ(sheet_->GetValue(2, 2), Value{"Smith, J"});
    EXPECT_EQ(sheet_->GetValue(3, 2), Value{"say \"hi\""});
    EXPECT_EQ(Num(*sheet_, 2, 3), 12.5);
    EXPECT_EQ(Num(*sheet_, 3, 3), -3);
    EXPECT_EQ(sheet_->GetValue(2, 4), Value{true});
    EXPECT_EQ(sheet_->GetValue(3, 4), Value{"x"});
    // The last line holds nothing but commas, and an empty field leaves an empty cell even in the
    // text column.
    EXPECT_TRUE(IsEmpty(sheet_->GetValue(4, 1)));
    // The text format also stays on the cell as the number format "@".
    EXPECT_EQ(book_.StyleAt(sheet_->StyleOf(2, 1)).numberFormat, "@");

    // Without the text format the general format reads the code as a number.
    Sheet& other = *book_.AddSheet(Sheet::Kind::Worksheet);
    // With no column listed, column 1 is read in the general format. The quotes around 007 in the
    // file do not make it text: it becomes 7.
    o.fieldInfo.clear();
    ImportText(other, file.string(), o);
    EXPECT_EQ(Num(other, 2, 1), 7);
}

TEST_F(WorkbookModel, ImportTakesAnsiTextUnlessTheFileSaysUtf8) {
    TextImportOptions comma;
    comma.comma = true;
    ImportText(*sheet_, Write("a.txt", "\xF9\xEC\xE5\xED\n").string(), comma);
    EXPECT_EQ(sheet_->GetValue(1, 1), Value{"שלום"});
    // The three-byte mark at the front switches the reading to UTF-8 and is not part of the first
    // cell.
    ImportText(*sheet_, Write("u.txt", "\xEF\xBB\xBFשלום,1\n").string(), comma);
    EXPECT_EQ(sheet_->GetValue(1, 1), Value{"שלום"});
    // The mark on the first line holds for the lines after it, also when the import starts below it.
    TextImportOptions below = comma;
    below.startRow = 2;
    // The heading line is passed over, so the file's second line lands in row 1. The third line
    // has a byte that is not valid UTF-8 and no line end; its second field must still be read as
    // 3.
    ImportText(*sheet_, Write("u2.txt", "\xEF\xBB\xBFheading\r\nשלום,2\r\n\xF9,3").string(), below);
    EXPECT_EQ(sheet_->GetValue(1, 1), Value{"שלום"});
    EXPECT_EQ(Num(*sheet_, 1, 2), 2);
    EXPECT_EQ(Num(*sheet_, 2, 2), 3);
    EXPECT_THROW(ImportText(*sheet_, (machine_.Path() / "missing.txt").string(), {}), ModelError);
}

// The delimited file is read in pieces: whatever stands across a piece's edge (a doubled quote, a
// closing quote, CR LF, a lone CR, a character's UTF-8 sequence, a long field) reads as it does
// anywhere else; a cell limit keeps a field's first characters, whole ones, and no more.
TEST_F(WorkbookModel, DelimitedImportReadsAcrossThePiecesItReadsTheFileIn) {
    // One file laid out around the first piece's edge: head, padding, `across`, tail. The cells
    // expected are listed two to a row.
    struct Case {
        const char* what;
        std::string head;    // the file's bytes before the padding
        std::string across;  // starts `split` bytes before the first piece's edge
        size_t split;
        std::string tail;
        size_t limit;
        // The cells of row 1 and row 2, column 1 and 2; "#" stands for the padding.
        std::vector<std::string> cells;
    };
    const std::string pad = "#";
    const std::string e3 = "\xE2\x82\xAC", emoji = "\xF0\x9F\x93\x8A";
    const Case cases[] = {
        {"doubled quote", "\"", "\"\"", 1, "b\",2\n", 0, {"#\"b", "2"}},
        {"closing quote before a comma", "\"", "\",", 1, "x\n", 0, {"#", "x"}},
        {"closing quote before CR LF", "\"", "\"\r\n", 1, "y\n", 0, {"#", "", "y"}},
        {"CR LF", "", "\r\n", 1, "next\r\n", 0, {"#", "", "next"}},
        {"a CR not before LF stays", "", "\rz", 1, ",1\n", 0, {"#\rz", "1"}},
        {"three-byte character", "", e3, 1, ",1\n", 0, {"#" + e3, "1"}},
        {"four-byte character", "", emoji, 3, ",1\n", 0, {"#" + emoji, "1"}},
        {"quoted delimiter", "\"", ",\"", 1, ",2\n", 0, {"#,", "2"}},
    };
    for (const Case& c : cases) {
        // The head, the padding and the first `split` bytes of `across` fill one piece exactly.
        // For the doubled quote the head and the split take one byte each, so the padding is
        // kImportPiece - 2 bytes: the first quote of the pair ends the first piece and the second
        // one starts the next.
        const size_t padBytes = kImportPiece - c.head.size() - c.split;
        const std::string padding(padBytes, 'p');
        const fs::path file = Write("piece.txt", c.head + padding + c.across + c.tail);
        Book book("b");
        auto sheet = book.AddSheet(Sheet::Kind::Worksheet);
        TextImportOptions o;
        // Code page 65001 is UTF-8; the file carries no mark that would say so.
        o.origin = 65001;
        o.comma = true;
        o.maxCellCharacters = c.limit;
        // Both columns are read as text so that "1" and "2" can be compared as strings with the
        // rest.
        o.fieldInfo = {{1, 2}, {2, 2}};
        ImportText(*sheet, file.string(), o);
        for (size_t i = 0; i < c.cells.size(); ++i) {
            std::string want = c.cells[i];
            if (const size_t at = want.find('#'); at != std::string::npos) want.replace(at, 1, padding);
            // The index runs along the rows, two cells each: entry 2 is row 2, column 1.
            const int row = static_cast<int>(i / 2) + 1, col = static_cast<int>(i % 2) + 1;
            const Value got = sheet->GetValue(row, col);
            // An empty cell gives an empty string here, which is what the cases expect where a row
            // has no second field.
            const std::string text = std::holds_alternative<std::string>(got) ? std::get<std::string>(got) : std::string();
            // Compared inside EXPECT_TRUE so that a failure prints the length and the last eight
            // bytes, the part near the edge, and not a whole piece of padding.
            EXPECT_TRUE(text == want) << c.what << ": R" << row << "C" << col << " has " << text.size() << " bytes, ends "
                                      << text.substr(text.size() > 8 ? text.size() - 8 : 0);
        }
    }
}

TEST_F(WorkbookModel, DelimitedImportUnderACellLimitKeepsTheFieldsStartOnly) {
    const std::string e3 = "\xE2\x82\xAC";
    auto repeat = [](const std::string& piece, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += piece;
        return s;
    };
    // Longer than a piece, exactly at the limit and one character more in three-byte characters
    // (the limit's last one across the first piece's edge), and a number of more characters than
    // a cell holds, which reads as the whole field does.
    const std::string longer = repeat("ab", 300000);
    // The limit counts characters, not bytes: 32767 of these three-byte characters are 98301 bytes
    // and still fit.
    const std::string atLimit = repeat(e3, 32767), overLimit = atLimit + e3;
    // 40001 characters with the one digit that counts at the end. Cut to the limit before it was
    // read, the field would give 0 and not 1.
    const std::string number = std::string(40000, '0') + "1";
    // Places the second row so that its character number 32767 straddles the edge. Before it stand
    // the lead, five bytes of quotes and CR LF, and 32766 three-byte characters, which together
    // come to kImportPiece - 1: one byte of the character is in the first piece and two are in the
    // next. A piece smaller than 98304 bytes would make this unsigned subtraction wrap.
    const size_t before = kImportPiece - 1 - 5 - 32766 * 3;
    const std::string lead(before, 'q');
    const std::string text = "\"" + lead + "\"\r\n" + "\"" + repeat(e3, 32766) + e3 + e3 + "\",x\r\n" + longer + "\r\n" +
                             atLimit + "\r\n" + overLimit + "\r\n" + number + "\r\n\"" + longer + "\"";
    const fs::path file = Write("long.txt", text);
    TextImportOptions o;
    o.origin = 65001;
    o.comma = true;
    o.maxCellCharacters = kMaxCellCharacters;
    ImportText(*sheet_, file.string(), o);
    // A cell that is not text is shown through ValueText, so a wrong kind of value appears in the
    // comparison and does not throw.
    auto cell = [&](int row, int col) {
        const Value v = sheet_->GetValue(row, col);
        return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : ValueText(v);
    };
    EXPECT_TRUE(cell(1, 1) == lead.substr(0, 32767)) << cell(1, 1).size();
    // The field had 32768 characters and lost its last one. The "x" in the next column shows that
    // the rest of a cut field is still read up to its delimiter.
    EXPECT_TRUE(cell(2, 1) == atLimit) << cell(2, 1).size();
    EXPECT_EQ(cell(2, 2), "x");
    EXPECT_TRUE(cell(3, 1) == longer.substr(0, 32767)) << cell(3, 1).size();
    EXPECT_TRUE(cell(4, 1) == atLimit) << cell(4, 1).size();
    EXPECT_TRUE(cell(5, 1) == atLimit) << cell(5, 1).size();
    EXPECT_EQ(Num(*sheet_, 6, 1), 1);
    // The last field is quoted, over the limit and closed by the end of the file without a line
    // end.
    EXPECT_TRUE(cell(7, 1) == longer.substr(0, 32767)) << cell(7, 1).size();
    // A skipped column takes nothing of its field, and the columns after it take theirs.
    Sheet& skipped = *book_.AddSheet(Sheet::Kind::Worksheet);
    // Format 9 skips a column. Fields are numbered as they stand in the file, while the cells
    // close up: field 3 lands in column 2 as text and field 4 in column 3.
    o.fieldInfo = {{2, 9}, {3, 2}};
    ImportText(skipped, Write("skip.txt", "1," + longer + ",007," + longer + "\r\n").string(), o);
    EXPECT_EQ(Num(skipped, 1, 1), 1);
    EXPECT_EQ(skipped.GetValue(1, 2), Value{"007"});
    EXPECT_TRUE(std::get<std::string>(skipped.GetValue(1, 3)) == longer.substr(0, 32767));
    o.fieldInfo.clear();
    // Without a limit every field is whole.
    Sheet& whole = *book_.AddSheet(Sheet::Kind::Worksheet);
    // A limit of 0 means none: the same file now gives the fields that were cut above in full.
    o.maxCellCharacters = 0;
    ImportText(whole, file.string(), o);
    EXPECT_TRUE(std::get<std::string>(whole.GetValue(3, 1)) == longer);
    EXPECT_TRUE(std::get<std::string>(whole.GetValue(5, 1)) == overLimit);
    EXPECT_TRUE(std::get<std::string>(whole.GetValue(7, 1)) == longer);
}

// A package written part by part, a large part in pieces of odd sizes, is the archive the whole
// parts make, byte for byte; one that is not committed leaves the target as it was.
TEST_F(WorkbookModel, PackageWrittenInPiecesIsTheArchiveOfTheWholeParts) {
    std::string large;
    // The unsigned product wraps, which gives digits that vary along the text but are the same in
    // every run. The text grows to at least 3 MB, with tabs, line ends and markup characters that
    // must pass through as plain bytes.
    for (unsigned n = 0; large.size() < 3 * 1024 * 1024; ++n) large += std::to_string(n * 2654435761u) + (n % 5 ? " " : "  \t<&>\n");
    PackagePart mimetype{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"};
    // OpenDocument wants the mimetype entry uncompressed, so this part is stored and not deflated.
    mimetype.stored = true;
    const std::vector<PackagePart> parts{mimetype, {"META-INF/manifest.xml", "<manifest/>"}, {"content.xml", large}, {"empty.xml", ""}};
    const fs::path target = Write("doc.ods", "old");
    {
        PackageWriter writer(target);
        // Add takes a whole part, while Begin, Write and End build one up in pieces. The chain
        // stops at the first call that refuses.
        ASSERT_TRUE(writer.Add(parts[0]) && writer.Add(parts[1]) && writer.Begin("content.xml"));
        // Piece sizes run 1, 8, 57, 400 and so on. The + 1 keeps the size above zero, so the loop
        // moves on each time. `at` advances by the old size before the new one is worked out, and
        // substr shortens the last piece to what is left.
        for (size_t at = 0, n = 1; at < large.size(); at += n, n = n * 7 % 300007 + 1)
            ASSERT_TRUE(writer.Write(std::string_view(large).substr(at, n)));
        ASSERT_TRUE(writer.End() && writer.Add(parts[3]) && writer.Commit());
    }
    std::ifstream in(target, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // Equal bytes mean that nothing in the archive may depend on how the part was cut up.
    EXPECT_TRUE(written == PackageBytes(parts)) << written.size() << " bytes";
    std::vector<PackagePart> read;
    ASSERT_TRUE(ReadPackage(target.string(), read));
    ASSERT_EQ(read.size(), 4u);
    EXPECT_TRUE(read[2].bytes == large);
    {
        // This writer goes out of scope without a successful commit. The target must then still
        // hold the first archive, which is read again below.
        PackageWriter writer(target);
        EXPECT_TRUE(writer.Add(parts[1]) && writer.Begin("content.xml") && writer.Write("half"));
        // Committing with a part still open is refused, and so is every step after it.
        EXPECT_FALSE(writer.Commit());
        EXPECT_FALSE(writer.End());
    }
    std::ifstream again(target, std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(again)), {}) == written);
}

TEST_F(WorkbookModel, FixedWidthImportSplitsAtBlankColumns) {
    TextImportOptions o;
    // Data type 2 is fixed width, and no column positions are given, so they have to be found.
    // Positions 7 and 8 are blank in all three lines; position 6 is blank under "Region" in two
    // lines but holds its last letter in the first, so the split may not fall there.
    o.dataType = 2;
    ImportText(*sheet_, Write("f.txt", "Region  Sales\nNorth     120\nSouth      80\n").string(), o);
    EXPECT_EQ(sheet_->GetValue(1, 1), Value{"Region"});
    EXPECT_EQ(sheet_->GetValue(2, 1), Value{"North"});
    EXPECT_EQ(Num(*sheet_, 3, 2), 80);
}

TEST_F(WorkbookModel, RegionsAndEndFollowTheFilledCells) {
    for (int r = 2; r <= 5; ++r)
        for (int c = 2; c <= 4; ++c) sheet_->SetValue(r, c, double(r * c));
    // Row 6 stays empty between the block B2:D5 and this cell. CurrentRegion therefore stops at
    // row 5, while UsedArea reaches row 7.
    sheet_->SetValue(7, 2, 1.0);
    EXPECT_EQ(sheet_->CurrentRegion(3, 3), (Area{2, 2, 5, 4}));
    EXPECT_EQ(sheet_->CurrentRegion(1, 1), (Area{1, 1, 5, 4}));  // a corner touches the block
    // A cell that touches nothing filled is a region of its own.
    EXPECT_EQ(sheet_->CurrentRegion(10, 10), (Area{10, 10, 10, 10}));
    // With -4121 End goes down and with -4162 up. From inside a run it stops at the run's last
    // filled cell (row 5), from there it jumps the gap to the next filled one (row 7), and with
    // nothing below it goes to the sheet's last row.
    EXPECT_EQ(sheet_->End(2, 2, -4121), (std::pair{5, 2}));
    EXPECT_EQ(sheet_->End(5, 2, -4121), (std::pair{7, 2}));
    EXPECT_EQ(sheet_->End(7, 2, -4121), (std::pair{kMaxRows, 2}));
    EXPECT_EQ(sheet_->End(5, 4, -4162), (std::pair{2, 4}));
    EXPECT_EQ(sheet_->UsedArea(), (Area{2, 2, 7, 4}));
}

TEST_F(WorkbookModel, SortIsStableWithEmptyCellsLastInEitherOrder) {
    const Value keys[] = {std::string("b"), 2.0, Value{}, std::string("A"), 1.0, true, std::string("a")};
    sheet_->SetValue(1, 1, std::string("Key"));
    sheet_->SetValue(1, 2, std::string("Seq"));
    for (int i = 0; i < 7; ++i) {
        sheet_->SetValue(i + 2, 1, keys[i]);
        // The second column records each key's first position, so the order after a sort can be
        // read off as numbers, equal keys included.
        sheet_->SetValue(i + 2, 2, double(i));
    }
    // The key pair is a column and an order, 1 for ascending and 2 for descending. The final true
    // marks row 1 as a heading that stays in place.
    sheet_->Sort({1, 1, 8, 2}, {{1, 1}}, true);
    std::vector<double> seq;
    for (int r = 2; r <= 8; ++r) seq.push_back(Num(*sheet_, r, 2));
    // numbers, then texts without regard to case (stable: "A" before "a"), logical values, empty.
    EXPECT_EQ(seq, (std::vector<double>{4, 1, 3, 6, 0, 5, 2}));
    EXPECT_EQ(sheet_->GetValue(1, 1), Value{"Key"});
    sheet_->Sort({1, 1, 8, 2}, {{1, 2}}, true);
    EXPECT_EQ(Num(*sheet_, 8, 2), 2);  // the empty key stays last descending
    // Descending turns the kinds round as well: the logical value, last of the filled keys before,
    // now comes first under the heading.
    EXPECT_EQ(sheet_->GetValue(2, 1), Value{true});
}

TEST_F(WorkbookModel, SubtotalInsertsTotalsWithValuesAndOutline) {
    const char* regions[] = {"East", "East", "West", "North", "North", "North"};
    sheet_->SetValue(1, 1, std::string("Region"));
    sheet_->SetValue(1, 2, std::string("Sales"));
    for (int i = 0; i < 6; ++i) {
        sheet_->SetValue(i + 2, 1, std::string(regions[i]));
        sheet_->SetValue(i + 2, 2, double(10 * (i + 1)));
    }
    // One empty row below the list, as the export passes it, belongs to no group.
    const Area list = sheet_->Subtotal({1, 1, 8, 2}, 1, -4157, {2}, true);
    // Six rows of data end in row 7; three group totals and a grand total bring the list to row
    // 11. The empty row passed along is not counted in the area returned.
    EXPECT_EQ(list, (Area{1, 1, 11, 2}));
    EXPECT_EQ(sheet_->GetValue(4, 1), Value{"East Total"});
    // Each total is a live SUBTOTAL over its own group's rows and has its value computed at once:
    // East is 10 + 20.
    EXPECT_EQ(*sheet_->Find(4, 2)->Formula(), "SUBTOTAL(9,B2:B3)");
    EXPECT_EQ(Num(*sheet_, 4, 2), 30);
    EXPECT_EQ(sheet_->GetValue(6, 1), Value{"West Total"});
    EXPECT_EQ(Num(*sheet_, 6, 2), 30);
    EXPECT_EQ(sheet_->GetValue(10, 1), Value{"North Total"});
    EXPECT_EQ(Num(*sheet_, 10, 2), 150);
    EXPECT_EQ(sheet_->GetValue(11, 1), Value{"Grand Total"});
    // The range B2:B10 takes in the three group totals too. SUBTOTAL passes over other SUBTOTAL
    // cells, so the result is 210 and not 420.
    EXPECT_EQ(*sheet_->Find(11, 2)->Formula(), "SUBTOTAL(9,B2:B10)");
    EXPECT_EQ(Num(*sheet_, 11, 2), 210);  // the group totals inside are left out
    // The detail rows are two levels deep, the group totals one, and the grand total stands
    // outside the outline.
    EXPECT_EQ(sheet_->FindRow(2)->outlineLevel, 2);
    EXPECT_EQ(sheet_->FindRow(4)->outlineLevel, 1);
    EXPECT_EQ(sheet_->FindRow(11)->outlineLevel, 0);
    // Showing two levels hides the rows of outline level 2 and leaves the group totals visible.
    sheet_->ShowLevels(2);
    EXPECT_TRUE(sheet_->FindRow(2)->hidden);
    EXPECT_FALSE(sheet_->FindRow(4)->hidden);

    // Count replaces the sums and keeps no old total rows.
    sheet_->Subtotal({1, 1, 11, 2}, 1, -4112, {2}, true);
    EXPECT_EQ(sheet_->GetValue(4, 1), Value{"East Count"});
    EXPECT_EQ(Num(*sheet_, 11, 2), 6);
    EXPECT_TRUE(IsEmpty(sheet_->GetValue(12, 1)));
    // Grouping by column 3 is refused because the list has two columns.
    EXPECT_THROW(sheet_->Subtotal({1, 1, 11, 2}, 3, -4157, {2}, true), ModelError);
}

TEST_F(WorkbookModel, BreakRowCollapsesTheGroupAboveIt) {
    for (int r = 1; r <= 6; ++r) sheet_->SetValue(r, 1, double(r));
    sheet_->GroupRows(2, 3);            // an inner group
    sheet_->InsertRows(4, 1);           // its break row, at the group's level below it
    EXPECT_EQ(sheet_->FindRow(4)->outlineLevel, 0);
    // Grouping adds a level to what a row already has: rows 2 and 3 are now at level 2 and the
    // inner break row 4 at level 1. Row 5 becomes the break row of the outer group.
    sheet_->GroupRows(2, 4);            // the outer group takes the inner one with its break row
    sheet_->ShowDetail(4, 4, false);    // collapsing from the inner break row
    EXPECT_TRUE(sheet_->FindRow(2)->hidden && sheet_->FindRow(3)->hidden);
    EXPECT_FALSE(sheet_->FindRow(4)->hidden);
    sheet_->ShowDetail(5, 5, false);    // and from the outer one
    EXPECT_TRUE(sheet_->FindRow(4)->hidden);
    EXPECT_TRUE(sheet_->FindRow(5)->collapsed);
    // Opening the outer group brings back its own rows, but not those that an inner collapsed
    // group keeps hidden.
    sheet_->ShowDetail(5, 5, true);
    EXPECT_FALSE(sheet_->FindRow(4)->hidden);
    EXPECT_TRUE(sheet_->FindRow(2)->hidden);  // the inner group stays collapsed
    // Row 1 has no group above it to collapse, so the call is refused.
    EXPECT_THROW(sheet_->ShowDetail(1, 1, false), ModelError);
}

TEST_F(WorkbookModel, RowsInsertedAndDeletedMoveTheReferences) {
    for (int r = 1; r <= 4; ++r) sheet_->SetValue(r, 2, double(r));
    sheet_->SetEntry(5, 2, "=SUM(B1:B4)");
    sheet_->SetEntry(1, 3, "=B3*2+$B$4+Sheet2!B3");
    // The formula in B5 moves to B6 and its range grows, as the new row falls inside it. B3 and
    // $B$4 both move down one, the dollar signs making no difference, while the reference to
    // Sheet2 stays because that sheet did not change.
    sheet_->InsertRows(3, 1);
    EXPECT_EQ(*sheet_->Find(6, 2)->Formula(), "SUM(B1:B5)");
    EXPECT_EQ(*sheet_->Find(1, 3)->Formula(), "B4*2+$B$5+Sheet2!B3");
    // Row 4 now holds what stood in row 3. A range that loses one of its rows shrinks, but a
    // reference to a single deleted cell has nothing left to name and turns into #REF!.
    sheet_->DeleteRows(4, 1);
    EXPECT_EQ(*sheet_->Find(5, 2)->Formula(), "SUM(B1:B4)");
    EXPECT_EQ(*sheet_->Find(1, 3)->Formula(), "#REF!*2+$B$4+Sheet2!B3");
    // Computes the rewritten formulas before the value is read.
    sheet_->Recalculate();
    EXPECT_EQ(Num(*sheet_, 5, 2), 7);  // 1 + 2 + 4; the row holding 3 is gone

    // Cells inserted into part of a row move only their columns.
    sheet_->SetValue(1, 4, std::string("d1"));
    sheet_->SetValue(2, 4, std::string("d2"));
    // D1 and D2 move down one cell each, while B1 in the same row keeps its value.
    sheet_->InsertCellsDown({1, 4, 1, 4});
    EXPECT_TRUE(IsEmpty(sheet_->GetValue(1, 4)));
    EXPECT_EQ(sheet_->GetValue(3, 4), Value{"d2"});
    EXPECT_EQ(Num(*sheet_, 1, 2), 1);
    sheet_->DeleteCellsUp({1, 4, 1, 4});
    EXPECT_EQ(sheet_->GetValue(1, 4), Value{"d1"});
}

TEST_F(WorkbookModel, MergedAreasFollowInsertedAndDeletedRows) {
    // One insertion or deletion of `count` rows starting at `row`, with the merged area before and
    // after it.
    struct Case {
        bool insert;
        int row, count;
        Area merged;                // before
        std::optional<Area> after;  // nullopt: the area is gone
    } cases[] = {
        {true, 3, 2, {5, 1, 8, 2}, Area{7, 1, 10, 2}},
        {true, 6, 1, {5, 1, 8, 2}, Area{5, 1, 9, 2}},
        {true, 9, 1, {5, 1, 8, 2}, Area{5, 1, 8, 2}},
        {false, 1, 2, {5, 1, 8, 2}, Area{3, 1, 6, 2}},
        {false, 6, 2, {5, 1, 8, 2}, Area{5, 1, 6, 2}},
        {false, 4, 3, {5, 1, 8, 2}, Area{4, 1, 5, 2}},
        {false, 8, 2, {5, 1, 8, 2}, Area{5, 1, 7, 2}},
        {false, 5, 4, {5, 1, 8, 2}, std::nullopt},
        {false, 10, 1, {5, 1, 8, 2}, Area{5, 1, 8, 2}},
        {false, 6, 1, {5, 1, 6, 1}, std::nullopt},  // one cell is left: no longer merged
    };
    // Rows changed above an area move it, rows inside it stretch or shrink it, and rows below
    // leave it alone. Deleting rows 4 to 6 does both to the area of rows 5 to 8: it loses two
    // rows, and the two that are left end up in rows 4 and 5.
    for (const Case& c : cases) {
        Book book("b");
        auto sheet = book.AddSheet(Sheet::Kind::Worksheet);
        // A filled cell below all the areas and all the rows inserted or deleted, so that each
        // case also has content to move.
        sheet->SetValue(12, 1, 1.0);
        // Set directly through the reference that MergedAreas returns, so the case depends on the
        // row operation alone.
        sheet->MergedAreas() = {c.merged};
        if (c.insert) sheet->InsertRows(c.row, c.count);
        else sheet->DeleteRows(c.row, c.count);
        const std::string what = std::string(c.insert ? "insert " : "delete ") + std::to_string(c.row) + "+" + std::to_string(c.count);
        if (!c.after) {
            EXPECT_TRUE(sheet->MergedAreas().empty()) << what;
            continue;
        }
        ASSERT_EQ(sheet->MergedAreas().size(), 1u) << what;
        EXPECT_EQ(sheet->MergedAreas().front(), *c.after) << what;
    }
}

TEST_F(WorkbookModel, FormulasWrittenInR1C1AreKeptInA1AndComputed) {
    for (int r = 1; r <= 3; ++r) sheet_->SetValue(r, 2, double(r));
    // Offsets count from the cell that takes the formula: from B4, R[-3]C is B1 and R[-1]C is B3.
    // The function's name is found without regard to case and kept as it was typed.
    sheet_->SetEntry(4, 2, "=SUbtotal(9,R[-3]C:R[-1]C)");
    EXPECT_EQ(*sheet_->Find(4, 2)->Formula(), "SUbtotal(9,B1:B3)");
    EXPECT_EQ(Num(*sheet_, 4, 2), 6);
    // R4C2 has no brackets and is absolute, so it becomes $B$4; RC[-1] from C5 is B5. That cell is
    // empty and counts as zero: 6 * 2 + 0 is 12.
    sheet_->SetEntry(5, 3, "=R4C2*2+RC[-1]");
    EXPECT_EQ(*sheet_->Find(5, 3)->Formula(), "$B$4*2+B5");
    EXPECT_EQ(Num(*sheet_, 5, 3), 12);
    sheet_->SetEntry(1, 4, "=1/0");
    EXPECT_EQ(sheet_->GetValue(1, 4), Value{ErrorValue{"#DIV/0!"}});
    // The calculator does not know ROUND. An unknown function gives an error value in the cell and
    // not an exception.
    sheet_->SetEntry(2, 4, "=ROUND(1.5,0)");
    EXPECT_EQ(sheet_->GetValue(2, 4), Value{ErrorValue{"#NAME?"}});
    // One row above row 1 lies off the sheet, so there is no cell to name.
    EXPECT_EQ(R1C1ToA1("R[-1]C", 1, 1), "#REF!");
}

TEST_F(WorkbookModel, PivotSummarisesRowsByColumns) {
    const char* rows[][3] = {{"Region", "Year", "Sales"}, {"East", "2023", "10"}, {"West", "2023", "5"},
                             {"East", "2024", "7"},       {"East", "2023", "1"}};
    // GeneralValue reads the years and amounts as numbers and leaves the names as text; the sums
    // and the year headings below depend on it.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) sheet_->SetValue(r + 1, c + 1, GeneralValue(rows[r][c]));
    PivotTable p;
    p.name = "Pivot1";
    p.sourceSheet = "Sheet1";
    p.source = {1, 1, 5, 3};
    p.row = 1;
    // The table starts in E1, one empty column to the right of its source in A1:C5, so its cells
    // do not overwrite the rows that they are computed from.
    p.column = 5;
    // Each field has its source heading, its caption, its place (1 for rows, 2 for columns, 4 for
    // data), the function and the number format.
    p.fields = {{"Region", "Region", 1, -4157, ""}, {"Year", "Year", 2, -4157, ""}, {"Sales", "Sum of Sales", 4, -4157, "#,##0"}};
    sheet_->PivotTables().push_back(p);
    // Computed on the table stored in the sheet, because push_back made a copy: `p` itself would
    // not show the dataBody that is filled in here.
    book_.ComputePivot(*sheet_, sheet_->PivotTables().back());
    const PivotTable& t = sheet_->PivotTables().back();
    EXPECT_EQ(sheet_->GetValue(1, 5), Value{"Sum of Sales"});
    EXPECT_EQ(Num(*sheet_, 2, 6), 2023);
    EXPECT_EQ(sheet_->GetValue(2, 8), Value{"Grand Total"});
    EXPECT_EQ(sheet_->GetValue(3, 5), Value{"East"});
    // East has two rows for 2023, 10 and 1, which are added up. With the 7 of 2024 its total is
    // 18, and the 5 of West brings the grand total to 23.
    EXPECT_EQ(Num(*sheet_, 3, 6), 11);
    EXPECT_EQ(Num(*sheet_, 3, 7), 7);
    EXPECT_EQ(Num(*sheet_, 3, 8), 18);
    EXPECT_TRUE(IsEmpty(sheet_->GetValue(4, 7)));  // West had nothing in 2024
    EXPECT_EQ(Num(*sheet_, 5, 8), 23);
    // The body covers the sums with the total row and the total column, but not the headings in
    // rows 1 and 2 or in column 5.
    EXPECT_EQ(t.dataBody, (Area{3, 6, 5, 8}));
    EXPECT_EQ(book_.StyleAt(sheet_->StyleOf(3, 6)).numberFormat, "#,##0");
}

TEST_F(WorkbookModel, SavedFileReadsBackWithFormulasFormatsAndWidths) {
    sheet_->SetValue(1, 1, std::string("Name"));
    sheet_->SetValue(2, 1, std::string("שלום"));
    sheet_->SetValue(2, 2, 4.25);
    sheet_->SetValue(3, 2, 5.0);
    sheet_->SetEntry(4, 2, "=SUM(B2:B3)");
    // The area takes in B1, which has no value: a style can be set on a cell without content.
    sheet_->Restyle({1, 1, 1, 2}, [](Style& s) { s.bold = true; s.interiorColorIndex = 36; s.pattern = 1; });
    sheet_->Restyle({4, 2, 4, 2}, [](Style& s) { s.numberFormat = "#,##0.00"; });
    sheet_->SetColumnWidth(1, 20);
    book_.AddSheet(Sheet::Kind::Worksheet, -1, "Second")->SetValue(1, 1, true);
    const fs::path file = machine_.Path() / "out.xls";
    SaveWorkbookFile(book_, file.string());
    // Saving also renames the open book: its full name is now the path, and its name is the
    // file's.
    EXPECT_EQ(book_.FullName(), file.string());
    EXPECT_EQ(book_.Name(), "out.xls");

    auto back = LoadWorkbookFile(file.string());
    ASSERT_EQ(back->Count(), 2);
    const Sheet& s = *back->SheetAt(0);
    EXPECT_EQ(s.Name(), "Sheet1");
    EXPECT_EQ(s.GetValue(2, 1), Value{"שלום"});
    // Asserted before the text is compared, because Formula returns null for a cell that has none.
    ASSERT_TRUE(s.Find(4, 2)->Formula());
    EXPECT_EQ(*s.Find(4, 2)->Formula(), "SUM(B2:B3)");
    EXPECT_EQ(Num(s, 4, 2), 9.25);
    EXPECT_TRUE(back->StyleAt(s.StyleOf(1, 1)).bold);
    EXPECT_EQ(back->StyleAt(s.StyleOf(1, 1)).interiorColorIndex, 36);
    EXPECT_EQ(back->StyleAt(s.StyleOf(4, 2)).numberFormat, "#,##0.00");
    // The width need not come back to the last digit, so a difference of 0.6 is allowed.
    EXPECT_NEAR(s.ColumnWidth(1), 20, 0.6);
    EXPECT_EQ(back->SheetAt(1)->GetValue(1, 1), Value{true});
}

TEST_F(WorkbookModel, OutlineOfASavedWorkbookReadsBack) {
    // Two groups under a total, the second collapsed, on the second sheet.
    Sheet& s = *book_.AddSheet(Sheet::Kind::Worksheet, -1, "Report");
    for (int r = 1; r <= 8; ++r) s.SetValue(r, 1, double(r));
    // Nested by grouping twice: rows 2 to 7 get level 1, then rows 2, 3, 5 and 6 get a second one.
    // Rows 1 and 8 stay outside.
    s.GroupRows(2, 7);
    s.GroupRows(2, 3);
    s.GroupRows(5, 6);
    s.ShowDetail(5, 6, false);
    const fs::path file = machine_.Path() / "outline.xlsx";
    SaveWorkbookFile(book_, file.string());
    auto back = LoadWorkbookFile(file.string());
    const Sheet& r = *back->SheetAt(1);
    // The rows read back are compared with those of the sheet in memory, not with fixed numbers.
    // The test thus covers saving and loading alone, and how groups collapse is left to the tests
    // above.
    for (int row = 1; row <= 8; ++row) {
        const RowInfo* want = s.FindRow(row);
        const RowInfo* got = r.FindRow(row);
        ASSERT_TRUE(want && got) << row;
        EXPECT_EQ(got->outlineLevel, want->outlineLevel) << row;
        EXPECT_EQ(got->hidden, want->hidden) << row;
        EXPECT_EQ(got->collapsed, want->collapsed) << row;
    }
    EXPECT_EQ(r.MaxOutlineLevel(), 2);
}

TEST_F(WorkbookModel, OpenDocumentSpreadsheetReadsWithItsComputedFormulas) {
    const std::string content =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
        R"(xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2"><office:body><office:spreadsheet>)"
        R"(<table:table table:name="Stock"><table:table-row>)"
        R"(<table:table-cell office:value-type="string"><text:p>Item</text:p></table:table-cell>)"
        R"(<table:table-cell office:value-type="string"><text:p>Qty</text:p></table:table-cell></table:table-row>)"
        R"(<table:table-row><table:table-cell office:value-type="string"><text:p>007</text:p></table:table-cell>)"
        R"(<table:table-cell office:value-type="float" office:value="3"><text:p>3</text:p></table:table-cell></table:table-row>)"
        R"(<table:table-row><table:table-cell/><table:table-cell table:formula="of:=SUM([.B2])*4" office:value-type="float" )"
        R"(office:value="0"><text:p>0</text:p></table:table-cell></table:table-row></table:table>)"
        R"(</office:spreadsheet></office:body></office:document-content>)";
    // The manifest names the package's type and its content part, as a real OpenDocument file
    // does.
    const std::string manifest =
        R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
        R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>)"
        R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)";
    const fs::path file = machine_.Path() / "stock.ods";
    ASSERT_TRUE(WritePackage(file.string(), {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                             {"META-INF/manifest.xml", manifest},
                                             {"content.xml", content}}));
    auto book = LoadWorkbookFile(file.string());
    ASSERT_EQ(book->Count(), 1);
    const Sheet& s = *book->SheetAt(0);
    EXPECT_EQ(s.Name(), "Stock");
    // The cell is declared a string in the file, so the code keeps its zeros although it looks
    // like a number.
    EXPECT_EQ(s.GetValue(2, 1), Value{"007"});
    EXPECT_EQ(Num(s, 2, 2), 3);
    // The file's stale cached 0 gives way to the computed value.
    ASSERT_TRUE(s.Find(3, 2) && s.Find(3, 2)->Formula());
    // The formula is SUM of B2 times 4. With 3 in B2 that gives 12, where the file itself had
    // stored 0.
    EXPECT_EQ(Num(s, 3, 2), 12);
}

TEST_F(WorkbookModel, BadFilesAndTargetsFailWithoutLeavingAFile) {
    const fs::path junk = Write("junk.xlsx", "this is not a workbook");
    EXPECT_THROW(LoadWorkbookFile(junk.string()), ModelError);
    EXPECT_THROW(LoadWorkbookFile((machine_.Path() / "none.xlsx").string()), ModelError);
    const fs::path truncated = machine_.Path() / "cut.xlsx";
    SaveWorkbookFile(book_, (machine_.Path() / "whole.xlsx").string());
    {
        std::ifstream in(machine_.Path() / "whole.xlsx", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // A zip archive has its directory at the end, so half of the file has lost it and the
        // reader has no list of parts.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    EXPECT_THROW(LoadWorkbookFile(truncated.string()), ModelError);

    // A read-only target keeps its bytes; a missing folder gets nothing.
    const fs::path ro = Write("ro.xlsx", "old");
    // Leaves the owner the right to read, so the check below can still open the file and see its
    // old content.
    fs::permissions(ro, fs::perms::owner_read);
    EXPECT_TRUE(IsReadOnlyFile(ro.string()));
    EXPECT_THROW(SaveWorkbookFile(book_, ro.string()), ModelError);
    {
        std::ifstream in(ro);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "old");
    }
    EXPECT_THROW(SaveWorkbookFile(book_, (machine_.Path() / "no" / "x.xlsx").string()), ModelError);
    // Looks through the whole folder after all the failed saves: no name may contain ".tmp", the
    // sign of a temporary that was not removed.
    for (const auto& e : fs::directory_iterator(machine_.Path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

} // namespace
} // namespace vyk::office
