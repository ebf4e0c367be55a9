// The workbook model's cells, sheets, regions, sorting, subtotals, outline and pivot tables.
#include "platform/office/workbook_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <map>
#include <set>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vyk::office {
namespace {

// Upper-cases byte by byte, so in the default C locale only ASCII letters fold and the bytes of
// multi-byte UTF-8 characters stay as they are. The cast to unsigned char is needed because
// toupper is undefined for negative char values.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Sort classes: numbers, texts, logical values, errors; empty cells apart.
int SortClass(int valueKind) {
    switch (valueKind) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    // An empty kind ranks behind all others here, but Sort and the pivot keys settle emptiness
    // themselves before they compare.
    default: return 4;
    }
}

// Sort order of two cells of one class, texts without regard to case.
int CompareForSort(const Cell& a, const Cell& b) {
    const int ca = SortClass(a.ValueKind()), cb = SortClass(b.ValueKind());
    // Cells of different classes are ordered by class alone, so the number 900 comes before the
    // text "1".
    if (ca != cb) return ca < cb ? -1 : 1;
    switch (ca) {
    case 0: {
        const double x = a.Number(), y = b.Number();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 1: {
        const std::string_view x = a.Text(), y = b.Text();
        const size_t n = std::min(x.size(), y.size());
        for (size_t i = 0; i < n; ++i) {
            const int p = std::toupper(static_cast<unsigned char>(x[i])), q = std::toupper(static_cast<unsigned char>(y[i]));
            if (p != q) return p < q ? -1 : 1;
        }
        // When one text is a prefix of the other, the shorter comes first: "North" before
        // "Northeast".
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    case 2: return static_cast<int>(a.Logical()) - static_cast<int>(b.Logical());
    // Errors all compare equal to one another, so the stable sort in Sort leaves them in the order
    // they had.
    default: return 0;
    }
}

// Wraps both values in temporary cells so that values and stored cells share one ordering rule.
// The pivot keys depend on this.
int CompareForSort(const Value& a, const Value& b) {
    Cell x, y;
    x.SetValue(a);
    y.SetValue(b);
    return CompareForSort(x, y);
}

// A formula whose result is an empty text counts as empty here, although HasContent reports true
// for its cell. Sort therefore sends such rows to the end with the truly blank ones.
bool IsEmptyCell(const Cell& c) { return c.ValueKind() == 0 || (c.ValueKind() == 2 && c.Text().empty()); }

// The label word the subtotal command writes after a group's value, and its grand total.
struct SubtotalWords {
    int function;
    const char* word;
};
constexpr SubtotalWords kSubtotalWords[] = {
    {-4157, "Total"}, {-4112, "Count"},  {-4106, "Average"}, {-4136, "Max"},    {-4139, "Min"},   {-4149, "Product"},
    {-4113, "Count"}, {-4155, "StdDev"}, {-4156, "StdDevp"}, {-4164, "Var"},    {-4165, "Varp"},
};

const char* SubtotalWord(int function) {
    for (const auto& w : kSubtotalWords)
        if (w.function == function) return w.word;
    // A function code that is not in the table is labelled like a sum.
    return "Total";
}

} // namespace

// An empty text and no value at all are treated alike, which matches Cell::SetValue: it stores
// nothing for an empty text.
bool IsEmpty(const Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return true;
    if (const auto* s = std::get_if<std::string>(&v)) return s->empty();
    return false;
}

std::string ValueText(const Value& v) {
    // The case numbers are the positions of the alternatives in Value, the same numbering that
    // Cell::ValueKind returns. Reordering the variant would break both.
    switch (v.index()) {
    case 1: {
        const double d = std::get<double>(v);
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.0f", d);
            return buf;
        }
        char buf[40];
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3 rather
        // than 0.30000000000000004.
        std::snprintf(buf, sizeof buf, "%.15g", d);
        return buf;
    }
    case 2: return std::get<std::string>(v);
    case 3: return std::get<bool>(v) ? "TRUE" : "FALSE";
    case 4: return std::get<ErrorValue>(v).text;
    default: return {};
    }
}

// Renders only a small part of the number format language: decimals, thousands grouping, percent,
// a negative section and literal characters. Whatever is not a finite number, and any number under
// an empty or General format, goes to ValueText unchanged.
std::string FormattedText(const Value& v, const std::string& numberFormat) {
    const double* number = std::get_if<double>(&v);
    if (!number || numberFormat.empty() || numberFormat == "General" || !std::isfinite(*number)) return ValueText(v);
    // The section that applies: the second one (when there is one) for a negative number.
    std::string section = numberFormat;
    const size_t semi = numberFormat.find(';');
    const bool negativeSection = *number < 0 && semi != std::string::npos;
    if (semi != std::string::npos) section = negativeSection ? numberFormat.substr(semi + 1) : numberFormat.substr(0, semi);
    const size_t dot = section.find('.');
    // Decimals are the run of 0 and # straight after the point, so "0.00" gives 2. A # counts like
    // a 0 here and prints its digit even when that is zero.
    int decimals = 0;
    if (dot != std::string::npos)
        for (size_t i = dot + 1; i < section.size() && (section[i] == '0' || section[i] == '#'); ++i) ++decimals;
    const bool grouped = section.find(',') != std::string::npos;
    const bool percent = section.find('%') != std::string::npos;
    double shown = percent ? *number * 100 : *number;
    // The negative section expresses the sign itself, for example with parentheses, so the number
    // loses its minus. Without such a section, the minus stays in the printed digits.
    if (negativeSection) shown = -shown;
    // The largest double has 309 digits before the point, so the buffer leaves room for the sign
    // and a good number of decimals; snprintf cuts off anything longer.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, shown);
    std::string digits = buf;
    if (grouped) {
        // Grouping starts after a minus sign, so that "-123" does not become "-,123".
        const size_t start = digits[0] == '-' ? 1 : 0;
        size_t end = digits.find('.');
        if (end == std::string::npos) end = digits.size();
        // Commas go in from right to left, so an insertion never shifts a position still to be
        // handled. For 1234567 the first goes in at 4 and the second at 1, giving 1,234,567.
        for (size_t at = end; at > start + 3; at -= 3) digits.insert(at - 3, ",");
    }
    if (percent) digits += "%";
    // Literal characters of the section around the number (parentheses of a negative form).
    const size_t first = section.find_first_of("0#"), last = section.find_last_of("0#%");
    std::string out;
    for (size_t i = 0; i < section.size() && first != std::string::npos; ++i) {
        // The whole span from the first to the last placeholder is replaced by the digits at once.
        // With "#,##0;(#,##0)" and -1234 the section is "(#,##0)", the span runs from index 1 to
        // 5, and the result is "(1,234)".
        if (i == first) out += digits, i = last;
        else if (section[i] != '"' && section[i] != '\\' && section[i] != '_' && section[i] != '*') out += section[i];
    }
    // A section without any 0 or # never enters the loop, so the bare digits are returned.
    return out.empty() ? digits : out;
}

// Texts are compared with regard to case, unlike in sorting and in pivot keys. Subtotal uses this
// test, so "East" followed by "EAST" starts a new group there.
bool SameValue(const Value& a, const Value& b) {
    if (IsEmpty(a) && IsEmpty(b)) return true;
    return a == b;
}

// --- Cells -------------------------------------------------------------------------------------

namespace {

// A cell holds its pointer at 4-byte alignment, where the leak checker of a sanitised build does not
// look for pointers; what cells point to is told to it as not leaked (a cell that leaks is still
// found through the sheet that holds it).
void HeldByCells([[maybe_unused]] const void* p) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(p);
#endif
}

} // namespace

static_assert(sizeof(SharedText) == TextBuilder::kHeader, "a builder's block leaves room for the text's header");

