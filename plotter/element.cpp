/*
 * Gives chart elements their lifetime, class link, property lookup, unit conversion and place in
 * the drawing tree. Groups own their children by counted reference, while a child's parent pointer
 * is plain and is cleared when it leaves. Drawing starts by marking the path's box as unset;
 * saving the bounding rectangle afterwards reads that mark, and a group merges the rectangles its
 * children saved. Chart and plot area are looked up through the parents on each call, so a moved
 * node needs no update.
 */
#include "plotter/element.h"

#include "plotter/chart.h"

#include "plotter/elementcls.h"
#include "plotter/path.h"

#include <algorithm>
#include <cmath>

namespace {

struct TypeName {
    int type;
    const char16_t* name;
};

// Data sets, series and points of one chart kind share their last two digits: 303, 403 and 503 are
// all XYZCOL. The lookup scans from the front, so order does not matter but a repeated number
// would hide the later name.
constexpr TypeName kTypeNames[] = {
    {1, u"ELEM_BAR_CHART_2D"}, {2, u"ELEM_COLUMN_CHART_2D"}, {3, u"ELEM_LINE_CHART_2D"},
    {4, u"ELEM_PIE_CHART_2D"}, {5, u"ELEM_AREA_CHART_2D"}, {6, u"ELEM_PYRAMID_CHART_2D"},
    {101, u"ELEM_BAR_CHART_3D"}, {102, u"ELEM_COLUMN_CHART_3D"}, {103, u"ELEM_LINE_CHART_3D"},
    {104, u"ELEM_PIE_CHART_3D"}, {105, u"ELEM_AREA_CHART_3D"}, {106, u"ELEM_XYZCOL_CHART_3D"},
    {107, u"ELEM_PYRAMID_CHART_3D"},
    {201, u"ELEM_AXIS_XVALUE"}, {202, u"ELEM_AXIS_YVALUE"}, {203, u"ELEM_AXIS_ZVALUE"},
    {204, u"ELEM_AXIS_XLABEL"}, {205, u"ELEM_AXIS_YLABEL"},
    {301, u"ELEM_PIE_DATA_2D"}, {302, u"ELEM_PIE_DATA_3D"}, {303, u"ELEM_XYZCOL_DATA_3D"},
    {304, u"ELEM_HBAR_DATA_2D"}, {305, u"ELEM_HBAR_DATA_3D"}, {306, u"ELEM_VBAR_DATA_2D"},
    {307, u"ELEM_VBAR_DATA_3D"}, {308, u"ELEM_LINE_DATA_2D"}, {309, u"ELEM_LINE_DATA_3D"},
    {310, u"ELEM_AREA_DATA_2D"}, {311, u"ELEM_AREA_DATA_3D"}, {312, u"ELEM_PYRAMID_DATA_2D"},
    {313, u"ELEM_PYRAMID_DATA_3D"},
    {401, u"ELEM_PIE_SERIES_2D"}, {402, u"ELEM_PIE_SERIES_3D"}, {403, u"ELEM_XYZCOL_SERIES_3D"},
    {404, u"ELEM_HBAR_SERIES_2D"}, {405, u"ELEM_HBAR_SERIES_3D"}, {406, u"ELEM_VBAR_SERIES_2D"},
    {407, u"ELEM_VBAR_SERIES_3D"}, {408, u"ELEM_LINE_SERIES_2D"}, {409, u"ELEM_LINE_SERIES_3D"},
    {410, u"ELEM_AREA_SERIES_2D"}, {411, u"ELEM_AREA_SERIES_3D"}, {412, u"ELEM_PYRAMID_SERIES_2D"},
    {413, u"ELEM_PYRAMID_SERIES_3D"},
    {501, u"ELEM_PIE_SLICE_2D"}, {502, u"ELEM_PIE_SLICE_3D"}, {503, u"ELEM_XYZCOL_POINT_3D"},
    {504, u"ELEM_HBAR_POINT_2D"}, {505, u"ELEM_HBAR_POINT_3D"}, {506, u"ELEM_VBAR_POINT_2D"},
    {507, u"ELEM_VBAR_POINT_3D"}, {508, u"ELEM_LINE_POINT_2D"}, {509, u"ELEM_LINE_POINT_3D"},
    {510, u"ELEM_AREA_POINT_2D"}, {511, u"ELEM_AREA_POINT_3D"}, {512, u"ELEM_PYRAMID_POINT_2D"},
    {513, u"ELEM_PYRAMID_POINT_3D"},
};

} // namespace

