// Writing a query's result: delimited text with its text-driver section, HTML, reports and printing.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/vykwin/catalogue.h"
#include "platform/vykwin/engine_internal.h"
#include "platform/vykwin/remote_back_end.h"
#include "platform/win32/codepage.h"
#include "platform/win32/machine.h"
#include "platform/win32/replace_file.h"

namespace vyk::vykwin {
namespace {

bool IsOpenQuery(const Session::Impl& s, const Query* q) {
    for (const auto& entry : s.queries)
        if (entry.second.get() == q) return true;
    return false;
}

// Runs f(stmt) for each row of the result from its first row, up to the completed count or the
// row limit; afterwards the query counts as completed. False with the error set.
template <class F>
bool ForEachRow(Session::Impl& s, Query& q, F&& f) {
    if (!q.opened) {
        s.Fail(kCodeBadArgument, kErrorRequest, "The query is not open.", "24501");
        return false;
    }
    // The rows completing kept pass through a statement that only returns its bound values, so the
    // row's work reads them as it reads the query's own columns.
    Statement replay;
    const int columns = sqlite3_column_count(q.stmt.get());
    if (q.heldWhole && q.completed && !s.remote && sqlite3_total_changes64(s.db) == q.heldChanges) {
        std::string sql = "SELECT ?1";
        for (int c = 2; c <= columns; ++c) sql += ", ?" + std::to_string(c);
        replay = Statement(s.db, sql);
    }
    size_t nextHeld = 0;
    // Puts the next row on st: SQLITE_ROW, SQLITE_DONE or an error code.
    auto step = [&](sqlite3_stmt* st) {
        if (!replay) return s.Step(st);
        if (nextHeld == q.held.size()) return SQLITE_DONE;
        sqlite3_reset(st);
        const std::vector<HeldValue>& row = q.held[nextHeld++];
        for (int c = 0; c < columns; ++c) sqlite3_bind_value(st, c + 1, row[static_cast<size_t>(c)].get());
        const int rc = sqlite3_step(st);
        return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
    };
    const long limit = q.completed ? q.rowCount : q.rowLimit;
    sqlite3_stmt* st = nullptr;
    if (replay) {
        st = replay.get();
        q.delivered = 0;
        const int rc = step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            q.hasRow = false;
            s.FailSqlite(rc);
            return false;
        }
        q.hasRow = rc == SQLITE_ROW;
    } else {
        // Opening stepped to the first row; it is taken from there unless the cursor has moved since.
        if (!s.RewoundAsLeft(q) && !s.Rewind(q)) return false;
        st = q.stmt.get();
    }
    // A completed local read-only result that the row limit did not cut ends at its counted row:
    // completing it already read on to its end (for a filtered scan, the rest of a table), so the
    // statement is not stepped again to find that end, only closed as the end would close it.
    const bool endKnown =
        !replay && q.completed && !q.truncated && limit > 0 && !s.remote && sqlite3_stmt_readonly(st);
    while (q.hasRow && (limit == 0 || q.delivered < limit)) {
        if (!f(st)) return false;
        // The row's work may let pending messages run, and a cancel pressed meanwhile frees every
        // query of the session, this one too.
        if (!IsOpenQuery(s, &q)) {
            s.Fail(kCodeCancelled, kErrorRequest, "The request was cancelled.");
            return false;
        }
        ++q.delivered;
        if (endKnown && q.delivered == limit) {
            sqlite3_reset(st);
            q.hasRow = false;
            break;
        }
        const int rc = step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            q.hasRow = false;
            s.FailSqlite(rc);
            return false;
        }
        q.hasRow = rc == SQLITE_ROW;
    }
    if (!q.completed) {
        q.truncated = q.hasRow;
        q.completed = true;
        q.rowCount = q.delivered;
    }
    return true;
}

// Eight bytes at a time: the whole output buffer passes through here before each write.
bool IsAscii(const std::string& s) {
    const char* p = s.data();
    const char* end = p + s.size();
    std::uint64_t high = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; p < end; ++p) high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ull) == 0;
}

bool AnsiWanted(int codePage) { return codePage == 0 || codePage == static_cast<int>(vyk::codepage::kAnsiCodePage); }

// An output file written in chunks; each chunk ends at a row boundary, so a character never
// splits across a conversion. It replaces the target only when Finish succeeds, so a failed or
// killed export leaves the previous file whole.
// A file asked for in the ANSI code page is written in it only when the code page has a byte for
// every character; otherwise the whole file is UTF-8 behind a byte order mark, which spreadsheet
// programs, text viewers and the text driver (told by CharacterSet=65001) read as such. Which one
// it is shows only at the end, so until then an ANSI file's text is held: the first chunk in
// memory, further ones in an unnamed temporary file.
class OutFile {
public:
    OutFile(const std::filesystem::path& path, int codePage) : file_(path), ansi_(AnsiWanted(codePage)) {
        buffer_.reserve(1 << 20);
    }
    ~OutFile() {
        if (held_) std::fclose(held_);
    }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    explicit operator bool() const { return file_.IsOpen(); }
    std::string& Buffer() { return buffer_; }
    bool RowDone() { return buffer_.size() < (1 << 20) || Flush(); }
    // Within a value written in pieces: the chunk then ends before the start of a character, and
    // the bytes after it stay for the next.
    bool PieceDone() {
        if (buffer_.size() < (1 << 20)) return true;
        const size_t cut = BeforeLastCharacter(buffer_);
        std::string tail = buffer_.substr(cut);
        buffer_.resize(cut);
        if (!Flush()) return false;
        buffer_ = std::move(tail);
        return true;
    }
    bool Flush() {
        if (buffer_.empty()) return true;
        if (ansi_) {
            fits_ = fits_ && vyk::codepage::FitsAnsi(buffer_);
            if ((!held_ && !(held_ = std::tmpfile())) || std::fwrite(buffer_.data(), buffer_.size(), 1, held_) != 1)
                return false;
            chunks_.push_back(buffer_.size());
        } else if (!file_.Write(buffer_)) {
            return false;
        }
        buffer_.clear();
        return true;
    }
    bool Finish() {
        if (!ansi_) return Flush() && file_.Commit();
        if (!held_) {
            // The whole file is one chunk in memory, as most are.
            fits_ = vyk::codepage::FitsAnsi(buffer_);
            if (!WriteHeld(buffer_)) return false;
            buffer_.clear();
            return file_.Commit();
        }
        if (!Flush() || std::fflush(held_) != 0 || std::fseek(held_, 0, SEEK_SET) != 0) return false;
        std::string chunk;
        for (size_t size : chunks_) {
            chunk.resize(size);
            if (std::fread(chunk.data(), size, 1, held_) != 1 || !WriteHeld(chunk)) return false;
        }
        return file_.Commit();
    }
    // Whether the file went out as UTF-8 (always, unless the ANSI code page was asked for).
    bool Utf8() const { return !ansi_ || !fits_; }

private:
    bool WriteHeld(const std::string& utf8) {
        if (fits_) return file_.Write(IsAscii(utf8) ? utf8 : (converted_ = vyk::codepage::Utf8ToAnsi(utf8)));
        if (!bomWritten_ && !file_.Write("\xEF\xBB\xBF")) return false;
        bomWritten_ = true;
        // A file that says it is UTF-8 is valid UTF-8: a byte that is no character is U+FFFD.
        if (vyk::codepage::IsValidUtf8(utf8)) return file_.Write(utf8);
        return file_.Write(vyk::codepage::Utf16ToUtf8(vyk::codepage::Utf8ToUtf16(utf8)));
    }

