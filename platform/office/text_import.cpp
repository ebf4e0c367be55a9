// Delimited and fixed-width text into a sheet (see text_import.h).
#include "platform/office/text_import.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>

#include "platform/win32/codepage.h"

namespace vyk::office {
namespace {

std::ifstream OpenOrFail(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ModelError(1004, "'" + path + "' could not be found. Check the spelling of the file name, and verify "
                                     "that the file location is correct.");
    return in;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in = OpenOrFail(path);
    // Read in one piece: a result file can be large and is held once.
    std::string bytes;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        in.read(bytes.data(), size);
        bytes.resize(static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) throw ModelError(1004, "Cannot read the file '" + path + "'.");
    return bytes;
}

bool StartsWithBom(const std::string& bytes) { return bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0; }

// ANSI text in UTF-8. Plain ASCII reads the same in every code page and is not copied.
std::string AnsiToUtf8(std::string bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return vyk::codepage::AnsiToUtf8(bytes);
    return bytes;
}

std::string ToUtf8(std::string bytes, int origin) {
    if (StartsWithBom(bytes)) return bytes.erase(0, 3);
    if (origin == 65001) return bytes;
    return AnsiToUtf8(std::move(bytes));
}

// The lines of the text, as views into it, without their CR LF or LF.
std::vector<std::string_view> Lines(const std::string& text) {
    std::vector<std::string_view> lines;
    const std::string_view all(text);
    size_t start = 0;
    while (start < all.size()) {
        size_t nl = all.find('\n', start);
        if (nl == std::string_view::npos) nl = all.size();
        size_t end = nl;
        if (end > start && all[end - 1] == '\r') --end;
        lines.push_back(all.substr(start, end - start));
        start = nl + 1;
    }
    return lines;
}

int ColumnFormat(const TextImportOptions& o, int column) {
    for (const auto& [c, f] : o.fieldInfo)
        if (c == column) return f;
    return 1;
}

// What one import shares across its cells: the texts, held once each, and the text format's style
// for each style a cell had.
struct ImportState {
    TextPool texts;
    std::map<std::uint16_t, std::uint16_t> textStyles;
};

// A field's text in its cell: only as much as a cell keeps, a long field's block taken over
// whole rather than copied.
void PutText(Sheet& sheet, int row, int col, std::string_view text, TextBuilder* owner, const TextImportOptions& o,
             ImportState& state) {
    Cell& cell = sheet.At(row, col);
    if (o.maxCellCharacters) text = text.substr(0, CellTextBytes(text, o.maxCellCharacters));
    constexpr size_t kTakenOver = 64 * 1024;
    const bool whole = owner && text.size() == owner->View().size();
    cell.SetShared(whole && text.size() >= kTakenOver ? state.texts.Take(*owner) : state.texts.Get(text));
}

// `owner`, when given, holds the field's bytes, which the cell may take over.
void PutField(Sheet& sheet, int row, int& col, int sourceColumn, std::string_view field, TextBuilder* owner,
              const TextImportOptions& o, ImportState& state) {
    const int format = ColumnFormat(o, sourceColumn);
    if (format == 9) return;  // skipped column
    if (!field.empty()) {
        if (format == 2) {
            PutText(sheet, row, col, field, owner, o, state);
            // Text columns keep the text format, as the wizard sets it.
            Cell& cell = sheet.At(row, col);
            auto it = state.textStyles.find(cell.style);
            if (it == state.textStyles.end()) {
                if (Book* book = sheet.GetBook()) {
                    Style s = book->StyleAt(cell.style);
                    s.numberFormat = "@";
                    it = state.textStyles.emplace(cell.style, book->Intern(s)).first;
                } else {
                    it = state.textStyles.emplace(cell.style, cell.style).first;
                }
            }
            cell.style = it->second;
        } else if (std::optional<Value> v = GeneralScalar(field)) {
            sheet.SetValue(row, col, std::move(*v));
        } else {
            PutText(sheet, row, col, field, owner, o, state);
        }
    }
    ++col;
}

} // namespace

std::optional<Value> GeneralScalar(std::string_view field) {
    if (field.empty()) return Value{};
    if (field.size() <= 5) {
        std::string upper;
        for (char c : field) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper == "TRUE") return Value(true);
        if (upper == "FALSE") return Value(false);
    }
    // A number as the general format reads it: optional sign, digits with a decimal point and an
    // exponent; surrounding blanks allowed; a trailing minus or a percent sign as typed.
    size_t b = 0, e = field.size();
    while (b < e && field[b] == ' ') ++b;
    while (e > b && field[e - 1] == ' ') --e;
    std::string_view core = field.substr(b, e - b);
    if (core.empty()) return std::nullopt;
    bool percent = false, trailingMinus = false;
    if (core.back() == '%') percent = true, core.remove_suffix(1);
    else if (core.size() > 1 && core.back() == '-') trailingMinus = true, core.remove_suffix(1);
    if (core.empty()) return std::nullopt;
    for (char c : core)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    if (!std::isdigit(static_cast<unsigned char>(core.back())) && core.back() != '.') return std::nullopt;
    // A number of more digits than a cell's double holds (a 28-digit DECIMAL) stays its exact text
    // rather than being rounded to 15 digits without a word.
    const size_t mantissaEnd = std::min(core.find_first_of("eE"), core.size());
    const size_t firstSignificant = core.find_first_of("123456789");
    if (firstSignificant < mantissaEnd) {
        size_t lastSignificant = core.find_last_of("123456789", mantissaEnd - 1);
        size_t digits = 0;
        for (size_t i = firstSignificant; i <= lastSignificant; ++i) digits += std::isdigit(static_cast<unsigned char>(core[i])) ? 1 : 0;
        if (digits > 15) return std::nullopt;
    }
    errno = 0;
    const std::string number(core);
    char* end = nullptr;
    double d = std::strtod(number.c_str(), &end);
    if (!end || *end != 0 || errno == ERANGE || !std::isfinite(d)) return std::nullopt;
    if (trailingMinus) d = -d;
    if (percent) d /= 100;
    return Value(d);
}

