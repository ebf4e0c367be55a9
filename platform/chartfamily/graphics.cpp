/*
 * Gives pens, brushes and fonts their property tables and turns brushes and fonts into GDI brushes
 * and font records. Each class lists its fields in the order of its row table, and InfoOf loads
 * one class info per class from a temporary prototype, which then answers lookups by id or name
 * for every object of that class. Chart elements attach such an object to their own property list
 * as a sub-object row.
 */
#include "platform/chartfamily/graphics.h"

#include "platform/chartfamily/canvas.h"

#include <cmath>

namespace {

// Folds ASCII letters only, so property names match regardless of case there, while other
// characters must match exactly.
std::u16string Upper(const CStringW& s) {
    std::u16string k(s.GetString());
    for (char16_t& c : k)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return k;
}

// In each row the second number is the property id and the last a VARIANT type. Rows stand in the
// order in which GetPropertyFields lists the fields, so change the two together.
constexpr tagPROPINITDATA kPenRows[] = {{31691, 1, FT_COLOR, 3}, {31639, 2, FT_NUMBER, 5}, {31635, 3, FT_ENUM, 2}};
constexpr tagPROPINITDATA kBrushRows[] = {{31691, 1, FT_COLOR, 3}, {31663, 2, FT_BOOLEAN, 11}};
constexpr tagPROPINITDATA kFontRows[] = {
    {31692, 1, FT_TEXT, 30}, {31693, 2, FT_NUMBER, 5}, {31694, 3, FT_BOOLEAN, 11}, {31695, 4, FT_BOOLEAN, 11}};

template <typename Obj, std::size_t N>
LvTableClassInfo& InfoOf(const tagPROPINITDATA (&rows)[N]) {
    static LvTableClassInfo info(rows, static_cast<int>(N));
    // The initialiser of a local static runs once, even when first calls come from several
    // threads, so no caller gets the info before its table is loaded.
    static bool loaded = [] {
        Obj prototype;
        info.Load(prototype);
        return true;
    }();
    (void)loaded;
    return info;
}

} // namespace

void LvTableClassInfo::Load(LvPropertyTarget& prototype) {
    // Only the first prototype counts; later calls change nothing.
    if (m_loaded) return;
    LvFieldVector fields;
    prototype.GetPropertyFields(fields);
    LvPropertyTarget::LoadPropertyData(m_rows, fields, &m_set);
    m_loaded = true;
}

bool LvTableClassInfo::GetPropertyName(std::int32_t id, CStringW& out) {
    for (LvPropertyInfo* info : m_set.Items())
        if (info->GetPropId() == id) {
            out = info->GetName();
            return true;
        }
    // The output string is left as it was when the id is unknown.
    return false;
}

bool LvTableClassInfo::GetPropertyDispId(const CStringW& name, std::int32_t* id) {
    std::u16string key = Upper(name);
    for (LvPropertyInfo* info : m_set.Items())
        if (Upper(info->GetName()) == key) {
            // A caller that only asks whether the name exists may pass null.
            if (id != nullptr) *id = info->GetPropId();
            return true;
        }
    return false;
}

bool LvTableClassInfo::GetPropertySet(LvPropertyInfoDLP* list) {
    if (list == nullptr) return true;
    for (LvPropertyInfo* info : m_set.Items()) {
        // The infos stay in this class's own set as well, so the list gets a reference of its own
        // to each. A null list counts as success with nothing done.
        info->AddRef();
        list->Append(info);
    }
    return true;
}

LvPropertyInfo* LvTableClassInfo::GetProperyInfo(std::int32_t id) {
    for (LvPropertyInfo* info : m_set.Items())
        if (info->GetPropId() == id) {
            // The caller receives a reference and has to release it; an unknown id answers null.
            info->AddRef();
            return info;
        }
    return nullptr;
}

LvPenObj& LvPenObj::operator=(const LvPenObj& o) {
    // Only the values pass over; what the field and target bases hold stays with this object.
    m_color.SetValue(o.m_color.Value());
    m_width.SetValue(o.m_width.Value());
    m_lineType.SetValue(o.m_lineType.Value());
    return *this;
}

LiClassInfo* LvPenObj::GetClassInfoW() { return &InfoOf<LvPenObj>(kPenRows); }

void LvPenObj::GetPropertyFields(LvFieldVector& fields) { fields.SetFields({&m_color, &m_width, &m_lineType}); }

void LvBrushObj::SetGradientFill(COLORREF to, int angleTenths) {
    // CreateDeviceBrush looks at the picture first, so one left here would hide the gradient. The
    // filled flag is untouched: a hollow brush stays hollow.
    m_picture.reset();
    m_gradient = true;
    m_gradientTo = to;
    m_gradientAngle = angleTenths;
}

