/*
 * Implements the reading, checking and defaulting of chart properties. A setting comes in through
 * SetPropertyEx, which resolves a name or id to a field, descending into sub-objects for dotted
 * names, and lets the field convert the variant; a refusal becomes a text in the context's
 * reports. FindField pairs the list from GetPropertyInfo with the vector from GetPropertyFields by
 * position, so both must keep the same order. LoadPropertyData builds such lists from table rows
 * and the current field values, and InitDefaultValues writes the listed defaults back. The
 * validators check a value and hand back the accepted result without storing it.
 */
#include "platform/chartfamily/properties.h"

#include "platform/mfc/module.h"
#include "platform/chartfamily/canvas.h"
#include "viewer/chartassets/chartassets.h"

#include <cmath>

// Like the other getters, this tests which type the variant holds and writes out only on success,
// so a field can pass its own member as out and keep its old value on a refusal.
bool LvFieldVariant::GetBoolean(bool& out) const {
    if (const bool* v = std::get_if<bool>(&m_value)) {
        out = *v;
        return true;
    }
    return false;
}

// A real converts only when nothing is lost: 3.0 gives 3, while 2.5, 3e9 and NaN answer false. The
// range test comes first because casting a double that does not fit is undefined.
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

// The conversion runs one way: a plain 0.25 or a whole 1 is taken unscaled as the fraction, but
// GetFloat does not accept a value set as a percentage.
bool LvFieldVariant::GetPercentage(double& out) const {
    if (const Percent* v = std::get_if<Percent>(&m_value)) {
        out = v->v;
        return true;
    }
    return GetFloat(out);
}

// A plain number is refused here; ValidateColorPropValue is the route that also takes numbers.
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

bool LvFieldVariant::GetPropertyTarget(LvPropertyTarget*& out) const {
    if (LvPropertyTarget* const* v = std::get_if<LvPropertyTarget*>(&m_value)) {
        out = *v;
        return true;
    }
    return false;
}

// Defined here rather than in the header because m_sub's deleter needs the complete
// LvPropertyInfoDLP, which the header declares only after this class.
LvPropertyInfo::~LvPropertyInfo() = default;

// Builds a self-contained copy of target's property tree. The infos in set are released on return,
// so each one is copied into a new info instead of being shared, and nested sub-objects are copied
// by recursion.
LvPropertyInfo* LvPropertyInfo::NewSubObjectRow(const CStringW& name, const tagPROPINITDATA& row,
                                                LvPropertyTarget& target) {
    LvPropertyInfoDLP set;
    if (!target.GetPropertyInfo(&set)) return nullptr;
    auto sub = std::make_unique<LvPropertyInfoDLP>();
    for (LvPropertyInfo* info : set.Items()) {
        LvPropertyInfo* copy = nullptr;
        LvPropertyTarget* inner = info->GetSubProperties() != nullptr ? target.GetPropertyInterface(info->GetPropId()) : nullptr;
        if (inner != nullptr) copy = NewSubObjectRow(info->GetName(), info->m_row, *inner);
        // Reached for an ordinary property, and also for a sub-object whose target is missing or
        // gives no property set.
        if (copy == nullptr) {
            // The target's own value is the default an element's sub-object starts from.
            LvFieldVariant value;
            if (!target.GetProperty(info->GetPropId(), value)) value = info->GetDefault();
            copy = new LvPropertyInfo(info->GetName(), info->m_row, value);
        }
        // The new info starts with a count of 1, and Append takes over that reference, so no
        // Release follows.
        sub->Append(copy);
    }
    auto* out = new LvPropertyInfo(name, row, LvFieldVariant());
    out->m_sub = std::move(sub);
    return out;
}

// The destructor is private, so an info ends only here, when the last reference goes. The pointer
// must not be used after a result of 0.
unsigned LvPropertyInfo::Release() {
    unsigned left = --m_refs;
    if (left == 0) delete this;
    return left;
}

