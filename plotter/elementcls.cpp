/*
 * Answers property queries for one element type from a set that is loaded on the first query and
 * kept. A query calls InitIdLookup or InitNameLookup, which call InitSet first and then build
 * their own index once. Both indexes hold plain pointers to infos owned by the set, so they are
 * only good while the set is unchanged; ClearCache drops them together and the next query starts
 * afresh. The rest picks axis types and makes the matching axis class objects.
 */
#include "plotter/elementcls.h"

#include "plotter/axis.h"

#include <algorithm>
#include <new>

namespace {

// Folds only a to z, so lookups don't depend on the locale; other letters must match exactly.
std::u16string Upper(const CStringW& name) {
    std::u16string key(name.GetString());
    for (char16_t& c : key) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return key;
}

// Every axis class has the same table.
constexpr tagPROPINITDATA kAxisTable[] = {
    {31638, 10, FT_BOOLEAN, 11},
    {31657, 11, FT_TEXT, 30},
};

using LvXValueAxisCls = LvTableCls<LvXValueAxisElem, LvAxisCls>;
using LvYValueAxisCls = LvTableCls<LvYValueAxisElem, LvAxisCls>;
using LvZValueAxisCls = LvTableCls<LvZValueAxisElem, LvAxisCls>;
using LvXLabelAxisCls = LvTableCls<LvXLabelAxisElem, LvAxisCls>;
using LvYLabelAxisCls = LvTableCls<LvYLabelAxisElem, LvAxisCls>;

} // namespace

LvElementCls::~LvElementCls() { ClearCache(); }

LvElement* LvElementCls::CreateElementNoThrow(const CStringW& name, LvGraphicCanvas* canvas) {
    try {
        return CreateElement(name, canvas);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool LvElementCls::LoadTable(const tagPROPINITDATA* table, LvElement& prototype, LvPropertyInfoDLP* list) {
    LvFieldVector fields;
    prototype.GetPropertyFields(fields);
    return LvPropertyTarget::LoadPropertyData(table, fields, list);
}

void LvElementCls::InitSet() {
    if (m_setLoaded) return;
    LoadPropertySet(&m_set);
    m_setLoaded = true;
}

void LvElementCls::InitIdLookup() {
    InitSet();
    if (m_idIndexBuilt) return;
    // If two infos carry the same id, the later one replaces the earlier in the index.
    for (LvPropertyInfo* info : m_set.Items()) m_byId[info->GetPropId()] = info;
    m_idIndexBuilt = true;
}

void LvElementCls::InitNameLookup() {
    InitSet();
    if (m_nameIndexBuilt) return;
    for (LvPropertyInfo* info : m_set.Items()) m_byName[Upper(info->GetName())] = info;
    m_nameIndexBuilt = true;
}

// The indexes go before the set because their pointers borrow from it. Infos handed out with their
// own reference outlive this call.
void LvElementCls::ClearCache() {
    m_byId.clear();
    m_byName.clear();
    m_set.RemoveAll();
    m_setLoaded = m_idIndexBuilt = m_nameIndexBuilt = false;
}

bool LvElementCls::GetPropertyName(std::int32_t id, CStringW& out) {
    InitIdLookup();
    auto it = m_byId.find(id);
    if (it == m_byId.end() || it->second == nullptr) return false;
    out = it->second->GetName();
    return true;
}

// The name is folded like the index keys, so "visible" finds an entry named "Visible". A null id
// only asks whether the name exists.
bool LvElementCls::GetPropertyDispId(const CStringW& name, std::int32_t* id) {
    std::u16string key = Upper(name);
    InitNameLookup();
    auto it = m_byName.find(key);
    if (it == m_byName.end() || it->second == nullptr) return false;
    if (id != nullptr) *id = it->second->GetPropId();
    return true;
}

bool LvElementCls::GetPropertySet(LvPropertyInfoDLP* list) {
    InitSet();
    if (list == nullptr) return true;
    for (LvPropertyInfo* info : m_set.Items()) {
        // The infos are shared with the cached set, not copied, so each gets a further reference
        // before it joins the caller's list.
        info->AddRef();
        list->Append(info);
    }
    return true;
}

LvPropertyInfo* LvElementCls::GetProperyInfo(std::int32_t id) {
    InitIdLookup();
    auto it = m_byId.find(id);
    if (it == m_byId.end() || it->second == nullptr) return nullptr;
    // The caller owns this reference and must release it.
    it->second->AddRef();
    return it->second;
}

bool LvChartCls::GetChartInfo1(int* info) {
    if (info != nullptr) *info = 1;
    return true;
}

bool LvChartCls::GetChartInfo2(int* info) {
    if (info != nullptr) *info = 2;
    return true;
}

bool LvChartCls::GetChartInfo3(int* info) {
    if (info != nullptr) *info = 3;
    return true;
}

// There is no Z label axis: LABEL_AXIS with ALIGN_Z gives -1, for which NewAxisCls answers null.
int LvAxisCls::GetAxisType(LeType kind, LeAlignment alignment) {
    if (kind == VALUE_AXIS) {
        switch (alignment) {
        case ALIGN_X: return ELEM_AXIS_XVALUE;
        case ALIGN_Y: return ELEM_AXIS_YVALUE;
        case ALIGN_Z: return ELEM_AXIS_ZVALUE;
        }
        return -1;
    }
    if (alignment == ALIGN_X) return ELEM_AXIS_XLABEL;
    if (alignment == ALIGN_Y) return ELEM_AXIS_YLABEL;
    return -1;
}

// The new object starts with one reference, which belongs to the caller. Value and label axes of
// one direction share a default name, so only the type tells them apart.
LvAxisCls* NewAxisCls(int type) {
    switch (type) {
    case ELEM_AXIS_XVALUE: return new LvXValueAxisCls(type, u"X Axis", kAxisTable);
    case ELEM_AXIS_YVALUE: return new LvYValueAxisCls(type, u"Y Axis", kAxisTable);
    case ELEM_AXIS_ZVALUE: return new LvZValueAxisCls(type, u"Z Axis", kAxisTable);
    case ELEM_AXIS_XLABEL: return new LvXLabelAxisCls(type, u"X Axis", kAxisTable);
    case ELEM_AXIS_YLABEL: return new LvYLabelAxisCls(type, u"Y Axis", kAxisTable);
    default: return nullptr;
    }
}