// Texts are malloc'ed, so that a builder's block, grown by realloc, can become one.
SharedText* SharedText::Make(std::string_view text) {
    // The length is kept in 32 bits in the header, so a longer text has to be refused before the
    // cast below would cut its size short.
    if (text.size() > UINT32_MAX) throw ModelError(1004, "The text is too long for a cell.");
    // Header and characters share one block, with the characters straight after the header.
    // TextBuilder keeps the same layout, which is what lets Adopt take its block over.
    void* memory = std::malloc(sizeof(SharedText) + text.size());
    if (!memory) throw std::bad_alloc();
    HeldByCells(memory);
    auto* shared = new (memory) SharedText(static_cast<std::uint32_t>(text.size()));
    // An empty view may carry a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!text.empty()) std::memcpy(static_cast<char*>(memory) + sizeof(SharedText), text.data(), text.size());
    return shared;
}

// Turns the builder's block into a shared text without copying the characters, and leaves the
// builder empty and reusable. The size check comes first, so a refused text leaves the builder as
// it was.
SharedText* SharedText::Adopt(TextBuilder& text) {
    if (text.size_ > UINT32_MAX) throw ModelError(1004, "The text is too long for a cell.");
    // A builder that was never grown has no block to take over, so an empty text is made instead.
    if (!text.block_) return Make({});
    void* memory = std::realloc(text.block_, sizeof(SharedText) + text.size_);
    if (!memory) memory = text.block_;  // a shrink that fails leaves the block as it was
    HeldByCells(memory);
    // The builder kept the first kHeader bytes free, so the header is constructed in front of
    // characters that are already in place.
    auto* shared = new (memory) SharedText(static_cast<std::uint32_t>(text.size_));
    // The block belongs to the shared text from here on. Without this reset the builder's
    // destructor would free it a second time.
    text.block_ = nullptr;
    text.size_ = text.capacity_ = 0;
    return shared;
}

TextBuilder::~TextBuilder() { std::free(block_); }

// Makes room for at least the given number of further characters. The limit is tested by
// subtraction because adding first could overflow.
void TextBuilder::Grow(std::size_t more) {
    if (more > UINT32_MAX - size_) throw ModelError(1004, "The text is too long for a cell.");
    // Growing by half keeps repeated appends cheap: with capacity 256, size 250 and 10 more
    // wanted, the candidates are 384, 260 and 256, and 384 is taken.
    std::size_t capacity = std::max<std::size_t>({capacity_ + capacity_ / 2, size_ + more, 256});
    void* memory = std::realloc(block_, kHeader + capacity);
    // A failed realloc leaves the old block alive, and block_ still points to it, so the text
    // built so far is kept and the destructor can free it.
    if (!memory) throw std::bad_alloc();
    block_ = static_cast<char*>(memory);
    capacity_ = capacity;
}

TextPool::~TextPool() {
    // Gives up only the pool's own reference to each text; cells that added theirs through
    // SetShared keep the text alive.
    for (auto& [view, text] : texts_) text->Release();
}

// Returns the one shared copy of a text, making it on first use. The pointer is covered by the
// pool's reference, so a holder that may outlive the pool has to add its own, as SetShared does.
SharedText* TextPool::Get(std::string_view text) {
    auto it = texts_.find(text);
    if (it != texts_.end()) return it->second;
    SharedText* shared = SharedText::Make(text);
    // The key views the stored text and not the argument, whose memory belongs to the caller and
    // may be gone by the next lookup.
    texts_.emplace(shared->View(), shared);
    return shared;
}

// Does the same as Get for text collected in a builder, but a new text takes over the builder's
// block instead of copying it. Either way the builder ends up empty.
SharedText* TextPool::Take(TextBuilder& text) {
    auto it = texts_.find(text.View());
    if (it != texts_.end()) {
        // The pool already has this text, so the builder's duplicate is freed and its fields are
        // reset to keep the destructor from freeing it again.
        std::free(text.block_);
        text.block_ = nullptr;
        text.size_ = text.capacity_ = 0;
        return it->second;
    }
    SharedText* shared = SharedText::Adopt(text);
    texts_.emplace(shared->View(), shared);
    return shared;
}

static_assert(sizeof(Cell) == 12, "a cell is its payload, a kind and a style");

// Copies the payload bytes first and then fixes ownership by kind: a long text or an error is
// shared by one more reference, while a formula gets a box of its own, so that changing one cell's
// formula cannot change the other's.
Cell::Cell(const Cell& other) : style(other.style), kind_(other.kind_), shortSize_(other.shortSize_) {
    std::memcpy(payload_, other.payload_, sizeof payload_);
    if (kind_ == kText || kind_ == kError) SharedPtr()->AddRef();
    else if (kind_ == kFormula) Store(NewBox(FormulaBox(*other.Box())));
}

Cell& Cell::operator=(const Cell& other) {
    // The copy is built in a temporary and then moved in, so an allocation failure while copying a
    // formula leaves this cell unchanged.
    if (this != &other) *this = Cell(other);
    return *this;
}

Cell& Cell::operator=(Cell&& other) noexcept {
    if (this != &other) {
        Drop();
        std::memcpy(payload_, other.payload_, sizeof payload_);
        style = other.style;
        kind_ = other.kind_;
        shortSize_ = other.shortSize_;
        // Marking the source as empty hands its pointer over. Without it both cells would release
        // the same text or delete the same formula box.
        other.kind_ = kEmpty;
    }
    return *this;
}

// Releases what the cell owns and leaves it empty. The style is not touched, so Clear and SetValue
// keep a cell's formatting.
void Cell::Drop() noexcept {
    if (kind_ == kText || kind_ == kError) SharedPtr()->Release();
    else if (kind_ == kFormula) delete Box();
    kind_ = kEmpty;
    std::memset(payload_, 0, sizeof payload_);
}

int Cell::KindOf(const Value& v) { return static_cast<int>(v.index()); }

// Formula boxes are created here so that each one is reported to the leak checker, as the shared
// texts are.
Cell::FormulaBox* Cell::NewBox(FormulaBox box) {
    auto* p = new FormulaBox(std::move(box));
    HeldByCells(p);
    return p;
}

Value Cell::GetValue() const {
    switch (kind_) {
    case kNumber: return Load<double>();
    case kShortText: return std::string(reinterpret_cast<const char*>(payload_), shortSize_);
    case kText: return std::string(SharedPtr()->View());
    case kLogical: return payload_[0] != 0;
    case kError: return ErrorValue{std::string(SharedPtr()->View())};
    // A formula cell answers with its last computed result; the formula itself is read through
    // Formula.
    case kFormula: return Box()->value;
    default: return {};
    }
}

int Cell::ValueKind() const {
    switch (kind_) {
    case kNumber: return 1;
    case kShortText: case kText: return 2;
    case kLogical: return 3;
    case kError: return 4;
    // Callers see the kind of the result and cannot tell a formula from a plain value this way.
    // They have to ask Formula for that.
    case kFormula: return KindOf(Box()->value);
    default: return 0;
    }
}

// Gives 0 for anything that does not hold a number; texts that look like numbers are not
// converted.
double Cell::Number() const {
    if (kind_ == kNumber) return Load<double>();
    if (kind_ == kFormula) {
        if (const double* d = std::get_if<double>(&Box()->value)) return *d;
    }
    return 0;
}

// The view points into the cell, its shared text or its formula box. A short text lies in the cell
// itself, so the view becomes invalid when the cell changes or when its column grows and moves its
// cells.
std::string_view Cell::Text() const {
    switch (kind_) {
    case kShortText: return {reinterpret_cast<const char*>(payload_), shortSize_};
    case kText: case kError: return SharedPtr()->View();
    case kFormula:
        if (const auto* t = std::get_if<std::string>(&Box()->value)) return *t;
        if (const auto* e = std::get_if<ErrorValue>(&Box()->value)) return e->text;
        return {};
    default: return {};
    }
}

bool Cell::Logical() const {
    if (kind_ == kLogical) return payload_[0] != 0;
    if (kind_ == kFormula) {
        if (const bool* b = std::get_if<bool>(&Box()->value)) return *b;
    }
    return false;
}