void LvPropertyInfoDLP::RemoveAll() {
    std::vector<LvPropertyInfo*> items;
    // The list is emptied before the first Release, so it never holds an info that may already be
    // deleted.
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

// The position of the matching info selects the field, and the first match decides. The name is
// copied out because set releases its infos on return, while the field belongs to the target and
// stays valid.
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
    // "FillStyle.Color" sets Color of the FillStyle sub-object.
    std::u16string full(name.GetString());
    // Only the first dot splits, so deeper paths resolve one level per call. "FillStyle.Color"
    // gives head "FillStyle" and rest "Color"; the sub-object then gets "Color" with id -1, which
    // its own name lookup replaces.
    std::size_t dot = full.find(u'.');
    if (dot != std::u16string::npos) {
        CStringW head(full.substr(0, dot).c_str()), rest(full.substr(dot + 1).c_str());
        std::int32_t subId = -1;
        LiClassInfo* info = GetClassInfoW();
        LvPropertyTarget* sub = nullptr;
        if (info != nullptr && info->GetPropertyDispId(head, &subId)) sub = GetPropertyInterface(subId);
        if (sub == nullptr) {
            if (context != nullptr) context->ReportUnknownProperty(name, id);
            return false;
        }
        return sub->SetPropertyEx(context, rest, -1, value);
    }
    // A given name overrides the caller's id, since the lookup writes the id it finds over it. An
    // unknown name fails even when the id passed in was valid.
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
        // The report uses the name from the property list, because the caller's name is empty when
        // the property was chosen by id.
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

// The rows array carries no length of its own: it must hold at least as many rows as fields has
// entries. A null field still gets a row, with an empty default.
bool LvPropertyTarget::LoadPropertyData(const tagPROPINITDATA* rows, const LvFieldVector& fields,
                                        LvPropertyInfoDLP* list) {
    if (list == nullptr) return false;
    bool all = true;
    for (int i = 0; i < fields.GetCount(); ++i) {
        CStringW name;
        if (!LvMessageText::LoadStringW(rows[i].nameId, name)) {
            all = false;
            // The remaining rows are still loaded, but the list is now shorter than fields and its
            // positions no longer match; the false result tells the caller so.
            continue;
        }
        LvFieldVariant def;
        LvField* field = fields.GetAt(i);
        if (field != nullptr) field->Get(def);
        // A sub-object's value is the prototype's own object, which does not outlive this call: the
        // row keeps its properties instead.
        LvPropertyTarget* target = nullptr;
        if (field != nullptr && field->FieldType() == FT_SUBOBJECT && def.GetPropertyTarget(target) && target != nullptr) {
            if (LvPropertyInfo* row = LvPropertyInfo::NewSubObjectRow(name, rows[i], *target)) {
                list->Append(row);
                continue;
            }
            // With no property set to copy, the default is emptied so that the row does not keep a
            // pointer to the prototype's object.
            def = LvFieldVariant();
        }
        list->Append(new LvPropertyInfo(name, rows[i], def));
    }
    return all;
}

// Without a host resource handle the search goes straight to the family's library. If neither has
// the string, out is left as it was.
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

namespace {

// Folds only a to z, by subtracting 32 ('d' 100 becomes 'D' 68), so "dash" equals "DASH"
// regardless of locale; other characters must match exactly.
bool SameNoCase(const CStringW& a, const CStringW& b) {
    std::u16string x(a.GetString()), y(b.GetString());
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        char16_t p = x[i] >= u'a' && x[i] <= u'z' ? static_cast<char16_t>(x[i] - 32) : x[i];
        char16_t q = y[i] >= u'a' && y[i] <= u'z' ? static_cast<char16_t>(y[i] - 32) : y[i];
        if (p != q) return false;
    }
    return true;
}

} // namespace

bool LvSFEnum::IsLegal(long v) const {
    if (m_legal.empty()) return true;
    for (const LvEnumValue& e : m_legal)
        if (e.value == v) return true;
    return false;
}

