#include "platform/chartfamily/properties.h"

#include "platform/mfc/module.h"
#include "viewer/chartassets/chartassets.h"

bool LvFieldVariant::GetBoolean(bool& out) const {
    if (const bool* v = std::get_if<bool>(&m_value)) {
        out = *v;
        return true;
    }
    return false;
}

bool LvFieldVariant::GetInt(long& out) const {
    if (const long* v = std::get_if<long>(&m_value)) {
        out = *v;
        return true;
    }
    if (const double* d = std::get_if<double>(&m_value)) {
        // Only a whole number that fits converts; anything else is a value of another type.
        if (*d >= -2147483648.0 && *d <= 2147483647.0 && static_cast<double>(static_cast<long>(*d)) == *d) {
            out = static_cast<long>(*d);
            return true;
        }
    }
    return false;
}

bool LvFieldVariant::GetFloat(double& out) const {
    if (const double* v = std::get_if<double>(&m_value)) {
        out = *v;
        return true;
    }
    if (const long* v = std::get_if<long>(&m_value)) {
        out = static_cast<double>(*v);
        return true;
    }
    return false;
}

bool LvFieldVariant::GetPercentage(double& out) const {
    if (const Percent* v = std::get_if<Percent>(&m_value)) {
        out = v->v;
        return true;
    }
    return GetFloat(out);
}

bool LvFieldVariant::GetColor(COLORREF& out) const {
    if (const Color* v = std::get_if<Color>(&m_value)) {
        out = v->v;
        return true;
    }
    return false;
}

bool LvFieldVariant::GetString(CStringW& out) const {
    if (const CStringW* v = std::get_if<CStringW>(&m_value)) {
        out = *v;
        return true;
    }
    return false;
}

bool LvFieldVariant::GetPoint(LvWPoint& out) const {
    if (const LvWPoint* v = std::get_if<LvWPoint>(&m_value)) {
        out = *v;
        return true;
    }
    return false;
}

unsigned LvPropertyInfo::Release() {
    unsigned left = --m_refs;
    if (left == 0) delete this;
    return left;
}

void LvPropertyInfoDLP::RemoveAll() {
    std::vector<LvPropertyInfo*> items;
    items.swap(m_items);
    for (LvPropertyInfo* info : items) info->Release();
}

void LvPropertyContext::ReportUnknownProperty(const CStringW& name, std::int32_t id) {
    CStringW text;
    text.Format(u"Unknown property '%s' (id %d)", name.GetString(), static_cast<int>(id));
    m_reports.push_back(text);
}

void LvPropertyContext::ReportCannotSetValueBadType(LvPropertyTarget*, const CStringW& name, std::int32_t id,
                                                    const LvFieldVariant&, LeFieldType expected) {
    CStringW text;
    text.Format(u"Cannot set property '%s' (id %d): the value is not of field type %d", name.GetString(),
                static_cast<int>(id), static_cast<int>(expected));
    m_reports.push_back(text);
}

void LvPropertyContext::ReportMessage(const CStringW& text) { m_reports.push_back(text); }

LvField* LvPropertyTarget::FindField(std::int32_t id, CStringW* name) {
    LvPropertyInfoDLP set;
    if (!GetPropertyInfo(&set)) return nullptr;
    LvFieldVector fields;
    GetPropertyFields(fields);
    for (int i = 0; i < set.GetCount(); ++i) {
        if (set.GetAt(i)->GetPropId() != id) continue;
        if (name != nullptr) *name = set.GetAt(i)->GetName();
        return fields.GetAt(i);
    }
    return nullptr;
}

bool LvPropertyTarget::SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id,
                                     const LvFieldVariant& value) {
    if (!name.IsEmpty()) {
        LiClassInfo* info = GetClassInfoW();
        if (info == nullptr || !info->GetPropertyDispId(name, &id)) {
            if (context != nullptr) context->ReportUnknownProperty(name, id);
            return false;
        }
    }
    CStringW known;
    LvField* field = FindField(id, &known);
    if (field == nullptr) {
        if (context != nullptr) context->ReportUnknownProperty(name, id);
        return false;
    }
    if (!field->Set(value)) {
        if (context != nullptr) context->ReportCannotSetValueBadType(this, known, id, value, field->FieldType());
        return false;
    }
    return true;
}

bool LvPropertyTarget::GetProperty(std::int32_t id, LvFieldVariant& out) {
    LvField* field = FindField(id, nullptr);
    if (field == nullptr) return false;
    field->Get(out);
    return true;
}

bool LvPropertyTarget::LoadPropertyData(const tagPROPINITDATA* rows, const LvFieldVector& fields,
                                        LvPropertyInfoDLP* list) {
    if (list == nullptr) return false;
    bool all = true;
    for (int i = 0; i < fields.GetCount(); ++i) {
        CStringW name;
        if (!LvMessageText::LoadStringW(rows[i].nameId, name)) {
            all = false;
            continue;
        }
        LvFieldVariant def;
        if (LvField* field = fields.GetAt(i)) field->Get(def);
        list->Append(new LvPropertyInfo(name, rows[i], def));
    }
    return all;
}

bool LvMessageText::LoadStringW(UINT id, CStringW& out) {
    std::u16string text;
    if (AfxGetResourceHandle() != nullptr && vyk::mfc::LoadModuleString(nullptr, id, text)) {
        out = text.c_str();
        return true;
    }
    if (vyk::mfc::LoadModuleString(chartassets::Module(), id, text)) {
        out = text.c_str();
        return true;
    }
    return false;
}
