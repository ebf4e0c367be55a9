// Pictures drawn on a 16 by 16 grid and scaled: a shape for what the key is (folder, page,
// server...) and a mark for its kind (a coloured letter or the product's badges: blue lines for the
// product, green magnifier for a query, brown window for a form, purple arrow for a procedure).
#include "platform/qtui/pictures.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QPainterPath>

#include <algorithm>
#include <cctype>
#include <map>

namespace qtui {

namespace {

// Most values have a case of their own in DrawShape, while pairs such as FolderClosed and
// FolderOpen share one. That switch has no default, so a new value without a case draws nothing.
enum class Shape {
    FolderClosed, FolderOpen, Page, Badge, Server, Printer, Bin, BinFull, CheckOn, CheckOff,
    DropDown, Landscape, Portrait, Clock, NoDrop
};

enum class Glyph { Letter, Lines, Magnifier, Window, Arrow };

// The table in LookOf fills this by position, so the order of the fields matters. A colour left as
// {} is invalid, and a letter of 0 means no letter; DrawMark reads either as a reason to leave the
// mark off.
struct Look {
    Shape shape;
    QColor colour; // the kind's colour (the folder's mark, the page's band, the badge)
    Glyph glyph = Glyph::Letter;
    char letter = 0;
};

const QColor kProduct(0x2a, 0x4f, 0xa8), kQuery(0x2a, 0x8a, 0x3a), kForm(0xa8, 0x6a, 0x20), kProc(0x7a, 0x2a, 0x8a),
    kVykForm(0xc8, 0x50, 0x10), kTable(0x3c, 0x6c, 0x8c), kFolder(0xe8, 0xc0, 0x40), kPublic(0x10, 0x90, 0x98);

// Matches the key exactly against the table, so it expects the lower-case form PictureKey returns:
// "Server" would miss the "server" entry and end as a plain page with an S.
Look LookOf(const std::string& key) {
    struct Entry {
        const char* key;
        Look look;
    };
    // Folders of a kind open and closed share a mark.
    static const Entry table[] = {
        {"stackclosed", {Shape::FolderClosed, {}}},
        {"stackopen", {Shape::FolderOpen, {}}},
        {"reportclosed", {Shape::FolderClosed, kProduct, Glyph::Letter, 'R'}},
        {"reportopen", {Shape::FolderOpen, kProduct, Glyph::Letter, 'R'}},
        {"start", {Shape::FolderClosed, QColor(0xd0, 0x20, 0x20), Glyph::Letter, '*'}},
        {"startopen", {Shape::FolderOpen, QColor(0xd0, 0x20, 0x20), Glyph::Letter, '*'}},
        {"folderr", {Shape::FolderClosed, kPublic, Glyph::Letter, 'P'}},
        {"queryfolder", {Shape::FolderClosed, kQuery, Glyph::Magnifier}},
        {"queryclose", {Shape::FolderClosed, kQuery, Glyph::Magnifier}},
        {"queryopen", {Shape::FolderOpen, kQuery, Glyph::Magnifier}},
        {"procfolder", {Shape::FolderClosed, kProc, Glyph::Arrow}},
        {"procclose", {Shape::FolderClosed, kProc, Glyph::Arrow}},
        {"procopen", {Shape::FolderOpen, kProc, Glyph::Arrow}},
        {"formfolder", {Shape::FolderClosed, kForm, Glyph::Window}},
        {"formsclose", {Shape::FolderClosed, kForm, Glyph::Window}},
        {"formsopen", {Shape::FolderOpen, kForm, Glyph::Window}},
        {"vykformfolder", {Shape::FolderClosed, kVykForm, Glyph::Letter, 'V'}},
        {"vykformclose", {Shape::FolderClosed, kVykForm, Glyph::Letter, 'V'}},
        {"vykformopen", {Shape::FolderOpen, kVykForm, Glyph::Letter, 'V'}},
        {"tablefolder", {Shape::FolderClosed, kTable, Glyph::Letter, 'T'}},
        {"tableclose", {Shape::FolderClosed, kTable, Glyph::Letter, 'T'}},
        {"tableopen", {Shape::FolderOpen, kTable, Glyph::Letter, 'T'}},
        {"server", {Shape::Server, QColor(0x80, 0x80, 0x80)}},
        {"serveropen", {Shape::Server, QColor(0x20, 0xc0, 0x20)}},
        {"publicserver", {Shape::Server, kPublic, Glyph::Letter, 'P'}},
        {"publicserveropen", {Shape::Server, QColor(0x20, 0xc0, 0x20), Glyph::Letter, 'P'}},
        {"printer", {Shape::Printer, {}}},
        {"waste", {Shape::Bin, {}}},
        {"wastefull", {Shape::BinFull, {}}},
        {"proc", {Shape::Badge, kProc, Glyph::Arrow}},
        {"form", {Shape::Badge, kForm, Glyph::Window}},
        {"nsquery", {Shape::Badge, kQuery, Glyph::Magnifier}},
        {"vykform", {Shape::Badge, kVykForm, Glyph::Letter, 'V'}},
        {"table", {Shape::Badge, kTable, Glyph::Letter, 'T'}},
        {"query", {Shape::Badge, kQuery, Glyph::Magnifier}},
        {"103", {Shape::Badge, kProduct, Glyph::Lines}},
        {"browser", {Shape::Page, QColor(0x20, 0x60, 0xd0), Glyph::Letter, 'H'}},
        {"notepad", {Shape::Page, QColor(0x70, 0x70, 0x70), Glyph::Lines}},
        {"word", {Shape::Page, QColor(0x20, 0x40, 0xa0), Glyph::Letter, 'W'}},
        {"pennet", {Shape::Page, QColor(0xd0, 0x60, 0x10), Glyph::Letter, 'P'}},
        {"excel", {Shape::Page, QColor(0x10, 0x70, 0x30), Glyph::Letter, 'X'}},
        {"sprelli", {Shape::Page, kPublic, Glyph::Letter, 'S'}},
        {"access", {Shape::Page, QColor(0x90, 0x20, 0x30), Glyph::Letter, 'A'}},
        {"check", {Shape::CheckOn, {}}},
        {"uncheck", {Shape::CheckOff, {}}},
        {"combo", {Shape::DropDown, {}}},
        {"land", {Shape::Landscape, {}}},
        {"port", {Shape::Portrait, {}}},
        {"job", {Shape::Clock, kProduct}},
        {"102", {Shape::NoDrop, QColor(0xc0, 0x10, 0x10)}},
    };
    for (const Entry& e : table)
        if (key == e.key) return e.look;
    // A key of its own: a page with its first letter, in a colour of its own.
    const unsigned hash = static_cast<unsigned>(std::hash<std::string>{}(key));
    // An empty key has no first character to read, so it shows a question mark. The cast to
    // unsigned char is needed because toupper is undefined for negative values other than EOF.
    const char first = key.empty() ? '?' : static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    // The remainder keeps the hue within 0 to 359: a hash of 725 gives hue 5. Saturation and
    // brightness are fixed, so the white letter meets the same strength of colour on each such
    // page. The hash is repeatable within one run, but the standard doesn't promise the same
    // colour in another.
    return {Shape::Page, QColor::fromHsv(static_cast<int>(hash % 360), 160, 170), Glyph::Letter, first};
}

// Places the glyph by fractions of the box, so the same code serves the 8-unit mark and the
// 13-unit badge. The save and restore leave the caller's pen, brush and font as they were.
void DrawGlyph(QPainter& p, const Look& look, const QRectF& box, const QColor& ink) {
    p.save();
    // A seventh of the box, but at least one grid unit: about 1.14 for the mark's box of 8 and
    // 1.86 for the badge's 13.
    QPen pen(ink, std::max(1.0, box.width() / 7));
    // Qt's default square cap would lengthen each line by half the pen's width at both ends; flat
    // caps stop it at the given points.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    switch (look.glyph) {
    case Glyph::Letter: {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setBold(true);
        // The size is in grid units, since the painter is already scaled: a box 8 high gives 7,
        // one 13 high gives 12.
        f.setPixelSize(std::max(5, static_cast<int>(h * 0.95)));
        p.setFont(f);
        p.drawText(box, Qt::AlignCenter, QString(QChar(look.letter)));
        break;
    }
    case Glyph::Lines:
        // The lines lie at a quarter, half and three quarters of the height; in the badge's box
        // that is y = 4.75, 8 and 11.25.
        for (int i = 1; i <= 3; ++i) p.drawLine(QPointF(x + w * 0.2, y + h * i / 4), QPointF(x + w * 0.8, y + h * i / 4));
        break;
    case Glyph::Magnifier:
        p.drawEllipse(QRectF(x + w * 0.15, y + h * 0.15, w * 0.45, h * 0.45));
        // The handle starts just outside the lens, whose edge crosses the diagonal at about 0.53
        // of the box.
        p.drawLine(QPointF(x + w * 0.55, y + h * 0.55), QPointF(x + w * 0.85, y + h * 0.85));
        break;
    case Glyph::Window:
        p.drawRect(QRectF(x + w * 0.2, y + h * 0.2, w * 0.6, h * 0.6));
        p.drawLine(QPointF(x + w * 0.2, y + h * 0.45), QPointF(x + w * 0.8, y + h * 0.45));
        break;
    case Glyph::Arrow:
        p.drawLine(QPointF(x + w * 0.15, y + h * 0.5), QPointF(x + w * 0.8, y + h * 0.5));
        p.drawLine(QPointF(x + w * 0.55, y + h * 0.25), QPointF(x + w * 0.8, y + h * 0.5));
        p.drawLine(QPointF(x + w * 0.55, y + h * 0.75), QPointF(x + w * 0.8, y + h * 0.5));
        break;
    }
    p.restore();
}

// The kind's mark at the lower right of a folder or server.
void DrawMark(QPainter& p, const Look& look) {
    // The plain "stackclosed" folder stops here for its invalid colour. "server" has a colour,
    // used for its lamp, but stops for its missing letter. The other glyphs need no letter, so a
    // query folder passes.
    if (!look.colour.isValid() || (look.glyph == Glyph::Letter && look.letter == 0)) return;
    const QRectF box(8, 8, 8, 8);
    // The pen and brush set here are not put back, so callers draw the mark as their last step,
    // which also keeps it on top of the shape.
    p.setPen(QPen(Qt::white, 0.6));
    p.setBrush(look.colour);
    p.drawRoundedRect(box, 1.5, 1.5);
    DrawGlyph(p, look, box, Qt::white);
}

// Works in the 16 by 16 grid and relies on the caller having scaled the painter. Parts are painted
// back to front, and pen and brush carry over from one step to the next, so moving a step can
// change both what is covered and how it is coloured.
void DrawShape(QPainter& p, const Look& look) {
    const QColor outline(0x40, 0x40, 0x40);
    p.setPen(QPen(outline, 0.8));
    switch (look.shape) {
    case Shape::FolderClosed:
    case Shape::FolderOpen: {
        // The back panel is darker than the front so that its tab and the strip above the front,
        // from y = 4.5 to 6, stand out when the folder is closed.
        p.setBrush(kFolder.darker(115));
        QPainterPath back;
        back.moveTo(1, 3);
        back.lineTo(6, 3);
        back.lineTo(7.5, 4.5);
        back.lineTo(15, 4.5);
        back.lineTo(15, 14);
        back.lineTo(1, 14);
        back.closeSubpath();
        p.drawPath(back);
        p.setBrush(kFolder);
        if (look.shape == Shape::FolderClosed) {
            p.drawRect(QRectF(1, 6, 14, 8));
        } else {
            // The sheet spans y = 5 to 10 and the flap, painted after it, starts at 8, so the
            // paper shows only from 5 to 8.
            p.setBrush(Qt::white);
            p.drawRect(QRectF(3, 5, 10, 5));
            p.setBrush(kFolder.lighter(115));
            const QPointF flap[] = {{3.5, 8}, {16, 8}, {13.5, 14}, {1, 14}};
            p.drawPolygon(flap, 4);
        }
        DrawMark(p, look);
        break;
    }
    case Shape::Page: {
        p.setBrush(Qt::white);
        const QPointF page[] = {{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}};
        p.drawPolygon(page, 5);
        // Without an outline the band sits inside the page's edges, 3.5 to 12.5 within 3 to 13,
        // and below the cut corner, which ends at y = 4.
        p.setPen(Qt::NoPen);
        p.setBrush(look.colour);
        p.drawRect(QRectF(3.5, 6, 9, 8));
        DrawGlyph(p, look, QRectF(3.5, 6, 9, 8), Qt::white);
        break;
    }
    case Shape::Badge:
        p.setPen(Qt::NoPen);
        p.setBrush(look.colour);
        p.drawRect(QRectF(1, 1, 14, 14));
        DrawGlyph(p, look, QRectF(1.5, 1.5, 13, 13), Qt::white);
        break;
    case Shape::Server:
        p.setBrush(QColor(0xd8, 0xd8, 0xd8));
        p.drawRect(QRectF(3, 1, 9, 14));
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(4.5, 3.5 + i * 2), QPointF(10.5, 3.5 + i * 2));
        p.setBrush(look.colour);
        // The lamp ends at x = 7 and the mark's box starts at 8, so a server with a letter still
        // shows its lamp.
        p.drawEllipse(QRectF(4.5, 11, 2.5, 2.5));
        DrawMark(p, look);
        break;
    case Shape::Printer:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 1, 8, 6));
        p.setBrush(QColor(0x90, 0x90, 0x90));
        p.drawRect(QRectF(1, 6, 14, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 10, 8, 5));
        break;
    case Shape::Bin:
    case Shape::BinFull: {
        // The papers go down before the can, whose top edge at y = 5 then hides their lower ends,
        // making them seem to stick out of it.
        if (look.shape == Shape::BinFull) {
            p.setBrush(Qt::white);
            p.drawRect(QRectF(5, 1, 5, 5));
            p.drawRect(QRectF(7, 2, 5, 4));
        }
        p.setBrush(QColor(0x70, 0x90, 0xa0));
        const QPointF can[] = {{2.5, 5}, {13.5, 5}, {12, 15}, {4, 15}};
        p.drawPolygon(can, 4);
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(6 + i * 2, 7), QPointF(6 + i * 2, 13.5));
        break;
    }
    case Shape::CheckOn:
    case Shape::CheckOff:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2, 2, 12, 12));
        if (look.shape == Shape::CheckOn) {
            p.setPen(QPen(Qt::black, 2));
            const QPointF tick[] = {{4, 8}, {7, 11}, {12, 4.5}};
            p.drawPolyline(tick, 3);
        }
        break;
    case Shape::DropDown: {
        p.setBrush(QColor(0xe0, 0xe0, 0xe0));
        p.drawRect(QRectF(1, 1, 14, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const QPointF arrow[] = {{4.5, 6}, {11.5, 6}, {8, 10.5}};
        p.drawPolygon(arrow, 3);
        break;
    }
    case Shape::Landscape:
    case Shape::Portrait: {
        const bool land = look.shape == Shape::Landscape;
        // The same 14 by 9 sheet, lying or standing, centred in the grid either way.
        const QRectF sheet = land ? QRectF(1, 3.5, 14, 9) : QRectF(3.5, 1, 9, 14);
        p.setBrush(Qt::white);
        p.drawRect(sheet);
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 0.6));
        // Text lines every 2 units, kept more than 1 unit above the bottom edge: the landscape
        // sheet gets three, at 5.5, 7.5 and 9.5, and the portrait one six, from 3 to 13.
        for (double y = sheet.top() + 2; y < sheet.bottom() - 1; y += 2)
            p.drawLine(QPointF(sheet.left() + 1.5, y), QPointF(sheet.right() - 1.5, y));
        break;
    }
    case Shape::Clock:
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(look.colour, 1.5));
        p.drawLine(QPointF(8, 8), QPointF(8, 3.5));
        p.drawLine(QPointF(8, 8), QPointF(11.5, 9.5));
        break;
    case Shape::NoDrop:
        p.setPen(QPen(look.colour, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 12, 12));
        // The bar's ends lie about 5.4 units from the centre, within the ring that the 2-unit pen
        // covers from 5 to 7, so bar and circle join.
        p.drawLine(QPointF(4.2, 11.8), QPointF(11.8, 4.2));
        break;
    }
}

} // namespace