bool LvSFEnum::Set(const LvFieldVariant& in) {
    long v = 0;
    CStringW name;
    // The number is tried first, so a whole real such as 2.0 also counts. IsLegal is virtual,
    // which lets a derived field judge numbers by its own rule instead of the list.
    if (in.GetInt(v)) {
        if (!IsLegal(v)) return false;
        m_v = v;
        return true;
    }
    if (!in.GetString(name)) return false;
    // A name can match only a listed value; with an empty list every name is refused. If names
    // repeat, the first entry wins.
    for (const LvEnumValue& e : m_legal) {
        if (SameNoCase(e.name, name)) {
            m_v = e.value;
            return true;
        }
    }
    return false;
}

namespace {

LvMultiString& LineTypeNames() {
    static LvMultiString names;
    return names;
}

} // namespace

// Fields that have already built their legal values keep their own copies, so clearing the shared
// list does not affect them.
LvSFLineTypeEnum::~LvSFLineTypeEnum() { LineTypeNames() = LvMultiString(); }

bool LvSFLineTypeEnum::Set(const LvFieldVariant& in) {
    // Filled once per field, with an item's position as its value: the second item becomes 1,
    // LINE_DASH. Items past LINE_NULL are ignored. If the string cannot be loaded the list stays
    // empty and the next Set tries again; numbers 0 to 5 still work meanwhile, names do not.
    if (m_legal.empty()) {
        LvMultiString& names = LineTypeNames();
        if (names.Items().empty()) names.LoadStringW(15105);
        for (std::size_t i = 0; i < names.Items().size() && i <= LINE_NULL; ++i)
            AddLegalValue(static_cast<long>(i), names.Items()[i]);
    }
    return LvSFEnum::Set(in);
}

// A failed load keeps the earlier items. "Solid|Dash||x" gives "Solid" (0 to 5), then "Dash" (6 to
// 10); at 11 the next bar is found at once, so reading stops and "x" is dropped.
bool LvMultiString::LoadStringW(UINT id) {
    CStringW text;
    if (!LvMessageText::LoadStringW(id, text)) return false;
    m_items.clear();
    std::u16string s(text.GetString());
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t bar = s.find(u'|', start);
        if (bar == std::u16string::npos) bar = s.size();
        if (bar == start) break;  // "||" ends the list
        m_items.emplace_back(s.substr(start, bar - start).c_str());
        start = bar + 1;
    }
    return true;
}

// The length is passed as both coordinates and the x of the result is the answer.
double LvPropertyContext::TransformToWorld(const LvGraphicCanvas* canvas, double length) const {
    if (canvas == nullptr) return length;
    return canvas->InchesToWorldPoint({length, length}, true).x;
}

void LvPropertyContext::TransformToWorld(const LvGraphicCanvas* canvas, const LvWPoint& in, LvWPoint& out,
                                         bool flag) const {
    out = canvas == nullptr ? in : canvas->InchesToWorldPoint(in, flag);
}

// Only code 6 adds the test against negative numbers; any other code asks just for a finite value.
// With code 6, 0 passes and -0.5 is refused. A refusal is reported as a bad type for a number, not
// as out of range.
bool LvPropertyTarget::GetClippedDouble(LvPropertyContext* context, const CStringW& name, std::int32_t id,
                                        double value, int rangeCode, double& out) {
    bool ok = std::isfinite(value) && (rangeCode != 6 || value >= 0.0);
    if (!ok) {
        if (context != nullptr) {
            LvFieldVariant v;
            v.SetFloat(value);
            context->ReportCannotSetValueBadType(this, name, id, v, FT_NUMBER);
        }
        return false;
    }
    out = value;
    return true;
}