    vyk::file::ReplacingFile file_;
    bool ansi_;
    bool fits_ = true, bomWritten_ = false;
    std::FILE* held_ = nullptr;
    std::vector<size_t> chunks_;
    std::string buffer_, converted_;
};

// The declared scale of each DECIMAL column of the result ("DECIMAL(31,2)" gives 2); -1 for the
// other columns and for a decimal whose scale the statement does not declare (a computed one).
// Read from the query's own statement: rows replayed from those kept have no declarations.
std::vector<int> DecimalScales(const Query& q) {
    std::vector<int> out(q.columns.size(), -1);
    sqlite3_stmt* st = q.stmt.get();
    if (!st) return out;
    for (size_t c = 0; c < out.size() && static_cast<int>(c) < sqlite3_column_count(st); ++c) {
        const int base = q.columns[c].sqlType & ~1;
        if (base != 484 && base != 488) continue;
        const char* declared = sqlite3_column_decltype(st, static_cast<int>(c));
        const char* open = declared ? std::strchr(declared, '(') : nullptr;
        int precision = 0, scale = 0;
        if (!open || std::sscanf(open, "(%d , %d)", &precision, &scale) < 1) continue;
        if (precision > 0 && scale >= 0 && scale <= precision && scale <= 63) out[c] = scale;
    }
    return out;
}

// A plain decimal literal as the servers give one: an optional minus, digits, a point and digits.
bool IsDecimalLiteral(std::string_view t) {
    size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
    bool digit = false, point = false;
    for (; i < t.size(); ++i) {
        if (t[i] == '.' && !point) point = true;
        else if (t[i] >= '0' && t[i] <= '9') digit = true;
        else return false;
    }
    return digit;
}

// A DECIMAL column's value with its declared scale: -463 of a DECIMAL(31,2) is "-463.00", and a
// value the server sent as exact digits keeps every one of them. False (nothing appended) when the
// value is not a number (NULL, or text that is no decimal literal).
bool AppendDecimal(std::string& out, sqlite3_stmt* st, int c, int scale) {
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: {
        char buf[24];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, static_cast<long long>(sqlite3_column_int64(st, c))).ptr);
        if (scale > 0) out.append(".").append(static_cast<size_t>(scale), '0');
        return true;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(st, c);
        // Digits beyond the 15 a double holds would be its binary noise, not the value's.
        if (!std::isfinite(d) || std::fabs(d) >= 1e15 || scale > 15) {
            AppendColumnText(out, st, c, SQLITE_FLOAT);
            return true;
        }
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, scale);
        out.append(buf, r.ptr);
        return true;
    }
    case SQLITE_TEXT: {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        const std::string_view text(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, c)));
        if (!IsDecimalLiteral(text)) return false;
        out.append(text);
        const size_t point = text.find('.');
        const size_t have = point == std::string_view::npos ? 0 : text.size() - point - 1;
        if (static_cast<size_t>(scale) > have) {
            if (point == std::string_view::npos) out += '.';
            out.append(static_cast<size_t>(scale) - have, '0');
        }
        return true;
    }
    default: return false;
    }
}

void AppendNumber(std::string& out, sqlite3_stmt* st, int c) {
    char buf[32];
    if (sqlite3_column_type(st, c) == SQLITE_INTEGER) {
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(sqlite3_column_int64(st, c)));
        out.append(buf, r.ptr);
    } else {
        const auto r = std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(st, c));
        out.append(buf, r.ptr);
    }
}

// A qualified value's text without the qualifiers around it: a qualifier inside it is doubled.
void AppendDoubled(std::string& out, const char* text, size_t size, const std::string& qualifier) {
    if (qualifier.empty()) {
        out.append(text, size);
        return;
    }
    const char q = qualifier[0];
    const char* end = text + size;
    for (const char* p = text; p < end;) {
        const char* hit = static_cast<const char*>(std::memchr(p, q, static_cast<size_t>(end - p)));
        if (!hit) {
            out.append(p, end);
            break;
        }
        out.append(p, hit + 1);
        out += q;
        p = hit + 1;
    }
}

void AppendQualified(std::string& out, const char* text, size_t size, const std::string& qualifier) {
    out += qualifier;
    AppendDoubled(out, text, size, qualifier);
    out += qualifier;
}

// Appends text with the four HTML specials as entities; runs of plain bytes are copied whole.
void AppendHtml(std::string& out, std::string_view s) {
    static constexpr auto kSpecial = [] {
        std::array<bool, 256> t{};
        t['&'] = t['<'] = t['>'] = t['"'] = true;
        return t;
    }();
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
        const char* run = p;
        while (p < end && !kSpecial[static_cast<unsigned char>(*p)]) ++p;
        out.append(run, p);
        if (p == end) break;
        switch (*p++) {
        case '&': out.append("&amp;", 5); break;
        case '<': out.append("&lt;", 4); break;
        case '>': out.append("&gt;", 4); break;
        default: out.append("&quot;", 6); break;
        }
    }
}