Value GeneralValue(const std::string& field) {
    std::optional<Value> v = GeneralScalar(field);
    return v ? std::move(*v) : Value(field);
}

namespace {

// Delimited text read in pieces into the rows of a sheet: fields split at the delimiters outside
// quotes, lines at LF with the CR before it dropped, as a line-by-line reading splits them (a line
// break inside quotes ends the line too). No line is held whole; a field is held whole only where
// its cell holds it: with a cell limit, what lies past the limit is dropped as it is read, unless
// the field may still be a number (only blanks and a number's characters so far), which the
// general format reads from the whole field.
class DelimitedReader {
public:
    DelimitedReader(Sheet& sheet, const TextImportOptions& o, ImportState& state, size_t first)
        : sheet_(sheet), o_(o), state_(state), first_(first), quote_(o.textQualifier == 1 ? '"' : (o.textQualifier == 2 ? '\'' : 0)) {
        for (int c = 0; c < 256; ++c) special_[c] = IsDelimiter(static_cast<char>(c));
        special_[static_cast<unsigned char>('\n')] = special_[static_cast<unsigned char>('\r')] = true;
        if (quote_) special_[static_cast<unsigned char>(quote_)] = true;
        StartField();
    }

    // The next piece of UTF-8 text.
    void Feed(std::string_view piece) {
        size_t p = 0;
        while (p < piece.size()) {
            const char c = piece[p];
            if (!special_[static_cast<unsigned char>(c)] && !pendingCr_ && !quoteInQuotes_ && !skipDelimiters_) {
                size_t end = p + 1;
                while (end < piece.size() && !special_[static_cast<unsigned char>(piece[end])]) ++end;
                lineStarted_ = true;
                if (index_ >= first_) Add(piece.substr(p, end - p));
                p = end;
                continue;
            }
            Char(c);
            ++p;
        }
    }

