// Text and markers: glyph outlines read from the font and turned into polygons, the bounds of that
// conversion, the order of Hebrew and Latin on the page; runs, line breaking, line layout and block
// placement of the text engine; labels drawn flat, turned and in a 3-D plane; the marker shapes.
#include "plotter/app.h"
#include "plotter/axis.h"
#include "plotter/label.h"

#include "platform/gdi/drawing.h"

#include <cstring>
#include <sstream>

#include "plotter/tests/surface.h"

#include <gtest/gtest.h>

namespace {

using vyk::gdi::DrawOp;

// Checks text from glyph outline to finished label by comparing computed layout with the
// operations recorded on a window surface. The lower tests feed LvPath real and hand-built
// outlines. The middle ones fill LvText paragraphs, call MeasureText to build and place the runs,
// and then DrawTextRuns to paint them. The upper ones drive LvLabel, whose Layout both measures
// and draws. The expected positions rest on a font 20 high with characters 10 wide, and recorded
// operations add up within a test, so several tests note the count beforehand or clear the
// drawing.
HWND Window() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x5454)); }

// m_dc is taken from m_surface, so the surface must remain declared before it. Ops returns a copy
// of the operations recorded so far, which stays valid when more is drawn.
class PlotterText : public ::testing::Test {
protected:
    TestSurface m_surface{Window(), 1200, 900};
    std::vector<DrawOp> Ops(DrawOp::Kind kind) const { return m_surface.Ops(kind); }
    HDC m_dc = m_surface.Dc();
};

// A native outline buffer: contours of line records.
struct Outline {
    std::vector<BYTE> bytes;
    // The fraction parts stay zero, so points fall on whole units and the converted values can be
    // compared exactly.
    static POINTFX Fx(int x, int y) {
        POINTFX p{};
        p.x.value = static_cast<SHORT>(x);
        p.y.value = static_cast<SHORT>(y);
        return p;
    }
    // Appends one contour: a header holding the start point, a type and count, then the remaining
    // points. The list must not be empty, as pts[0] is read and the count is its size less one. A
    // single point gives a record with no points of its own.
    void Contour(WORD type, const std::vector<POINT>& pts, DWORD polygonType = TT_POLYGON_TYPE) {
        // An offset is kept instead of a pointer, because the inserts below can move the buffer.
        const std::size_t at = bytes.size();
        TTPOLYGONHEADER h{0, polygonType, Fx(pts[0].x, pts[0].y)};
        bytes.resize(at + sizeof h);
        WORD head[2] = {type, static_cast<WORD>(pts.size() - 1)};
        const BYTE* hb = reinterpret_cast<const BYTE*>(head);
        bytes.insert(bytes.end(), hb, hb + 4);
        for (std::size_t i = 1; i < pts.size(); ++i) {
            POINTFX p = Fx(pts[i].x, pts[i].y);
            const BYTE* pb = reinterpret_cast<const BYTE*>(&p);
            bytes.insert(bytes.end(), pb, pb + sizeof p);
        }
        // The header's length covers the whole contour and is known only now, so the header is
        // filled in last. For a square that is 16 bytes of header, 4 of type and count and 3 * 8
        // of points, 44 in all.
        h.cb = static_cast<DWORD>(bytes.size() - at);
        std::memcpy(bytes.data() + at, &h, sizeof h);
    }
};

TEST_F(PlotterText, GlyphOutlinesComeFromTheFont) {
    LOGFONTW lf{};
    lf.lfHeight = -40;
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    // The previous font is kept so that it can be selected again before DeleteObject; a font must
    // not be deleted while a context still uses it.
    HGDIOBJ old = SelectObject(m_dc, font);
    LvPath path(nullptr, m_dc);
    POINT points[2000];
    INT counts[50];
    struct Case {
        char16_t ch;
        int contours;
    };
    // 'o' and final mem have a counter; 'l' and resh one outline; a space none.
    for (const Case& c : {Case{u'o', 2}, Case{u'l', 1}, Case{u'\u05DD', 2}, Case{u'\u05E8', 1}}) {
        int np = 0, nc = 0;
        ASSERT_EQ(path.GetGlyphPolygons(c.ch, points, 2000, &np, counts, 50, &nc), 1) << int(c.ch);
        EXPECT_EQ(nc, c.contours) << int(c.ch);
        int sum = 0;
        for (int i = 0; i < nc; ++i) sum += counts[i];
        // The counts have to account for each point returned, since a caller walks the point array
        // by these counts alone.
        EXPECT_EQ(sum, np);
        // None of these letters goes below the baseline, so their points have y at or below zero;
        // one pixel is allowed for round shapes that overshoot it.
        for (int i = 0; i < np; ++i) EXPECT_LE(points[i].y, 1) << "y grows downwards from the baseline";
    }
    int np = 0, nc = 0;
    EXPECT_EQ(path.GetGlyphPolygons(u' ', points, 2000, &np, counts, 50, &nc), 0) << "a space has no outline";
    ABC abc{};
    ASSERT_TRUE(GetCharABCWidthsW(m_dc, u' ', u' ', &abc));
    // abcB is unsigned while abcA and abcC may be negative, so the cast keeps the sum signed.
    EXPECT_GT(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, 0) << "but it advances";
    SelectObject(m_dc, old);
    DeleteObject(font);
}