// A cell's text: a text value where the statement holds it, a number formatted into `scratch`
// (a DECIMAL with its scale, when `scale` is not -1).
std::string_view ColumnView(sqlite3_stmt* st, int c, std::string& scratch, int scale = -1) {
    if (scale >= 0) {
        scratch.clear();
        if (AppendDecimal(scratch, st, c, scale)) return scratch;
    }
    const int type = sqlite3_column_type(st, c);
    if (type == SQLITE_TEXT) {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        return t ? std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(st, c))) : std::string_view();
    }
    scratch.clear();
    AppendColumnText(scratch, st, c, type);
    return scratch;
}

// A cell of an HTML table: numbers and NULL hold no markup, so only text goes through escaping.
// A large object the statement does not hold is written in pieces, pieceDone() after each (which
// may write `out` away); false when that or reading the object fails.
template <class PieceDone>
bool AppendHtmlColumn(Session::Impl& s, const Query& q, std::string& out, sqlite3_stmt* st, int c, int scale,
                      PieceDone&& pieceDone) {
    if (scale >= 0 && AppendDecimal(out, st, c, scale)) return true;
    const int type = sqlite3_column_type(st, c);
    bool binary = false;
    if (type == SQLITE_TEXT && s.KeptLob(q, c, binary))
        return s.ReadKeptLob(q, c, [&](std::string_view piece) { return AppendHtml(out, piece), pieceDone(); });
    if (type != SQLITE_TEXT) {
        AppendColumnText(out, st, c, type);
        return true;
    }
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    if (t) AppendHtml(out, std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(st, c))));
    return true;
}

std::string SchemaType(int sqlType) {
    switch (sqlType & ~1) {
    case 492:
    case 496:
    case 500: return "Integer";
    case 480:
    case 484: return "Double";
    case 384:
    case 388:
    case 392: return "DateTime";
    default: return "Text Width 255";
    }
}

std::string SchemaFormat(const std::string& delimiter) {
    if (delimiter == ",") return "CSVDelimited";
    if (delimiter == "\t") return "TabDelimited";
    return "Delimited(" + delimiter + ")";
}

// Replaces (or adds) the data file's section of Schema.ini in its folder, keeping other sections.
bool WriteSchemaSection(const std::filesystem::path& file, const std::vector<std::string>& lines) {
    const std::filesystem::path schema = file.parent_path() / "Schema.ini";
    const std::string section = UpperAscii(file.filename().string());
    std::string kept;
    std::ifstream in(schema, std::ios::binary);
    std::string line;
    bool skipping = false;
    while (in && std::getline(in, line)) {
        std::string t = line;
        if (!t.empty() && t.back() == '\r') t.pop_back();
        if (!t.empty() && t.front() == '[' && t.back() == ']') skipping = UpperAscii(t.substr(1, t.size() - 2)) == section;
        if (!skipping) kept += t + "\r\n";
    }
    in.close();
    kept += "[" + file.filename().string() + "]\r\n";
    for (const auto& l : lines) kept += l + "\r\n";
    return vyk::file::WriteFileWhole(schema, kept);
}

size_t DisplayWidth(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Appends the first `width` characters of s, padded with blanks to `width` (numbers to the right).
void AppendFitted(std::string& out, std::string_view s, size_t width, bool right) {
    size_t chars = 0, cut = s.size();
    if (s.size() <= width) {
        // No more bytes than the width: nothing to cut, only the characters to count.
        chars = DisplayWidth(s);
    } else {
        for (size_t i = 0; i < s.size(); ++i) {
            if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
                if (chars == width) {
                    cut = i;
                    break;
                }
                ++chars;
            }
        }
    }
    const size_t pad = width - chars;
    if (right) out.append(pad, ' ');
    out.append(s.data(), cut);
    if (!right) out.append(pad, ' ');
}

std::string Fit(std::string_view s, size_t width, bool right) {
    std::string out;
    AppendFitted(out, s, width, right);
    return out;
}

struct FormColumn {
    std::string column, heading;
    size_t width = 0;
};

// A form's page settings, for a report printed with them: each missing key keeps the default.
struct FormPage {
    std::vector<std::pair<std::string, std::string>> values;  // upper-case key, value
};

struct Form {
    std::string title, footing;
    std::vector<FormColumn> columns;
    FormPage page;
};

// A form's text: "Title=", "Footing=" and "Column=NAME|Heading|Width" lines, and its page
// settings "Orientation=Portrait|Landscape", "PageLength=", "PageWidth=", "Margins=top,bottom,
// left,right" (inches), "Font=", "FontSize=", "DateTime=True", "PageNumbers=True".
Form ParseForm(const std::string& text) {
    Form form;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = UpperAscii(line.substr(0, eq));
        const std::string value = line.substr(eq + 1);
        if (key == "TITLE") form.title = value;
        else if (key == "FOOTING") form.footing = value;
        else if (key == "COLUMN") {
            FormColumn c;
            std::istringstream parts(value);
            std::getline(parts, c.column, '|');
            std::getline(parts, c.heading, '|');
            std::string width;
            std::getline(parts, width, '|');
            try {
                c.width = width.empty() ? 0 : static_cast<size_t>(std::stoul(width));
            } catch (...) {
                c.width = 0;
            }
            if (c.heading.empty()) c.heading = c.column;
            form.columns.push_back(c);
        } else {
            form.page.values.emplace_back(key, value);
        }
    }
    return form;
}

int FormNumber(const std::string& text, int fallback) {
    try {
        return std::stoi(text);
    } catch (...) {
        return fallback;
    }
}

