// Owner-drawn buttons: the button object draws its face on a memory context, and what it drew is
// handed to the renderer as the form runtime's shapes (see CButton::DrawItem in CWnd.h).
#include "platform/mfc/CWnd.h"

#include "platform/forms/CommandButton.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/codepage.h"

// Runs a button's DrawItem on a memory device context and turns the operations recorded there into
// shapes for the renderer. DrawOwnerItem chooses the object, prepares the context and the draw
// state, calls DrawItem, and then passes the recording to ShapesOf. The recording belongs to the
// context, so it is read before the context is deleted. The base DrawItem does nothing, so a
// button without an override records nothing here.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

namespace vyk::mfc {
namespace {

// Shapes keep the order of the recorded operations, so later drawing stays above earlier drawing.
// An operation with too few points is skipped.
std::vector<forms::DrawnShape> ShapesOf(const vyk::gdi::Drawing& drawing) {
    using Kind = vyk::gdi::DrawOp::Kind;
    using forms::DrawnShape;
    std::vector<DrawnShape> shapes;
    auto line = [&](POINT a, POINT b, COLORREF colour) {
        DrawnShape s;
        s.kind = DrawnShape::Kind::Line;
        s.left = a.x, s.top = a.y, s.right = b.x, s.bottom = b.y;
        s.colour = colour;
        shapes.push_back(s);
    };
    for (const vyk::gdi::DrawOp& op : drawing.Ops()) {
        switch (op.kind) {
        case Kind::Rectangle:
        case Kind::RoundRect:
        case Kind::Fill: {
            if (op.points.size() < 2) break;
            const POINT a = op.points[0], b = op.points[1];
            if (op.hasBrush || op.kind == Kind::Fill) {
                DrawnShape s;
                s.kind = DrawnShape::Kind::Fill;
                s.left = a.x, s.top = a.y, s.right = b.x, s.bottom = b.y;
                // A corner.x of 8 gives a radius of 4; plain rectangles and fills stay square.
                s.radius = op.kind == Kind::RoundRect ? op.corner.x / 2 : 0;
                s.colour = op.brushColor;
                shapes.push_back(s);
            }
            // The outline is added after the fill so that it lies on top. Right and bottom are
            // exclusive, so a box from 0,0 to 30,20 gets its far edges at x 29 and y 19.
            if (op.hasPen && op.penStyle != PS_NULL && op.kind != Kind::Fill) {
                line({a.x, a.y}, {b.x - 1, a.y}, op.penColor);
                line({b.x - 1, a.y}, {b.x - 1, b.y - 1}, op.penColor);
                line({b.x - 1, b.y - 1}, {a.x, b.y - 1}, op.penColor);
                line({a.x, b.y - 1}, {a.x, a.y}, op.penColor);
            }
            break;
        }
        case Kind::Line:
        case Kind::Polyline:
            if (!op.hasPen || op.penStyle == PS_NULL) break;
            // Each point is joined to the one before it: three points give two lines, a single
            // point gives none.
            for (std::size_t i = 1; i < op.points.size(); ++i) line(op.points[i - 1], op.points[i], op.penColor);
            break;
        case Kind::Text: {
            if (op.points.empty()) break;
            DrawnShape s;
            s.kind = DrawnShape::Kind::Text;
            s.left = op.points[0].x, s.top = op.points[0].y;
            s.text = vyk::codepage::Utf16ToUtf8(op.text);
            s.face = op.face;
            s.height = op.fontHeight;
            s.weight = op.weight;
            s.underline = op.underline;
            s.colour = op.textColor;
            shapes.push_back(s);
            break;
        }
        // Faces of buttons are made of fills, lines and texts; other figures are not shown.
        case Kind::Polygon:
        case Kind::Ellipse: break;
        }
    }
    return shapes;
}

} // namespace

void DrawOwnerItem(CWnd& item, forms::DrawItemRequest& request) {
    // For a subclassed dialog button, the subclassing object is the one whose DrawItem override
    // must run.
    CWnd* object = item.m_pSubclassedBy != nullptr ? item.m_pSubclassedBy : &item;
    // The window's own state is the dialog's object's, whichever of the two is asked to draw.
    const CWnd& window = item.m_pSubclassOf != nullptr ? *item.m_pSubclassOf : item;
    auto* button = dynamic_cast<CButton*>(object);
    // Returning here leaves request.shapes as the caller passed it.
    if (button == nullptr || request.width <= 0 || request.height <= 0) return;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return;
    HBITMAP face = CreateCompatibleBitmap(dc, request.width, request.height);
    HGDIOBJ oldBitmap = face != nullptr ? SelectObject(dc, face) : nullptr;
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DRAWITEMSTRUCT dis;
    dis.CtlID = static_cast<UINT>(item.GetDlgCtrlID());
    // ODS_FOCUS needs both the request's focus flag and the window's own m_bButtonFocus.
    dis.itemState = (request.selected ? ODS_SELECTED : 0u) | (request.focus && window.m_bButtonFocus ? ODS_FOCUS : 0u) | (request.disabled ? ODS_DISABLED : 0u);
    dis.hwndItem = item.m_hWnd;
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, request.width, request.height};
    button->DrawItem(&dis);
    if (const vyk::gdi::Drawing* drawn = vyk::gdi::DrawingOf(dc)) request.shapes = ShapesOf(*drawn);
    // The old font and bitmap go back first, because GDI does not delete a bitmap still selected
    // into a context.
    SelectObject(dc, oldFont);
    if (oldBitmap != nullptr) SelectObject(dc, oldBitmap);
    if (face != nullptr) DeleteObject(face);
    DeleteDC(dc);
}

} // namespace vyk::mfc