TEST_F(PlotterText, OutlineTextTakesTheJustificationOfItsContext) {
    LOGFONTW lf{};
    lf.lfHeight = -20;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(m_dc, font);
    LvPath path(nullptr, m_dc);
    // The left edge of each glyph drawn, in order.
    auto glyphLefts = [&](int extra, int breaks) {
        // The surface keeps the polygons of earlier calls, so only those after this count belong
        // to the call under test.
        const std::size_t before = Ops(DrawOp::Kind::Polygon).size();
        SetTextJustification(m_dc, extra, breaks);
        EXPECT_EQ(path.DrawOutlineText(nullptr, font, 100, 100, u"a b c", 5, false, nullptr, nullptr), 1);
        // Justification is a state of the context, so it is put back to zero before the next call
        // measures or draws with it.
        SetTextJustification(m_dc, 0, 0);
        std::vector<LONG> lefts;
        const std::vector<DrawOp> all = Ops(DrawOp::Kind::Polygon);
        for (auto it = all.begin() + static_cast<std::ptrdiff_t>(before); it != all.end(); ++it) lefts.push_back(it->Bounds().left);
        return lefts;
    };
    const std::vector<LONG> plain = glyphLefts(0, 0);
    // 12 extra pixels over 2 blanks make 6 each: "a" stays, "b" moves by 6 and "c" by 12. The
    // blanks draw no polygon, which is why three left edges come back for five characters.
    const std::vector<LONG> justified = glyphLefts(12, 2);
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(justified.size(), 3u);
    EXPECT_EQ(justified[0] - plain[0], 0);
    EXPECT_EQ(justified[1] - plain[1], 6) << "each blank takes its share";
    EXPECT_EQ(justified[2] - plain[2], 12);
    SelectObject(m_dc, old);
    DeleteObject(font);
}