// The value arrives by copy or move, so it survives Drop even when it was read from this very
// cell's formula box.
void Cell::SetValue(Value v) {
    Drop();
    switch (v.index()) {
    case 1: kind_ = kNumber, Store(std::get<double>(v)); break;
    case 2: {
        const std::string& t = std::get<std::string>(v);
        // An empty text is not stored: the cell stays empty and HasContent is false.
        if (t.empty()) break;
        // Texts of up to kInPlace bytes sit in the payload itself and need no allocation.
        if (t.size() <= kInPlace) {
            kind_ = kShortText;
            shortSize_ = static_cast<std::uint8_t>(t.size());
            std::memcpy(payload_, t.data(), t.size());
        } else {
            // The kind is set only after Make has succeeded, so a failed allocation leaves an
            // empty cell and not one whose kind promises a pointer. The cell takes over the
            // reference that Make gives, which is why AddRef is not called.
            Store(SharedText::Make(t));
            kind_ = kText;
        }
        break;
    }
    case 3: kind_ = kLogical, payload_[0] = std::get<bool>(v) ? 1 : 0; break;
    case 4: Store(SharedText::Make(std::get<ErrorValue>(v).text)), kind_ = kError; break;
    default: break;
    }
}

// Takes over another cell's value but neither its formula nor its style. Applied to the cell
// itself, it replaces a formula with its current result.
void Cell::SetValueOf(const Cell& other) {
    if (this == &other) {
        if (kind_ == kFormula) SetValue(Value(Box()->value));
        return;
    }
    // Only the result is copied from a formula cell. Other kinds go through ordinary assignment,
    // which shares a long text instead of duplicating it.
    if (other.kind_ == kFormula) return SetValue(other.Box()->value);
    const std::uint16_t kept = style;
    *this = other;
    style = kept;
}

void Cell::SetShared(SharedText* text) {
    const std::string_view t = text->View();
    // A short text is copied into the payload and takes no reference. Only longer ones share the
    // pooled text, so a column full of repeated long labels stores each label once.
    if (t.size() <= kInPlace) return SetValue(Value{std::string(t)});
    Drop();
    text->AddRef();
    Store(text);
    kind_ = kText;
}

void Cell::SetFormula(std::string formula, Value value) {
    // A cell that already has a formula keeps its box and only exchanges the contents, which saves
    // an allocation.
    if (kind_ == kFormula) {
        Box()->formula = std::move(formula);
        Box()->value = std::move(value);
        return;
    }
    // The box is made before the old content is dropped, so an allocation failure leaves the cell
    // as it was.
    FormulaBox* box = NewBox(FormulaBox{std::move(formula), std::move(value)});
    Drop();
    Store(box);
    kind_ = kFormula;
}

// Stores a calculation result: a formula cell keeps its formula and changes only its value, and
// any other cell simply takes the value.
void Cell::SetComputed(Value value) {
    if (kind_ == kFormula) Box()->value = std::move(value);
    else SetValue(std::move(value));
}

const std::string* Cell::Formula() const { return kind_ == kFormula ? &Box()->formula : nullptr; }

void Cell::SetFormulaText(std::string formula) {
    if (kind_ == kFormula) Box()->formula = std::move(formula);
}

void Cell::Clear() { Drop(); }

// A formula counts as content even when its result is empty. Regions, End and UsedArea rely on
// this.
bool Cell::HasContent() const { return kind_ != kEmpty; }

std::string ColumnName(int column) {
    std::string out;
    // Letters are digits from 1 to 26 without a zero, hence the n - 1. Column 28 gives B and
    // leaves 27 / 26 = 1, which gives A, so the name is AB; column 26 is Z. Zero or a negative
    // column gives an empty name.
    for (int n = column; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
    return out;
}

std::string AreaAddress(const Area& a, bool absolute) {
    const std::string d = absolute ? "$" : "";
    std::string s = d + ColumnName(a.col1) + d + std::to_string(a.row1);
    // A single cell is written without the colon part, as B2 and not B2:B2.
    if (a.row1 != a.row2 || a.col1 != a.col2) s += ":" + d + ColumnName(a.col2) + d + std::to_string(a.row2);
    return s;
}

namespace {

// One end of an area: column letters and/or a row number, each optionally with "$".
struct RefEnd {
    // Zero stands for a part that was not written, so "C" has row 0 and "7" has column 0.
    // ParseAddress tells cells, columns and rows apart by this.
    int row = 0, col = 0;
};

// Reads one end such as "$C$7", which gives column 3 and row 7. Nothing is returned when
// characters are left over, when both parts are missing, or when the row is 0.
std::optional<RefEnd> ParseRefEnd(std::string_view t) {
    RefEnd e;
    size_t i = 0;
    if (i < t.size() && t[i] == '$') ++i;
    size_t letters = 0;
    long col = 0;
    while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i]))) {
        col = col * 26 + (std::toupper(static_cast<unsigned char>(t[i])) - 'A' + 1);
        // Checking the limit at each letter also stops a long run of letters before the number
        // could overflow; the row digits are limited in the same way.
        if (col > kMaxColumns) return std::nullopt;
        ++i;
        ++letters;
    }
    if (letters && i < t.size() && t[i] == '$') ++i;
    size_t digits = 0;
    long row = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        row = row * 10 + (t[i] - '0');
        if (row > kMaxRows) return std::nullopt;
        ++i;
        ++digits;
    }
    if (i != t.size() || (!letters && !digits) || (digits && row == 0)) return std::nullopt;
    e.col = static_cast<int>(col);
    e.row = static_cast<int>(row);
    return e;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

} // namespace

