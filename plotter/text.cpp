// The text engine: runs, paragraphs, line breaking, line layout, block placement and turning.
#include "plotter/text.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// TAB and line feed are left out on purpose: FindBreak swallows the blanks and CRs that follow a
// break, but has to stop at a TAB, which begins a run of its own.
bool IsBlankOrCr(char16_t c) { return c == u' ' || c == u'\r'; }
bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Selects a font for the life of the object.
class FontSelection {
public:
    // m_old stays null when there is no context, no font or no font handle, and the destructor
    // then leaves the context as it is.
    FontSelection(HDC dc, const LvCanvasFont* font)
        : m_dc(dc), m_old(dc != nullptr && font != nullptr && font->Handle() != nullptr ? SelectObject(dc, font->Handle()) : nullptr) {}
    // A copy would put the old font back twice, so copying is ruled out.
    FontSelection(const FontSelection&) = delete;
    FontSelection& operator=(const FontSelection&) = delete;
    ~FontSelection() {
        if (m_old != nullptr) SelectObject(m_dc, m_old);
    }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// A copy of font turned by angle (tenths, clockwise as seen), or null when it cannot be made.
LvCanvasFont* TurnedFont(LvGraphicCanvas* canvas, const LvCanvasFont* font, int angle) {
    if (font == nullptr) return nullptr;
    LOGFONTW lf = font->GetLogFont();
    // GDI counts escapement counterclockwise, hence the minus sign. The angle replaces the one in
    // the LOGFONT rather than adding to it, so a font that is already turned ends up at angle, not
    // at the sum. The caller has to release the font it gets.
    lf.lfEscapement = lf.lfOrientation = -angle;
    lf.lfOutPrecision = 7;
    lf.lfClipPrecision = 48;
    return MakeCanvasFont(canvas, lf);
}

// Where a TAB at x takes the text of its run: the next stop, stops lying every eight average
// characters of the run's font, as GDI sets them when none are given.
int NextTabStop(LvDrawContext* dc, const LvTextRun& run, int x) {
    // Without a context the metrics stay zero, the character width falls back to 1 and the stops
    // lie 8 units apart.
    HDC hdc = dc != nullptr ? dc->GetSafeHdc() : nullptr;
    TEXTMETRICW tm{};
    if (hdc != nullptr) {
        FontSelection selected(hdc, run.font);
        GetTextMetricsW(hdc, &tm);
    }
    const int stop = 8 * std::max(1, static_cast<int>(tm.tmAveCharWidth));
    // The result lies strictly beyond x, so a TAB that stands exactly on a stop still moves on.
    // With an average width of 7 the stops are 56 apart: x = 0 gives 56, x = 55 gives 56 and x =
    // 56 gives 112.
    return (std::max(0, x) / stop + 1) * stop;
}

// The run that ends its line: no run follows on the same line.
bool EndsLine(const LvTextRun& run) {
    // Relies on the lineIndex values that BreakLines assigns, so the answer means nothing before
    // the lines are broken.
    const LvTextRun* next = run.GetNextRun();
    return next == nullptr || next->lineIndex != run.lineIndex;
}

} // namespace

LvCanvasFont* MakeCanvasFont(LvGraphicCanvas* canvas, const LOGFONTW& lf) {
    // The canvas keeps the fonts it made, so a label laid out again finds its turned fonts there.
    LvCanvasFont* font = canvas != nullptr ? canvas->GetCreateFont(lf) : new (std::nothrow) LvCanvasFont(lf);
    // A font object without a GDI handle is released here, so callers test for null alone and
    // never hold a font that cannot be selected.
    if (font != nullptr && font->Handle() == nullptr) {
        font->Release();
        font = nullptr;
    }
    return font;
}

RECT BoundingRect(const POINT* points, int count) {
    // The first point seeds the result, so count must be at least 1. The points may come in any
    // order.
    RECT out{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < count; ++i) {
        out.left = std::min(out.left, points[i].x);
        out.top = std::min(out.top, points[i].y);
        out.right = std::max(out.right, points[i].x);
        out.bottom = std::max(out.bottom, points[i].y);
    }
    return out;
}

// Returns a view into the paragraph's text, valid until that text changes. The line feed has to go
// before the CR, since just the last character is looked at: "\tab\r\n" gives "ab" with
// dropLineFeed, but keeps both "\r\n" without it.
std::u16string_view DrawableRunText(const LvTextRun& run, bool dropLineFeed) {
    std::u16string_view s(run.GetText(), static_cast<std::size_t>(std::max(0, run.GetCharCount())));
    if (!s.empty() && s.front() == u'\t') s.remove_prefix(1);
    if (dropLineFeed && !s.empty() && s.back() == u'\n') s.remove_suffix(1);
    if (!s.empty() && s.back() == u'\r') s.remove_suffix(1);
    return s;
}

