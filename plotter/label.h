// The chart server's one label: a text block that sits at an anchor with placement codes on the flat
// drawing, drawn as ordinary text runs (turned fonts for an angle), or in a plane of the 3-D world,
// drawn as glyph outlines mapped onto the projected plane.
#pragma once

#include "plotter/text.h"

// The 3-D frame of a label: its origin, the direction of its text and the direction from its
// bottom to its top; all zero for a flat label.
struct tagBlockExtent {
    LvVec3d origin;
    LvVec3d baseline;
    LvVec3d up;
};

class LvLabel : public LvText {
public:
    explicit LvLabel(LvNodeElem* owner) : LvText(owner) {}
    ~LvLabel() override;

    void Reset();
    void SetPlacement(int hcode, int vcode, int distance);
    // The font description at its device size on the owner's canvas; false without an owner.
    bool SetContent(const LvFontObj* font, const tagTEXTFORMAT* format, const char16_t* text);
    // One paragraph per line of text (cut at CR, LF or CR LF) in font; false when one cannot be made.
    bool SetText(LvCanvasFont* font, bool transparent, const tagTEXTFORMAT* format, const char16_t* text);
    void SetAnchor(int ax, int ay);
    // Tenths of a degree; positive turns clockwise as seen, device y growing downwards.
    void SetAngle(int tenths);
    void SetColor(COLORREF c) { m_color = c; }
    void SetBlockExtent(LvPath& path, const tagBlockExtent& e, bool flat);
    int MoveBy(LvPath& path, int along, int across);
    // Lays the label out and, unless measuring only, draws it; 1 when measured, else the drawing's result.
    int Layout(LvPath& path, bool measureOnly);
    void IncludeInBounds(LvPath& path) const;
    // A flat label that would run past the room's right or left edge wraps to what is left between
    // its anchor and that edge, or else the picture's, where that holds its widest word; what still
    // sticks out of the picture (one long word, a row below the picture) moves inside.
    void KeepInside(LvPath& path, const RECT& room, const RECT& picture);
    void SetFillBrushColor(COLORREF c);
    void SetOutlinePenColor(COLORREF c);
    // A point of the flat text block onto the label's 3-D placement (identity when it has none).
    void MapTextPoint(long px, long py, long* ox, long* oy) const;
    // Every run as glyph outlines through the point mapping, the shadow copy first; 0 when the path
    // has no device context.
    int DrawOutline3d(LvPath& path);
    // The projected corners of a 3-D label: bottom left, bottom right, top left, top right.
    const POINT* GetCorners() const { return m_corners; }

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

    int m_bkMode = 1;
    RECT m_rect{0, 0, 0, 0};
    std::uint16_t m_flags = 0;  // bit 0 point mapping, bit 2 3-D block, bit 3 laid out, bit 4 hollow
    int m_angle = 0;
    int m_hcode = kPlaceAfter;
    int m_vcode = kPlaceBelow;
    int m_distance = 0;
    int m_layout3d[2] = {0, 0};  // 2 once laid out in 3-D
    POINT m_corners[4]{};
    tagBlockExtent m_extent;
    COLORREF m_color = 0;
    COLORREF m_brushColor = 0, m_penColor = 0;
    HBRUSH m_brush = nullptr;
    HPEN m_pen = nullptr;
};