// Reads a comma-separated list of areas, and a single bad part rejects the whole text. An empty
// part is bad as well, so a trailing comma or an empty text gives no result.
std::optional<std::vector<Area>> ParseAddress(std::string_view text) {
    std::vector<Area> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        const std::string part = Trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (part.empty()) return std::nullopt;
        const size_t colon = part.find(':');
        auto a = ParseRefEnd(std::string_view(part).substr(0, colon));
        // A part without a colon uses one end for both corners. A second colon stays inside the
        // second end, where ParseRefEnd rejects it.
        auto b = colon == std::string::npos ? a : ParseRefEnd(std::string_view(part).substr(colon + 1));
        if (!a || !b) return std::nullopt;
        // Both ends must be of one kind: cells, whole columns or whole rows.
        const bool aCell = a->row && a->col, bCell = b->row && b->col;
        Area area;
        if (aCell && bCell) {
            // Corners may come in any order: "C3:A1" gives the same area as "A1:C3".
            area = {std::min(a->row, b->row), std::min(a->col, b->col), std::max(a->row, b->row), std::max(a->col, b->col)};
        } else if (!a->row && !b->row && a->col && b->col && colon != std::string::npos) {
            // Whole columns and whole rows need the colon: "B:D" is accepted and "B" alone is not.
            // They span the sheet's full height or width, so callers should not visit their cells
            // one by one without a limit.
            area = {1, std::min(a->col, b->col), kMaxRows, std::max(a->col, b->col)};
        } else if (!a->col && !b->col && a->row && b->row && colon != std::string::npos) {
            area = {std::min(a->row, b->row), 1, std::max(a->row, b->row), kMaxColumns};
        } else {
            return std::nullopt;
        }
        out.push_back(area);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Returns the message to show, or nothing when the name is acceptable. It checks the form only;
// whether the name is taken is checked by Rename and AddSheet.
std::optional<std::string> SheetNameProblem(std::string_view name) {
    static const std::string kText =
        "You typed an invalid name for a sheet or chart. Make sure that:\n\n"
        "- The name that you type does not exceed 31 characters.\n"
        "- The name does not contain any of the following characters: : \\ / ? * [ or ]\n"
        "- You did not leave the name blank.";
    // Length counts characters, not bytes.
    size_t chars = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are left out, so "Übersicht"
    // counts as 9 characters although it takes 10 bytes.
    for (unsigned char c : name)
        if ((c & 0xC0) != 0x80) ++chars;
    if (chars == 0 || chars > 31) return kText;
    if (name.find_first_of("[]:*?/\\") != std::string_view::npos) return kText;
    // front and back need a name that is not empty, which the length check above has already
    // ensured.
    if (name.front() == '\'' || name.back() == '\'') return kText;
    return std::nullopt;
}

// --- Sheet --------------------------------------------------------------------------------------

void Sheet::Rename(const std::string& name) {
    if (auto problem = SheetNameProblem(name)) throw ModelError(1004, *problem);
    if (book_) {
        auto other = book_->FindSheet(name);
        // FindSheet ignores case, so the sheet may find itself. That is allowed, and it lets a
        // rename change only the case of the name.
        if (other && other.get() != this)
            throw ModelError(1004, "Cannot rename a sheet to the same name as another sheet, a referenced object "
                                   "library or a workbook referenced by Visual Basic.");
    }
    name_ = name;
}

// Returns null for a place that is not stored, since each column is only as long as its last
// stored row. The pointer stays valid only until the column grows, or rows are inserted or
// deleted.
const Cell* Sheet::Find(int row, int col) const {
    if (row < 1 || col < 1 || col > static_cast<int>(columns_.size())) return nullptr;
    const auto& column = columns_[static_cast<size_t>(col - 1)];
    if (row > static_cast<int>(column.size())) return nullptr;
    return &column[static_cast<size_t>(row - 1)];
}

void Sheet::StoreRows(int row) {
    if (row < 1 || row > kMaxRows) throw ModelError(1004, "Application-defined or object-defined error");
    if (row > static_cast<int>(rowInfo_.size())) {
        // The announced row count is used only for the first allocation; afterwards the vector
        // grows in its usual way.
        if (rowInfo_.capacity() == 0 && reserveRows_ >= row) rowInfo_.reserve(static_cast<size_t>(reserveRows_));
        rowInfo_.resize(static_cast<size_t>(row));
    }
}

// Creates the cell when it is not stored yet, along with all cells above it in the column. Growing
// a column can move its cells, so a reference or pointer into it must not be kept across another
// At call that reaches further down.
Cell& Sheet::At(int row, int col) {
    if (col < 1 || col > kMaxColumns) throw ModelError(1004, "Application-defined or object-defined error");
    StoreRows(row);
    if (col > static_cast<int>(columns_.size())) columns_.resize(static_cast<size_t>(col));
    auto& column = columns_[static_cast<size_t>(col - 1)];
    if (row > static_cast<int>(column.size())) {
        // A column grown a row at a time would double its capacity; the rows an import announced
        // are taken at once.
        if (column.capacity() == 0 && reserveRows_ >= row) column.reserve(static_cast<size_t>(reserveRows_));
        column.resize(static_cast<size_t>(row));
    }
    return column[static_cast<size_t>(row - 1)];
}

// This is only a hint about memory; it creates no rows and sets no limit.
void Sheet::ReserveRows(int rows) { reserveRows_ = std::clamp(rows, 0, kMaxRows); }

Value Sheet::GetValue(int row, int col) const {
    const Cell* c = Find(row, col);
    return c ? c->GetValue() : Value{};
}

void Sheet::SetValue(int row, int col, Value v) {
    Cell& c = At(row, col);
    c.SetValue(std::move(v));
}

void Sheet::SetFormula(int row, int col, const std::string& formulaA1) {
    Cell& c = At(row, col);
    c.SetFormula(formulaA1, Value{});
    // Evaluated with the formula in place, so that a reference to the cell itself is its own.
    auto v = Evaluate(*this, formulaA1, row, col);
    // The cell is looked up again because the evaluation ran in between. A formula that cannot be
    // evaluated shows #NAME?, yet its text stays stored.
    At(row, col).SetComputed(v ? std::move(*v) : Value{ErrorValue{"#NAME?"}});
}

void Sheet::SetEntry(int row, int col, const std::string& text) {
    // A lone "=" is stored as text. A longer entry that begins with "=" loses the sign and is
    // converted to A1 form, which is how formulas are stored.
    if (text.size() > 1 && text[0] == '=') SetFormula(row, col, R1C1ToA1(std::string_view(text).substr(1), row, col));
    else SetValue(row, col, text.empty() ? Value{} : Value{text});
}

void Sheet::Clear(int row, int col) {
    // Looks the cell up with Find and not At, so clearing a place that was never stored does not
    // enlarge the sheet. The style stays.
    if (Cell* c = const_cast<Cell*>(Find(row, col))) {
        c->Clear();
    }
}

int Sheet::StoredColumns(int row) const {
    if (row < 1 || row > StoredRows()) return 0;
    // The last column that stores the row.
    for (size_t c = columns_.size(); c > 0; --c)
        if (static_cast<int>(columns_[c - 1].size()) >= row) return static_cast<int>(c);
    return 0;
}

std::optional<Area> Sheet::UsedArea() const {
    std::optional<Area> a;
    for (size_t c = 0; c < columns_.size(); ++c)
        for (size_t r = 0; r < columns_[c].size(); ++r) {
            const Cell& cell = columns_[c][r];
            // A cell with formatting but no content still counts as used; only places with neither
            // are passed over.
            if (!cell.HasContent() && cell.style == 0) continue;
            const int row = static_cast<int>(r) + 1, col = static_cast<int>(c) + 1;
            if (!a) a = Area{row, col, row, col};
            a->row1 = std::min(a->row1, row);
            a->row2 = std::max(a->row2, row);
            a->col1 = std::min(a->col1, col);
            a->col2 = std::max(a->col2, col);
        }
    return a;
}

// Grows the area from one cell until the border around it is blank. The four directions are
// repeated until none of them grows, because a wider area has longer borders that may touch
// further cells.
Area Sheet::CurrentRegion(int row, int col) const {
    auto filled = [this](int r, int c) {
        const Cell* cell = Find(r, c);
        return cell && cell->HasContent();
    };
    Area a{row, col, row, col};
    bool grew = true;
    while (grew) {
        grew = false;
        // A border row or column grows the region when any cell along it (corners included) is
        // filled.
        auto anyInRow = [&](int r) {
            if (r < 1 || r > StoredRows()) return false;
            for (int c = std::max(1, a.col1 - 1); c <= std::min(kMaxColumns, a.col2 + 1); ++c)
                if (filled(r, c)) return true;
            return false;
        };
        auto anyInCol = [&](int c) {
            if (c < 1 || c > StoredColumnsMax()) return false;
            for (int r = std::max(1, a.row1 - 1); r <= std::min(kMaxRows, a.row2 + 1); ++r)
                if (filled(r, c)) return true;
            return false;
        };
        // Each side goes as far as it can at once: a list of many rows grows by its rows without
        // reading its columns' length again for every one.
        while (anyInRow(a.row1 - 1)) --a.row1, grew = true;
        while (anyInRow(a.row2 + 1)) ++a.row2, grew = true;
        while (anyInCol(a.col1 - 1)) --a.col1, grew = true;
        while (anyInCol(a.col2 + 1)) ++a.col2, grew = true;
    }
    return a;
}

// Moves the way Ctrl with an arrow key does in a spreadsheet: to the end of a filled run, or else
// to the next filled cell or the sheet's edge.
std::pair<int, int> Sheet::End(int row, int col, int direction) const {
    int dr = 0, dc = 0;
    switch (direction) {
    case -4121: dr = 1; break;
    case -4162: dr = -1; break;
    case -4159: dc = -1; break;
    case -4161: dc = 1; break;
    default: throw ModelError(1004, "Application-defined or object-defined error");
    }
    auto filled = [this](int r, int c) {
        const Cell* cell = Find(r, c);
        return cell && cell->HasContent();
    };
    auto inside = [](int r, int c) { return r >= 1 && c >= 1 && r <= kMaxRows && c <= kMaxColumns; };
    int r = row, c = col;
    if (!inside(r + dr, c + dc)) return {r, c};
    // A run is followed only when both the start and its neighbour are filled. From the last cell
    // of a block, the move jumps to the next block instead.
    const bool fromFilled = filled(r, c) && filled(r + dr, c + dc);
    if (fromFilled) {
        while (inside(r + dr, c + dc) && filled(r + dr, c + dc)) r += dr, c += dc;
        return {r, c};
    }
    // Jump over the gap to the next filled cell, or to the sheet's edge. Beyond the stored part
    // nothing is filled, so the walk stops there.
    const int limitRow = dr > 0 ? std::max(StoredRows(), row) + 1 : kMaxRows;
    do {
        r += dr, c += dc;
        // With rows 1 to 3 stored and a start at row 3, the limit is 4. Rows 4 and 5 are tried,
        // and passing the limit returns the last row of the sheet without walking all the way
        // there.
        if (dr > 0 && r > limitRow) return {kMaxRows, c};
        if (dc > 0 && c > StoredColumnsMax() + 1) return {r, kMaxColumns};
    } while (inside(r + dr, c + dc) && !filled(r, c));
    return {r, c};
}

void Sheet::InsertRows(int row, int count) {
    if (row < 1 || count < 1 || row > kMaxRows) return;
    // The cheap test on stored rows comes first, so the scan of all cells by UsedArea runs only
    // when the sheet is nearly full.
    if (StoredRows() + count > kMaxRows && UsedArea() && UsedArea()->row2 + count > kMaxRows)
        throw ModelError(1004, "To prevent possible loss of data, Microsoft Excel cannot shift nonblank cells off "
                               "of the worksheet.");
    if (row > StoredRows()) return;
    // Formulas are adjusted while the cells are still in their old places, and the cells
    // themselves move afterwards. DeleteRows keeps the same order.
    ShiftFormulaRows(row, count);
    // A column that ends above the insertion point has nothing to move and is left short.
    for (auto& column : columns_)
        if (static_cast<int>(column.size()) >= row) column.insert(column.begin() + (row - 1), static_cast<size_t>(count), Cell{});
    rowInfo_.insert(rowInfo_.begin() + (row - 1), static_cast<size_t>(count), RowInfo{});
    // A row inserted inside a group joins it, as the spreadsheet extends the outline.
    if (row > 1 && row - 1 + count < static_cast<int>(rowInfo_.size())) {
        const RowInfo& above = rowInfo_[static_cast<size_t>(row - 2)];
        const RowInfo& below = rowInfo_[static_cast<size_t>(row - 1 + count)];
        // The lower of the two neighbouring levels is used: between levels 2 and 2 the new row
        // gets 2, and between 2 and 1 it gets 1, so a row added at the end of a group does not
        // deepen what follows.
        const std::uint8_t level = std::min(above.outlineLevel, below.outlineLevel);
        for (int i = 0; i < count; ++i) rowInfo_[static_cast<size_t>(row - 1 + i)].outlineLevel = level;
    }
    for (auto& chart : charts_)
        if (chart.anchorRow >= row) chart.anchorRow += count;
    for (Area& m : merged_) {
        if (m.row1 >= row) m.row1 += count, m.row2 += count;
        else if (m.row2 >= row) m.row2 += count;
    }
}

void Sheet::DeleteRows(int row, int count) {
    if (row < 1 || count < 1 || row > StoredRows()) return;
    // Rows beyond the stored part do not exist, so the count is cut to what is there before it is
    // used for formulas and erasing.
    const int n = std::min(count, StoredRows() - row + 1);
    ShiftFormulaRows(row, -n);
    for (auto& column : columns_)
        if (static_cast<int>(column.size()) >= row)
            column.erase(column.begin() + (row - 1), column.begin() + std::min<ptrdiff_t>(row - 1 + n, static_cast<ptrdiff_t>(column.size())));
    rowInfo_.erase(rowInfo_.begin() + (row - 1), rowInfo_.begin() + (row - 1 + n));
    const int last = row + n - 1;
    std::vector<Area> kept;
    for (Area m : merged_) {
        // Rows of the area that survive, counted in the rows as they are now.
        const int above = std::max(0, std::min(m.row2, row - 1) - m.row1 + 1);
        const int below = std::max(0, m.row2 - std::max(m.row1, last + 1) + 1);
        if (above + below == 0) continue;
        if (m.row1 > last) m.row1 -= n;
        else if (m.row1 >= row) m.row1 = row;
        m.row2 = m.row1 + above + below - 1;
        // A merge reduced to a single cell no longer merges anything and is dropped.
        if (m.Rows() * m.Columns() > 1) kept.push_back(m);
    }
    merged_ = std::move(kept);
}

void Sheet::InsertCellsDown(const Area& a) {
    const int last = StoredRows();
    if (last < a.row1) return;
    for (int c = a.col1; c <= a.col2; ++c) {
        // Works from the bottom up, so each cell is copied down before its own place is
        // overwritten.
        for (int r = last; r >= a.row1; --r) {
            const Cell* from = Find(r, c);
            if (!from && !Find(r + a.Rows(), c)) continue;
            // The cell is copied before At is called, because At may grow the column and leave the
            // pointer from Find dangling.
            Cell moved = from ? *from : Cell{};
            At(r + a.Rows(), c) = std::move(moved);
        }
        for (int r = a.row1; r <= a.row2; ++r)
            if (Find(r, c)) At(r, c) = Cell{};
    }
}

void Sheet::DeleteCellsUp(const Area& a) {
    const int last = StoredRows();
    for (int c = a.col1; c <= a.col2; ++c)
        for (int r = a.row1; r <= last; ++r) {
            const Cell* from = Find(r + a.Rows(), c);
            if (!from && !Find(r, c)) continue;
            Cell moved = from ? *from : Cell{};
            At(r, c) = std::move(moved);
        }
}

void Sheet::Sort(const Area& area, const std::vector<std::pair<int, int>>& keys, bool header) {
    const int first = area.row1 + (header ? 1 : 0);
    if (first > area.row2) return;
    // Key columns are numbered by the sheet, not by their place in the area. They are checked
    // before anything moves, so a bad key leaves the sheet as it was.
    for (const auto& k : keys)
        if (k.first < area.col1 || k.first > area.col2)
            throw ModelError(1004, "The sort reference is not valid. Make sure that it's within the data you want to "
                                   "sort, and the first Sort By box isn't the same or blank.");
    // The rows are sorted as indexes, then each column's cells move to their new rows: one column
    // is held apart at a time, not a copy of every row.
    const int n = area.row2 - first + 1;
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    // Places that are not stored are compared as this one blank cell, so that comparing never adds
    // cells.
    static const Cell kNone;
    auto cellAt = [&](int index, int col) -> const Cell& {
        const Cell* c = Find(first + index, col);
        return c ? *c : kNone;
    };
    auto cmp = [&](int a, int b) {
        for (const auto& [col, direction] : keys) {
            const Cell& x = cellAt(a, col);
            const Cell& y = cellAt(b, col);
            const bool ex = IsEmptyCell(x), ey = IsEmptyCell(y);
            if (ex || ey) {
                if (ex != ey) return ey; // empty last, whatever the order
                // Two empty cells tie on this key, and the next key decides.
                continue;
            }
            int c = CompareForSort(x, y);
            if (direction == 2) c = -c;
            if (c != 0) return c < 0;
        }
        return false;
    };
    // The sort is stable: rows that tie on every key keep their previous order, so sorting by one
    // column after another builds up a combined order.
    std::stable_sort(order.begin(), order.end(), cmp);
    std::vector<Cell> moved(static_cast<size_t>(n));
    for (int c = area.col1; c <= area.col2; ++c) {
        if (c > static_cast<int>(columns_.size())) break;
        auto& column = columns_[static_cast<size_t>(c - 1)];
        for (int i = 0; i < n; ++i) {
            const size_t from = static_cast<size_t>(first - 1 + order[static_cast<size_t>(i)]);
            moved[static_cast<size_t>(i)] = from < column.size() ? std::move(column[from]) : Cell{};
        }
        for (int i = 0; i < n; ++i) {
            Cell& src = moved[static_cast<size_t>(i)];
            // A blank result is skipped only where nothing is stored, which keeps the column from
            // growing. A stored place is written even with a blank cell, to overwrite whatever it
            // held before, style included.
            if (!src.HasContent() && src.style == 0 && !Find(first + i, c)) continue;
            At(first + i, c) = std::move(src);
        }
    }
    Recalculate();
}

// Writes a total row below each run of equal values in the groupBy column and a grand total at the
// end, and returns the enlarged list including its heading. groupBy and totals count columns from
// 1 within the list. The list has to be sorted by the group column beforehand, or one value gets
// several totals.
Area Sheet::Subtotal(const Area& listIn, int groupBy, int function, const std::vector<int>& totals, bool replace) {
    const int fn = SubtotalNumber(function);
    if (fn == 0 || groupBy < 1 || groupBy > listIn.Columns())
        throw ModelError(1004, "Subtotal method of Range class failed");
    for (int t : totals)
        if (t < 1 || t > listIn.Columns()) throw ModelError(1004, "Subtotal method of Range class failed");
    Area list = listIn;
    auto isSubtotalRow = [&](int r) {
        for (int c = list.col1; c <= list.col2; ++c) {
            const Cell* cell = Find(r, c);
            if (cell && cell->Formula() && Upper(*cell->Formula()).find("SUBTOTAL(") != std::string::npos) return true;
        }
        return false;
    };
    if (replace) {
        // Going upwards means that deleting a row shifts only rows already examined.
        for (int r = list.row2; r > list.row1; --r)
            if (isSubtotalRow(r)) {
                DeleteRows(r, 1);
                --list.row2;
            }
        for (int r = list.row1; r <= list.row2; ++r) Row(r).outlineLevel = 0, Row(r).hidden = false;
    }
    // Trailing empty rows belong to no group.
    auto rowEmpty = [&](int r) {
        for (int c = list.col1; c <= list.col2; ++c)
            if (const Cell* cell = Find(r, c); cell && cell->HasContent()) return false;
        return true;
    };
    while (list.row2 > list.row1 && rowEmpty(list.row2)) --list.row2;
    if (list.row2 <= list.row1) throw ModelError(1004, "Subtotal method of Range class failed");

    const int key = list.col1 + groupBy - 1;
    const std::string word = SubtotalWord(function);
    auto totalRow = [&](int at, int from, int to, const std::string& label, bool grand) {
        InsertRows(at, 1);
        // InsertRows does nothing below the last stored row, so it is this write that creates the
        // row when the total goes at the very end of the sheet.
        SetValue(at, key, label);
        // The label takes over the style of the cell above before it is made bold, so it matches
        // the group's other entries.
        At(at, key).style = StyleOf(at - 1, key);
        Restyle(Area{at, key, at, key}, [](Style& s) { s.bold = true; });
        for (int t : totals) {
            const int c = list.col1 + t - 1;
            SetFormula(at, c, "SUBTOTAL(" + std::to_string(fn) + "," + ColumnName(c) + std::to_string(from) + ":" +
                                  ColumnName(c) + std::to_string(to) + ")");
            Restyle(Area{at, c, at, c}, [](Style& s) { s.bold = true; });
        }
        Row(at).outlineLevel = grand ? 1 : 2;
    };
    // The first row of the list is its heading and belongs to no group.
    int groupStart = list.row1 + 1;
    int r = list.row1 + 1;
    while (r <= list.row2) {
        Row(r).outlineLevel = 3;
        const bool last = r == list.row2;
        // With A, A, B in rows 2 to 4, the change shows at row 3. The total goes to row 4 over
        // rows 2 to 3, B moves to row 5, and the next group starts there; its total goes to row 6
        // over row 5 alone.
        if (last || !SameValue(GetValue(r, key), GetValue(r + 1, key))) {
            const std::string label = ValueText(GetValue(r, key)) + " " + word;
            totalRow(r + 1, groupStart, r, label, false);
            ++list.row2;
            r += 2;
            groupStart = r;
        } else {
            ++r;
        }
    }
    // The grand total spans the group totals too. It depends on SUBTOTAL leaving out cells that
    // are themselves SUBTOTAL formulas; a plain sum over the same range would count each detail
    // twice.
    totalRow(list.row2 + 1, list.row1 + 1, list.row2, "Grand " + word, true);
    ++list.row2;
    // The heading and the grand total sit at the top level; the outline keeps its own levels
    // beside them (1 all, 2 groups, 3 details), stored as the file stores them (0-based).
    for (int i = list.row1; i <= list.row2; ++i) {
        RowInfo& info = Row(i);
        info.outlineLevel = info.outlineLevel ? static_cast<std::uint8_t>(info.outlineLevel - 1) : 0;
    }
    Recalculate();
    return list;
}

std::uint16_t Sheet::StyleOf(int row, int col) const {
    const Cell* c = Find(row, col);
    return c ? c->style : 0;
}

double Sheet::ColumnWidth(int col) const {
    auto it = colWidths_.find(col);
    // A column without an entry has the default width.
    return it == colWidths_.end() ? 8.43 : it->second;
}

void Sheet::SetColumnWidth(int col, double width) {
    if (col < 1 || col > kMaxColumns || width < 0 || width > 255)
        throw ModelError(1004, "Unable to set the ColumnWidth property of the Range class");
    colWidths_[col] = width;
}

// Estimates widths from character counts, since no font is measured here. Hidden rows are ignored,
// and a column with nothing to show keeps its width.
void Sheet::AutoFit(int col1, int col2) {
    for (int c = col1; c <= col2 && c <= kMaxColumns; ++c) {
        size_t widest = 0;
        for (int r = 1; r <= StoredRows(); ++r) {
            const Cell* cell = Find(r, c);
            if (!cell || !cell->HasContent() || (r <= static_cast<int>(rowInfo_.size()) && rowInfo_[r - 1].hidden))
                continue;
            // The text as the cell shows it, through its number format ("1,767,560.00").
            const Style* style = book_ ? &book_->StyleAt(cell->style) : nullptr;
            // A text shows as it is: read where the cell holds it, as it may be long.
            const std::string formatted =
                cell->ValueKind() == 2 ? std::string() : FormattedText(cell->GetValue(), style ? style->numberFormat : std::string());
            const std::string_view text = cell->ValueKind() == 2 ? cell->Text() : std::string_view(formatted);
            size_t chars = 0;
            for (unsigned char ch : text)
                if ((ch & 0xC0) != 0x80) ++chars;
            // Bold or italic characters are wider than the default font's digits.
            const bool emphasised = style && (style->bold || style->italic);
            // Ten bold characters count as 10 + 10 / 5 + 1 = 13, so the column becomes 13.71 wide.
            widest = std::max(widest, chars + (emphasised ? chars / 5 + 1 : 0));
        }
        if (widest) colWidths_[c] = std::min(255.0, static_cast<double>(widest) + 0.71);
    }
}

// Creates the row's record when needed, and creating may move the others, so a reference should
// not be kept while further rows are added. FindRow reads without creating.
RowInfo& Sheet::Row(int row) {
    StoreRows(row);
    return rowInfo_[static_cast<size_t>(row - 1)];
}

bool Sheet::ColumnHidden(int col) const {
    auto it = hiddenColumns_.find(col);
    return it != hiddenColumns_.end() && it->second;
}

void Sheet::SetColumnHidden(int col, bool hidden) {
    if (col < 1 || col > kMaxColumns) throw ModelError(1004, "Unable to set the Hidden property of the Range class");
    if (hidden) hiddenColumns_[col] = true;
    else hiddenColumns_.erase(col);
}

const RowInfo* Sheet::FindRow(int row) const {
    if (row < 1 || row > static_cast<int>(rowInfo_.size())) return nullptr;
    return &rowInfo_[static_cast<size_t>(row - 1)];
}

void Sheet::GroupRows(int row1, int row2) {
    for (int r = row1; r <= row2; ++r) {
        RowInfo& info = Row(r);
        if (info.outlineLevel >= 7) throw ModelError(1004, "Group method of Range class failed");
        ++info.outlineLevel;
    }
}

// Opens or closes the outline group that row1 belongs to or sums up. The group is found from the
// outline levels alone, and the row below it carries the collapsed mark.
void Sheet::ShowDetail(int row1, int row2, bool show) {
    auto level = [this](int r) -> int {
        const RowInfo* ri = FindRow(r);
        return ri ? ri->outlineLevel : 0;
    };
    const int own = level(row1);
    int a, b, summary;
    if (row1 > 1 && level(row1 - 1) > own) {
        // A summary row: its group is the deeper run just above it (totals sit below their detail).
        summary = row1;
        b = row1 - 1;
        a = b;
        while (a > 1 && level(a - 1) > own) --a;
    } else if (own > 0) {
        a = row1;
        b = row2;
        while (a > 1 && level(a - 1) >= own) --a;
        while (level(b + 1) >= own && b + 1 <= StoredRows()) ++b;
        summary = b + 1;
    } else {
        throw ModelError(1004, "Unable to set the ShowDetail property of the Range class");
    }
    // Opening reveals one level at a time. With details at level 2, group totals at 1 and the
    // grand total at 0, opening the grand total shows the group totals and leaves the details
    // hidden.
    const int detail = level(a) > own ? own + 1 : own;
    for (int r = a; r <= b; ++r) {
        RowInfo& ri = Row(r);
        // Closing hides every row of the group whatever its depth.
        if (!show) ri.hidden = true;
        else if (ri.outlineLevel <= detail) ri.hidden = false;
    }
    Row(summary).collapsed = !show;
}

void Sheet::ShowLevels(int levels) {
    if (levels < 1 || levels > 8) throw ModelError(1004, "ShowLevels method of Outline class failed");
    for (size_t i = 0; i < rowInfo_.size(); ++i) {
        RowInfo& ri = rowInfo_[i];
        // Levels are stored from 0, so 1 leaves only the level 0 rows visible and 8 shows
        // everything, given that GroupRows stops at 7.
        ri.hidden = ri.outlineLevel >= levels;
        // The summary row below a hidden group shows it is collapsed.
        ri.collapsed = i > 0 && rowInfo_[i - 1].outlineLevel >= levels && ri.outlineLevel < rowInfo_[i - 1].outlineLevel;
    }
}

int Sheet::MaxOutlineLevel() const {
    int m = 0;
    for (const auto& ri : rowInfo_) m = std::max(m, static_cast<int>(ri.outlineLevel));
    return m;
}

std::vector<std::pair<int, int>> Sheet::FormulaCells() const {
    std::vector<std::pair<int, int>> cells;
    // Column by column over the cells stored, not over every place of the rows and columns used:
    // a sheet with cells at A1 and XFD1048576 holds two.
    for (size_t c = 0; c < columns_.size(); ++c)
        for (size_t r = 0; r < columns_[c].size(); ++r)
            if (columns_[c][r].Formula()) cells.emplace_back(static_cast<int>(r) + 1, static_cast<int>(c) + 1);
    // The scan runs down each column, but calculation should go row by row from left to right;
    // sorting the (row, column) pairs gives that order.
    std::sort(cells.begin(), cells.end());
    return cells;
}

void Sheet::Recalculate() {
    const std::vector<std::pair<int, int>> cells = FormulaCells();
    // Twice: a formula that reads a formula further down gets its final value on the second pass.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [r, c] : cells) {
            // Evaluate reads other cells only; the cell is looked up again for the value.
            const std::string formula = *columns_[static_cast<size_t>(c - 1)][static_cast<size_t>(r - 1)].Formula();
            // A formula that cannot be evaluated keeps its earlier value here, whereas SetFormula
            // puts #NAME? in the cell.
            if (auto v = Evaluate(*this, formula, r, c)) columns_[static_cast<size_t>(c - 1)][static_cast<size_t>(r - 1)].SetComputed(std::move(*v));
        }
}