std::u16string_view DrawnRunText(const LvTextRun& run, bool dropLineFeed, int* breaks) {
    std::u16string_view s = DrawableRunText(run, dropLineFeed);
    // breakCount was taken over the whole run, trailing blanks included. Each blank cut at the
    // line's end comes off the count too, so that the justification is shared among the blanks
    // really drawn: "one two " at a line's end has 2 counted, and gives "one two" with 1.
    int n = run.breakCount;
    if (EndsLine(run))
        while (!s.empty() && s.back() == u' ') {
            s.remove_suffix(1);
            --n;
        }
    *breaks = std::max(0, n);
    return s;
}

// ---- LvTextRun

LvTextRun::~LvTextRun() { SetFont(nullptr); }

void LvTextRun::SetFont(LvCanvasFont* f) {
    // The new font is referenced before the old one is released, so setting the font the run
    // already holds cannot destroy it in between.
    if (f != nullptr) f->AddRef();
    if (font != nullptr) font->Release();
    font = f;
}

// Takes over the look and the line of another run, but not its start, position or extents. The
// text differs, so the copy must be measured, and the two start flags are cleared for the caller
// to set as they apply.
void LvTextRun::CopyFrom(const LvTextRun& other) {
    SetFont(other.font);
    color = other.color;
    lineStart = other.lineStart;
    lineIndex = other.lineIndex;
    measured = false;
    formatStart = false;
    tabStart = false;
}

// A run stores where it starts, not how long it is: it reaches to the start of the next run or to
// the end of the text. Inserting or erasing a run therefore changes the length of the one before
// it, whose measured flag must then be cleared.
int LvTextRun::GetCharCount() const {
    const LvTextRun* next = GetNextRun();
    const int end = next != nullptr ? next->start : paragraph->GetLength();
    return std::max(0, end - start);
}

const char16_t* LvTextRun::GetText() const {
    // The characters are not terminated at the run's end, so the pointer is to be used together
    // with GetCharCount.
    return paragraph->text.c_str() + std::clamp(start, 0, paragraph->GetLength());
}

// Searches the list from the front, so GetCharCount, which calls this, costs more the further back
// the run stands. The last run gets null.
LvTextRun* LvTextRun::GetNextRun() const {
    const auto& runs = paragraph->runs;
    for (std::size_t i = 0; i + 1 < runs.size(); ++i)
        if (runs[i].get() == this) return runs[i + 1].get();
    return nullptr;
}