    // The end of the text: its last line, when it has any byte.
    void Finish() {
        pendingCr_ = false;
        if (lineStarted_) EndLine();
    }

    // The first line is there although its byte order mark is all it had.
    void MarkLineStarted() { lineStarted_ = true; }

private:
    bool IsDelimiter(char c) const {
        return (o_.comma && c == ',') || (o_.tab && c == '\t') || (o_.semicolon && c == ';') || (o_.space && c == ' ') ||
               (o_.other && !o_.otherChar.empty() && c == o_.otherChar[0]);
    }

    // One character, with a CR kept back until the next says whether it ends the line.
    void Char(char c) {
        lineStarted_ = true;
        if (pendingCr_) {
            pendingCr_ = false;
            if (c == '\n') return EndLine();
            Unescaped('\r');
        }
        if (c == '\r') {
            pendingCr_ = true;
            return;
        }
        if (c == '\n') return EndLine();
        Unescaped(c);
    }

    // A character of the line as it stands, quotes and delimiters still to be read.
    void Unescaped(char c) {
        if (index_ < first_) return;
        if (skipDelimiters_) {
            if (IsDelimiter(c)) return;
            skipDelimiters_ = false;
        }
        if (quoteInQuotes_) {
            quoteInQuotes_ = false;
            if (c == quote_) return Add(std::string_view(&quote_, 1));
            quoted_ = false;
        } else if (quoted_) {
            if (c == quote_) quoteInQuotes_ = true;
            else Add(std::string_view(&c, 1));
            return;
        }
        if (quote_ && c == quote_ && seen_ == 0 && !wasQuoted_) {
            quoted_ = wasQuoted_ = true;
            return;
        }
        if (IsDelimiter(c)) {
            PutField(sheet_, row_, col_, source_, field_.View(), &field_, o_, state_);
            ++source_;
            StartField();
            skipDelimiters_ = o_.consecutiveDelimiter;
            return;
        }
        Add(std::string_view(&c, 1));
    }

    void StartField() {
        field_.Clear();
        seen_ = characters_ = 0;
        wasQuoted_ = dropping_ = false;
        const int format = ColumnFormat(o_, source_);
        keep_ = format == 9 ? Keep::kNothing : (o_.maxCellCharacters ? Keep::kCell : Keep::kAll);
        mayBeNumber_ = format == 1;
    }

    void Add(std::string_view text) {
        seen_ += text.size();
        if (keep_ == Keep::kNothing) return;
        if (keep_ == Keep::kCell) {
            if (mayBeNumber_)
                for (const char c : text)
                    if (!std::isdigit(static_cast<unsigned char>(c)) && std::string_view(" .+-eE%").find(c) == std::string_view::npos) {
                        mayBeNumber_ = false;
                        break;
                    }
            if (mayBeNumber_) {
                for (const char c : text) characters_ += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            } else {
                // Up to the limit's characters, with the continuation bytes of the last of them.
                if (dropping_) return;
                size_t take = 0;
                for (; take < text.size(); ++take)
                    if ((static_cast<unsigned char>(text[take]) & 0xC0) != 0x80 && characters_++ >= o_.maxCellCharacters) {
                        dropping_ = true;
                        break;
                    }
                text = text.substr(0, take);
            }
        }
        field_.Append(text);
    }

    void EndLine() {
        if (index_ >= first_) {
            PutField(sheet_, row_, col_, source_, field_.View(), &field_, o_, state_);
            ++row_;
        }
        ++index_;
        col_ = source_ = 1;
        quoted_ = quoteInQuotes_ = skipDelimiters_ = lineStarted_ = false;
        StartField();
    }