// A positive delta means rows inserted at the given row and a negative one means rows deleted from
// it. Pivot table anchors at or below that row move along and never go above row 1.
void Sheet::ShiftFormulaRows(int row, int delta) {
    for (auto& column : columns_)
        for (Cell& c : column)
            if (c.Formula()) c.SetFormulaText(ShiftRowReferences(*c.Formula(), row, delta));
    for (auto& t : pivots_) {
        if (t.row >= row) t.row = std::max(1, t.row + delta);
    }
}

int Sheet::StoredColumnsMax() const { return static_cast<int>(columns_.size()); }

// --- Book ---------------------------------------------------------------------------------------

Book::~Book() {
    // Sheets are held by shared pointers and may outlive the book elsewhere, so each is detached
    // before the book goes away.
    for (auto& s : sheets_) s->Detach();
}

void Book::SetPath(const std::string& fullPath) {
    fullName_ = fullPath;
    // Both separators are accepted, whatever the platform: "C:\data\sales.xlsx" gives the name
    // "sales.xlsx".
    const size_t slash = fullPath.find_last_of("/\\");
    name_ = slash == std::string::npos ? fullPath : fullPath.substr(slash + 1);
}

std::shared_ptr<Sheet> Book::FindSheet(std::string_view name) const {
    // Sheet names are compared without regard to case, so "DATA" finds "Data" and cannot be added
    // beside it.
    const std::string u = Upper(name);
    for (const auto& s : sheets_)
        if (Upper(s->Name()) == u) return s;
    return nullptr;
}

