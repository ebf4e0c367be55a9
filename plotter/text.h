// The text engine behind every label: paragraphs of UTF-16 text cut into runs of one font (split at
// format changes, TABs and line breaks), measured on the device, broken to a wrap width, laid on a
// common baseline per line, aligned, stacked into a block, placed around an anchor by codes, turned
// by an angle and drawn run by run. Positions and sizes are device units of the context drawn on.
#pragma once

#include "plotter/path.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

// The paragraph format record (16 bytes), also held by axes and pies as their label format.
struct tagTEXTFORMAT {
    std::uint16_t lineHeight = 240;  // device units; 0 automatic
    std::uint16_t spaceBefore = 0;
    std::uint16_t spaceAfter = 0;
    std::uint16_t flags = 1;         // bit 0 automatic line height; bits 1-3: 0 left, 1 right, 2 justified, 3 centred
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
};
static_assert(sizeof(tagTEXTFORMAT) == 16);

// A format change at a character position (12 bytes).
struct tagFMTDATA {
    std::int32_t position = 0;
    std::int32_t reserved = 0;
    std::uint8_t hasShift = 0;
    std::uint8_t reserved2 = 0;
    std::int16_t shift = 0;  // baseline shift, device units, upwards
};
static_assert(sizeof(tagFMTDATA) == 12);

// One laid-out line (20 bytes).
struct tagLINEDATA {
    std::int32_t top = 0;  // within the paragraph
    std::int32_t height = 0;
    std::int32_t line = 0;
    std::int32_t firstRun = 0;
    std::uint16_t flag = 1;
    std::uint16_t reserved = 0;
};
static_assert(sizeof(tagLINEDATA) == 20);

// Placement codes of a block around its anchor.
enum : int {
    kPlaceBelow = 65, kPlaceAbove = 66, kPlaceMiddle = 67, kPlaceAfter = 69, kPlaceBefore = 70, kPlaceCentre = 71,
    kPlaceTopAt = 72, kPlaceBottomAt = 73, kPlaceEndAt = 75,
};

class LvParagraph;
class LvText;

// A stretch of one font and colour; its text reaches to the next run's start or the paragraph end.
class LvTextRun {
public:
    explicit LvTextRun(LvParagraph* owner, int startAt = 0) : paragraph(owner), start(startAt) {}
    LvTextRun(const LvTextRun&) = delete;
    LvTextRun& operator=(const LvTextRun&) = delete;
    ~LvTextRun();

    // Extents, break count and metrics with the run's font; false without a context.
    bool MeasureRun(LvDrawContext* dc);
    int GetCharCount() const;
    const char16_t* GetText() const;
    LvTextRun* GetNextRun() const;
    // Takes a reference to font (which may be null) and lets the previous one go.
    void SetFont(LvCanvasFont* font);
    // Font, colour and flags of other; the measurement and the format and tab marks start cleared.
    void CopyFrom(const LvTextRun& other);

    LvParagraph* paragraph;
    int start;
    int x = 0, y = 0;  // within the paragraph
    int trimmedWidth = 0, trimmedHeight = 0;
    int width = 0, height = 0;
    bool measured = false;
    bool formatStart = false;
    bool tabStart = false;
    bool lineStart = false;
    int lineIndex = 0;
    int breakCount = 0;
    int justifyExtra = 0;
    int ascent = 0;
    int descent = 0;
    LvCanvasFont* font = nullptr;  // counted
    COLORREF color = 0;
};

class LvParagraph {
public:
    LvParagraph(LvText* owner, const tagTEXTFORMAT& fmt, LvCanvasFont* newFont);
    LvParagraph(const LvParagraph&) = delete;
    LvParagraph& operator=(const LvParagraph&) = delete;
    ~LvParagraph();

    void SetFont(LvCanvasFont* newFont);
    void SetFormat(const tagTEXTFORMAT& fmt);
    // 1, or 0 when the buffer cannot grow; format positions after pos move with the text.
    int InsertText(int pos, const char16_t* chars, int count);
    // A format change at pos with a baseline shift (upwards); the runs are rebuilt.
    void SetBaselineShift(int pos, int shift);
    int GetBaselineShift(int pos) const;
    // False when a run cannot be made (the runs made so far stay).
    bool BuildRuns();
    void BreakLines(LvDrawContext* dc);
    void LayoutLines(int layoutWidth);
    // The index of the run that starts at pos (exact) or holds it; -1 when none.
    int FindRun(int pos, bool exact) const;
    int GetLength() const { return static_cast<int>(text.size()); }