namespace {

// Restores the fields of target from the defaults of set (rows in field order).
void ApplyDefaults(LvPropertyTarget& target, const LvPropertyInfoDLP& set) {
    LvFieldVector fields;
    target.GetPropertyFields(fields);
    for (int i = 0; i < set.GetCount(); ++i) {
        const LvPropertyInfo* info = set.GetAt(i);
        LvField* field = fields.GetAt(i);
        if (const LvPropertyInfoDLP* sub = info->GetSubProperties()) {
            LvPropertyTarget* inner = target.GetPropertyInterface(info->GetPropId());
            LvFieldVariant held;
            // A target need not answer GetPropertyInterface; the sub-object is then taken from the
            // value its field holds. If that gives none either, the row is skipped.
            if (inner == nullptr && field != nullptr) {
                field->Get(held);
                held.GetPropertyTarget(inner);
            }
            if (inner != nullptr) ApplyDefaults(*inner, *sub);
            continue;
        }
        // SetDefault rather than Set, because a point field must return to having no value, which
        // Set would mark as set.
        if (field != nullptr) field->SetDefault(info->GetDefault());
    }
}

// A width of -1 with id 7 reads "Value out of range for property 'Width' (id 7): -1 is not a
// finite number of 0 or more". Without a context the refusal is silent and only the caller's false
// result shows it.
void ReportOutOfRange(LvPropertyContext* context, const CStringW& name, std::int32_t id, const char16_t* what,
                      double value) {
    if (context == nullptr) return;
    CStringW text;
    text.Format(u"Value out of range for property '%s' (id %d): %g is not %s", name.GetString(), static_cast<int>(id),
                value, what);
    context->ReportMessage(text);
}

} // namespace

// If the property list cannot be had in full, nothing is changed, since a partial list could pair
// defaults with the wrong fields.
void LvPropertyTarget::InitDefaultValues() {
    LvPropertyInfoDLP set;
    if (GetPropertyInfo(&set)) ApplyDefaults(*this, set);
}

bool LvPropertyTarget::ValidateColorPropValue(LvPropertyContext* context, const CStringW& name, std::int32_t id,
                                              const LvFieldVariant& value, COLORREF& out) {
    COLORREF colour = 0;
    // A value already typed as a colour is passed on without the range test below, which applies
    // to plain numbers only.
    if (value.GetColor(colour)) {
        out = colour;
        return true;
    }
    long number = 0;
    if (!value.GetInt(number)) {
        if (context != nullptr) context->ReportCannotSetValueBadType(this, name, id, value, FT_COLOR);
        return false;
    }
    // The high byte of a colour number names system colours and palettes, which a chart cannot draw.
    if (number < 0 || number > 0xFFFFFF) {
        ReportOutOfRange(context, name, id, u"a colour (0 to 16777215)", static_cast<double>(number));
        return false;
    }
    out = static_cast<COLORREF>(number);
    return true;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The limits apply after rounding, so
// 2147483647.4 is accepted and 2147483647.5 refused, and they must come before the cast, which is
// undefined for a value that does not fit. The report shows the number as it was given.
bool LvPropertyTarget::ValidateDoubleToLongPropValue(LvPropertyContext* context, const CStringW& name, std::int32_t id,
                                                     const LvFieldVariant& value, long& out) {
    double d = 0.0;
    if (!value.GetFloat(d)) {
        if (context != nullptr) context->ReportCannotSetValueBadType(this, name, id, value, FT_NUMBER);
        return false;
    }
    const double rounded = std::round(d);
    if (!std::isfinite(rounded) || rounded < -2147483648.0 || rounded > 2147483647.0) {
        ReportOutOfRange(context, name, id, u"a 32-bit whole number", d);
        return false;
    }
    out = static_cast<long>(rounded);
    return true;
}

bool LvPropertyTarget::ValidateNaturalDoublePropValue(LvPropertyContext* context, const CStringW& name, std::int32_t id,
                                                      const LvFieldVariant& value, double& out) {
    double d = 0.0;
    if (!value.GetFloat(d)) {
        if (context != nullptr) context->ReportCannotSetValueBadType(this, name, id, value, FT_NUMBER);
        return false;
    }
    // NaN needs the isfinite test, because d < 0.0 is false for it.
    if (!std::isfinite(d) || d < 0.0) {
        ReportOutOfRange(context, name, id, u"a finite number of 0 or more", d);
        return false;
    }
    out = d;
    return true;
}
