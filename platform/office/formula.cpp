// Formulas of the workbook model: R1C1 to A1 rewriting and a small evaluator for the arithmetic,
// references and aggregate functions (SUBTOTAL and its family) that the stand-ins write.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/office/workbook_model.h"

namespace vyk::office {
namespace {

// Rewrites formula text and evaluates it against a sheet. R1C1ToA1 and ShiftRowReferences scan the
// text once, copy string literals unchanged and replace what reads as a reference. Evaluate runs a
// recursive-descent Parser that computes while it parses: each precedence level calls the next
// tighter one, and an area stays unread in its Operand until Scalar or Collect needs its cells.
// Two exceptions end a parse early: Fail becomes an error value as the result, and Unknown becomes
// no result, on which CellValue falls back to what the cell stores.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Reads "[n]" or "n" after R or C; sets absolute and the number. Returns characters used.
size_t ReadOffset(std::string_view t, size_t i, bool& present, bool& relative, long& n) {
    // "[-2]" gives a relative n of -2 and returns 4; "5" gives an absolute n of 5 and returns 1.
    // With nothing readable the result is 0 and present stays false, which R1C1ToA1 takes as the
    // formula's own row or column.
    present = relative = false;
    n = 0;
    if (i < t.size() && t[i] == '[') {
        size_t j = i + 1;
        bool neg = false;
        if (j < t.size() && (t[j] == '-' || t[j] == '+')) neg = t[j++] == '-';
        size_t d = j;
        while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) n = n * 10 + (t[j++] - '0');
        if (j == d || j >= t.size() || t[j] != ']') return 0;
        if (neg) n = -n;
        present = relative = true;
        return j + 1 - i;
    }
    size_t j = i;
    while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) n = n * 10 + (t[j++] - '0');
    if (j > i) present = true;
    return j - i;
}

} // namespace

// Relative parts are resolved against the cell at row, col. For row 5, column 3, "R[-1]C" becomes
// "C4" and "R2C[1]" becomes "D$2": an absolute number gets the "$", an offset or an omitted number
// does not.
std::string R1C1ToA1(std::string_view f, int row, int col) {
    std::string out;
    size_t i = 0;
    bool inString = false;
    while (i < f.size()) {
        const char ch = f[i];
        if (ch == '"') {
            // A doubled quote inside a literal flips this twice, so the scan is still inside the
            // literal afterwards.
            inString = !inString;
            out += ch;
            ++i;
            continue;
        }
        // The R must begin a word; otherwise the tail of a name such as "VAR1C1" would be
        // rewritten.
        const bool boundary = i == 0 || !IsNameChar(f[i - 1]);
        if (!inString && boundary && (ch == 'R' || ch == 'r')) {
            bool rp, rr, cp, cr;
            long rn, cn;
            size_t j = i + 1;
            j += ReadOffset(f, j, rp, rr, rn);
            if (j < f.size() && (f[j] == 'C' || f[j] == 'c')) {
                size_t k = j + 1;
                k += ReadOffset(f, k, cp, cr, cn);
                // A name like "RC2D" or a function "ROUND(" is not a reference.
                if (k >= f.size() || !IsNameChar(f[k]) ) {
                    if (k < f.size() && f[k] == '(') {
                        // a function whose name happens to look like a reference
                    } else {
                        const long r = !rp ? row : (rr ? row + rn : rn);
                        const long c = !cp ? col : (cr ? col + cn : cn);
                        // An offset can lead off the sheet: "R[-1]C" in row 1 gives row 0, hence
                        // "#REF!".
                        if (r < 1 || c < 1 || r > kMaxRows || c > kMaxColumns) {
                            out += "#REF!";
                        } else {
                            out += ((cp && !cr) ? "$" : "") + ColumnName(static_cast<int>(c)) + ((rp && !rr) ? "$" : "") +
                                   std::to_string(r);
                        }
                        i = k;
                        continue;
                    }
                }
            }
        }
        out += ch;
        ++i;
    }
    return out;
}

