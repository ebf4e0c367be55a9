// Text layout and labels: paragraphs cut at line ends, broken to a wrap width, aligned and stacked
// into a block that is placed by codes around an anchor, turned by an angle, or laid into a plane of
// the 3-D world; labels draw their text as glyph outlines mapped onto that placement.
#pragma once

#include "plotter/path.h"

#include <string>
#include <vector>

// The paragraph format record (16 bytes).
struct tagTEXTFORMAT {
    std::uint16_t lineHeight = 240;  // device units; 0 automatic
    std::uint16_t spaceBefore = 0;
    std::uint16_t spaceAfter = 0;
    std::uint16_t flags = 1;         // bit 0 automatic line height; bits 1-3: 0 left, 1 right, 2 justified, 3 centred
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
};
static_assert(sizeof(tagTEXTFORMAT) == 16);

// The 3-D frame of a label: its origin, the direction of its text and the direction from its
// bottom to its top; all zero for a flat label.
struct tagBlockExtent {
    LvVec3d origin;
    LvVec3d baseline;
    LvVec3d up;
};

// Placement codes.
enum : int {
    kPlaceBelow = 65, kPlaceAbove = 66, kPlaceMiddle = 67, kPlaceAfter = 69, kPlaceBefore = 70, kPlaceCentre = 71,
    kPlaceTopAt = 72, kPlaceBottomAt = 73, kPlaceEndAt = 75,
};

class LvText {
public:
    struct Line {
        std::u16string text;
        int x = 0;        // within the block
        int y = 0;        // top, within the block
        int width = 0;
        int height = 0;
        int breaks = 0;   // spaces, for justification
        int justify = 0;  // extra pixels spread over them
    };
    struct Paragraph {
        std::u16string text;
        LOGFONTW font{};
        COLORREF color = 0;
        tagTEXTFORMAT format;
        std::vector<Line> lines;
    };

    explicit LvText(LvNodeElem* owner) : m_owner(owner) {}
    virtual ~LvText() = default;

    Paragraph& AddParagraph(const tagTEXTFORMAT& format, const LOGFONTW& font);
    const std::vector<Paragraph>& Paragraphs() const { return m_paragraphs; }
    void ClearParagraphs() { m_paragraphs.clear(); }
    // Breaks and measures every paragraph with the DC's font metrics (outline advances where the
    // font has them); answers the block's width and height.
    SIZE MeasureText(HDC dc);
    // The width of text in font on dc, as the outline text advances.
    static int TextWidth(HDC dc, const LOGFONTW& font, std::u16string_view text);
    // Moves box (the block at the origin) by the placement codes around the origin.
    void AlignBlock(int hcode, int vcode, RECT& box, int distance) const;

    int wrapWidth = 0;
    bool shadow = false;
    COLORREF shadowColor = RGB(128, 128, 128);
    int x = 0, y = 0;
    int width = 0, height = 0;

protected:
    LvNodeElem* m_owner;
    std::vector<Paragraph> m_paragraphs;
};

class LvLabel : public LvText {
public:
    explicit LvLabel(LvNodeElem* owner) : LvText(owner) {}
    ~LvLabel() override;

    void Reset();
    void SetPlacement(int hcode, int vcode, int distance);
    // The font description at its device size on the owner's canvas; false without an owner.
    bool SetContent(const LvFontObj* font, const tagTEXTFORMAT* format, const char16_t* text);
    bool SetText(const LOGFONTW& font, bool transparent, const tagTEXTFORMAT* format, const char16_t* text);
    void SetAnchor(int ax, int ay);
    // Tenths of a degree; positive turns clockwise as seen, device y growing downwards.
    void SetAngle(int tenths);
    void SetColor(COLORREF c) { m_color = c; }
    void SetBlockExtent(LvPath& path, const tagBlockExtent& e, bool flat);
    int MoveBy(LvPath& path, int along, int across);
    // Lays the label out and, unless measuring only, draws it; 1 when measured, else the drawing's result.
    int Layout(LvPath& path, bool measureOnly);
    void IncludeInBounds(LvPath& path) const;
    void SetFillBrushColor(COLORREF c);
    void SetOutlinePenColor(COLORREF c);
    // A point of the unturned block onto the label's placement (identity when it has none).
    void MapTextPoint(long px, long py, long* ox, long* oy) const;

    const RECT& GetRect() const { return m_rect; }
    int GetAngle() const { return m_angle; }
    int GetHCode() const { return m_hcode; }
    int GetVCode() const { return m_vcode; }
    int GetDistance() const { return m_distance; }
    bool IsBlock3d() const { return (m_flags & 4u) != 0; }
    bool IsLaidOut() const { return (m_flags & 8u) != 0; }
    bool IsTransparent() const { return m_bkMode == 1; }
    HBRUSH GetFillBrush() const { return m_brush; }
    const tagBlockExtent& GetExtent() const { return m_extent; }

private:
    int LayoutBlock3d(LvPath& path);
    int DrawOutline(LvPath& path);

    int m_bkMode = 1;
    RECT m_rect{0, 0, 0, 0};
    std::uint16_t m_flags = 0;  // bit 0 point mapping, bit 2 3-D block, bit 3 laid out, bit 4 hollow
    int m_angle = 0;
    int m_hcode = kPlaceAfter;
    int m_vcode = kPlaceBelow;
    int m_distance = 0;
    POINT m_corners[4]{};       // bottom left, bottom right, top left, top right (device)
    int m_mapWidth = 1, m_mapHeight = 1;
    int m_originX = 0, m_originY = 0;  // top left of the unturned block
    tagBlockExtent m_extent;
    COLORREF m_color = 0;
    COLORREF m_brushColor = 0, m_penColor = 0;
    HBRUSH m_brush = nullptr;
    HPEN m_pen = nullptr;
};