// The options a report printed with its form's page settings takes: the defaults, then the form's.
void ApplyFormPage(const FormPage& page, PrintOptions& o) {
    o.pageLength = o.pageWidth = -2;
    o.dateTime = o.pageNumbers = o.landscape = o.bold = o.italic = false;
    o.font = "Courier New";
    o.fontSize = 10;
    o.top = o.bottom = o.left = o.right = 0.5;
    for (const auto& [key, value] : page.values) {
        const std::string v = UpperAscii(value);
        if (key == "ORIENTATION") o.landscape = v == "LANDSCAPE";
        else if (key == "PAGELENGTH") o.pageLength = FormNumber(value, -2);
        else if (key == "PAGEWIDTH") o.pageWidth = FormNumber(value, -2);
        else if (key == "FONT" && !value.empty()) o.font = value;
        else if (key == "FONTSIZE") o.fontSize = std::max(1, FormNumber(value, 10));
        else if (key == "DATETIME") o.dateTime = v == "TRUE";
        else if (key == "PAGENUMBERS") o.pageNumbers = v == "TRUE";
        else if (key == "MARGINS") {
            double* margins[] = {&o.top, &o.bottom, &o.left, &o.right};
            std::istringstream parts(value);
            std::string part;
            for (double* m : margins) {
                if (!std::getline(parts, part, ',')) break;
                try {
                    *m = std::max(0.0, std::stod(part));
                } catch (...) {
                }
            }
        }
    }
}

// What a report shows: the form's columns (or all) and their widths, the query's columns by index.
struct ReportLayout {
    std::string title, footing;
    FormPage page;
    std::vector<std::string> headings;
    std::vector<size_t> widths;  // 0 until measured over the rows
    std::vector<bool> numeric;
    std::vector<int> scales;  // a DECIMAL column's declared scale, else -1
    std::vector<int> pick;
};

// Reads the form, when one is named, into the report's columns (all, or the form's in its order).
bool ReadReportLayout(Session::Impl& s, Query& q, const std::string& formName, ReportLayout& t) {
    Form form;
    if (!formName.empty()) {
        std::string error;
        const auto found = CatalogueStore(s.db, s.remote.get(), &s.statements).Find(formName, kForms, &error);
        if (!found) {
            if (!error.empty()) return s.FailDb(error), false;
            s.Fail(kCodeNoObject, kErrorRequest, "The form " + formName + " was not found on server " + s.server.name + ".",
                   "42704");
            return false;
        }
        form = ParseForm(found->text);
    }
    t.title = form.title;
    t.footing = form.footing;
    t.page = form.page;
    if (form.columns.empty()) {
        for (size_t i = 0; i < q.columns.size(); ++i) {
            t.pick.push_back(static_cast<int>(i));
            t.headings.push_back(q.columns[i].name);
            t.widths.push_back(0);
        }
    } else {
        for (const auto& fc : form.columns) {
            int found = -1;
            for (size_t i = 0; i < q.columns.size(); ++i)
                if (UpperAscii(q.columns[i].name) == UpperAscii(fc.column)) found = static_cast<int>(i);
            if (found < 0) {
                s.Fail(kCodeBadArgument, kErrorRequest,
                       "The form " + formName + " names the column " + fc.column + ", which the query does not have.");
                return false;
            }
            t.pick.push_back(found);
            t.headings.push_back(fc.heading);
            t.widths.push_back(fc.width);
        }
    }
    const std::vector<int> scales = DecimalScales(q);
    for (int c : t.pick) {
        const int base = q.columns[static_cast<size_t>(c)].sqlType & ~1;
        t.numeric.push_back(base == 492 || base == 496 || base == 500 || base == 480 || base == 484);
        t.scales.push_back(scales[static_cast<size_t>(c)]);
    }
    return true;
}

std::string RowCountLine(long rows) { return std::to_string(rows) + (rows == 1 ? " row" : " rows"); }