bool LvBrushObj::SetImageFill(HBITMAP picture) {
    SIZE size{0, 0};
    if (picture == nullptr || GetObjectW(picture, sizeof size, &size) != sizeof size || size.cx <= 0 || size.cy <= 0)
        return false;
    // The host may delete or redraw its bitmap: the brush keeps a copy.
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    HBITMAP copy = from != nullptr ? CreateCompatibleBitmap(from, size.cx, size.cy) : nullptr;
    bool copied = false;
    if (copy != nullptr && to != nullptr) {
        HGDIOBJ oldFrom = SelectObject(from, picture);
        HGDIOBJ oldTo = SelectObject(to, copy);
        copied = oldFrom != nullptr && oldTo != nullptr && BitBlt(to, 0, 0, size.cx, size.cy, from, 0, 0, SRCCOPY);
        // Puts the old bitmaps back before the contexts go, so that neither the host's bitmap nor
        // the copy remains selected.
        if (oldFrom != nullptr) SelectObject(from, oldFrom);
        if (oldTo != nullptr) SelectObject(to, oldTo);
    }
    if (from != nullptr) DeleteDC(from);
    if (to != nullptr) DeleteDC(to);
    // Nothing in the brush has changed up to here, so every failure leaves the earlier fill in
    // place, and a half-made copy is deleted.
    if (!copied) {
        if (copy != nullptr) DeleteObject(copy);
        return false;
    }
    // Copies of the brush share this bitmap, and the last one to let go deletes it through the
    // custom deleter.
    m_picture = std::shared_ptr<void>(copy, [](void* bitmap) { DeleteObject(bitmap); });
    m_gradient = false;
    return true;
}

void LvBrushObj::SetSolidFill() {
    // Colour and filled flag stay; the gradient's second colour and angle also remain but have no
    // effect while the flag is off.
    m_picture.reset();
    m_gradient = false;
}

HBRUSH LvBrushObj::CreateDeviceBrush() const {
    // Being unfilled wins over any picture or gradient. The setters keep at most one of those two
    // active, and the solid colour is what remains.
    if (!Filled()) return nullptr;
    if (m_picture != nullptr) return CreatePatternBrush(m_picture.get());
    if (m_gradient) return vyk::gdi::CreateGradientBrush(ForegroundColor(), m_gradientTo, m_gradientAngle);
    return CreateSolidBrush(ForegroundColor());
}

LiClassInfo* LvBrushObj::GetClassInfoW() { return &InfoOf<LvBrushObj>(kBrushRows); }

void LvBrushObj::GetPropertyFields(LvFieldVector& fields) { fields.SetFields({&m_color, &m_filled}); }

// Any value other than FACE_FIXED gives the proportional face.
LvFontObj::LvFontObj(int initFace, double points)
    : m_face(CStringW(initFace == FACE_FIXED ? u"Mono" : u"Sans")), m_size(points) {}

LvFontObj::LvFontObj(const LvFontObj& o)
    : LvGraphicObj(), m_face(o.m_face.Value()), m_size(o.m_size.Value()), m_bold(o.m_bold.Value()),
      m_italic(o.m_italic.Value()) {}

LvFontObj& LvFontObj::operator=(const LvFontObj& o) {
    m_face.SetValue(o.m_face.Value());
    m_size.SetValue(o.m_size.Value());
    m_bold.SetValue(o.m_bold.Value());
    m_italic.SetValue(o.m_italic.Value());
    return *this;
}

int LvFontObj::GetSizeDP(const LvGraphicCanvas* canvas) const {
    // Here the zoom enlarges the text: 10 points at 96 pixels per inch and zoom 1.5 are 20 pixels.
    // Without a canvas the same font is 13 pixels, rounded from 13.33.
    double ppi = canvas != nullptr ? canvas->PixelsPerInch() * canvas->ScaleFactor2() : 96.0;
    return static_cast<int>(std::lround(m_size.Value() * ppi / 72.0));
}

LOGFONTW LvFontObj::GetLogFont(const LvGraphicCanvas* canvas) const {
    LOGFONTW f{};
    f.lfHeight = -GetSizeDP(canvas);
    f.lfWeight = m_bold.Value() ? FW_BOLD : FW_NORMAL;
    f.lfItalic = m_italic.Value() ? 1 : 0;
    f.lfCharSet = DEFAULT_CHARSET;
    std::u16string face(m_face.Value().GetString());
    // A longer face name is cut so that the zeroed last element still terminates it.
    for (std::size_t i = 0; i < face.size() && i + 1 < LF_FACESIZE; ++i) f.lfFaceName[i] = static_cast<WCHAR>(face[i]);
    return f;
}

LiClassInfo* LvFontObj::GetClassInfoW() { return &InfoOf<LvFontObj>(kFontRows); }

void LvFontObj::GetPropertyFields(LvFieldVector& fields) { fields.SetFields({&m_face, &m_size, &m_bold, &m_italic}); }

namespace {

bool AppendSubObjectRow(LvPropertyInfoDLP* list, LvGraphicObj* object, std::int32_t id, const CStringW& name) {
    if (list == nullptr || object == nullptr) return false;
    // VARIANT type 9: a host reaches the sub-object as a dispatch interface.
    LvPropertyInfo* row = LvPropertyInfo::NewSubObjectRow(name, tagPROPINITDATA{0, id, FT_SUBOBJECT, 9}, *object);
    if (row == nullptr) return false;
    // No reference is added, unlike in GetPropertySet, because the row is new and goes to this
    // list alone.
    list->Append(row);
    return true;
}

} // namespace

bool LvGraphicObj::GetPenPropertySet(LvPropertyInfoDLP* list, LvPenObj* object, std::int32_t id, const CStringW& name) {
    // The three public variants differ only in the object type they accept; they share one helper
    // and its failure rules.
    return AppendSubObjectRow(list, object, id, name);
}

bool LvGraphicObj::GetBrushPropertySet(LvPropertyInfoDLP* list, LvBrushObj* object, std::int32_t id,
                                       const CStringW& name) {
    return AppendSubObjectRow(list, object, id, name);
}

bool LvGraphicObj::GetFontPropertySet(LvPropertyInfoDLP* list, LvFontObj* object, std::int32_t id, const CStringW& name) {
    return AppendSubObjectRow(list, object, id, name);
}
