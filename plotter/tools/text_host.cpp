// A small host beside the tests: draws a sheet of labels (turned, placed by every code around a
// marked anchor, Hebrew and Latin, wrapped and justified, and one in a 3-D plane) and writes its
// SVG and PNG, for a person to look at.
#include "platform/gdi/drawing.h"
#include "plotter/label.h"

#include <fstream>
#include <iostream>

namespace {

// Draws a fixed set of sample labels on an 800 by 600 window surface and saves the picture as two
// files. main makes one path, one font and one label, then resets and fills that label for each
// sample. A sample is laid out before its rectangle or corners are read for the outline. Cross and
// Frame draw with whatever pen the device context holds, so main selects grey or red first.
void Cross(HDC dc, int x, int y) {
    MoveToEx(dc, x - 6, y, nullptr);
    LineTo(dc, x + 7, y);
    MoveToEx(dc, x, y - 6, nullptr);
    LineTo(dc, x, y + 7);
}

void Frame(HDC dc, const RECT& r) {
    // Polyline does not close a figure, so the first corner is repeated as the fifth point.
    const POINT p[5] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
    Polyline(dc, p, 5);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: text_host <out.svg> <out.png>\n";
        return 1;
    }
    HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7e57));
    vyk::gdi::SetWindowSurface(window, 800, 600);
    HDC dc = GetDC(window);
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(170, 170, 170));
    HPEN red = CreatePen(PS_SOLID, 1, RGB(220, 0, 0));
    LvPath path(nullptr, dc);
    LOGFONTW lf{};
    // A negative height asks for the character height, without the internal leading a positive
    // cell height would include.
    lf.lfHeight = -16;
    auto* font = new LvCanvasFont(lf);
    struct Turned {
        int x, y, angle, h, v;
        const char16_t* text;
    };
    // Angles are in tenths of a degree: 450 is the forty-five degree sample. Positive angles turn
    // clockwise, so 900 reads down the page and -900 up.
    const Turned turned[] = {
        {100, 80, 0, kPlaceAfter, kPlaceBelow, u"After, below"},
        {300, 80, 0, kPlaceCentre, kPlaceMiddle, u"Centred\r\non the anchor"},
        {520, 80, 0, kPlaceEndAt, kPlaceAbove, u"Ends at, above"},
        {80, 300, 900, kPlaceAfter, kPlaceBelow, u"Down the page"},
        {180, 300, -900, kPlaceAfter, kPlaceBelow, u"Up the page"},
        {300, 260, 450, kPlaceAfter, kPlaceMiddle, u"Forty-five"},
        {520, 300, -450, kPlaceCentre, kPlaceMiddle, u"\u05DE\u05DB\u05D9\u05E8\u05D5\u05EA 2026"},
        {700, 200, 900, kPlaceCentre, kPlaceMiddle, u"Sales\r\n\u05D3\u05E8\u05D5\u05DD"},
    };
    LvLabel label(nullptr);
    label.SetColor(RGB(0, 0, 0));
    for (const Turned& t : turned) {
        label.Reset();
        label.SetText(font, true, nullptr, t.text);
        label.SetAnchor(t.x, t.y);
        label.SetAngle(t.angle);
        label.SetPlacement(t.h, t.v, 8);
        label.Layout(path, false);
        SelectObject(dc, grey);
        Frame(dc, label.GetRect());
        SelectObject(dc, red);
        Cross(dc, t.x, t.y);
    }
    // Wrapped and justified, with a TAB and a raised run.
    label.Reset();
    label.wrapWidth = 260;
    tagTEXTFORMAT justified;
    // The flags come to 5: the lowest bit set, and the value 2 in the field that starts at bit 1.
    justified.flags = 1u | (2u << 1);
    label.SetText(font, true, &justified,
                  u"A justified paragraph broken to the wrap width, its last line left ragged; a\tTAB starts a run, and Pneumonoultramicroscopicsilicovolcanoconiosis is cut.");
    label.SetAnchor(420, 420);
    label.Layout(path, false);
    SelectObject(dc, grey);
    Frame(dc, label.GetRect());
    // In a tilted plane: glyph outlines mapped onto its projected corners.
    tagOBJPOS pos;
    pos.scaleX = pos.scaleY = pos.scaleZ = 3000;
    pos.originX = 3600;
    pos.originY = 7200;
    pos.angle0 = -500;
    pos.angle1 = 250;
    pos.flags = 1;
    path.SetProjection(pos);
    tagBlockExtent plane;
    // The origin and both directions have 0 as their middle component, so the text lies flat on
    // the floor instead of standing up.
    plane.origin = LvVec3d{-0.4, 0, 0};
    plane.baseline = LvVec3d{0.1, 0, 0};
    plane.up = LvVec3d{0, 0, 0.05};
    label.Reset();
    label.SetColor(RGB(0, 90, 160));
    label.SetText(font, true, nullptr, u"On the floor \u05E8\u05E6\u05E4\u05D4");
    label.SetBlockExtent(path, plane, false);
    label.SetPlacement(kPlaceAfter, kPlaceTopAt, 0);
    label.Layout(path, false);
    SelectObject(dc, grey);
    const POINT* c = label.GetCorners();
    // The corners are not stored in the order of the outline: 2, 3, 1, 0 walks round the
    // quadrilateral and the second 2 closes it.
    const POINT quad[5] = {c[2], c[3], c[1], c[0], c[2]};
    Polyline(dc, quad, 5);
    font->Release();
    const vyk::gdi::Drawing* drawing = vyk::gdi::WindowDrawing(window);
    std::ofstream svg(argv[1]);
    svg << drawing->ToSvg();
    const bool written = static_cast<bool>(svg) && drawing->WritePng(argv[2]);
    if (!written) std::cerr << "cannot write " << argv[1] << " or " << argv[2] << "\n";
    // A pen cannot be deleted while it is selected, so a stock pen takes its place first.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(grey);
    DeleteObject(red);
    ReleaseDC(window, dc);
    // The drawing belongs to the window's surface, so the surface goes only after both files have
    // been written from it.
    vyk::gdi::DestroyWindowSurface(window);
    return written ? 0 : 1;
}