// The cells of a report's measuring pass, kept for its writing pass so the query runs once: in
// memory up to a bound, beyond it in an unnamed temporary file written and read back in chunks, so
// memory stays flat in the row count. Each cell is its length (four bytes) and its bytes; a chunk
// is its length and whole cells.
class CellSpill {
public:
    CellSpill() = default;
    CellSpill(const CellSpill&) = delete;
    CellSpill& operator=(const CellSpill&) = delete;
    ~CellSpill() {
        if (file_) std::fclose(file_);
    }
    void Add(std::string_view cell) {
        const auto size = static_cast<std::uint32_t>(cell.size());
        buffer_.append(reinterpret_cast<const char*>(&size), sizeof size);
        buffer_.append(cell);
    }
    // After each row: false when a full chunk cannot be written out.
    bool RowDone() { return buffer_.size() < kBound || Spill(); }
    // Back to the first cell; false when the spilled part cannot be read back.
    bool Rewind() {
        at_ = 0;
        if (!file_) return true;
        if (!Spill() || std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return false;
        return true;
    }
    // The next cell, valid until the following call; false at the end or when it cannot be read.
    bool Next(std::string_view& cell) {
        if (at_ == buffer_.size() && (!file_ || !ReadChunk())) return false;
        std::uint32_t size = 0;
        if (buffer_.size() - at_ < sizeof size) return false;
        std::memcpy(&size, buffer_.data() + at_, sizeof size);
        at_ += sizeof size;
        if (buffer_.size() - at_ < size) return false;
        cell = std::string_view(buffer_.data() + at_, size);
        at_ += size;
        return true;
    }

private:
    static constexpr size_t kBound = 4 << 20;
    bool Spill() {
        if (buffer_.empty()) return true;
        if (!file_ && !(file_ = std::tmpfile())) return false;
        const auto size = static_cast<std::uint32_t>(buffer_.size());
        if (std::fwrite(&size, sizeof size, 1, file_) != 1 || std::fwrite(buffer_.data(), buffer_.size(), 1, file_) != 1)
            return false;
        buffer_.clear();
        return true;
    }
    bool ReadChunk() {
        std::uint32_t size = 0;
        if (std::fread(&size, sizeof size, 1, file_) != 1) return false;
        buffer_.resize(size);
        at_ = 0;
        return std::fread(buffer_.data(), size, 1, file_) == 1;
    }

    std::string buffer_;
    size_t at_ = 0;
    std::FILE* file_ = nullptr;
};

// A text report's cell, of which it shows at most `chars` characters: of a large object the
// statement does not hold, only as much as that needs is read. False with the error set.
bool ReportCell(Session::Impl& s, const Query& q, sqlite3_stmt* st, int c, int scale, size_t chars,
                std::string& scratch, std::string_view& text) {
    bool binary = false;
    if (sqlite3_column_type(st, c) == SQLITE_TEXT && s.KeptLob(q, c, binary)) {
        scratch.clear();
        // Four bytes at most a character, and one dropped where the read stops inside another.
        if (!s.ReadKeptLob(q, c, [&](std::string_view piece) { return scratch.append(piece), true; }, 4 * (chars + 2)))
            return false;
        text = scratch;
        return true;
    }
    text = ColumnView(st, c, scratch, scale);
    return true;
}

// Writes a text report line by line into `line`, calling lineDone() after each (which takes the
// line and leaves `line` empty or appends to it). When columns have no width of their own, one
// pass over the result measures them and keeps the cells, and the lines are written from those.
// The widest a column measured from its values becomes, in characters.
constexpr size_t kMeasuredWidth = 60;

template <class LineDone>
bool WriteReportText(Session::Impl& s, Query& q, ReportLayout& t, std::string& line, LineDone&& lineDone) {
    const size_t n = t.pick.size();
    std::vector<size_t> measured;
    std::vector<bool> isMeasured(n, false);
    for (size_t c = 0; c < n; ++c)
        if (!t.widths[c]) {
            measured.push_back(c);
            isMeasured[c] = true;
            t.widths[c] = DisplayWidth(t.headings[c]);
        }
    std::string cell;
    CellSpill spill;
    long spilledRows = 0;
    if (!measured.empty()) {
        bool spillFailed = false;
        const bool ok = ForEachRow(s, q, [&](sqlite3_stmt* st) {
            for (size_t c = 0; c < n; ++c) {
                std::string_view text;
                if (!ReportCell(s, q, st, t.pick[c], t.scales[c], isMeasured[c] ? kMeasuredWidth : t.widths[c], cell, text))
                    return false;
                if (isMeasured[c]) t.widths[c] = std::max(t.widths[c], DisplayWidth(text));
                spill.Add(text);
            }
            ++spilledRows;
            return spill.RowDone() || (spillFailed = true, false);
        });
        if (spillFailed || (ok && !spill.Rewind()))
            return s.Fail(kCodeFile, kErrorSystem, "The report's temporary file cannot be written."), false;
        if (!ok) return false;
        for (size_t c : measured) t.widths[c] = std::min(t.widths[c], kMeasuredWidth);
    }
    auto done = [&] { return lineDone(); };
    if (!t.title.empty()) {
        line += t.title;
        if (!done() || !done()) return false;
    }
    for (size_t c = 0; c < n; ++c) {
        if (c) line += "  ";
        AppendFitted(line, t.headings[c], t.widths[c], t.numeric[c]);
    }
    if (!done()) return false;
    for (size_t c = 0; c < n; ++c) {
        if (c) line += "  ";
        line.append(t.widths[c], '-');
    }
    if (!done()) return false;
    long rows = 0;
    // One row's line from its cells, each fetched by cellAt(c) into `text`; trailing blanks are dropped.
    std::string_view text;
    auto writeRow = [&](auto&& cellAt) {
        const size_t start = line.size();
        for (size_t c = 0; c < n; ++c) {
            if (c) line += "  ";
            if (!cellAt(c)) return false;
            AppendFitted(line, text, t.widths[c], t.numeric[c]);
        }
        size_t end = line.size();
        while (end > start && line[end - 1] == ' ') --end;
        line.resize(end);
        ++rows;
        return done();
    };
    if (!measured.empty()) {
        for (long r = 0; r < spilledRows; ++r)
            if (!writeRow([&](size_t) { return spill.Next(text); }))
                return rows == r ? (s.Fail(kCodeFile, kErrorSystem, "The report's temporary file cannot be read."), false)
                                 : false;
    } else {
        const bool ok = ForEachRow(s, q, [&](sqlite3_stmt* st) {
            return writeRow([&](size_t c) { return ReportCell(s, q, st, t.pick[c], t.scales[c], t.widths[c], cell, text); });
        });
        if (!ok) return false;
    }
    if (!done()) return false;
    if (!t.footing.empty()) {
        line += t.footing;
        if (!done()) return false;
    }
    line += RowCountLine(rows);
    return done();
}

// Writes an HTML report in one pass over the result; rowDone() after each row may flush `out`.
// The page's name, which a browser shows on its tab, is never empty: the form's title, else the
// report's catalogue name, else the name of the file written.
template <class RowDone, class PieceDone>
bool WriteReportHtml(Session::Impl& s, Query& q, const ReportLayout& t, const std::string& fileStem, std::string& out,
                     RowDone&& rowDone, PieceDone&& pieceDone) {
    out += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
    AppendHtml(out, !t.title.empty() ? t.title : !q.name.empty() ? q.name : fileStem);
    out += "</title></head><body>\n";
    if (!t.title.empty()) {
        out += "<h1>";
        AppendHtml(out, t.title);
        out += "</h1>\n";
    }
    out += "<table border=\"1\">\n<tr>";
    for (const auto& h : t.headings) {
        out += "<th>";
        AppendHtml(out, h);
        out += "</th>";
    }
    out += "</tr>\n";
    const size_t n = t.pick.size();
    // A row's markup around its cells, joined: before the first cell, between two, after the last.
    std::vector<std::string> between(n + 1);
    between[0] = "<tr>";
    for (size_t c = 0; c < n; ++c) {
        between[c] += t.numeric[c] ? "<td align=\"right\">" : "<td>";
        between[c + 1] = "</td>";
    }
    between[n] += "</tr>\n";
    long rows = 0;
    const bool ok = ForEachRow(s, q, [&](sqlite3_stmt* st) {
        out += between[0];
        for (size_t c = 0; c < n; ++c) {
            if (!AppendHtmlColumn(s, q, out, st, t.pick[c], t.scales[c], pieceDone)) return false;
            out += between[c + 1];
        }
        ++rows;
        return rowDone();
    });
    if (!ok) return false;
    out += "</table>\n";
    if (!t.footing.empty()) {
        out += "<p>";
        AppendHtml(out, t.footing);
        out += "</p>\n";
    }
    out += "<p>" + RowCountLine(rows) + "</p>\n</body></html>\n";
    return true;
}

// Pages of a printed report where no printer takes them (the engine without its automation
// server): text pages of a line printer's size, every copy, in the machine folder's spool.
bool SpoolPages(const PrintJob& job) {
    const std::filesystem::path dir = vyk::machine::Subfolder("spool");
    std::string safe;
    for (char c : job.options.printer) safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (safe.empty()) safe = "printer";
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    const std::filesystem::path file = dir / (safe + "-" + std::to_string(stamp) + "-" + std::to_string(::getpid()) + ".txt");
    const bool landscape = job.options.landscape;
    const std::vector<std::string> pages = job.Pages(landscape ? 48 : 66, landscape ? 132 : 80);
    std::string text;
    for (int copy = 0; copy < std::max(1, job.options.copies); ++copy)
        for (const auto& p : pages) text += p + "\f";
    return vyk::file::WriteFileWhole(file, text);
}

} // namespace