// fn uses SUBTOTAL's numbering, 1 to 11. n holds just the numbers, while nonEmpty serves the count
// of filled values. With no numbers, sum, product, maximum and minimum are 0, and the average and
// the variances are #DIV/0!.
Value Aggregate(int fn, const std::vector<double>& n, size_t nonEmpty) {
    double sum = 0;
    for (double d : n) sum += d;
    const double k = static_cast<double>(n.size());
    auto variance = [&](bool sample) -> Value {
        // The sample form divides by k - 1 and so needs two values. For 2 and 4 the mean is 3 and
        // ss is 2, giving 2 for the sample and 1 for the population.
        if (n.size() < (sample ? 2u : 1u)) return ErrorValue{"#DIV/0!"};
        const double mean = sum / k;
        double ss = 0;
        for (double d : n) ss += (d - mean) * (d - mean);
        return ss / (sample ? k - 1 : k);
    };
    switch (fn) {
    case 1: return n.empty() ? Value{ErrorValue{"#DIV/0!"}} : Value{sum / k};
    case 2: return k;
    case 3: return static_cast<double>(nonEmpty);
    case 4: return n.empty() ? 0.0 : *std::max_element(n.begin(), n.end());
    case 5: return n.empty() ? 0.0 : *std::min_element(n.begin(), n.end());
    case 6: {
        double p = n.empty() ? 0.0 : 1.0;
        for (double d : n) p *= d;
        return p;
    }
    case 7:
    case 8: {
        Value v = variance(fn == 7);
        // The variance may be an error value instead of a number; it is then returned as it is.
        if (const double* d = std::get_if<double>(&v)) return std::sqrt(*d);
        return v;
    }
    case 9: return sum;
    case 10: return variance(true);
    case 11: return variance(false);
    default: return ErrorValue{"#VALUE!"};
    }
}

// Adjusts row numbers for rows inserted at row (delta above 0) or removed from it (below 0). With
// row 5 and delta 2, "A4+A5" becomes "A4+A7". With delta -2, rows 5 and 6 are gone, so "A5"
// becomes "#REF!" and "A7" becomes "A5". A "$" does not hold a row in place.
std::string ShiftRowReferences(std::string_view f, int row, int delta) {
    std::string out;
    size_t i = 0;
    bool inString = false;
    while (i < f.size()) {
        const char ch = f[i];
        if (ch == '"') inString = !inString;
        // Text after "!" does not count as a start, so the cell in "Data!A5", which lies on a
        // named sheet, is copied unchanged.
        const bool boundary = i == 0 || !(IsNameChar(f[i - 1]) || f[i - 1] == '$' || f[i - 1] == '!');
        if (inString || !boundary || !(std::isalpha(static_cast<unsigned char>(ch)) || ch == '$')) {
            out += ch;
            ++i;
            continue;
        }
        // A cell reference: [$]letters[$]digits, not followed by a name character or "(".
        size_t j = i;
        if (f[j] == '$') ++j;
        const size_t letters = j;
        while (j < f.size() && std::isalpha(static_cast<unsigned char>(f[j])) && j - letters < 3) ++j;
        const size_t lettersEnd = j;
        if (j < f.size() && f[j] == '$') ++j;
        const size_t digits = j;
        // Eight digits at most keep r within a 32-bit long. A ninth stays unread and, being a name
        // character, makes isRef false.
        long r = 0;
        while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])) && j - digits < 8) r = r * 10 + (f[j++] - '0');
        const bool isRef = lettersEnd > letters && j > digits && r >= 1 &&
                           (j >= f.size() || !(IsNameChar(f[j]) || f[j] == '(' || f[j] == '!'));
        if (!isRef) {
            // A name or function: copy it whole so its tail is not read as a reference.
            size_t k = i + 1;
            while (k < f.size() && (IsNameChar(f[k]) || f[k] == '$')) ++k;
            out.append(f.substr(i, k - i));
            i = k;
            continue;
        }
        long moved = r;
        if (r >= row) {
            if (delta < 0 && r < row - delta) moved = -1;
            else moved = r + delta;
        }
        // The letters and "$" marks come from the original text and just the digits change:
        // "$B$10" moved by 1 becomes "$B$11".
        if (moved < 1 || moved > kMaxRows) out += "#REF!";
        else out.append(f.substr(i, digits - i)).append(std::to_string(moved));
        i = j;
    }
    return out;
}

// Translates a caller's function constant to the number Aggregate takes. 0 means no match, and
// Aggregate answers 0 with #VALUE!.
int SubtotalNumber(int f) {
    switch (f) {
    case -4157: return 9;
    case -4112: return 3;
    case -4136: return 4;
    case -4139: return 5;
    case -4106: return 1;
    case -4149: return 6;
    case -4113: return 2;
    case -4155: return 7;
    case -4156: return 8;
    case -4164: return 10;
    case -4165: return 11;
    default: return 0;
    }
}

namespace {

struct Unknown {};  // a construct the evaluator does not compute
struct Fail {
    ErrorValue error;
};

// Either an unread area (isRange) or a computed value. Keeping the area lets SUM walk a whole
// range, while arithmetic reduces the same operand to one cell through Scalar.
struct Operand {
    bool isRange = false;
    Area area;
    Value value;
};

class Parser {
public:
    Parser(const Sheet& sheet, std::string_view text, int depth) : sheet_(sheet), t_(text), depth_(depth) {}