TEST_F(PlotterText, OutlineConversionChecksItsInput) {
    POINT points[64];
    INT counts[50];
    int np = 0, nc = 0;
    Outline square;
    square.Contour(TT_PRIM_LINE, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // The start point comes from the header and is written after the line points, so the output
    // runs (10,0), (10,-10), (0,-10), (0,0), (10,0).
    ASSERT_EQ(LvPath::ConvertGlyphOutline(square.bytes.data(), static_cast<DWORD>(square.bytes.size()), points, 64, &np, counts, 50, &nc), 1);
    EXPECT_EQ(nc, 1);
    EXPECT_EQ(np, 3 + 2) << "three line points, then the start and the first point again";
    EXPECT_EQ(points[1].y, -10) << "y is negated";
    // A spline segment flattens into 20 points, fewer when the buffer is nearly full.
    Outline curve;
    // The spline record holds the control point and the end point; the header supplies where the
    // curve begins.
    curve.Contour(TT_PRIM_QSPLINE, {{0, 0}, {10, 20}, {20, 0}});
    ASSERT_EQ(LvPath::ConvertGlyphOutline(curve.bytes.data(), static_cast<DWORD>(curve.bytes.size()), points, 64, &np, counts, 50, &nc), 1);
    EXPECT_EQ(np, 20 + 2);
    // With room for 5 points the curve is cut into fewer steps but still ends at its end point, so
    // the next segment joins on without a gap.
    EXPECT_EQ(LvPath::FlattenQuadSpline(points, 5, POINT{0, 0}, POINT{10, 20}, POINT{20, 0}), 5);
    EXPECT_EQ(points[4].x, 20);
    struct Bad {
        const char* why;
        Outline outline;
    };
    Outline wrongType, cubic, many;
    // The value 25 differs from TT_POLYGON_TYPE, so the header is refused whatever the records
    // after it hold.
    wrongType.Contour(TT_PRIM_LINE, {{0, 0}, {1, 1}, {2, 0}}, 25);
    cubic.Contour(TT_PRIM_CSPLINE, {{0, 0}, {1, 1}, {2, 0}});
    // 51 contours: one more than the contour array holds (it used to write past it).
    for (int i = 0; i < 51; ++i) many.Contour(TT_PRIM_LINE, {{i, 0}, {i + 1, 0}});
    for (const Bad& b : {Bad{"polygon type", wrongType}, Bad{"curve type", cubic}, Bad{"contours", many}})
        EXPECT_EQ(LvPath::ConvertGlyphOutline(b.outline.bytes.data(), static_cast<DWORD>(b.outline.bytes.size()), points, 64, &np,
                                              counts, 50, &nc),
                  0)
            << b.why;
    Outline fifty;
    for (int i = 0; i < 50; ++i) fifty.Contour(TT_PRIM_LINE, {{i, 0}});
    // Room for four points a contour keeps the point limit out of play, so this call tests that 50
    // contours fit an array of exactly 50.
    POINT room[200];
    EXPECT_EQ(LvPath::ConvertGlyphOutline(fifty.bytes.data(), static_cast<DWORD>(fifty.bytes.size()), room, 200, &np, counts, 50, &nc), 1);
    EXPECT_EQ(nc, 50);
    // The square needs 5 points and gets room for 4. Straight lines are not thinned out as a
    // spline is, so the conversion fails.
    EXPECT_EQ(LvPath::ConvertGlyphOutline(square.bytes.data(), static_cast<DWORD>(square.bytes.size()), points, 4, &np, counts, 50, &nc), 0)
        << "out of point room";
}

TEST_F(PlotterText, HebrewRunsStandRightToLeft) {
    struct Case {
        std::u16string logical, visual;
    };
    // The first letters decide the direction of the whole line. Begun in Hebrew, the number moves
    // to the left end with its digits in order; begun in Latin, the words keep their places and
    // just the Hebrew letters are reversed.
    const Case cases[] = {
        {u"North", u"North"},
        {u"\u05D3\u05E8\u05D5\u05DD", u"\u05DD\u05D5\u05E8\u05D3"},
        {u"\u05D0\u05D1 12", u"12 \u05D1\u05D0"},
        {u"Sales \u05D0\u05D1 2026", u"Sales \u05D1\u05D0 2026"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisualOrder(c.logical), c.visual) << std::string(c.logical.begin(), c.logical.end());
}

// A counted font of a character height, released with the holder.
struct Font {
    // The new font starts with one reference, owned by this holder. A negative height asks for the
    // character height, not the cell height.
    explicit Font(int height, LONG escapement = 0) {
        LOGFONTW lf{};
        lf.lfHeight = -height;
        lf.lfEscapement = lf.lfOrientation = escapement;
        font = new LvCanvasFont(lf);
    }
    // A copy would release the same reference a second time.
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    // The font is released and not deleted, because paragraphs and runs may hold references too.
    // The tests declare the holder before their text, so the text goes first and gives its
    // references back.
    ~Font() { font->Release(); }
    LvCanvasFont* font;
};

std::vector<int> RunStarts(const LvParagraph& p) {
    std::vector<int> out;
    for (const auto& r : p.runs) out.push_back(r->start);
    return out;
}

// The stand-in's fonts are fixed pitch: a character is half the height wide, ascent 4/5 of it.
TEST_F(PlotterText, InsertingTextAndFindingRuns) {
    Font f(20);
    LvText text(nullptr);
    // A null first argument appends the paragraph at the end.
    LvParagraph* p = text.AddParagraph(nullptr, tagTEXTFORMAT{}, f.font);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->capacity, 256);
    ASSERT_EQ(p->InsertText(0, u"a\tc", 3), 1);
    // The shift begins at index 2, the "c". Inserting "b" at 1 moves that letter to 3, and the
    // format's position has to follow.
    p->SetBaselineShift(2, 6);
    ASSERT_EQ(p->InsertText(1, u"b", 1), 1);
    EXPECT_EQ(p->text, u"ab\tc");
    EXPECT_EQ(p->formats[0].position, 3) << "a format after the insertion moves with its text";
    p->InsertText(3, u"X", 0);
    p->InsertText(99, u"d", 1);
    EXPECT_EQ(p->text, u"ab\tcd") << "nothing for a count of 0; a position past the end appends";
    // Inserting nothing exactly at the format's position must not push the format along.
    p->InsertText(3, u"", 0);
    EXPECT_EQ(p->formats[0].position, 3);

    ASSERT_TRUE(p->BuildRuns());
    EXPECT_EQ(RunStarts(*p), (std::vector<int>{0, 2, 3})) << "a run at the TAB and one at the format change";
    EXPECT_TRUE(p->runs[1]->tabStart);
    EXPECT_TRUE(p->runs[2]->formatStart);
    EXPECT_EQ(p->runs[0]->GetNextRun(), p->runs[1].get());
    EXPECT_EQ(p->runs[2]->GetNextRun(), nullptr);
    // The last run has no successor to end it, so its length comes from the end of the text: 5 - 3
    // = 2.
    EXPECT_EQ(p->runs[2]->GetCharCount(), 2);
    EXPECT_EQ(p->runs[2]->font, f.font);
    EXPECT_EQ(f.font->RefCount(), 1u + 1u + 3u) << "the paragraph and each run hold the font";
    // One row type serves both loops: the first compares run, the second compares shift.
    struct Find {
        int pos;
        bool exact;
        int run;
        int shift;
    };
    // An exact search accepts only the position where a run starts, so 1 fails exactly but is
    // found inside run 0. Position 5, just past the last character, still belongs to the last run,
    // while 6 gives -1.
    for (const Find& c : {Find{0, true, 0, 0}, Find{1, true, -1, 0}, Find{1, false, 0, 0}, Find{2, false, 1, 0},
                          Find{3, false, 2, 6}, Find{5, false, 2, 6}, Find{6, false, -1, 6}})
        EXPECT_EQ(p->FindRun(c.pos, c.exact), c.run) << c.pos << " " << c.exact;
    for (const Find& c : {Find{0, true, 0, 0}, Find{2, true, 0, 0}, Find{3, true, 0, 6}, Find{5, true, 0, 6}})
        EXPECT_EQ(p->GetBaselineShift(c.pos), c.shift) << c.pos;

    // 300 characters on top of 5 make 305, which needs a second step of 256. The insertion is at
    // 0, so the format moves from 3 to 303.
    const std::u16string many(300, u'x');
    ASSERT_EQ(p->InsertText(0, many.c_str(), 300), 1);
    EXPECT_EQ(p->capacity, 512) << "the buffer grows in steps of 256";
    EXPECT_EQ(p->formats[0].position, 303);
    text.ClearParagraphs();
    EXPECT_EQ(f.font->RefCount(), 1u) << "runs and paragraph let their font go";
}

TEST_F(PlotterText, BaselineShiftRaisesItsRunOnACommonBaseline) {
    Font f(20);
    LvText text(nullptr);
    LvParagraph* p = text.AddParagraph(nullptr, tagTEXTFORMAT{0, 0, 0, 0, 0, 0}, f.font);
    EXPECT_EQ(p->format.flags & 1u, 1u) << "a zero line height is automatic";
    p->InsertText(0, u"ab\tc", 4);
    p->SetBaselineShift(3, 6);
    p->color = RGB(0, 0, 200);
    text.SetPosition(50, 40);
    LvDrawContext dc(m_dc);
    // MeasureText builds the runs itself, as no BuildRuns call comes before it. The width is the
    // stop at 80 plus 10 for "c"; the height is the font's 20 plus the shift of 6.
    const SIZE size = text.MeasureText(&dc);
    EXPECT_EQ(size.cx, 90) << "the TAB takes its run to the next stop, eight average characters on";
    EXPECT_EQ(size.cy, 26) << "the line is as deep as the raised run";
    ASSERT_EQ(p->runs.size(), 3u);
    EXPECT_EQ(p->runs[0]->y, 0);
    // A raised run has a negative y because the device's y grows downwards; drawn from 40 it
    // therefore lands at 34.
    EXPECT_EQ(p->runs[2]->y, -6);
    EXPECT_EQ(p->runs[2]->x, 80);
    LvPath path(nullptr, m_dc);
    ASSERT_EQ(text.DrawTextRuns(&path), 1);
    const std::vector<DrawOp> runs = Ops(DrawOp::Kind::Text);
    ASSERT_EQ(runs.size(), 2u) << "the TAB run draws nothing";
    EXPECT_EQ(runs[0].text, u"ab");
    EXPECT_EQ(runs[0].points[0].x, 50);
    EXPECT_EQ(runs[0].points[0].y, 40);
    EXPECT_EQ(runs[1].text, u"c");
    EXPECT_EQ(runs[1].points[0].x, 50 + 80);
    EXPECT_EQ(runs[1].points[0].y, 34);
    EXPECT_EQ(runs[1].textColor, RGB(0, 0, 200));
}

std::vector<std::u16string> LineTexts(const LvParagraph& p) {
    std::vector<std::u16string> out;
    for (const auto& r : p.runs) {
        // Lines are grown from the runs' own line numbers, so several runs of one line are joined
        // in order.
        if (out.size() <= static_cast<std::size_t>(r->lineIndex)) out.resize(static_cast<std::size_t>(r->lineIndex) + 1);
        // The run's character count bounds the text, because GetText points into the paragraph and
        // the run can end before the paragraph does.
        out[static_cast<std::size_t>(r->lineIndex)] += std::u16string(r->GetText(), static_cast<std::size_t>(r->GetCharCount()));
    }
    return out;
}

TEST_F(PlotterText, LinesBreakToTheWrapWidth) {
    Font f(20);
    LvDrawContext dc(m_dc);
    struct Case {
        const char16_t* text;
        int wrap;
        std::vector<std::u16string> lines;
    };
    // At 10 pixels a character, "one two three" needs 130 and breaks before "three"; "three four"
    // needs 100 and breaks again. In the TAB case "b " reaches 100 and "cd" would end at 120, past
    // 110.
    const Case cases[] = {
        // Trailing blanks do not count against the width: "one two " fits 80.
        {u"one two three four", 80, {u"one two ", u"three ", u"four"}},
        {u"abcdefgh", 30, {u"abc", u"def", u"gh"}},  // a word longer than the line is cut
        {u"ab", 5, {u"a", u"b"}},                    // never an empty line
        {u"a\tb cd", 110, {u"a\tb ", u"cd"}},  // "b " at the stop, 80
        {u"a\tb c", 30, {u"a\t", u"b c"}},     // a stop past the wrap width ends the line
        {u"short", 0, {u"short"}},
    };
    for (const Case& c : cases) {
        // A new text for each case keeps the paragraphs and wrap width of the last one out of the
        // measurement.
        LvText text(nullptr);
        text.wrapWidth = c.wrap;
        LvParagraph* p = text.AddParagraph(nullptr, tagTEXTFORMAT{}, f.font);
        p->InsertText(0, c.text, static_cast<int>(std::char_traits<char16_t>::length(c.text)));
        text.MeasureText(&dc);
        EXPECT_EQ(LineTexts(*p), c.lines) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(p->lineCount, static_cast<int>(c.lines.size()));
        EXPECT_EQ(p->lines.size(), c.lines.size());
    }
    // Justified: the last line stays ragged unless it fills ten elevenths of the width.
    for (auto [wrap, lastExtra] : {std::pair{55, 5}, std::pair{56, 0}}) {
        LvText text(nullptr);
        text.wrapWidth = wrap;
        tagTEXTFORMAT justified;
        // Bit 0 asks for automatic line height and the alignment sits above it, with 2 for
        // justified, so the flags come to 5.
        justified.flags = 1u | (2u << 1);
        LvParagraph* p = text.AddParagraph(nullptr, justified, f.font);
        p->InsertText(0, u"aa bb cc dd", 11);
        text.MeasureText(&dc);
        // Both lines are 50 wide without the trailing blank. Ten elevenths of 55 is exactly 50, so
        // the last line is stretched by 5; of 56 it is about 50.9, so the last line is left alone.
        ASSERT_EQ(LineTexts(*p), (std::vector<std::u16string>{u"aa bb ", u"cc dd"})) << wrap;
        EXPECT_EQ(p->runs[0]->justifyExtra, wrap - 50) << wrap;
        EXPECT_EQ(p->runs[1]->justifyExtra, lastExtra) << wrap;
    }
    // Right and centred lines in a block as wide as its widest paragraph; a fixed line height.
    LvText text(nullptr);
    tagTEXTFORMAT right, centred;
    // Bit 0 is left clear here, so the height of 30 set below is used instead of the font's 20.
    right.flags = 1u << 1;
    right.lineHeight = 30;
    centred.flags = 1u | (3u << 1);
    text.AddParagraph(nullptr, tagTEXTFORMAT{}, f.font)->InsertText(0, u"abcdef", 6);
    // This pointer is read again after another paragraph has been inserted before it, so
    // paragraphs must keep their addresses when the collection grows.
    LvParagraph* r = text.AddParagraph(nullptr, right, f.font);
    r->InsertText(0, u"ab", 2);
    const LvParagraph* first = &text.Paragraphs().front();
    LvParagraph* c = text.AddParagraph(first, centred, f.font);
    c->InsertText(0, u"ab", 2);
    EXPECT_EQ(&text.Paragraphs().front(), c) << "inserted before the given paragraph";
    // With no wrap width the widest paragraph sets the block: 6 * 10 = 60. A 20-wide line then
    // starts at 20 when centred and at 40 when right-aligned. The right one stands third, below
    // two lines of 20.
    const SIZE size = text.MeasureText(&dc);
    EXPECT_EQ(size.cx, 60);
    EXPECT_EQ(size.cy, 20 + 20 + 30);
    EXPECT_EQ(c->runs[0]->x, 20);
    EXPECT_EQ(r->runs[0]->x, 40);
    EXPECT_EQ(r->y, 40);
}

// The drawn runs of a text, by line: each op's box.
std::vector<std::vector<RECT>> DrawnLines(const std::vector<DrawOp>& ops) {
    std::vector<std::vector<RECT>> lines;
    for (const DrawOp& op : ops) {
        const RECT box = op.Bounds();
        // A change of top edge starts a new line. This relies on runs arriving line by line and on
        // a line's runs sharing one top, so a raised run would be split off.
        if (lines.empty() || lines.back().front().top != box.top) lines.emplace_back();
        lines.back().push_back(box);
    }
    return lines;
}

TEST_F(PlotterText, JustifiedLinesReachBothEdges) {
    Font f(20);  // 10 pixels a character
    LvDrawContext dc(m_dc);
    tagTEXTFORMAT justified;
    justified.flags = 1u | (2u << 1);
    struct Case {
        const char16_t* text;
        int shiftAt;  // a format change there cuts a line into two runs; -1 none
        int wrap;
        std::size_t lines;
    };
    // In the first row "aa bb cc" is 80 wide, leaving 17 pixels for two blanks, which cannot be
    // shared evenly. The second row cuts that line inside "bb", with a blank on either side, so
    // the odd pixel must not be lost between runs. In the last row the cut falls where the second
    // line begins.
    const Case cases[] = {
        {u"aa bb cc dd ee ff", -1, 97, 2},
        {u"aa bb cc dd ee ff", 4, 97, 2},
        {u"one two three four five six seven", -1, 125, 4},
        {u"x yy zzz x yy zzz x yy", 11, 103, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) + " " + std::to_string(c.wrap));
        LvText text(nullptr);
        text.wrapWidth = c.wrap;
        // The cases stand 100 pixels apart, more than the 80 that four lines take, so their
        // drawings do not overlap.
        text.SetPosition(100, 50 + 100 * static_cast<int>(&c - cases));
        LvParagraph* p = text.AddParagraph(nullptr, justified, f.font);
        p->InsertText(0, c.text, static_cast<int>(std::char_traits<char16_t>::length(c.text)));
        // A shift of 0 still makes a format entry, which cuts the run without moving it off the
        // line.
        if (c.shiftAt >= 0) p->SetBaselineShift(c.shiftAt, 0);
        text.MeasureText(&dc);
        const std::size_t before = Ops(DrawOp::Kind::Text).size();
        LvPath path(nullptr, m_dc);
        ASSERT_EQ(text.DrawTextRuns(&path), 1);
        const std::vector<DrawOp> all = Ops(DrawOp::Kind::Text);
        const std::vector<DrawOp> ops(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        const auto lines = DrawnLines(ops);
        ASSERT_EQ(lines.size(), c.lines);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(lines[i].front().left, 100);
            for (std::size_t k = 1; k < lines[i].size(); ++k)
                EXPECT_EQ(lines[i][k].left, lines[i][k - 1].right) << "runs of a line meet";
            // Whatever rounding does inside the line, the last run has to end on the wrap width to
            // the pixel.
            if (i + 1 < lines.size()) EXPECT_EQ(lines[i].back().right, 100 + c.wrap) << "flush with the right edge";
            else EXPECT_LT(lines[i].back().right, 100 + c.wrap) << "the last line stays ragged";
        }
    }
}