int Session::ExportDelimited(int handle, const DelimitedOptions& o) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    if (o.delimiter.empty()) return s.Fail(kCodeBadArgument, kErrorRequest, "The export needs a delimiter.");
    if (!q->opened) return s.Fail(kCodeBadArgument, kErrorRequest, "The query is not open.", "24501");
    OutFile out(o.file, o.codePage);
    if (!out) return s.Fail(kCodeFile, kErrorSystem, "The file " + o.file.string() + " cannot be written.");
    std::string& buf = out.Buffer();
    if (o.headings) {
        for (size_t c = 0; c < q->columns.size(); ++c) {
            if (c) buf += o.delimiter;
            AppendQualified(buf, q->columns[c].name.data(), q->columns[c].name.size(), o.qualifier);
        }
        buf += "\r\n";
    }
    const int n = static_cast<int>(q->columns.size());
    const std::vector<int> scales = DecimalScales(*q);
    bool writeFailed = false;
    const bool ok = ForEachRow(s, *q, [&](sqlite3_stmt* st) {
        for (int c = 0; c < n; ++c) {
            if (c) buf += o.delimiter;
            if (scales[static_cast<size_t>(c)] >= 0 && AppendDecimal(buf, st, c, scales[static_cast<size_t>(c)])) continue;
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL: break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT: AppendNumber(buf, st, c); break;
            case SQLITE_BLOB: {
                std::string placeholder;
                AppendColumnText(placeholder, st, c, SQLITE_BLOB);
                AppendQualified(buf, placeholder.data(), placeholder.size(), o.qualifier);
                break;
            }
            default: {
                bool binary = false;
                if (s.KeptLob(*q, c, binary)) {
                    buf += o.qualifier;
                    const bool read = s.ReadKeptLob(*q, c, [&](std::string_view piece) {
                        AppendDoubled(buf, piece.data(), piece.size(), o.qualifier);
                        return out.PieceDone() || (writeFailed = true, false);
                    });
                    if (!read) return false;
                    buf += o.qualifier;
                    break;
                }
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                AppendQualified(buf, t ? t : "", static_cast<size_t>(sqlite3_column_bytes(st, c)), o.qualifier);
            }
            }
        }
        buf += "\r\n";
        if (!out.RowDone()) return writeFailed = true, false;
        return true;
    });
    if (writeFailed || (ok && !out.Finish()))
        return s.Fail(kCodeFile, kErrorSystem, "The file " + o.file.string() + " cannot be written.");
    if (!ok) return -1;
    if (o.schemaSection) {
        std::vector<std::string> lines = {std::string("ColNameHeader=") + (o.headings ? "True" : "False"),
                                          "Format=" + SchemaFormat(o.delimiter),
                                          "CharacterSet=" + std::string(out.Utf8() ? "65001" : "1255")};
        if (!o.qualifier.empty()) lines.push_back("TextDelimiter=" + o.qualifier);
        for (size_t c = 0; c < q->columns.size(); ++c)
            lines.push_back("Col" + std::to_string(c + 1) + "=\"" + q->columns[c].name + "\" " +
                            SchemaType(q->columns[c].sqlType));
        if (!WriteSchemaSection(o.file, lines))
            return s.Fail(kCodeFile, kErrorSystem, "The file Schema.ini beside " + o.file.string() + " cannot be written.");
    }
    return 0;
}

int Session::ExportHtml(int handle, const std::filesystem::path& file, bool headings) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    if (!q->opened) return s.Fail(kCodeBadArgument, kErrorRequest, "The query is not open.", "24501");
    OutFile out(file, 65001);
    if (!out) return s.Fail(kCodeFile, kErrorSystem, "The file " + file.string() + " cannot be written.");
    std::string& buf = out.Buffer();
    buf += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
    AppendHtml(buf, file.stem().string());
    buf += "</title></head><body>\n<table border=\"1\">\n";
    if (headings) {
        buf += "<tr>";
        for (const auto& c : q->columns) {
            buf += "<th>";
            AppendHtml(buf, c.name);
            buf += "</th>";
        }
        buf += "</tr>\n";
    }
    const int n = static_cast<int>(q->columns.size());
    const std::vector<int> scales = DecimalScales(*q);
    bool writeFailed = false;
    auto pieceDone = [&] { return out.PieceDone() || (writeFailed = true, false); };
    const bool ok = ForEachRow(s, *q, [&](sqlite3_stmt* st) {
        buf += "<tr>";
        for (int c = 0; c < n; ++c) {
            buf += "<td>";
            if (!AppendHtmlColumn(s, *q, buf, st, c, scales[static_cast<size_t>(c)], pieceDone)) return false;
            buf += "</td>";
        }
        buf += "</tr>\n";
        if (!out.RowDone()) return writeFailed = true, false;
        return true;
    });
    buf += "</table>\n</body></html>\n";
    if (writeFailed || (ok && !out.Finish()))
        return s.Fail(kCodeFile, kErrorSystem, "The file " + file.string() + " cannot be written.");
    return ok ? 0 : -1;
}