const char16_t* szGetLeElementTypeName(int type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type) return entry.name;
    }
    // An unknown type still gives printable text, never null.
    return u"!!! Error !!! bad LeElementType arg!!!";
}

std::uint32_t LvAddRefImpl::Release() {
    std::uint32_t left = --m_refs;
    if (left == 0) {
        // Runs while the object is still whole, so overrides in derived classes are reached, as
        // they would not be from a base destructor. The count is already 0 here: an AddRef and
        // Release pair on this object during the call would bring it to zero a second time.
        OnFinalRelease();
        delete this;
    }
    return left;
}

void LvElement::Init(const CStringW& name, LvGraphicCanvas* canvas, LvElementCls* cls) {
    m_name = name;
    m_canvas = canvas;
    // The new class is counted before the old one is released, so passing the class already held
    // cannot destroy it in between.
    if (cls != nullptr) cls->AddRef();
    if (m_class != nullptr) m_class->Release();
    m_class = cls;
}

LvElement::~LvElement() {
    if (m_class != nullptr) m_class->Release();
}

LvElementCls* LvElement::GetClassObject() const {
    if (m_class != nullptr) m_class->AddRef();
    return m_class;
}

int LvElement::GetType() const { return m_class != nullptr ? m_class->GetElementType() : -1; }

bool LvElement::GetPropertyInfo(LvPropertyInfoDLP* list) {
    return m_class != nullptr && m_class->GetPropertySet(list);
}

LiClassInfo* LvElement::GetClassInfoW() { return m_class; }

void LvElement::GetPropertyFields(LvFieldVector& fields) { fields.SetFields({&m_visible, &m_toolTip}); }

bool LvElement::ResolvePropertyId(const CStringW& name, std::int32_t id, std::int32_t& out) {
    // Without a name the id is passed on unchecked, so the caller must cope with an id the class
    // does not know.
    if (name.IsEmpty()) {
        out = id;
        return true;
    }
    // Dotted names, such as "a.b", are refused before the class is asked.
    if (std::u16string(name.GetString()).find(u'.') != std::u16string::npos) return false;
    LiClassInfo* info = GetClassInfoW();
    return info != nullptr && info->GetPropertyDispId(name, &out);
}

// The presence of fraction decides how the value is read: as a percentage when given, otherwise as
// a plain number. Both fields stay unchanged when the type does not fit or the range check refuses
// the value.
bool LvElement::SetClippedField(LvPropertyContext* context, std::int32_t id, const LvFieldVariant& value, int rangeCode,
                                LvSFFloat* number, LvSFPercentage* fraction, LeFieldType expected) {
    CStringW name;
    if (LiClassInfo* info = GetClassInfoW()) info->GetPropertyName(id, name);
    double d = 0;
    if (!(fraction != nullptr ? value.GetPercentage(d) : value.GetFloat(d))) {
        if (context != nullptr) context->ReportCannotSetValueBadType(this, name, id, value, expected);
        return false;
    }
    double accepted = 0;
    if (!GetClippedDouble(context, name, id, d, rangeCode, accepted)) return false;
    if (number != nullptr) number->SetValue(accepted);
    if (fraction != nullptr) fraction->SetValue(accepted);
    return true;
}

int LvElement::WorldDimToTwips(const LvPath& path, double length) const {
    if (m_canvas == nullptr || path.PixelsPerInch() <= 0) return 0;
    // The scale factors turn the length into pixels, and dividing by pixels per inch gives inches
    // at 1440 twips each. With a length of 2, factors whose product is 48 and 96 pixels per inch,
    // the result is 2 * 48 * 1440 / 96 = 1440.
    const double twips = length * m_canvas->ScaleFactor1() * m_canvas->ScaleFactor2() * 1440.0 / path.PixelsPerInch();
    // Clamping comes first because converting a double beyond the int range is undefined.
    return static_cast<int>(std::trunc(std::clamp(twips, -2147483647.0, 2147483647.0)));
}

// Goes from device to world to inches, then rounds to the nearest twip: 0.5 inch gives 720.
// TWIPStoDP takes the same steps backwards.
LvSPoint LvElement::DPtoTWIPS(const LvSPoint& device) const {
    if (m_canvas == nullptr) return {};
    LvWPoint inches = m_canvas->WorldPointToInches(m_canvas->Convert(device, LvSPoint{}), false);
    return {std::lround(inches.x * 1440.0), std::lround(inches.y * 1440.0)};
}

LvSPoint LvElement::TWIPStoDP(const LvSPoint& twips) const {
    if (m_canvas == nullptr) return {};
    LvWPoint world = m_canvas->InchesToWorldPoint({twips.x / 1440.0, twips.y / 1440.0}, false);
    return m_canvas->Convert(world, LvSPoint{});
}

