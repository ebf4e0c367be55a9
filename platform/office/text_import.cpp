// Delimited and fixed-width text into a sheet (see text_import.h).
#include "platform/office/text_import.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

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

void PutText(Sheet& sheet, int row, int col, std::string_view text, const TextImportOptions& o, ImportState& state) {
    Cell& cell = sheet.At(row, col);
    if (o.maxCellCharacters) text = text.substr(0, CellTextBytes(text, o.maxCellCharacters));
    cell.SetShared(state.texts.Get(text));
}

void PutField(Sheet& sheet, int row, int& col, int sourceColumn, std::string field, const TextImportOptions& o, ImportState& state) {
    const int format = ColumnFormat(o, sourceColumn);
    if (format == 9) return;  // skipped column
    if (!field.empty()) {
        if (format == 2) {
            PutText(sheet, row, col, field, o, state);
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
        } else {
            Value v = GeneralValue(field);
            if (std::holds_alternative<std::string>(v)) PutText(sheet, row, col, std::get<std::string>(v), o, state);
            else sheet.SetValue(row, col, std::move(v));
        }
    }
    ++col;
}

} // namespace

Value GeneralValue(const std::string& field) {
    if (field.empty()) return {};
    std::string upper;
    for (char c : field) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "TRUE") return true;
    if (upper == "FALSE") return false;
    // A number as the general format reads it: optional sign, digits with a decimal point and an
    // exponent; surrounding blanks allowed; a trailing minus or a percent sign as typed.
    size_t b = 0, e = field.size();
    while (b < e && field[b] == ' ') ++b;
    while (e > b && field[e - 1] == ' ') --e;
    std::string core = field.substr(b, e - b);
    if (core.empty()) return field;
    bool percent = false, trailingMinus = false;
    if (core.back() == '%') percent = true, core.pop_back();
    else if (core.size() > 1 && core.back() == '-') trailingMinus = true, core.pop_back();
    if (core.empty()) return field;
    for (char c : core)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return field;
    if (!std::isdigit(static_cast<unsigned char>(core.back())) && core.back() != '.') return field;
    // A number of more digits than a cell's double holds (a 28-digit DECIMAL) stays its exact text
    // rather than being rounded to 15 digits without a word.
    const size_t mantissaEnd = std::min(core.find_first_of("eE"), core.size());
    const size_t firstSignificant = core.find_first_of("123456789");
    if (firstSignificant < mantissaEnd) {
        size_t lastSignificant = core.find_last_of("123456789", mantissaEnd - 1);
        size_t digits = 0;
        for (size_t i = firstSignificant; i <= lastSignificant; ++i) digits += std::isdigit(static_cast<unsigned char>(core[i])) ? 1 : 0;
        if (digits > 15) return field;
    }
    errno = 0;
    char* end = nullptr;
    double d = std::strtod(core.c_str(), &end);
    if (!end || *end != 0 || errno == ERANGE || !std::isfinite(d)) return field;
    if (trailingMinus) d = -d;
    if (percent) d /= 100;
    return d;
}

namespace {

// One line of delimited text into the row: fields split at the delimiters outside quotes.
void PutDelimitedLine(Sheet& sheet, int row, std::string_view l, const TextImportOptions& o, ImportState& state) {
    const char quote = o.textQualifier == 1 ? '"' : (o.textQualifier == 2 ? '\'' : 0);
    auto isDelimiter = [&](char c) {
        return (o.comma && c == ',') || (o.tab && c == '\t') || (o.semicolon && c == ';') || (o.space && c == ' ') ||
               (o.other && !o.otherChar.empty() && c == o.otherChar[0]);
    };
    int col = 1, source = 1;
    std::string field;
    bool quoted = false, wasQuoted = false;
    size_t p = 0;
    for (;;) {
        if (p >= l.size()) {
            PutField(sheet, row, col, source, std::move(field), o, state);
            break;
        }
        const char c = l[p];
        if (quoted) {
            if (c == quote) {
                if (p + 1 < l.size() && l[p + 1] == quote) {
                    field += quote;
                    p += 2;
                    continue;
                }
                quoted = false;
                ++p;
                continue;
            }
            field += c;
            ++p;
            continue;
        }
        if (quote && c == quote && field.empty() && !wasQuoted) {
            quoted = wasQuoted = true;
            ++p;
            continue;
        }
        if (isDelimiter(c)) {
            PutField(sheet, row, col, source, std::move(field), o, state);
            field.clear();
            wasQuoted = false;
            ++source;
            ++p;
            if (o.consecutiveDelimiter)
                while (p < l.size() && isDelimiter(l[p])) ++p;
            continue;
        }
        field += c;
        ++p;
    }
}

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
                PutField(sheet, row, col, static_cast<int>(k) + 1, field.substr(lead), o, state);
            }
        }
        return;
    }
    // Delimited text is read a line at a time, so a large result file is never held whole; its
    // lines are counted first, so that each column of the sheet is sized once.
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
    std::string line;
    bool utf8 = o.origin == 65001;
    for (size_t index = 0; std::getline(in, line); ++index) {
        if (index == 0 && StartsWithBom(line)) line.erase(0, 3), utf8 = true;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (index < first) continue;
        PutDelimitedLine(sheet, row++, utf8 ? line : AnsiToUtf8(std::move(line)), o, state);
        line.clear();
    }
    if (in.bad()) throw ModelError(1004, "Cannot read the file '" + path + "'.");
}

} // namespace vyk::office