int Session::ExportReport(int handle, const std::string& form, const std::filesystem::path& file, bool html) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    ReportLayout t;
    if (!ReadReportLayout(s, *q, form, t)) return -1;
    if (!q->opened) return s.Fail(kCodeBadArgument, kErrorRequest, "The query is not open.", "24501");
    // HTML is UTF-8; a text report is in the ANSI code page where that holds every character.
    OutFile out(file, html ? 65001 : 0);
    if (!out) return s.Fail(kCodeFile, kErrorSystem, "The file " + file.string() + " cannot be written.");
    std::string& buf = out.Buffer();
    bool writeFailed = false;
    auto flushed = [&] { return out.RowDone() || (writeFailed = true, false); };
    auto pieceDone = [&] { return out.PieceDone() || (writeFailed = true, false); };
    const bool ok = html ? WriteReportHtml(s, *q, t, file.stem().string(), buf, flushed, pieceDone)
                         : WriteReportText(s, *q, t, buf, [&] { return buf += "\r\n", flushed(); });
    if (writeFailed || (ok && !out.Finish()))
        return s.Fail(kCodeFile, kErrorSystem, "The file " + file.string() + " cannot be written.");
    return ok ? 0 : -1;
}

void Session::SetPrinterSink(PrinterSink sink) { impl_->printer = std::move(sink); }

std::vector<std::string> PrintJob::Pages(size_t fitLines, size_t fitChars) const {
    const PrintOptions& o = options;
    fitLines = std::max<size_t>(1, fitLines);
    fitChars = std::max<size_t>(1, fitChars);
    const size_t width = o.pageWidth == -1 ? 0 : o.pageWidth > 0 ? static_cast<size_t>(o.pageWidth) : fitChars;
    // The rows a line takes on paper: cut to the width, or, continuous, broken between characters.
    auto rowsOf = [&](const std::string& line) {
        std::vector<std::string> rows;
        if (width) {
            rows.push_back(Fit(line, width, false));
            return rows;
        }
        size_t start = 0, chars = 0;
        for (size_t at = 0; at < line.size(); ++at) {
            if ((static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) continue;
            if (chars == fitChars) {
                rows.push_back(line.substr(start, at - start));
                start = at;
                chars = 0;
            }
            ++chars;
        }
        rows.push_back(line.substr(start));
        return rows;
    };
    // A page never holds more lines than the paper does; "continuous" fills each sheet.
    const size_t length = o.pageLength > 0 ? std::min(fitLines, static_cast<size_t>(o.pageLength)) : fitLines;
    const size_t reserved = (o.dateTime ? 2 : 0) + (o.pageNumbers ? 2 : 0);
    const size_t headingEnd = std::min(lines.size(), headingFirst + headingCount);
    std::vector<std::string> headingRows;
    for (size_t i = headingFirst; i < headingEnd; ++i)
        for (std::string& row : rowsOf(lines[i])) headingRows.push_back(std::move(row));
    std::vector<std::string> pages;
    std::vector<std::string> pending;  // the rows of a line that the page before had no room for
    size_t next = 0;
    do {
        std::string page;
        size_t room = length > reserved ? length - reserved : 1;
        if (o.dateTime) page += stamp + "\n\n";
        // Every page after the first begins with the column headings, when they leave room for a row.
        if (!pages.empty() && next >= headingEnd && !headingRows.empty() && room > headingRows.size()) {
            for (const std::string& row : headingRows) page += row + "\n";
            room -= headingRows.size();
        }
        for (size_t n = 0; n < room && (!pending.empty() || next < lines.size()); ++n) {
            if (pending.empty()) {
                pending = rowsOf(lines[next++]);
                std::reverse(pending.begin(), pending.end());
            }
            page += pending.back() + "\n";
            pending.pop_back();
        }
        if (o.pageNumbers) page += "\nPage " + std::to_string(pages.size() + 1) + "\n";
        pages.push_back(std::move(page));
    } while (!pending.empty() || next < lines.size());
    return pages;
}

int Session::PrintReport(int handle, const PrintOptions& options) {
    Impl& s = *impl_;
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    if (options.copies < 1) return s.Fail(kCodeBadArgument, kErrorRequest, "The copy count must be at least 1.");
    ReportLayout t;
    if (!ReadReportLayout(s, *q, options.form, t)) return -1;
    PrintJob job;
    job.options = options;
    job.title = !t.title.empty() ? t.title : !q->name.empty() ? q->name : q->file;
    if (options.useFormSettings && !options.form.empty()) ApplyFormPage(t.page, job.options);
    std::string line;
    if (!WriteReportText(s, *q, t, line, [&] { return job.lines.push_back(std::move(line)), line.clear(), true; }))
        return -1;
    // The title and the blank line after it come first; the column headings and their rule follow.
    job.headingFirst = t.title.empty() ? 0 : 2;
    job.headingCount = std::min<size_t>(2, job.lines.size() > job.headingFirst ? job.lines.size() - job.headingFirst : 0);
    if (job.options.dateTime) {
        const std::time_t now = std::time(nullptr);
        char buf[32];
        std::tm tm{};
        localtime_r(&now, &tm);
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
        job.stamp = buf;
    }
    const PrinterSink& sink = s.printer ? s.printer : PrinterSink(SpoolPages);
    if (!sink(job)) return s.Fail(kCodeFile, kErrorSystem, "The report cannot be printed on " + options.printer + ".");
    return 0;
}

} // namespace vyk::vykwin