    Value Run() {
        Operand o = Comparison();
        Skip();
        // Text left over, as in "1 2", means the grammar did not cover the formula, so the value
        // computed so far is not used.
        if (i_ != t_.size()) throw Unknown{};
        return Scalar(o);
    }

private:
    void Skip() {
        while (i_ < t_.size() && t_[i_] == ' ') ++i_;
    }
    bool Eat(char c) {
        Skip();
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    Value CellValue(int r, int c) const {
        const Cell* cell = sheet_.Find(r, c);
        if (!cell) return {};
        // Following a reference into another formula adds one to the depth. At 64 the stored value
        // is taken instead, which stops formulas that refer to themselves, directly or in a
        // circle.
        if (cell->Formula() && depth_ < 64) {
            if (auto v = Evaluate(sheet_, *cell->Formula(), r, c, depth_ + 1)) return *v;
        }
        return cell->GetValue();
    }

    Value Scalar(const Operand& o) const {
        if (!o.isRange) return o.value;
        // An area of one cell stands for its value, so "A1:A1+1" computes, while "A1:A2+1" gives
        // #VALUE!.
        if (o.area.Rows() == 1 && o.area.Columns() == 1) return CellValue(o.area.row1, o.area.col1);
        throw Fail{{"#VALUE!"}};
    }

    double Number(const Operand& o) const {
        Value v = Scalar(o);
        if (const double* d = std::get_if<double>(&v)) return *d;
        if (const bool* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
        if (IsEmpty(v)) return 0;
        if (const auto* e = std::get_if<ErrorValue>(&v)) throw Fail{*e};
        // Text counts as a number when strtod uses all of it: "12" works, while "12x" and an empty
        // text give #VALUE!. An empty cell has already returned 0 above.
        const std::string& s = std::get<std::string>(v);
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        if (end && *end == 0 && !s.empty()) return d;
        throw Fail{{"#VALUE!"}};
    }

    Operand Comparison() {
        Operand a = Concat();
        for (;;) {
            Skip();
            std::string op;
            // The two-character operators come first, or "<=" would be read as "<" followed by a
            // stray "=". At the end of the text substr yields an empty view, which matches none of
            // them.
            if (t_.substr(i_, 2) == "<=" || t_.substr(i_, 2) == ">=" || t_.substr(i_, 2) == "<>") op = std::string(t_.substr(i_, 2));
            else if (i_ < t_.size() && (t_[i_] == '=' || t_[i_] == '<' || t_[i_] == '>')) op = std::string(1, t_[i_]);
            if (op.empty()) return a;
            i_ += op.size();
            Operand b = Concat();
            const Value x = Scalar(a), y = Scalar(b);
            int c;
            // Index 1 is the double alternative. Any other pair compares as upper-cased text, so
            // "abc"="ABC" is true.
            if (x.index() == 1 && y.index() == 1) {
                const double p = std::get<double>(x), q = std::get<double>(y);
                c = p < q ? -1 : (p > q ? 1 : 0);
            } else {
                const std::string p = Upper(ValueText(x)), q = Upper(ValueText(y));
                c = p < q ? -1 : (p > q ? 1 : 0);
            }
            bool r = op == "=" ? c == 0 : op == "<>" ? c != 0 : op == "<" ? c < 0 : op == ">" ? c > 0 : op == "<=" ? c <= 0 : c >= 0;
            a = Operand{false, {}, Value{r}};
        }
    }
    Operand Concat() {
        Operand a = Additive();
        while (Eat('&')) {
            Operand b = Additive();
            a = Operand{false, {}, Value{ValueText(Scalar(a)) + ValueText(Scalar(b))}};
        }
        return a;
    }
    Operand Additive() {
        Operand a = Term();
        for (;;) {
            if (Eat('+')) a = Operand{false, {}, Value{Number(a) + Number(Term())}};
            else if (Eat('-')) a = Operand{false, {}, Value{Number(a) - Number(Term())}};
            else return a;
        }
    }
    Operand Term() {
        Operand a = Power();
        for (;;) {
            if (Eat('*')) a = Operand{false, {}, Value{Number(a) * Number(Power())}};
            else if (Eat('/')) {
                // An empty cell reads as 0, so dividing by one gives #DIV/0! too, where plain C++
                // division would yield an infinity or NaN.
                const double d = Number(Power());
                if (d == 0) throw Fail{{"#DIV/0!"}};
                a = Operand{false, {}, Value{Number(a) / d}};
            } else return a;
        }
    }
    // The sign binds tighter than "^" and the operator groups from the left: "-2^2" is 4 and
    // "2^3^2" is 64.
    Operand Power() {
        Operand a = Unary();
        while (Eat('^')) a = Operand{false, {}, Value{std::pow(Number(a), Number(Unary()))}};
        return a;
    }
    Operand Unary() {
        if (Eat('-')) return Operand{false, {}, Value{-Number(Unary())}};
        if (Eat('+')) return Unary();
        return Primary();
    }

    // Moves i_ only on success, so after nullopt the caller can read the same text as a name.
    std::optional<std::pair<int, int>> CellRef() {
        size_t j = i_;
        if (j < t_.size() && t_[j] == '$') ++j;
        size_t l = j;
        long col = 0;
        // Column letters are digits in base 26 counted from A = 1: "AB" is 1 * 26 + 2 = 28.
        while (j < t_.size() && std::isalpha(static_cast<unsigned char>(t_[j])) && j - l < 3)
            col = col * 26 + (std::toupper(static_cast<unsigned char>(t_[j++])) - 'A' + 1);
        if (j == l) return std::nullopt;
        if (j < t_.size() && t_[j] == '$') ++j;
        size_t d = j;
        long row = 0;
        while (j < t_.size() && std::isdigit(static_cast<unsigned char>(t_[j])) && j - d < 8) row = row * 10 + (t_[j++] - '0');
        if (j == d || row < 1 || row > kMaxRows || col > kMaxColumns) return std::nullopt;
        // What follows decides: "LOG10(" begins like a cell but is a function call, so it is
        // refused here and read as a name.
        if (j < t_.size() && (IsNameChar(t_[j]) || t_[j] == '(' || t_[j] == '!')) return std::nullopt;
        i_ = j;
        return std::make_pair(static_cast<int>(row), static_cast<int>(col));
    }

    Operand Primary() {
        Skip();
        if (i_ >= t_.size()) throw Unknown{};
        const char ch = t_[i_];
        if (ch == '(') {
            ++i_;
            Operand o = Comparison();
            if (!Eat(')')) throw Unknown{};
            return o;
        }
        if (ch == '"') {
            std::string s;
            ++i_;
            for (;;) {
                if (i_ >= t_.size()) throw Unknown{};
                if (t_[i_] == '"') {
                    // Two quotes in a row stand for one quote in the text: "a""b" reads as a"b.
                    if (i_ + 1 < t_.size() && t_[i_ + 1] == '"') {
                        s += '"';
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                s += t_[i_++];
            }
            return Operand{false, {}, Value{s}};
        }
        if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '.') {
            char* end = nullptr;
            // strtod needs a terminated string, which a string_view does not promise, hence the
            // copy.
            const std::string rest(t_.substr(i_));
            const double d = std::strtod(rest.c_str(), &end);
            i_ += static_cast<size_t>(end - rest.c_str());
            return Operand{false, {}, Value{d}};
        }
        const size_t save = i_;
        // Tried before names. "TRUE" gets past this because no digits follow its first three
        // letters.
        if (auto a = CellRef()) {
            Area area{a->first, a->second, a->first, a->second};
            Skip();
            if (i_ < t_.size() && t_[i_] == ':') {
                ++i_;
                Skip();
                auto b = CellRef();
                if (!b) throw Unknown{};
                // The corners may come in any order; "B3:A1" is stored as A1:B3, since Collect
                // walks from the lower to the higher row and column.
                area = Area{std::min(a->first, b->first), std::min(a->second, b->second), std::max(a->first, b->first),
                            std::max(a->second, b->second)};
            }
            return Operand{true, area, {}};
        }
        i_ = save;
        size_t j = i_;
        while (j < t_.size() && IsNameChar(t_[j])) ++j;
        const std::string name = Upper(t_.substr(i_, j - i_));
        i_ = j;
        if (name == "TRUE" || name == "FALSE") {
            if (Eat('(')) {
                if (!Eat(')')) throw Unknown{};
            }
            return Operand{false, {}, Value{name == "TRUE"}};
        }
        // A name without an argument list, such as a defined name or the sheet in "Data!A1", is
        // not computed.
        if (!Eat('(')) throw Unknown{};
        std::vector<Operand> args;
        if (!Eat(')')) {
            do args.push_back(Comparison());
            while (Eat(','));
            if (!Eat(')')) throw Unknown{};
        }
        return Operand{false, {}, Call(name, args)};
    }

    // The values an aggregate sees: numbers from ranges (texts and empty cells skipped, unless
    // counting all), values given directly as numbers.
    struct Collected {
        std::vector<double> numbers;
        // Includes texts and booleans, which is how COUNTA differs from COUNT.
        size_t nonEmpty = 0;
    };
    void Collect(const Operand& o, Collected& out, bool subtotal, bool skipHidden) const {
        if (!o.isRange) {
            // Values written as arguments are treated differently from cells: SUM(TRUE,2) is 3,
            // but a cell holding TRUE adds nothing to a sum over its range.
            const Value& v = o.value;
            if (!IsEmpty(v)) ++out.nonEmpty;
            if (const double* d = std::get_if<double>(&v)) out.numbers.push_back(*d);
            else if (const bool* b = std::get_if<bool>(&v)) out.numbers.push_back(*b ? 1 : 0);
            else if (const auto* e = std::get_if<ErrorValue>(&v)) throw Fail{*e};
            return;
        }
        const Area& a = o.area;
        // Stops at the rows the sheet stores, so a range down a whole column does not visit the
        // blank rest.
        const int lastRow = std::min(a.row2, sheet_.StoredRows());
        for (int r = a.row1; r <= lastRow; ++r) {
            if (skipHidden) {
                const RowInfo* ri = sheet_.FindRow(r);
                if (ri && ri->hidden) continue;
            }
            const int lastCol = std::min(a.col2, sheet_.StoredColumns(r));
            for (int c = a.col1; c <= lastCol; ++c) {
                const Cell* cell = sheet_.Find(r, c);
                if (!cell || !cell->HasContent()) continue;
                // SUBTOTAL leaves out the totals below it (a grand total of a break report among
                // them), so nested totals are not counted twice.
                if (subtotal && cell->Formula()) {
                    // The name is looked for anywhere in the formula, so a cell with
                    // SUBTOTAL(9,A1:A3)*2 is left out as well.
                    const std::string f = Upper(*cell->Formula());
                    if (f.find("SUBTOTAL(") != std::string::npos || f.find("GRANDTOTAL(") != std::string::npos) continue;
                }
                const Value v = CellValue(r, c);
                if (IsEmpty(v)) continue;
                ++out.nonEmpty;
                if (const double* d = std::get_if<double>(&v)) out.numbers.push_back(*d);
                else if (const auto* e = std::get_if<ErrorValue>(&v)) throw Fail{*e};
            }
        }
    }

    // The qualified call is needed because this member hides the namespace function of the same
    // name.
    static Value Aggregate(int fn, const Collected& c) { return vyk::office::Aggregate(fn, c.numbers, c.nonEmpty); }

    Value Call(const std::string& name, const std::vector<Operand>& args) {
        static const std::pair<const char*, int> kFunctions[] = {
            {"AVERAGE", 1}, {"COUNT", 2}, {"COUNTA", 3}, {"MAX", 4}, {"MIN", 5}, {"PRODUCT", 6},
            {"STDEV", 7},   {"STDEVP", 8}, {"SUM", 9},   {"VAR", 10}, {"VARP", 11},
        };
        if (name == "SUBTOTAL") {
            if (args.size() < 2) throw Fail{{"#VALUE!"}};
            int fn = static_cast<int>(Number(args[0]));
            // Numbers from 101 to 111 repeat 1 to 11 without hidden rows: 109 sums like 9 but
            // skips them. 100 and 112 both end in #VALUE!.
            const bool skipHidden = fn > 100;
            if (skipHidden) fn -= 100;
            if (fn < 1 || fn > 11) throw Fail{{"#VALUE!"}};
            Collected c;
            for (size_t i = 1; i < args.size(); ++i) {
                if (!args[i].isRange) throw Fail{{"#VALUE!"}};
                Collect(args[i], c, true, skipHidden);
            }
            return Aggregate(fn, c);
        }
        for (const auto& [fname, fn] : kFunctions)
            if (name == fname) {
                Collected c;
                for (const Operand& a : args) Collect(a, c, false, false);
                return Aggregate(fn, c);
            }
        throw Unknown{};
    }

    // Sheet and text are borrowed, not copied, so both must stay alive and unchanged while the
    // parser runs.
    const Sheet& sheet_;
    std::string_view t_;
    size_t i_ = 0;
    int depth_;
};

} // namespace

// The text must come without a leading "=", which the parser does not accept and answers with
// nullopt. depth is the nesting level that CellValue passes on.
std::optional<Value> Evaluate(const Sheet& sheet, std::string_view formula, int row, int col, int depth) {
    (void)row;
    (void)col;
    try {
        return Parser(sheet, formula, depth).Run();
    } catch (const Fail& f) {
        return Value{f.error};
    } catch (const Unknown&) {
        return std::nullopt;
    }
}


} // namespace vyk::office
