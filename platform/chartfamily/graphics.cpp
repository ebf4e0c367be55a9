#include "platform/chartfamily/graphics.h"

#include "platform/chartfamily/canvas.h"

#include <cmath>

namespace {

std::u16string Upper(const CStringW& s) {
    std::u16string k(s.GetString());
    for (char16_t& c : k)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return k;
}

constexpr tagPROPINITDATA kPenRows[] = {{31691, 1, FT_COLOR, 3}, {31639, 2, FT_NUMBER, 5}, {31635, 3, FT_ENUM, 2}};
constexpr tagPROPINITDATA kBrushRows[] = {{31691, 1, FT_COLOR, 3}, {31663, 2, FT_BOOLEAN, 11}};
constexpr tagPROPINITDATA kFontRows[] = {
    {31692, 1, FT_TEXT, 30}, {31693, 2, FT_NUMBER, 5}, {31694, 3, FT_BOOLEAN, 11}, {31695, 4, FT_BOOLEAN, 11}};

template <typename Obj, std::size_t N>
LvTableClassInfo& InfoOf(const tagPROPINITDATA (&rows)[N]) {
    static LvTableClassInfo info(rows, static_cast<int>(N));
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
    return false;
}

bool LvTableClassInfo::GetPropertyDispId(const CStringW& name, std::int32_t* id) {
    std::u16string key = Upper(name);
    for (LvPropertyInfo* info : m_set.Items())
        if (Upper(info->GetName()) == key) {
            if (id != nullptr) *id = info->GetPropId();
            return true;
        }
    return false;
}

bool LvTableClassInfo::GetPropertySet(LvPropertyInfoDLP* list) {
    if (list == nullptr) return true;
    for (LvPropertyInfo* info : m_set.Items()) {
        info->AddRef();
        list->Append(info);
    }
    return true;
}

LvPropertyInfo* LvTableClassInfo::GetProperyInfo(std::int32_t id) {
    for (LvPropertyInfo* info : m_set.Items())
        if (info->GetPropId() == id) {
            info->AddRef();
            return info;
        }
    return nullptr;
}

LvPenObj& LvPenObj::operator=(const LvPenObj& o) {
    m_color.SetValue(o.m_color.Value());
    m_width.SetValue(o.m_width.Value());
    m_lineType.SetValue(o.m_lineType.Value());
    return *this;
}

LiClassInfo* LvPenObj::GetClassInfoW() { return &InfoOf<LvPenObj>(kPenRows); }

void LvPenObj::GetPropertyFields(LvFieldVector& fields) { fields.SetFields({&m_color, &m_width, &m_lineType}); }

LvBrushObj& LvBrushObj::operator=(const LvBrushObj& o) {
    m_color.SetValue(o.m_color.Value());
    m_filled.SetValue(o.m_filled.Value());
    return *this;
}

LiClassInfo* LvBrushObj::GetClassInfoW() { return &InfoOf<LvBrushObj>(kBrushRows); }

void LvBrushObj::GetPropertyFields(LvFieldVector& fields) { fields.SetFields({&m_color, &m_filled}); }

LvFontObj::LvFontObj(int initFace, double points)
    : m_face(CStringW(initFace == 2 ? u"Mono" : u"Sans")), m_size(points) {}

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
    for (std::size_t i = 0; i < face.size() && i + 1 < LF_FACESIZE; ++i) f.lfFaceName[i] = static_cast<WCHAR>(face[i]);
    return f;
}

LiClassInfo* LvFontObj::GetClassInfoW() { return &InfoOf<LvFontObj>(kFontRows); }

void LvFontObj::GetPropertyFields(LvFieldVector& fields) { fields.SetFields({&m_face, &m_size, &m_bold, &m_italic}); }