namespace vyk::vykwin {
namespace {

const char* SqlDeclaration(int sqlType) {
    switch (sqlType & ~1) {
    case 492: return "BIGINT";
    case 496: return "INTEGER";
    case 500: return "SMALLINT";
    case 480: return "DOUBLE";
    case 484: return "DECIMAL";
    case 384: return "DATE";
    case 388: return "TIME";
    case 392: return "TIMESTAMP";
    case 452: return "CHAR";
    case 404: return "BLOB";
    default: return "VARCHAR";
    }
}

// The widths, precisions and scales an embedded server's statement declares for its columns
// ("DECIMAL(10,2)", "VARCHAR(40)"), for a table made of its rows on a remote server.
std::vector<remote::ColumnInfo> DeclaredColumns(sqlite3_stmt* st) {
    std::vector<remote::ColumnInfo> out(static_cast<size_t>(sqlite3_column_count(st)));
    for (size_t c = 0; c < out.size(); ++c) {
        const char* declared = sqlite3_column_decltype(st, static_cast<int>(c));
        const std::string text = declared ? declared : "";
        const size_t open = text.find('(');
        if (open == std::string::npos) continue;
        int first = 0, second = 0;
        if (std::sscanf(text.c_str() + open, "(%d , %d)", &first, &second) < 1 || first <= 0) continue;
        out[c].length = first;
        out[c].precision = first;
        out[c].scale = second;
    }
    return out;
}

// A remote target keeps the table on its server, under the schema named or the signed-on user's.
int SaveAsRemoteTable(Session::Impl& s, Query& q, const std::string& table, bool replace, Session::Impl& t,
                      long commitScope, long& rows) {
    if (!t.BeginWork()) return s.Fail(t.error.code, t.error.type, t.error.text, t.error.sqlState);
    auto fail = [&](const remote::Failure& f) { return s.Fail(f.sqlCode, kErrorSql, f.text, f.sqlState); };
    // The source's columns are known once it was opened.
    if (!q.opened) return s.Fail(kCodeBadArgument, kErrorRequest, "The query is not open.", "24501");
    const std::unique_ptr<RemoteTableWriter> writer = t.remote->NewTableWriter();
    remote::Failure failure;
    const std::vector<remote::ColumnInfo> declared = DeclaredColumns(q.stmt.get());
    if (!writer->Begin(table, q.columns, s.remote ? s.remote->DescribedColumns(q.handle) : &declared, replace, failure))
        return fail(failure);
    const int n = static_cast<int>(q.columns.size());
    std::vector<Value> row(static_cast<size_t>(n));
    const bool ok = ForEachRow(s, q, [&](sqlite3_stmt* st) {
        for (int c = 0; c < n; ++c)
            if (!s.RowValue(q, st, c, row[static_cast<size_t>(c)])) return false;
        if (!writer->Add(row, failure)) return fail(failure), false;
        ++rows;
        if (commitScope > 0 && rows % commitScope == 0 && &t != &s && (t.Commit() != 0 || !t.BeginWork()))
            return s.Fail(t.error.code, t.error.type, t.error.text, t.error.sqlState), false;
        return true;
    });
    if (!ok) return -1;
    if (t.Commit() != 0) return s.Fail(t.error.code, t.error.type, t.error.text, t.error.sqlState);
    return 0;
}

} // namespace

int Session::SaveAsTable(int handle, const std::string& table, bool replace, Session& target, long commitScope,
                         long& rows) {
    Impl& s = *impl_;
    Impl& t = *target.impl_;
    rows = 0;
    Query* q = s.FindQuery(handle);
    if (!q) return -1;
    // A save within one server is handed the query as initialised: its rows are read here.
    if (!q->opened) {
        if (const int rc = Open(handle, 0); rc != 0) return rc;
        q = s.FindQuery(handle);
        if (!q) return -1;
    }
    if (!t.RequireSignOn()) return s.Fail(t.error.code, t.error.type, t.error.text, t.error.sqlState);
    if (t.remote) return SaveAsRemoteTable(s, *q, table, replace, t, commitScope, rows);
    const auto [owner, name] = SplitObjectName(table);
    if (name.empty() || (!owner.empty() && UpperAscii(owner) != "MAIN"))
        return s.Fail(kCodeBadArgument, kErrorRequest, "Tables are saved under the owner MAIN, not " + owner + ".");
    auto failTarget = [&](int rc) {
        t.FailSqlite(rc);
        return s.Fail(t.error.code, t.error.type, t.error.text, t.error.sqlState);
    };
    if (!t.BeginWork()) return s.Fail(t.error.code, t.error.type, t.error.text, t.error.sqlState);
    std::string create = "CREATE TABLE IF NOT EXISTS " + QuoteName(name) + "(";
    std::string insert = "INSERT INTO " + QuoteName(name) + " VALUES(";
    for (size_t c = 0; c < q->columns.size(); ++c) {
        create += (c ? ", " : "") + QuoteName(q->columns[c].name) + " " + SqlDeclaration(q->columns[c].sqlType);
        insert += (c ? ", ?" : "?") + std::to_string(c + 1);
    }
    create += ")";
    insert += ")";
    if (const int rc = sqlite3_exec(t.db, create.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK) return failTarget(rc);
    if (replace)
        if (const int rc = sqlite3_exec(t.db, ("DELETE FROM " + QuoteName(name)).c_str(), nullptr, nullptr, nullptr);
            rc != SQLITE_OK)
            return failTarget(rc);
    Statement ins(t.db, insert);
    if (!ins) return failTarget(sqlite3_errcode(t.db));
    const int n = static_cast<int>(q->columns.size());
    bool targetFailed = false;
    Value value;
    const bool ok = ForEachRow(s, *q, [&](sqlite3_stmt* st) {
        for (int c = 0; c < n; ++c) {
            if (!s.RowValue(*q, st, c, value)) return false;
            BindValue(ins.get(), c + 1, value);
        }
        const int rc = sqlite3_step(ins.get());
        sqlite3_reset(ins.get());
        if (rc != SQLITE_DONE) {
            failTarget(rc);
            return targetFailed = true, false;
        }
        ++rows;
        if (commitScope > 0 && rows % commitScope == 0 && &t != &s) {
            if (t.Commit() != 0 || !t.BeginWork()) {
                s.Fail(t.error.code, t.error.type, t.error.text, t.error.sqlState);
                return targetFailed = true, false;
            }
        }
        return true;
    });
    if (!ok) return -1;
    (void)targetFailed;
    ins = Statement();
    if (t.Commit() != 0) return s.Fail(t.error.code, t.error.type, t.error.text, t.error.sqlState);
    return 0;
}

} // namespace vyk::vykwin