int Book::IndexOf(const Sheet* sheet) const {
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].get() == sheet) return static_cast<int>(i);
    return -1;
}

// Adds a sheet at the 0-based position before, or at the end when that position is out of range.
// All checks on the name come before the list changes.
std::shared_ptr<Sheet> Book::AddSheet(Sheet::Kind kind, int before, std::string name) {
    if (name.empty()) {
        const std::string stem = kind == Sheet::Kind::Worksheet ? "Sheet" : "Chart";
        // Takes the lowest free number, so the number of a removed or renamed sheet is used again.
        for (int n = 1;; ++n)
            if (!FindSheet(stem + std::to_string(n))) {
                name = stem + std::to_string(n);
                break;
            }
    } else if (auto problem = SheetNameProblem(name)) {
        throw ModelError(1004, *problem);
    } else if (FindSheet(name)) {
        throw ModelError(1004, "That name is already taken. Try a different one.");
    }
    auto sheet = std::make_shared<Sheet>(this, std::move(name), kind);
    if (before < 0 || before > Count()) sheets_.push_back(sheet);
    else sheets_.insert(sheets_.begin() + before, sheet);
    return sheet;
}

void Book::RemoveSheet(const Sheet* sheet) {
    const int i = IndexOf(sheet);
    if (i < 0) return;
    if (Count() == 1) throw ModelError(1004, "A workbook must contain at least one visible worksheet.");
    if (sheet->GetKind() == Sheet::Kind::Worksheet && WorksheetCount() == 1)
        throw ModelError(1004, "A workbook must contain at least one visible worksheet.");
    // Holds the sheet until this function ends, so the Detach call and the comparison with active
    // still have a live object after the list lets go of it.
    std::shared_ptr<Sheet> keep = sheets_[static_cast<size_t>(i)];
    sheets_.erase(sheets_.begin() + i);
    keep->Detach();
    // The sheet that moved into the removed position becomes active. When the last of three is
    // removed, index 2 is cut to 1, the new last sheet.
    if (active.get() == sheet) active = sheets_[static_cast<size_t>(std::min(i, Count() - 1))];
}