    enum class Keep { kAll, kCell, kNothing };
    Sheet& sheet_;
    const TextImportOptions& o_;
    ImportState& state_;
    const size_t first_;
    const char quote_;
    bool special_[256] = {};
    size_t index_ = 0;  // of the line, from 0
    int row_ = 1, col_ = 1, source_ = 1;
    bool lineStarted_ = false, pendingCr_ = false;
    bool quoted_ = false, quoteInQuotes_ = false, wasQuoted_ = false, skipDelimiters_ = false;
    TextBuilder field_;
    size_t seen_ = 0;        // bytes of the field read, kept or not
    size_t characters_ = 0;  // characters of the field kept, under a cell limit
    Keep keep_ = Keep::kAll;
    bool mayBeNumber_ = false, dropping_ = false;
};

} // namespace

void ImportText(Sheet& sheet, const std::string& path, const TextImportOptions& o) {
    const size_t first = o.startRow > 1 ? static_cast<size_t>(o.startRow - 1) : 0;
    int row = 1;
    ImportState state;
    if (o.dataType == 2) {
        const std::string text = ToUtf8(ReadAll(path), o.origin);
        const std::vector<std::string_view> lines = Lines(text);
        // Field starts where every line has a blank just before a column that some line fills.
        size_t width = 0;
        for (size_t i = first; i < lines.size(); ++i) width = std::max(width, lines[i].size());
        std::vector<size_t> starts{0};
        for (size_t p = 1; p < width; ++p) {
            bool blankBefore = true, filledHere = false;
            for (size_t i = first; i < lines.size() && blankBefore; ++i) {
                const std::string_view l = lines[i];
                if (p - 1 < l.size() && l[p - 1] != ' ') blankBefore = false;
                if (p < l.size() && l[p] != ' ') filledHere = true;
            }
            if (blankBefore && filledHere) starts.push_back(p);
        }
        for (size_t i = first; i < lines.size(); ++i, ++row) {
            int col = 1;
            for (size_t k = 0; k < starts.size(); ++k) {
                const size_t s = starts[k], e = k + 1 < starts.size() ? starts[k + 1] : std::string::npos;
                std::string field(s < lines[i].size() ? lines[i].substr(s, e == std::string::npos ? e : e - s) : std::string_view());
                while (!field.empty() && field.back() == ' ') field.pop_back();
                size_t lead = 0;
                while (lead < field.size() && field[lead] == ' ') ++lead;
                PutField(sheet, row, col, static_cast<int>(k) + 1, std::string_view(field).substr(lead), nullptr, o, state);
            }
        }
        return;
    }
    // Delimited text is read in pieces, so a large result file, or a long line or field of one, is
    // never held whole; its lines are counted first, so that each column of the sheet is sized once.
    std::ifstream in = OpenOrFail(path);
    {
        std::vector<char> chunk(1 << 16);
        long long lines = 1;
        while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
            lines += std::count(chunk.begin(), chunk.begin() + in.gcount(), '\n');
        sheet.ReserveRows(static_cast<int>(std::min<long long>(kMaxRows, std::max<long long>(0, lines - static_cast<long long>(first)))));
        in.clear();
        in.seekg(0);
    }
    bool utf8 = o.origin == 65001;
    DelimitedReader reader(sheet, o, state, first);
    std::vector<char> piece(kImportPiece);
    for (bool start = true; in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0; start = false) {
        std::string_view bytes(piece.data(), static_cast<size_t>(in.gcount()));
        if (start && bytes.starts_with("\xEF\xBB\xBF")) {
            bytes.remove_prefix(3);
            utf8 = true;
            reader.MarkLineStarted();
        }
        // The ANSI code page has a character a byte, so a piece converts alone.
        if (utf8 || vyk::codepage::IsAscii(bytes)) reader.Feed(bytes);
        else reader.Feed(vyk::codepage::AnsiToUtf8(bytes));
    }
    if (in.bad()) throw ModelError(1004, "Cannot read the file '" + path + "'.");
    reader.Finish();
}

} // namespace vyk::office