bool LvTextRun::MeasureRun(LvDrawContext* dc) {
    HDC hdc = dc != nullptr ? dc->GetSafeHdc() : nullptr;
    if (hdc == nullptr) return false;
    FontSelection selected(hdc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    std::u16string_view all(GetText(), static_cast<std::size_t>(GetCharCount()));
    // Counts over the full text, trailing blanks too. DrawnRunText takes those off again once it
    // is known whether the run ends its line.
    breakCount = static_cast<int>(std::count(all.begin(), all.end(), static_cast<char16_t>(tm.tmBreakChar)));
    const std::u16string_view s = DrawableRunText(*this);
    // Justification left set in the context would be added to the extents measured below.
    SetTextJustification(hdc, 0, 0);
    SIZE full{0, 0};
    GetTextExtentPoint32W(hdc, s.data(), static_cast<int>(s.size()), &full);
    width = full.cx;
    height = full.cy;
    trimmedWidth = width;
    trimmedHeight = height;
    if (!s.empty() && s.back() == u' ') {
        // Finds the width without trailing white space, which may hang over the edge of a line.
        // For "ab  " width covers four characters and trimmedWidth two.
        std::size_t n = s.size();
        while (n > 0 && IsWhite(s[n - 1])) --n;
        SIZE trimmed{0, 0};
        GetTextExtentPoint32W(hdc, s.data(), static_cast<int>(n), &trimmed);
        trimmedWidth = trimmed.cx;
        // An all-blank run still holds the line's height.
        trimmedHeight = n > 0 ? trimmed.cy : full.cy;
    }
    ascent = tm.tmAscent;
    descent = tm.tmDescent;
    // MeasureRuns skips runs with this flag, so whatever changes a run's text or font has to clear
    // it.
    measured = true;
    return true;
}

// ---- LvParagraph

LvParagraph::LvParagraph(LvText* textOwner, const tagTEXTFORMAT& fmt, LvCanvasFont* newFont) : owner(textOwner) {
    SetFont(newFont);
    SetFormat(fmt);
    capacity = 256;
    text.reserve(static_cast<std::size_t>(capacity));
}

LvParagraph::~LvParagraph() {
    ClearRuns();
    SetFont(nullptr);
}

void LvParagraph::ClearRuns() {
    while (!runs.empty()) runs.pop_back();
}

void LvParagraph::SetFont(LvCanvasFont* newFont) {
    if (newFont != nullptr) newFont->AddRef();
    if (font != nullptr) font->Release();
    font = newFont;
}

void LvParagraph::SetFormat(const tagTEXTFORMAT& fmt) {
    format = fmt;
    // Bit 0 stands for automatic line height. It is needed as a separate mark because LayoutLines
    // writes the height it finds into format.lineHeight, which is then no longer zero.
    if (format.lineHeight == 0) format.flags |= 1u;
    laidOut = false;
}

int LvParagraph::InsertText(int pos, const char16_t* chars, int count) {
    // Having nothing to insert counts as success; 0 is returned when memory runs out.
    if (count <= 0 || chars == nullptr) return 1;
    const int length = GetLength();
    pos = std::clamp(pos, 0, length);
    try {
        if (capacity < length + count + 1) {
            // Grows in steps of 256 characters with room for one more: 250 characters plus 10 need
            // 261, so the capacity goes from 256 to 512.
            capacity = ((length + count) / 256 + 1) * 256;
            text.reserve(static_cast<std::size_t>(capacity));
        }
        text.insert(static_cast<std::size_t>(pos), chars, static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    laidOut = false;
    // A format record exactly at pos stays, so the inserted text takes on its shift, while later
    // ones move along with their text. Inserting 2 characters at 3 leaves a record at 3 and moves
    // one at 5 to 7.
    for (tagFMTDATA& f : formats)
        if (f.position > pos) f.position += count;
    return 1;
}

void LvParagraph::SetBaselineShift(int pos, int shift) {
    tagFMTDATA f;
    f.position = std::clamp(pos, 0, GetLength());
    f.hasShift = 1;
    f.shift = static_cast<std::int16_t>(shift);
    // Keeps the records sorted by position with one per position. GetBaselineShift and BuildRuns
    // stop at the first record past their range and depend on that order.
    auto at = std::find_if(formats.begin(), formats.end(), [&](const tagFMTDATA& g) { return g.position >= f.position; });
    if (at != formats.end() && at->position == f.position) *at = f;
    else formats.insert(at, f);
    // A format record begins a run, so the runs have to be built again, not merely laid out.
    runsBuilt = false;
    laidOut = false;
}

// The last record at or before pos governs. With shift 5 at position 2 and shift 0 at 6, position
// 4 gives 5, position 6 gives 0 and position 1 falls back to defaultShift.
int LvParagraph::GetBaselineShift(int pos) const {
    const tagFMTDATA* found = nullptr;
    for (const tagFMTDATA& f : formats) {
        if (f.position > pos) break;
        found = &f;
    }
    return found != nullptr && found->hasShift ? found->shift : defaultShift;
}

// With exact, finds the run that starts at pos; otherwise the run that holds it. The last run also
// answers for the position just past the text: with runs at 0 and 4 and a length of 9, position 9
// gives run 1 and position 10 gives -1.
int LvParagraph::FindRun(int pos, bool exact) const {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const LvTextRun& r = *runs[i];
        if (exact) {
            if (r.start == pos) return static_cast<int>(i);
            continue;
        }
        const int end = i + 1 < runs.size() ? runs[i + 1]->start : GetLength();
        if (pos >= r.start && (pos < end || (i + 1 == runs.size() && pos <= end))) return static_cast<int>(i);
    }
    return -1;
}

bool LvParagraph::BuildRuns() {
    ClearRuns();
    try {
        // This run is made even for empty text, so a built paragraph has at least one run and
        // hence one line.
        auto first = std::make_unique<LvTextRun>(this, 0);
        first->SetFont(font);
        first->color = color;
        first->lineStart = true;
        runs.push_back(std::move(first));
        for (const tagFMTDATA& f : formats) {
            if (f.position > GetLength()) break;
            const int at = FindRun(f.position, true);
            if (at >= 0) {
                runs[static_cast<std::size_t>(at)]->formatStart = true;
                continue;
            }
            auto run = std::make_unique<LvTextRun>(this, f.position);
            run->SetFont(font);
            run->color = color;
            run->formatStart = true;
            const int holder = FindRun(f.position, false);
            // The new run takes the tail of the run that held its position, so it goes right
            // behind that one and the runs stay ordered by start.
            runs.insert(runs.begin() + (holder + 1), std::move(run));
        }
        // TABs are handled after the formats, so that a TAB on a format's start just marks the run
        // found there. For "ab\tcd" with a format at 1 the runs start at 0, 1 and 2.
        for (int i = 0; i < GetLength(); ++i) {
            if (text[static_cast<std::size_t>(i)] != u'\t') continue;
            const int at = FindRun(i, true);
            if (at >= 0) {
                runs[static_cast<std::size_t>(at)]->tabStart = true;
                continue;
            }
            const int holder = FindRun(i, false);
            auto run = std::make_unique<LvTextRun>(this, i);
            run->CopyFrom(*runs[static_cast<std::size_t>(holder)]);
            run->lineStart = false;
            run->tabStart = true;
            runs.insert(runs.begin() + (holder + 1), std::move(run));
        }
    } catch (const std::bad_alloc&) {
        // runsBuilt is not set on this path, so the next MeasureText builds the runs again.
        return false;
    }
    runsBuilt = true;
    laidOut = false;
    return true;
}

// Runs already measured are skipped, so calling this again after a split costs no more than the
// runs the split touched.
void LvParagraph::MeasureRuns(LvDrawContext* dc) {
    HDC hdc = dc != nullptr ? dc->GetSafeHdc() : nullptr;
    if (hdc == nullptr) return;
    // Extents must not depend on where the context happens to be scrolled.
    POINT window{}, viewport{};
    SetWindowOrgEx(hdc, 0, 0, &window);
    SetViewportOrgEx(hdc, 0, 0, &viewport);
    for (auto& run : runs)
        if (!run->measured) run->MeasureRun(dc);
    SetWindowOrgEx(hdc, window.x, window.y, nullptr);
    SetViewportOrgEx(hdc, viewport.x, viewport.y, nullptr);
}

// Gathers the runs from i up to the one before the next TAB; whether i itself starts with a TAB is
// not looked at. The blanks of the last run alone are trimmed: widths 30 and 20, the latter 15
// when trimmed, give 50 and 45.
int LvParagraph::GetTabGroup(int i, int* fullWidth, int* trimmedGroupWidth) const {
    const int n = static_cast<int>(runs.size());
    int j = i;
    while (j + 1 < n && !runs[static_cast<std::size_t>(j + 1)]->tabStart) ++j;
    int full = 0;
    for (int k = i; k <= j; ++k) full += runs[static_cast<std::size_t>(k)]->width;
    *fullWidth = full;
    *trimmedGroupWidth = full - runs[static_cast<std::size_t>(j)]->width + runs[static_cast<std::size_t>(j)]->trimmedWidth;
    return j;
}

// Returns the text position at which the next line should start. Whole runs are taken while they
// fit, then the run that does not fit is cut, if possible after a blank. A result equal to the
// start of run i means that nothing fits, and BreakLines settles what happens then.
int LvParagraph::FindBreak(LvDrawContext* dc, int available, int i, int j) const {
    const int n = static_cast<int>(runs.size());
    int pos = runs[static_cast<std::size_t>(i)]->start;
    int r = i;
    for (; r <= j && r < n; ++r) {
        const LvTextRun& run = *runs[static_cast<std::size_t>(r)];
        // The trimmed width decides, so blanks at a run's end may overhang, yet the full width is
        // used up for the runs that follow.
        if (run.trimmedWidth > available) break;
        available -= run.width;
        pos = r + 1 < n ? runs[static_cast<std::size_t>(r + 1)]->start : GetLength();
        if (available < 1) return pos;
    }
    if (r > j || r >= n) return pos;
    const LvTextRun& run = *runs[static_cast<std::size_t>(r)];
    const int count = run.GetCharCount();
    if (count == 0 || run.font == nullptr) return run.start;
    const char16_t* s = run.GetText();
    HDC hdc = dc != nullptr ? dc->GetSafeHdc() : nullptr;
    int c = count;
    if (hdc != nullptr) {
        // A leading TAB takes no room of its own: it was spent in moving the run to its stop.
        const int lead = s[0] == u'\t' ? 1 : 0;
        FontSelection selected(hdc, run.font);
        SIZE size{};
        int fit = 0;
        if (GetTextExtentExPointW(hdc, s + lead, count - lead, std::max(0, available), &fit, nullptr, &size)) c = lead + fit;
    }
    // Not one character fits, so the break goes before this run.
    if (c <= 0) return run.start;
    c = std::min(c, count);
    // The text fits up to a blank: the rest of the blanks stay on this line too, so the next one
    // does not begin with them.
    if (IsBlankOrCr(s[c - 1])) {
        while (c < count && IsBlankOrCr(s[c])) ++c;
        return run.start + c;
    }
    // A word ends exactly at the limit. It stays whole, and the blanks after it stay with it.
    if (c < count && IsBlankOrCr(s[c])) {
        while (c < count && IsBlankOrCr(s[c])) ++c;
        return run.start + c;
    }
    if (s[c - 1] == u'\t') return run.start + c;
    // The limit falls inside a word, so go back to the last blank or TAB. For "one two three" with
    // 10 characters fitting, the blank at index 7 is found and the next line starts at 8. Without
    // one in the run the word itself is cut.
    for (int k = c - 2; k >= 1; --k)
        if (s[k] == u' ' || s[k] == u'\t') return run.start + k + 1;
    return run.start + c;
}

void LvParagraph::RemoveLineBreakRuns(int after) {
    // Goes backwards, so erasing does not shift the indexes still to be visited. Run 0 is never
    // erased.
    for (int i = static_cast<int>(runs.size()) - 1; i > after && i > 0; --i) {
        const LvTextRun& r = *runs[static_cast<std::size_t>(i)];
        // Runs that exist because of an earlier line break alone are dropped; those begun by a
        // format or a TAB are still needed. The run before gets the text back and has to be
        // measured anew.
        if (r.lineStart && !r.formatStart && !r.tabStart) {
            runs.erase(runs.begin() + i);
            runs[static_cast<std::size_t>(i - 1)]->measured = false;
        }
    }
}

// Makes a run start at k and returns its index, or -1 on failure. Breaks from an earlier layout
// that lie further on are removed first, since they were made for other line ends.
int LvParagraph::SplitRunAt(int k) {
    const int holder = FindRun(k, false);
    if (holder < 0) return -1;
    RemoveLineBreakRuns(holder);
    const int exact = FindRun(k, true);
    if (exact >= 0) {
        runs[static_cast<std::size_t>(exact)]->lineStart = true;
        return exact;
    }
    // The removal may have lengthened the run that holds k, which is why the new run is cut from
    // the state found now. A run over 0 to 19 split at 8 keeps 0 to 7, and the new one gets 8 to
    // 19.
    const int h = FindRun(k, false);
    LvTextRun& old = *runs[static_cast<std::size_t>(h)];
    std::unique_ptr<LvTextRun> run(new (std::nothrow) LvTextRun(this, k));
    if (!run) return -1;
    run->CopyFrom(old);
    run->lineStart = true;
    // Provisional: BreakLines writes the final index when it places the run.
    run->lineIndex = old.lineIndex + 1;
    old.measured = false;
    try {
        runs.insert(runs.begin() + (h + 1), std::move(run));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return h + 1;
}

void LvParagraph::BreakLines(LvDrawContext* dc) { owner->BreakLines(dc, *this); }

void LvParagraph::MeasureLine(int first, int last, int* lineWidth, int* depth, int* lineAscent) const {
    int d = 0, a = 0;
    for (int k = first; k <= last; ++k) {
        const LvTextRun& r = *runs[static_cast<std::size_t>(k)];
        // A shift in either direction deepens the line: a run 20 high shifted by -6 asks for 26.
        d = std::max(d, std::abs(GetBaselineShift(r.start)) + r.trimmedHeight);
        a = std::max(a, r.ascent);
    }
    // From the line's start to the end of its last run, blanks trimmed: the widths of the runs,
    // and the room their TABs advanced over.
    const LvTextRun& end = *runs[static_cast<std::size_t>(last)];
    *lineWidth = end.x + end.trimmedWidth;
    *depth = d;
    *lineAscent = a;
}

// Expects the x values as BreakLines left them, measured from the line's start, and moves them in
// place. A second pass without breaking the lines again would add the slack twice; laidOut guards
// against that in MeasureText.
void LvParagraph::LayoutLines(int layoutWidth) {
    lines.clear();
    int top = format.spaceBefore;
    const int n = static_cast<int>(runs.size());
    // Bits 1 to 3 hold the alignment: 1 moves a line right by all its slack, 3 by half of it, 2
    // justifies, and other values leave it at the left.
    const int align = (format.flags >> 1) & 7;
    int first = 0;
    while (first < n) {
        const int index = runs[static_cast<std::size_t>(first)]->lineIndex;
        int last = first;
        while (last + 1 < n && runs[static_cast<std::size_t>(last + 1)]->lineIndex == index) ++last;
        int lineWidth = 0, depth = 0, lineAscent = 0;
        MeasureLine(first, last, &lineWidth, &depth, &lineAscent);
        // With automatic height the field is overwritten line by line, so afterwards it holds the
        // height of the last line. The clamp keeps the depth within its 16 bits.
        if (format.flags & 1u) format.lineHeight = static_cast<std::uint16_t>(std::clamp(depth, 0, 0xFFFF));
        const int lineHeight = format.lineHeight;
        tagLINEDATA record;
        record.top = top;
        record.height = lineHeight;
        record.line = index;
        record.firstRun = first;
        lines.push_back(record);
        const bool lastLine = last + 1 >= n;
        const int slack = layoutWidth - lineWidth;
        // A justified line spreads its slack over the text after its last TAB: what stands at
        // the tab stops before stays there.
        int spreadFrom = first;
        for (int k = first; k <= last; ++k)
            if (runs[static_cast<std::size_t>(k)]->tabStart) spreadFrom = k;
        const LvTextRun& spread = *runs[static_cast<std::size_t>(spreadFrom)];
        const int base = spread.tabStart ? spread.x : 0;
        const int spreadWidth = lineWidth - base;
        // The last line is justified just when it is nearly full, its slack being at most a tenth
        // of its width: 1000 wide with 80 to spare is spread, with 300 it is not. The test on
        // spreadWidth also keeps the divisions below from dividing by zero.
        const bool justify = align == 2 && spreadWidth > 0 && (!lastLine || lineWidth / 10 >= slack);
        for (int k = first; k <= last; ++k) {
            LvTextRun& r = *runs[static_cast<std::size_t>(k)];
            r.justifyExtra = 0;
            // Puts the runs of a line on a common baseline, whatever their fonts, and a positive
            // shift raises a run. With top 100, line ascent 30, run ascent 20 and shift 5 the
            // run's top lies at 105.
            r.y = top + lineAscent - r.ascent - GetBaselineShift(r.start);
            if (align == 1) {
                r.x += slack;
            } else if (align == 3) {
                r.x += slack / 2;
            } else if (justify && k >= spreadFrom) {
                // Each run takes the slack up to its own end, so the rounding never leaves the
                // line's end short of the edge.
                const int runWidth = k == last ? r.trimmedWidth : r.width;
                // The slack up to the run's start moves the run, and the difference to the slack
                // at its end is spread inside it. Slack 10 over three runs of 30 gives 3, 3 and 4,
                // which adds up to 10. r.x must be changed last, as both lines read it.
                const int before = slack * (r.x - base) / spreadWidth;
                r.justifyExtra = slack * (r.x - base + runWidth) / spreadWidth - before;
                r.x += before;
            }
        }
        top += lineHeight;
        first = last + 1;
    }
    width = layoutWidth;
    height = top + format.spaceAfter;
}

// ---- LvText

LvParagraph* LvText::AddParagraph(const LvParagraph* before, const tagTEXTFORMAT& format, LvCanvasFont* font) {
    // Finds the paragraph by address. With before null, or not among the paragraphs, the new one
    // goes to the end; null is returned when memory runs out.
    auto at = std::find_if(m_paragraphs.begin(), m_paragraphs.end(), [&](const LvParagraph& p) { return &p == before; });
    try {
        return &*m_paragraphs.emplace(before != nullptr ? at : m_paragraphs.end(), this, format, font);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Each pass takes one TAB group. If it fits, it is placed behind what the line already has; if
// not, the runs are split and the part before the split closes the line. broke tells that a line
// has just begun, and a wrapWidth of 0 means no wrapping.
void LvText::BreakLines(LvDrawContext* dc, LvParagraph& p) {
    const int wrap = wrapWidth;
    // The group widths below are sums of run widths, so the runs must be measured first, and again
    // after each split.
    p.MeasureRuns(dc);
    int x0 = 0, line = 0;
    bool broke = true;
    int i = 0;
    int previousBreak = -1;
    while (i < static_cast<int>(p.runs.size())) {
        if (p.runs[static_cast<std::size_t>(i)]->tabStart) {
            x0 = NextTabStop(dc, *p.runs[static_cast<std::size_t>(i)], x0);
            // A stop past the wrap width ends the line there.
            if (wrap != 0) x0 = std::min(x0, wrap);
        }
        int full = 0, trimmed = 0;
        int j = p.GetTabGroup(i, &full, &trimmed);
        if (wrap != 0 && wrap < x0 + trimmed) {
            int k = p.FindBreak(dc, wrap - x0, i, j);
            // Every line takes at least one character.
            if (broke && k <= p.runs[static_cast<std::size_t>(i)]->start) k = p.runs[static_cast<std::size_t>(i)]->start + 1;
            // Breaks have to move forward, or the loop could split at the same place for ever.
            if (k <= previousBreak) k = previousBreak + 1;
            if (k < p.GetLength()) {
                const int next = p.SplitRunAt(k);
                if (next < 0) break;
                previousBreak = k;
                p.MeasureRuns(dc);
                // Only the runs before the break belong to this line. When the break falls at run
                // i itself, j becomes i - 1, nothing is placed and the whole group is tried again
                // on the next line.
                j = next - 1;
                broke = true;
            }
        } else {
            broke = false;
        }
        for (int k = i; k <= j; ++k) {
            LvTextRun& r = *p.runs[static_cast<std::size_t>(k)];
            r.x = x0;
            r.lineIndex = line;
            x0 += r.width;
        }
        if (broke) x0 = 0;
        i = j + 1;
        if (broke) ++line;
    }
    // The last run may have ended a line without a following one.
    int lastLine = 0;
    for (const auto& r : p.runs) lastLine = std::max(lastLine, r->lineIndex);
    p.lineCount = lastLine + 1;
    if (wrap != 0) {
        p.width = wrap;
    } else {
        int end = 0;
        for (const auto& r : p.runs) end = std::max(end, r->x + r->trimmedWidth);
        p.width = end;
    }
    // The height is not known until LayoutLines has stacked the lines.
    p.height = 0;
}

SIZE LvText::MeasureText(LvDrawContext* dc) {
    int w = wrapWidth;
    // Lines are laid out 180 narrower when there is a shadow, and the 180 is added back below: a
    // wrap width of 2000 gives a layout width of 1820 and a block width of 2000.
    if (shadow && wrapWidth != 0) w -= 180;
    // All paragraphs are broken before the first is laid out, because without wrapping the widest
    // of them sets the width that the others are aligned to.
    for (LvParagraph& p : m_paragraphs) {
        if (!p.runsBuilt) p.BuildRuns();
        if (!p.laidOut) BreakLines(dc, p);
        if (wrapWidth == 0) w = std::max(w, p.width);
    }
    paragraphsHeight = 0;
    int py = y;
    for (LvParagraph& p : m_paragraphs) {
        // Positions are set afresh on each call, even for paragraphs already laid out, which
        // undoes the shift of an earlier AlignBlock.
        p.x = x;
        p.y = py;
        if (!p.laidOut) {
            p.LayoutLines(w);
            p.laidOut = true;
        }
        paragraphsHeight += p.height;
        py += p.height;
    }
    if (shadow) {
        paragraphsHeight += 180;
        w += 180;
        py += 180;
    }
    width = blockWidth = w;
    height = blockHeight = py - y;
    HDC hdc = dc != nullptr ? dc->GetSafeHdc() : nullptr;
    if (!m_paragraphs.empty() && hdc != nullptr) {
        FontSelection selected(hdc, m_paragraphs.front().font);
        TEXTMETRICW tm{};
        // blockHeight leaves out the internal leading of the first paragraph's font, while height
        // keeps it. AlignBlock gets the leading back as their difference.
        if (GetTextMetricsW(hdc, &tm)) blockHeight -= std::abs(static_cast<int>(tm.tmInternalLeading));
    }
    return SIZE{blockWidth, height};
}

// Moves the paragraphs and box by one common offset, using the sizes from MeasureText, which must
// have run before. The offset is added to the present positions, so a second call moves the block
// again.
void LvText::AlignBlock(int hcode, int vcode, RECT& box, int angle, int distance) {
    // The block is turned clockwise as seen (device y grows downwards): its baseline runs along
    // (c, s) and its top-to-bottom direction along (-s, c).
    const double t = angle * 0.1 * 0.0175, c = std::cos(t), s = std::sin(t);
    const int W = blockWidth, H = blockHeight, L = height - blockHeight;
    const int d = distance;
    auto tr = [](double v) { return static_cast<int>(std::trunc(v)); };
    int dx = 0, dy = 0;
    // Places the block along its baseline. At angle 0 with W = 200 and d = 10, dx is 10 for after,
    // -210 for before, -100 for centre and -200 for end.
    switch (hcode) {
    case kPlaceAfter: dx += tr(c * d), dy += tr(s * d); break;
    case kPlaceBefore: dx += -tr(c * d) - tr(c * W), dy += -tr(s * d) - tr(s * W); break;
    case kPlaceCentre: dx += -tr(c * W) / 2, dy += -tr(s * W) / 2; break;
    case kPlaceEndAt: dx += -tr(c * W), dy += -tr(s * W); break;
    default: break;
    }
    // Places the block across its baseline, with the leading L discounted so that distances count
    // from the letters. At angle 0 with H = 50, L = 8 and d = 10, dy is 2 for below, -60 for
    // above, -29 for middle, -8 for top and -50 for bottom.
    switch (vcode) {
    case kPlaceBelow: dx += -(tr(s * d) - tr(s * L)), dy += tr(c * d) - tr(c * L); break;
    case kPlaceAbove: dx += tr(s * d) + tr(s * H), dy += -(tr(c * d) + tr(c * H)); break;
    case kPlaceMiddle: dx += tr(s * H) / 2 + tr(s * L) / 2, dy += -tr(c * H) / 2 - tr(c * L) / 2; break;
    case kPlaceTopAt: dx += tr(s * L), dy += -tr(c * L); break;
    case kPlaceBottomAt: dx += tr(s * H), dy += -tr(c * H); break;
    default: break;
    }
    for (LvParagraph& p : m_paragraphs) {
        p.x += dx;
        p.y += dy;
    }
    box.left += dx;
    box.right += dx;
    box.top += dy;
    box.bottom += dy;
}

void LvText::RotateBlock(int ax, int ay, int angle, RECT* box) {
    if (angle == 0) return;
    LvGraphicCanvas* canvas = m_owner != nullptr ? m_owner->GetCanvas() : nullptr;
    // atan2(1, 1) is pi / 4, and the factor is 1 / 450, so t is angle * pi / 1800, the radians for
    // tenths of a degree.
    const double t = std::atan2(1.0, 1.0) * angle * 0.0022222222222222222, c = std::cos(t), s = std::sin(t);
    auto turn = [&](double p, double q, double ox, double oy) {
        return POINT{static_cast<LONG>(std::lround(ox + p * c - q * s)), static_cast<LONG>(std::lround(oy + q * c + p * s))};
    };
    for (LvParagraph& p : m_paragraphs) {
        for (auto& run : p.runs) {
            // Run positions are relative to their paragraph, so they turn about (0, 0), while the
            // paragraph's own origin turns about the anchor below. Together this turns the text as
            // a whole. At 900 a run at (100, 0) goes to (0, 100).
            const POINT r = turn(run->x, run->y, 0, 0);
            run->x = r.x;
            run->y = r.y;
            // SetFont takes a reference of its own, so the one from TurnedFont is given back. If
            // no turned font can be made, the run keeps its present one.
            if (LvCanvasFont* f = TurnedFont(canvas, run->font, angle)) {
                run->SetFont(f);
                f->Release();
            }
        }
        if (LvCanvasFont* f = TurnedFont(canvas, p.font, angle)) {
            p.SetFont(f);
            f->Release();
        }
        const POINT o = turn(p.x - ax, p.y - ay, ax, ay);
        p.x = o.x;
        p.y = o.y;
        // The run positions are turned now: the next measure lays the lines out afresh rather
        // than turning them a second time.
        p.laidOut = false;
    }
    if (box == nullptr) return;
    // The corners turn about (0, 0), not about the anchor, so box has to be given relative to the
    // anchor. It comes back as the upright rectangle around the turned one.
    const POINT corners[4] = {turn(box->left, box->top, 0, 0), turn(box->right, box->top, 0, 0),
                              turn(box->left, box->bottom, 0, 0), turn(box->right, box->bottom, 0, 0)};
    *box = BoundingRect(corners, 4);
}

void LvText::Rewrap(int width) {
    wrapWidth = width;
    for (LvParagraph& p : m_paragraphs) {
        // Building the runs again drops those that the old width's breaks had made. The new width
        // takes effect at the next MeasureText.
        p.runsBuilt = false;
        p.laidOut = false;
    }
}

int LvText::WidestWord(HDC dc) const {
    int widest = 0;
    for (const LvParagraph& p : m_paragraphs) {
        if (p.font == nullptr) continue;
        const LOGFONTW lf = p.font->GetLogFont();
        for (std::size_t at = 0; at < p.text.size();) {
            // The min turns "not found" into the end of the text. Two blanks in a row give an
            // empty word, which is skipped. Words are measured in the paragraph's font, and CR or
            // line feed does not separate them.
            const std::size_t end = std::min(p.text.find_first_of(u" \t", at), p.text.size());
            if (end > at) widest = std::max(widest, TextWidth(dc, lf, std::u16string_view(p.text).substr(at, end - at)));
            at = end + 1;
        }
    }
    return widest;
}

// Draws from the positions, break counts and line indexes that MeasureText left, so that has to
// run first. Returns 0 without a path or context, and 1 otherwise, even if there was nothing to
// draw.
int LvText::DrawTextRuns(LvPath* path) {
    if (path == nullptr || path->GetDC() == nullptr) return 0;
    for (const LvParagraph& p : m_paragraphs) {
        for (const auto& run : p.runs) {
            int breaks = 0;
            const std::u16string_view s = DrawnRunText(*run, true, &breaks);
            if (s.empty()) continue;
            path->DrawShadowText(run->font != nullptr ? run->font->Handle() : nullptr, p.x + run->x, p.y + run->y, s.data(),
                                 static_cast<int>(s.size()), run->justifyExtra, breaks, run->color, shadowColor, shadow);
        }
    }
    return 1;
}

int LvText::TextWidth(HDC dc, const LOGFONTW& font, std::u16string_view s) {
    if (dc == nullptr || s.empty()) return 0;
    LvCanvasFont* f = new LvCanvasFont(font);
    int result = 0;
    {
        FontSelection selected(dc, f);
        SIZE size{};
        if (GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &size)) result = size.cx;
    }
    f->Release();
    return result;
}