// Drops everything up to the first colon and lowers the rest: "List:Server" gives "server", and
// "a:b:C" gives "b:c". An id without a colon is used whole, and one ending in its only colon gives
// an empty key.
std::string PictureKey(const std::string& id) {
    const std::size_t colon = id.find(':');
    std::string key = colon == std::string::npos ? id : id.substr(colon + 1);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// Needs the QApplication to exist, for the style and for pixmaps. The id is reduced to its key
// before either lookup, so a prefix or capitals make no difference to the picture.
QPixmap DrawPicture(const std::string& id, int size) {
    // The message boxes' icons are the desktop style's own, as its message boxes show them.
    static const std::map<std::string, QStyle::StandardPixmap> kMessageIcons = {
        {"critical", QStyle::SP_MessageBoxCritical}, {"question", QStyle::SP_MessageBoxQuestion},
        {"exclamation", QStyle::SP_MessageBoxWarning}, {"information", QStyle::SP_MessageBoxInformation}};
    if (const auto icon = kMessageIcons.find(PictureKey(id)); icon != kMessageIcons.end())
        return QApplication::style()->standardIcon(icon->second).pixmap(size, size);
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined, so it is cleared first; whatever the shape leaves
    // unpainted stays see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the grid to pixels: at size 32 the factor is 2, and the mark's box from 8 to 16 lands
    // on pixels 16 to 32. Dividing by 16.0 keeps fractions, so 24 gives 1.5.
    p.scale(size / 16.0, size / 16.0);
    DrawShape(p, LookOf(PictureKey(id)));
    return pixmap;
}

// Draws an icon on the first request and keeps it for the rest of the run. The cache goes by the
// whole id, so two prefixes of one key hold separate, equal icons. The returned reference stays
// valid as the cache grows, because a std::map doesn't move its elements and nothing here erases
// them.
const QIcon& PictureIcon(const std::string& id) {
    static std::map<std::string, QIcon> icons;
    auto it = icons.find(id);
    if (it != icons.end()) return it->second;
    QIcon icon;
    // Both sizes are drawn from the shapes, so the icon has a sharp picture at 16 and at 32
    // instead of stretching one.
    for (int size : {16, 32}) icon.addPixmap(DrawPicture(id, size));
    return icons.emplace(id, icon).first->second;
}

} // namespace qtui