int Book::WorksheetCount() const {
    int n = 0;
    for (const auto& s : sheets_)
        if (s->GetKind() == Sheet::Kind::Worksheet) ++n;
    return n;
}

// Returns the number cells store in place of a full style, reusing an equal one if there is any.
// The numbers are positions in styles_, so entries must not be removed or reordered; the limit
// keeps them within 16 bits.
std::uint16_t Book::Intern(const Style& style) {
    for (size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i] == style) return static_cast<std::uint16_t>(i);
    if (styles_.size() >= 64000) throw ModelError(1004, "Too many different cell formats.");
    styles_.push_back(style);
    return static_cast<std::uint16_t>(styles_.size() - 1);
}

void Book::ComputePivot(Sheet& sheet, PivotTable& t) {
    auto src = FindSheet(t.sourceSheet);
    if (!src) throw ModelError(1004, "Reference isn't valid.");
    const PivotField* rowField = nullptr;
    const PivotField* colField = nullptr;
    const PivotField* dataField = nullptr;
    int rowIdx = -1, colIdx = -1, dataIdx = -1;
    for (size_t i = 0; i < t.fields.size(); ++i) {
        const PivotField& f = t.fields[i];
        // Only the first field of each orientation is used. A field's position in the list is also
        // its column's offset within the source.
        if (f.orientation == 1 && !rowField) rowField = &f, rowIdx = static_cast<int>(i);
        if (f.orientation == 2 && !colField) colField = &f, colIdx = static_cast<int>(i);
        if (f.orientation == 4 && !dataField) dataField = &f, dataIdx = static_cast<int>(i);
    }
    // Clear what the table wrote before.
    if (t.output.row2 >= t.output.row1)
        for (int r = t.output.row1; r <= t.output.row2; ++r)
            for (int c = t.output.col1; c <= t.output.col2; ++c) sheet.Clear(r, c);

    struct Key {
        Value v;
        bool operator<(const Key& o) const {
            const bool ea = IsEmpty(v), eb = IsEmpty(o.v);
            // Empty keys sort last and are equal to one another, so an empty text and a missing
            // value share the "(blank)" item.
            if (ea || eb) return !ea && eb;
            return CompareForSort(v, o.v) < 0;
        }
    };
    std::vector<Key> rowItems, colItems;
    std::map<Key, std::map<Key, std::vector<Value>>> cells;
    // Keeps the items sorted and unique by the Key order. Since that order ignores case, "East"
    // and "EAST" form one item, shown in the spelling that came first.
    auto addUnique = [](std::vector<Key>& items, const Value& v) {
        Key k{v};
        auto it = std::lower_bound(items.begin(), items.end(), k);
        if (it == items.end() || k < *it) items.insert(it, k);
    };
    // The first source row holds the captions and is not read as data.
    for (int r = t.source.row1 + 1; r <= t.source.row2; ++r) {
        const Value rv = rowField ? src->GetValue(r, t.source.col1 + rowIdx) : Value{};
        const Value cv = colField ? src->GetValue(r, t.source.col1 + colIdx) : Value{};
        if (rowField) addUnique(rowItems, rv);
        if (colField) addUnique(colItems, cv);
        cells[Key{rv}][Key{cv}].push_back(dataField ? src->GetValue(r, t.source.col1 + dataIdx) : Value{});
    }
    // Without a row or column field, one placeholder item stands in, so the loops below still
    // write a single "Total" row or column.
    if (!rowField) rowItems.push_back(Key{});
    if (!colField) colItems.push_back(Key{});
    const int fn = dataField ? SubtotalNumber(dataField->function) : 9;
    // Counts the values that are not empty separately from the numbers, because a count of entries
    // includes texts. With nothing to count, the cell stays blank rather than showing 0.
    auto aggregate = [&](const std::vector<const std::vector<Value>*>& groups) -> Value {
        std::vector<double> nums;
        size_t all = 0;
        for (const auto* g : groups)
            for (const Value& v : *g) {
                if (!IsEmpty(v)) ++all;
                if (const double* d = std::get_if<double>(&v)) nums.push_back(*d);
            }
        if (all == 0) return Value{};
        return Aggregate(fn, nums, all);
    };
    const int r0 = t.row, c0 = t.column;
    const int nr = static_cast<int>(rowItems.size()), nc = static_cast<int>(colItems.size());
    const bool grandCol = colField != nullptr, grandRow = rowField != nullptr;
    // Classic layout: the data field's caption and the column field on the first row, the row
    // field and the column items on the second, then one row per row item and the grand total.
    sheet.SetValue(r0, c0, dataField ? dataField->name : std::string());
    if (colField) sheet.SetValue(r0, c0 + 1, colField->name);
    sheet.SetValue(r0 + 1, c0, rowField ? rowField->name : std::string());
    for (int j = 0; j < nc; ++j)
        sheet.SetValue(r0 + 1, c0 + 1 + j, colField ? (IsEmpty(colItems[j].v) ? Value{"(blank)"} : colItems[j].v) : Value{"Total"});
    if (grandCol) sheet.SetValue(r0 + 1, c0 + 1 + nc, std::string("Grand Total"));
    // Collects the groups matching a row key and a column key; a null key matches everything,
    // which gives the totals. The pointers stay valid because the map no longer changes.
    auto groupsOf = [&](const Key* rk, const Key* ck) {
        std::vector<const std::vector<Value>*> gs;
        for (auto& [rkey, byCol] : cells) {
            if (rk && (rkey < *rk || *rk < rkey)) continue;
            for (auto& [ckey, vals] : byCol) {
                if (ck && (ckey < *ck || *ck < ckey)) continue;
                gs.push_back(&vals);
            }
        }
        return gs;
    };
    std::uint16_t fmtStyle = 0;
    if (dataField && !dataField->numberFormat.empty()) {
        Style s;
        s.numberFormat = dataField->numberFormat;
        fmtStyle = Intern(s);
    }
    auto put = [&](int r, int c, Value v) {
        sheet.SetValue(r, c, std::move(v));
        sheet.At(r, c).style = fmtStyle;
    };
    for (int i = 0; i < nr; ++i) {
        const int r = r0 + 2 + i;
        sheet.SetValue(r, c0, rowField ? (IsEmpty(rowItems[i].v) ? Value{"(blank)"} : rowItems[i].v) : Value{"Total"});
        for (int j = 0; j < nc; ++j) put(r, c0 + 1 + j, aggregate(groupsOf(rowField ? &rowItems[i] : nullptr, colField ? &colItems[j] : nullptr)));
        // Totals are computed from the source values again, not from the cells already written.
        // For an average this matters: groups of 10 and of 20 and 30 average 10 and 25, yet the
        // total is 20, not 17.5.
        if (grandCol) put(r, c0 + 1 + nc, aggregate(groupsOf(rowField ? &rowItems[i] : nullptr, nullptr)));
    }
    int lastRow = r0 + 1 + nr;
    if (grandRow) {
        ++lastRow;
        sheet.SetValue(lastRow, c0, std::string("Grand Total"));
        for (int j = 0; j < nc; ++j) put(lastRow, c0 + 1 + j, aggregate(groupsOf(nullptr, colField ? &colItems[j] : nullptr)));
        if (grandCol) put(lastRow, c0 + 1 + nc, aggregate(groupsOf(nullptr, nullptr)));
    }
    const int lastCol = c0 + nc + (grandCol ? 1 : 0);
    // Remembered so that the next run can clear exactly what this one wrote. With the anchor at
    // row 3 and two row items, the items fill rows 5 and 6 and the grand total is row 7.
    t.output = Area{r0, c0, lastRow, lastCol};
    // The body leaves out the two heading rows and the label column but includes the grand totals.
    t.dataBody = Area{r0 + 2, c0 + 1, lastRow, lastCol};
}

} // namespace vyk::office