TEST_F(PlotterText, TabsAdvanceToTheirStops) {
    Font f(20);  // stops every 80 pixels
    LvDrawContext dc(m_dc);
    struct Case {
        const char16_t* text;
        int flags;  // alignment in bits 1-3
        int wrap;
        std::vector<std::pair<std::u16string, int>> drawn;  // text and left edge
    };
    // A default format supplies the flags of the rows that need no alignment.
    tagTEXTFORMAT plain;
    // "Name" ends at 40 and the next stop is 80; "abcdefghi" ends at 90, so its TAB goes to 160.
    // The right-aligned line is 100 wide and moves by 100 as a whole. In the justified row "aa bb"
    // starts at 80, and its blank takes the 20 pixels left up to 150.
    const Case cases[] = {
        {u"Name\tValue\tMore", plain.flags, 0, {{u"Name", 0}, {u"Value", 80}, {u"More", 160}}},
        {u"\tindented", plain.flags, 0, {{u"indented", 80}}},
        // A run wider than its stop goes on to the next.
        {u"abcdefghi\tj", plain.flags, 0, {{u"abcdefghi", 0}, {u"j", 160}}},
        // Right-aligned, the whole line moves: the stops keep their distances.
        {u"ab\tcd", 1 | (1 << 1), 200, {{u"ab", 100}, {u"cd", 180}}},
        // Justified, the text after the last TAB takes the line's room; what stands before stays.
        {u"k\taa bb cc dd", 1 | (2 << 1), 150, {{u"k", 0}, {u"aa bb", 80}, {u"cc dd", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        const std::size_t before = Ops(DrawOp::Kind::Text).size();
        LvText text(nullptr);
        text.wrapWidth = c.wrap;
        tagTEXTFORMAT format;
        format.flags = static_cast<std::uint16_t>(c.flags);
        LvParagraph* p = text.AddParagraph(nullptr, format, f.font);
        p->InsertText(0, c.text, static_cast<int>(std::char_traits<char16_t>::length(c.text)));
        // With the block at 0, 0 the recorded left edges can be compared with the stops directly.
        text.SetPosition(0, 0);
        const SIZE size = text.MeasureText(&dc);
        LvPath path(nullptr, m_dc);
        ASSERT_EQ(text.DrawTextRuns(&path), 1);
        const std::vector<DrawOp> all = Ops(DrawOp::Kind::Text);
        std::vector<std::pair<std::u16string, int>> drawn;
        int right = 0;
        for (auto it = all.begin() + static_cast<std::ptrdiff_t>(before); it != all.end(); ++it) {
            drawn.emplace_back(it->text, it->Bounds().left);
            right = std::max(right, static_cast<int>(it->Bounds().right));
        }
        EXPECT_EQ(drawn, c.drawn);
        // Without wrapping, the measured width must equal the drawn right edge, so the gaps made
        // by TABs count towards it.
        if (c.wrap == 0) EXPECT_EQ(size.cx, right) << "the block holds what its stops spread out";
        else EXPECT_LE(right, c.wrap);
    }
}

TEST_F(PlotterText, BlocksArePlacedAndTurnedAroundTheAnchor) {
    Font f(20);
    LvDrawContext dc(m_dc);
    struct Case {
        int h, v, angle, distance;
        RECT box;
    };
    // A block 40 wide and 20 high; turned, it runs clockwise as seen (device y down).
    const Case cases[] = {
        {kPlaceCentre, kPlaceMiddle, 0, 0, {-20, -10, 20, 10}},
        {kPlaceAfter, kPlaceBelow, 0, 30, {30, 30, 70, 50}},
        {kPlaceBefore, kPlaceAbove, 0, 5, {-45, -25, -5, -5}},
        {kPlaceEndAt, kPlaceBottomAt, 0, 0, {-40, -20, 0, 0}},
        {kPlaceAfter, kPlaceTopAt, 0, 0, {0, 0, 40, 20}},
        {0, 0, 0, 9, {0, 0, 40, 20}},
        // Turned a quarter: the text runs down from the anchor, its lines stacking leftwards.
        {kPlaceAfter, kPlaceBelow, 900, 30, {-49, 29, -29, 69}},
        {kPlaceEndAt, kPlaceTopAt, 900, 0, {-20, -39, 0, 1}},
        {kPlaceAfter, kPlaceTopAt, 450, 0, {-14, 0, 28, 42}},
    };
    // The centred row shows the rule: a 40 by 20 block reaches 20 and 10 to either side of the
    // anchor. Codes of 0 leave the box where it is and ignore the distance, here 9.
    for (const Case& c : cases) {
        LvText text(nullptr);
        text.AddParagraph(nullptr, tagTEXTFORMAT{}, f.font)->InsertText(0, u"abcd", 4);
        text.MeasureText(&dc);
        RECT box{0, 0, text.width, text.height};
        // The block is turned before it is aligned, because the placement goes by the size of the
        // turned box: a quarter turn swaps 40 by 20 into 20 by 40.
        text.RotateBlock(0, 0, c.angle, &box);
        text.AlignBlock(c.h, c.v, box, c.angle, c.distance);
        EXPECT_EQ(box.left, c.box.left) << c.h << "/" << c.v << " at " << c.angle;
        EXPECT_EQ(box.top, c.box.top) << c.h << "/" << c.v << " at " << c.angle;
        EXPECT_EQ(box.right, c.box.right) << c.h << "/" << c.v << " at " << c.angle;
        EXPECT_EQ(box.bottom, c.box.bottom) << c.h << "/" << c.v << " at " << c.angle;
        const LvParagraph& p = text.Paragraphs().front();
        if (c.angle == 0) {
            EXPECT_EQ(p.x, box.left) << "the paragraph moves with the box";
        } else {
            // Angles here run clockwise, while the GDI's escapement counts anticlockwise, hence
            // the change of sign.
            EXPECT_EQ(p.runs[0]->font->GetLogFont().lfEscapement, -c.angle) << "the run's font turns with it";
        }
    }
}

// What a turned label drew: its rectangle and each text run with its font's turn.
std::string Dump(const LvLabel& label, const std::vector<DrawOp>& runs) {
    std::ostringstream out;
    const RECT& r = label.GetRect();
    out << "rect " << r.left << " " << r.top << " " << r.right << " " << r.bottom << "\n";
    for (const DrawOp& op : runs)
        out << "text '" << std::string(op.text.begin(), op.text.end()) << "' at " << op.points[0].x << " " << op.points[0].y
            << " turn " << op.escapement << "\n";
    return out.str();
}

TEST_F(PlotterText, TurnedLabelGeometry) {
    Font f(20);
    LvLabel label(nullptr);
    ASSERT_TRUE(label.SetText(f.font, true, nullptr, u"Turned\r\nText"));
    label.SetAnchor(200, 100);
    label.SetAngle(900);
    label.SetPlacement(kPlaceCentre, kPlaceMiddle, 0);
    LvPath path(nullptr, m_dc);
    // Turned a quarter, two lines of 20 give the width of 40 and the six letters of "Turned" give
    // the height of 60.
    ASSERT_EQ(label.Layout(path, false), 1);
    // Centred on the anchor but for the 0.0175 a degree the placement turns by; the first line
    // stands rightmost, its letters' tops facing right.
    EXPECT_EQ(Dump(label, Ops(DrawOp::Kind::Text)), "rect 179 71 219 131\n"
                                                    "text 'Turned' at 219 71 turn -900\n"
                                                    "text 'Text' at 199 71 turn -900\n");
    // Laid out again (measured, then drawn) it stays where it was: the turn is not applied twice.
    vyk::gdi::ClearWindowDrawing(Window());
    // The first call only measures and the second draws, and both begin from the same anchor and
    // angle. If one kept the turned positions as its starting point, the second would turn them
    // again.
    label.Layout(path, true);
    label.Layout(path, false);
    EXPECT_EQ(Dump(label, Ops(DrawOp::Kind::Text)), "rect 179 71 219 131\n"
                                                    "text 'Turned' at 219 71 turn -900\n"
                                                    "text 'Text' at 199 71 turn -900\n");
    // A baseline pointing straight down the device lays the label flat at 900 tenths.
    tagOBJPOS pos;
    pos.scaleX = pos.scaleY = pos.scaleZ = 1000;
    pos.originX = 2000;
    pos.originY = 1000;
    path.SetProjection(pos);
    tagBlockExtent down;
    // The baseline and the up direction are perpendicular and equally long, so the label is just
    // turned in the page and needs no mapping.
    down.baseline = LvVec3d{0, -0.5, 0};
    down.up = LvVec3d{0.5, 0, 0};
    label.SetBlockExtent(path, down, false);
    EXPECT_FALSE(label.IsBlock3d());
    EXPECT_EQ(label.GetAngle(), 900);
    const int y0 = label.y;
    // MoveBy works along the label's own direction, so 10 along the text is a move down the page.
    // The sine of 90 * 0.0175 is a hair below 1, and 9.9999 is cut to 9.
    label.MoveBy(path, 10, 0);
    EXPECT_EQ(label.y, y0 + 9) << "the turn is taken as 0.0175 a degree, a little past a quarter";
    label.SetAnchor(200, 100);
    // Back at angle 0 the same call moves along x alone, from 200 to 190.
    label.SetAngle(0);
    label.MoveBy(path, -10, 0);
    EXPECT_EQ(label.x, 190);
}

TEST_F(PlotterText, ANodesLabelTakesItsFontsFromTheCanvas) {
    LvGraphicCanvas canvas(m_dc, 96.0);
    LvElementCls* cls = LvPlotterApp::GetLib().GetClassObject(ELEM_AXIS_XLABEL);
    ASSERT_NE(cls, nullptr);
    auto* axis = static_cast<LvAxisElem*>(cls->CreateElement(u"axis", &canvas));
    // The class object was handed over with a reference, which is no longer needed once the
    // element exists.
    cls->Release();
    ASSERT_NE(axis, nullptr);
    {
        // The label is tied to the axis element, so this inner block ends its life before the axis
        // is released.
        LvLabel label(axis);
        LvFontObj desc(1, 12.0);
        ASSERT_TRUE(label.SetContent(&desc, nullptr, u"Q1"));
        LvCanvasFont* font = label.Paragraphs().front().font;
        // 12 points at 96 pixels an inch are 12 * 96 / 72 = 16 pixels, stored as a negative
        // character height.
        EXPECT_EQ(font->GetLogFont().lfHeight, -16);
        EXPECT_EQ(font->RefCount(), 2u) << "the canvas and the paragraph";
        label.SetAngle(450);
        LvPath path(&canvas, m_dc);
        label.Layout(path, true);
        // The pointer is kept for comparison: a second layout must find this same font again and
        // not create another.
        LvCanvasFont* turned = label.Paragraphs().front().runs[0]->font;
        EXPECT_EQ(turned->GetLogFont().lfEscapement, -450);
        label.Layout(path, false);
        EXPECT_EQ(label.Paragraphs().front().runs[0]->font, turned) << "laid out again, the canvas's turned font serves";
        EXPECT_EQ(Ops(DrawOp::Kind::Text).at(0).escapement, -450);
    }
    axis->Release();
}

TEST_F(PlotterText, HebrewAndLatinLabels) {
    Font f(20);
    LvLabel label(nullptr);
    label.SetColor(RGB(10, 20, 30));
    // CR LF, CR and LF each end a paragraph; a trailing line end adds none.
    ASSERT_TRUE(label.SetText(f.font, false, nullptr, u"\u05D3\u05E8\u05D5\u05DD\r\nNorth\rA\nB\n"));
    ASSERT_EQ(label.Paragraphs().size(), 4u);
    EXPECT_FALSE(label.IsTransparent());
    label.SetAnchor(100, 50);
    label.SetPlacement(kPlaceEndAt, kPlaceTopAt, 0);
    LvPath path(nullptr, m_dc);
    ASSERT_EQ(label.Layout(path, false), 1);
    const std::vector<DrawOp> runs = Ops(DrawOp::Kind::Text);
    ASSERT_EQ(runs.size(), 4u);
    // The text keeps its logical order; the device sets Hebrew right to left.
    EXPECT_EQ(runs[0].text, u"\u05D3\u05E8\u05D5\u05DD");
    EXPECT_EQ(runs[1].text, u"North");
    // "North" is the widest line at 50, so the block starts at 100 - 50. The Hebrew line is only
    // 40 wide but starts at the same left edge, since alignment in the block and placement at the
    // anchor are separate.
    EXPECT_EQ(runs[0].points[0].x, 50) << "the block ends at the anchor: 50 wide";
    EXPECT_EQ(runs[1].points[0].x, 50);
    EXPECT_EQ(runs[1].points[0].y, 70);
    EXPECT_EQ(runs[0].textColor, RGB(10, 20, 30));
    EXPECT_TRUE(runs[0].opaque) << "SetText without transparency draws on an opaque background";
    EXPECT_TRUE(Ops(DrawOp::Kind::Polygon).empty()) << "flat labels are ordinary text";
    const RECT& r = label.GetRect();
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.right, 100);
    // Four paragraphs of one 20-pixel line each make the height of 80.
    EXPECT_EQ(r.bottom - r.top, 80);
    // Reset drops the text and also returns placement, distance and transparency to their
    // defaults, so a reused label carries nothing over.
    label.Reset();
    EXPECT_TRUE(label.Paragraphs().empty());
    EXPECT_EQ(label.GetHCode(), kPlaceAfter);
    EXPECT_EQ(label.GetVCode(), kPlaceBelow);
    EXPECT_EQ(label.GetDistance(), 0);
    EXPECT_TRUE(label.IsTransparent());
    ASSERT_TRUE(label.SetText(f.font, true, nullptr, u""));
    EXPECT_TRUE(label.Paragraphs().empty()) << "an empty text gives no paragraph";
}

TEST_F(PlotterText, LabelsInA3dPlaneDrawAsMappedOutlines) {
    Font f(20);
    LvPath path(nullptr, m_dc);
    tagOBJPOS pos;
    pos.scaleX = pos.scaleY = pos.scaleZ = 2000;
    pos.originX = 6000;
    pos.originY = 9000;
    pos.angle0 = -300;
    pos.flags = 1;
    path.SetProjection(pos);
    tagBlockExtent floor;
    // The text lies in the plane of x and z, with its baseline along x and its upper side towards
    // negative z. The view is tilted, so the plane appears slanted and the letters have to be
    // mapped as outlines.
    floor.origin = LvVec3d{-0.3, 0, 0};
    floor.baseline = LvVec3d{0.1, 0, 0};
    floor.up = LvVec3d{0, 0, -0.05};
    LvLabel label(nullptr);
    label.SetColor(RGB(0, 90, 0));
    // Final mem and resh, then Latin.
    ASSERT_TRUE(label.SetText(f.font, true, nullptr, u"\u05DD\u05E8 ol"));
    label.SetBlockExtent(path, floor, false);
    ASSERT_TRUE(label.IsBlock3d()) << "the plane does not face the viewer";
    label.SetPlacement(kPlaceAfter, kPlaceTopAt, 0);
    ASSERT_EQ(label.Layout(path, false), 1);
    const std::vector<DrawOp> glyphs = Ops(DrawOp::Kind::Polygon);
    ASSERT_EQ(glyphs.size(), 4u) << "one outline polygon set a letter; the space has none";
    EXPECT_TRUE(Ops(DrawOp::Kind::Text).empty());
    const RECT& r = label.GetRect();
    const POINT* c = label.GetCorners();
    for (const DrawOp& g : glyphs) {
        const RECT b = g.Bounds();
        // One pixel of slack covers the separate rounding of the glyph points and the label's
        // corners.
        EXPECT_GE(b.left, r.left - 1);
        EXPECT_LE(b.right, r.right + 1);
        EXPECT_GE(b.top, r.top - 1);
        EXPECT_LE(b.bottom, r.bottom + 1);
        EXPECT_EQ(g.brushColor, RGB(0, 90, 0));
    }
    // A line that begins in Hebrew reads right to left: "ol" stands first on the page, then resh,
    // then final mem.
    const std::size_t contours[] = {2, 1, 1, 2};
    // Each letter shows itself by its number of contours, read from the page's left: "o" has 2,
    // "l" 1, resh 1 and final mem 2.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(glyphs[i].counts.size(), contours[i]) << i;
    EXPECT_LT(glyphs[2].Bounds().left, glyphs[3].Bounds().left);
    // The text's top edge maps onto the top corners, its left edge onto the left ones.
    long mx = 0, my = 0;
    // Text coordinates are in the flat block, before mapping. Corner 2 is therefore the block's
    // start and corner 1 the one diagonally opposite.
    label.MapTextPoint(label.x, label.y, &mx, &my);
    EXPECT_EQ(mx, c[2].x);
    EXPECT_EQ(my, c[2].y);
    label.MapTextPoint(label.x + label.blockWidth, label.y + label.blockHeight, &mx, &my);
    EXPECT_EQ(mx, c[1].x);
    EXPECT_EQ(my, c[1].y);
    // With the shadow flag every letter is drawn twice, the shadow first; the block grows by the
    // shadow's offset.
    vyk::gdi::ClearWindowDrawing(Window());
    label.shadow = true;
    label.shadowColor = RGB(200, 200, 200);
    ASSERT_EQ(label.Layout(path, false), 1);
    const std::vector<DrawOp> shadowed = Ops(DrawOp::Kind::Polygon);
    ASSERT_EQ(shadowed.size(), 8u);
    // The whole shadow is drawn before the text, not letter by letter: operations 0 to 3 are grey
    // and 4 to 7 green, so 3 and 4 stand on either side of the change.
    EXPECT_EQ(shadowed[3].brushColor, RGB(200, 200, 200));
    EXPECT_EQ(shadowed[4].brushColor, RGB(0, 90, 0));
    EXPECT_EQ(label.width, 50 + 180);
    // A baseline that projects to a point is not laid out.
    tagBlockExtent point = floor;
    // A zero baseline has no direction or length to map text along. The label still counts as a
    // 3-D block, and the failure shows only when Layout returns 0.
    point.baseline = LvVec3d{};
    label.Reset();
    label.SetText(f.font, true, nullptr, u"x");
    label.SetBlockExtent(path, point, false);
    ASSERT_TRUE(label.IsBlock3d());
    EXPECT_EQ(label.Layout(path, true), 0);
}

TEST_F(PlotterText, MarkerShapes) {
    LvPath path(nullptr, m_dc);
    struct Case {
        int shape;
        std::size_t ellipses, polygons, polylines;
    };
    // Shapes 0 and 23 draw nothing. The other rows count operations and not pixels, so a marker
    // made of several parts, such as the three polygons of shape 20, must draw each part.
    const Case cases[] = {
        {0, 0, 0, 0}, {23, 0, 0, 0}, {1, 1, 0, 0}, {19, 3, 0, 0}, {6, 0, 0, 1}, {12, 0, 1, 1}, {20, 0, 3, 0}, {15, 0, 0, 2},
    };
    for (const Case& c : cases) {
        // Clearing first makes the counts below belong to this shape alone.
        vyk::gdi::ClearWindowDrawing(Window());
        // Shape 19 is asked for with size 0 and still has to give its three ellipses.
        path.DrawMarker(c.shape, RGB(200, 0, 0), c.shape == 19 ? 0 : 300, 1500, 1500);
        EXPECT_EQ(Ops(DrawOp::Kind::Ellipse).size(), c.ellipses) << c.shape;
        EXPECT_EQ(Ops(DrawOp::Kind::Polygon).size(), c.polygons) << c.shape;
        // Lines and polylines are added together, so a stroke may be drawn as either.
        EXPECT_EQ(Ops(DrawOp::Kind::Polyline).size() + Ops(DrawOp::Kind::Line).size(), c.polylines) << c.shape;
    }
}

} // namespace