    // Measures every unmeasured run with the context's origins at (0, 0) and no character extra.
    void MeasureRuns(LvDrawContext* dc);
    // The runs from i up to the next run that starts at a TAB: the last index, the full width and
    // the width with the last run trimmed.
    int GetTabGroup(int i, int* fullWidth, int* trimmedGroupWidth) const;
    // The character position where a line starting at run i breaks in available units (runs i..j).
    int FindBreak(LvDrawContext* dc, int available, int i, int j) const;
    // The index of the run that now starts a line at k; -1 when no run can be made.
    int SplitRunAt(int k);
    void RemoveLineBreakRuns(int after);

    LvText* owner;
    int x = 0, y = 0;
    int width = 0, height = 0;
    int lineCount = 0;
    bool runsBuilt = false, laidOut = false;
    LvCanvasFont* font = nullptr;  // counted
    COLORREF color = 0;
    int defaultShift = 0;
    tagTEXTFORMAT format;
    std::vector<tagFMTDATA> formats;
    std::vector<std::unique_ptr<LvTextRun>> runs;
    std::vector<tagLINEDATA> lines;
    int capacity = 0;
    std::u16string text;

private:
    // Line width (last run trimmed), depth and ascent of the runs of one line.
    void MeasureLine(int first, int last, int* lineWidth, int* depth, int* lineAscent) const;
    void ClearRuns();
};

// The owned paragraphs of a text, in order; iterating gives the paragraphs themselves.
using LvParagraphDLP = std::list<LvParagraph>;

class LvText {
public:
    explicit LvText(LvNodeElem* ownerNode) : m_owner(ownerNode) {}
    LvText(const LvText&) = delete;
    LvText& operator=(const LvText&) = delete;
    virtual ~LvText() = default;

    // The new paragraph before `before` (appended when it is null or not in the text); null when it
    // cannot be made.
    LvParagraph* AddParagraph(const LvParagraph* before, const tagTEXTFORMAT& format, LvCanvasFont* font);
    const LvParagraphDLP& Paragraphs() const { return m_paragraphs; }
    void ClearParagraphs() { m_paragraphs.clear(); }
    void SetPosition(int ax, int ay) {
        x = ax;
        y = ay;
    }
    // Builds, breaks and lays out what changed and stacks the paragraphs at the anchor; answers
    // (blockWidth, height).
    SIZE MeasureText(LvDrawContext* dc);
    void BreakLines(LvDrawContext* dc, LvParagraph& paragraph);
    // Moves every paragraph and box by the placement codes for a block turned by angle (tenths of
    // a degree, clockwise as seen) at distance from the anchor.
    void AlignBlock(int hcode, int vcode, RECT& box, int angle, int distance);
    // Turns runs, paragraph origins (about x, y) and the box's corners (about the origin) by angle,
    // and the fonts with them.
    void RotateBlock(int ax, int ay, int angle, RECT* box);
    // Each run through the path's shadowed text output; 0 without a device context.
    int DrawTextRuns(LvPath* path);
    // The width of text in font on dc, as the runs measure it.
    static int TextWidth(HDC dc, const LOGFONTW& font, std::u16string_view text);
    // Wraps the text to width (0: no wrapping) at the next measure, its lines broken afresh.
    void Rewrap(int width);
    // The width of the widest word of the text in its paragraphs' fonts on dc.
    int WidestWord(HDC dc) const;

    bool shadow = false;
    int x = 0, y = 0;
    int width = 0, height = 0;
    int blockWidth = 0, blockHeight = 0;
    int wrapWidth = 0;
    int paragraphsHeight = 0;
    COLORREF shadowColor = RGB(128, 128, 128);

protected:
    LvNodeElem* m_owner;
    LvParagraphDLP m_paragraphs;
};

// A font of lf with a reference for the caller, from canvas when there is one; null when it cannot
// be made.
LvCanvasFont* MakeCanvasFont(LvGraphicCanvas* canvas, const LOGFONTW& lf);

// The smallest rectangle holding count points (count > 0).
RECT BoundingRect(const POINT* points, int count);

// A run's drawable characters: without a leading TAB, a trailing LF and a trailing CR.
std::u16string_view DrawableRunText(const LvTextRun& run, bool dropLineFeed = true);
// What a run draws: its drawable characters less the blanks that end its line (justified, they
// would take a share of the line's extra room and the text would stop short of the edge), and
// in breaks the break characters left in it.
std::u16string_view DrawnRunText(const LvTextRun& run, bool dropLineFeed, int* breaks);