bool LvNodeElem::GetObjectPosition(tagOBJPOS*) const { return false; }

bool LvNodeElem::SetObjectPosition(const tagOBJPOS*) { return false; }

int LvNodeElem::DoDraw(LvPath& path) {
    // A 0 tells an overriding draw that the node is hidden; its saved rectangle is left as it was.
    if (!IsVisible()) return 0;
    tagOBJPOS pos;
    // A node without a position of its own keeps the projection already set on the path.
    if (GetObjectPosition(&pos)) path.SetProjection(pos);
    path.SetBoxState(-1);
    return 1;
}

void LvNodeElem::SaveBoundingRect(LvPath& path) {
    // A state still at -1 means there is no box to take, so the previous rectangle stays.
    if (path.GetBoxState() != -1) m_boundingRect = path.GetBox();
    path.SetBoxState(0);
}

// Answers true even when no rectangle was ever saved, so callers must check for an empty box
// themselves.
bool LvNodeElem::GetBoundingRect(LvWBox* out) const {
    if (out != nullptr) *out = m_boundingRect;
    return true;
}

bool LvGroupElem::AddChild(LvNodeElem* node) {
    if (node == nullptr) return false;
    if (node->m_parent == this) return true;
    try {
        // Room is made before anything changes, so the push_back below cannot throw after the node
        // has left its old group.
        m_children.reserve(m_children.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Keep the node alive while it moves: the old group may hold its last other reference.
    node->AddRef();
    // The old group gives up its reference here, and the one just added becomes this group's. A
    // node held only by the old group goes from 1 to 2 and back to 1.
    if (node->m_parent != nullptr) node->m_parent->RemoveChild(node);
    m_children.push_back(node);
    node->m_parent = this;
    return true;
}

void LvGroupElem::RemoveChild(LvNodeElem* node) {
    if (node == nullptr || node->m_parent != this) return;
    // Cleared before the release, which may delete the node.
    node->m_parent = nullptr;
    auto it = std::find(m_children.begin(), m_children.end(), node);
    if (it != m_children.end()) {
        m_children.erase(it);
        node->Release();
    }
}

void LvGroupElem::RemoveAllChildren() {
    std::vector<LvNodeElem*> children;
    // With the list emptied first, code run by a release sees a group without children and cannot
    // disturb the loop.
    children.swap(m_children);
    for (LvNodeElem* child : children) child->m_parent = nullptr;
    for (LvNodeElem* child : children) child->Release();
}

LvGroupElem::~LvGroupElem() { RemoveAllChildren(); }

// Looks only at direct children and their saved rectangles, so they must have been drawn and saved
// first. With nothing visible to merge, box is left untouched.
bool LvGroupElem::ComputeBoundingRect(LvWBox* box) const {
    bool any = false;
    LvWBox merged;
    for (const LvNodeElem* child : m_children) {
        if (!child->IsVisible() || child->m_boundingRect.empty()) continue;
        if (!any) {
            merged = child->m_boundingRect;
            any = true;
        } else {
            merged.include(child->m_boundingRect);
        }
    }
    if (any && box != nullptr) *box = merged;
    return any;
}

// Stores the centre as origin and the size as scale, cut toward zero: x from 10 to 31 gives origin
// 20 and scale 21. The bounding rectangle keeps the exact values.
void LvGroupElem::SetBoundingRect(const LvWBox& box) {
    m_position.originX = static_cast<std::int32_t>(std::trunc((box.x1 + box.x2) * 0.5));
    m_position.originY = static_cast<std::int32_t>(std::trunc((box.y2 + box.y1) * 0.5));
    m_position.scaleX = static_cast<std::int32_t>(std::trunc(box.x2 - box.x1));
    m_position.scaleY = static_cast<std::int32_t>(std::trunc(box.y2 - box.y1));
    m_boundingRect = box;
}

bool LvGroupElem::GetObjectPosition(tagOBJPOS* out) const {
    if (out != nullptr) *out = m_position;
    return true;
}

bool LvGroupElem::SetObjectPosition(const tagOBJPOS* in) {
    if (in != nullptr) m_position = *in;
    return true;
}

// The question climbs from parent to parent; a node outside any group answers null.
LvChartElem* LvNodeElem::GetChartGroup() const { return m_parent != nullptr ? m_parent->GetChartGroup() : nullptr; }

LvPlotAreaElem* LvNodeElem::GetPlotArea() const {
    LvChartElem* chart = GetChartGroup();
    return chart != nullptr ? chart->GetPlotArea() : nullptr;
}
