// The charting family's property framework: typed fields that own their values, the variant a host
// sets and reads them with, counted property descriptions loaded from property tables, the context
// that reports what a setter refused, and the message loader over the process's resource chain.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/mfc/CString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// Field types of property tables.
enum LeFieldType : std::uint32_t {
    FT_BOOLEAN = 1,
    FT_COLOR = 2,
    FT_ENUM = 3,
    FT_NUMBER = 4,
    FT_TEXT = 8,
    FT_LOCATION = 10,
    FT_PERCENTAGE = 13,
    FT_SUBOBJECT = 32,
};

// One row of a static property table (16 bytes, as stored).
struct tagPROPINITDATA {
    std::uint32_t nameId;   // string number of the property name
    std::int32_t propId;    // also the dispatch id a host uses
    std::uint32_t fieldType;
    std::uint32_t varType;  // OLE VARIANT type code
};
static_assert(sizeof(tagPROPINITDATA) == 16);

struct LvWPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const LvWPoint&) const = default;
};

class LvPropertyTarget;

// A value as a host hands it over. A getter answers false when the value cannot be had as that type;
// numbers convert between integer and real, nothing else converts.
class LvFieldVariant {
public:
    bool GetBoolean(bool& out) const;
    bool GetInt(long& out) const;
    bool GetFloat(double& out) const;
    bool GetPercentage(double& out) const;
    bool GetColor(COLORREF& out) const;
    bool GetString(CStringW& out) const;
    bool GetPoint(LvWPoint& out) const;
    // A sub-object (pen, brush, font) as its property target; not owned.
    bool GetPropertyTarget(LvPropertyTarget*& out) const;
    void SetBoolean(bool v) { m_value = v; }
    void SetInt(long v) { m_value = v; }
    void SetFloat(double v) { m_value = v; }
    void SetPercentage(double v) { m_value = Percent{v}; }
    void SetColor(COLORREF v) { m_value = Color{v}; }
    void SetString(const CStringW& v) { m_value = v; }
    void SetPoint(const LvWPoint& v) { m_value = v; }
    void SetPropertyTarget(LvPropertyTarget* v) { m_value = v; }
    bool IsEmpty() const { return m_value.index() == 0; }
    bool operator==(const LvFieldVariant&) const = default;

private:
    struct Percent {
        double v;
        bool operator==(const Percent&) const = default;
    };
    struct Color {
        COLORREF v;
        bool operator==(const Color&) const = default;
    };
    std::variant<std::monostate, bool, long, double, Percent, Color, CStringW, LvWPoint, LvPropertyTarget*> m_value;
};

// A typed field owning its value; Set answers false for a value of another type.
class LvField {
public:
    virtual ~LvField() = default;
    virtual LeFieldType FieldType() const = 0;
    virtual void Get(LvFieldVariant& out) const = 0;
    virtual bool Set(const LvFieldVariant& in) = 0;
    // Back to a default that Get once gave.
    virtual bool SetDefault(const LvFieldVariant& def) { return Set(def); }
};

class LvSFBool : public LvField {
public:
    explicit LvSFBool(bool v = false) : m_v(v) {}
    bool Value() const { return m_v; }
    void SetValue(bool v) { m_v = v; }
    LeFieldType FieldType() const override { return FT_BOOLEAN; }
    void Get(LvFieldVariant& out) const override { out.SetBoolean(m_v); }
    bool Set(const LvFieldVariant& in) override { return in.GetBoolean(m_v); }

private:
    bool m_v;
};

class LvSFInt : public LvField {
public:
    explicit LvSFInt(long v = 0) : m_v(v) {}
    long Value() const { return m_v; }
    void SetValue(long v) { m_v = v; }
    LeFieldType FieldType() const override { return FT_NUMBER; }
    void Get(LvFieldVariant& out) const override { out.SetInt(m_v); }
    bool Set(const LvFieldVariant& in) override { return in.GetInt(m_v); }

private:
    long m_v;
};

class LvSFFloat : public LvField {
public:
    explicit LvSFFloat(double v = 0.0) : m_v(v) {}
    double Value() const { return m_v; }
    void SetValue(double v) { m_v = v; }
    LeFieldType FieldType() const override { return FT_NUMBER; }
    void Get(LvFieldVariant& out) const override { out.SetFloat(m_v); }
    bool Set(const LvFieldVariant& in) override { return in.GetFloat(m_v); }

private:
    double m_v;
};

class LvSFString : public LvField {
public:
    LvSFString() = default;
    explicit LvSFString(const CStringW& v) : m_v(v) {}
    const CStringW& Value() const { return m_v; }
    void SetValue(const CStringW& v) { m_v = v; }
    LeFieldType FieldType() const override { return FT_TEXT; }
    void Get(LvFieldVariant& out) const override { out.SetString(m_v); }
    bool Set(const LvFieldVariant& in) override { return in.GetString(m_v); }

private:
    CStringW m_v;
};

class LvSFColor : public LvField {
public:
    explicit LvSFColor(COLORREF v = 0) : m_v(v) {}
    COLORREF Value() const { return m_v; }
    void SetValue(COLORREF v) { m_v = v; }
    LeFieldType FieldType() const override { return FT_COLOR; }
    void Get(LvFieldVariant& out) const override { out.SetColor(m_v); }
    bool Set(const LvFieldVariant& in) override { return in.GetColor(m_v); }

private:
    COLORREF m_v;
};

// A fraction (0.25 is a quarter); a plain number is read as the fraction itself.
class LvSFPercentage : public LvField {
public:
    explicit LvSFPercentage(double v = 0.0) : m_v(v) {}
    double Value() const { return m_v; }
    void SetValue(double v) { m_v = v; }
    LeFieldType FieldType() const override { return FT_PERCENTAGE; }
    void Get(LvFieldVariant& out) const override { out.SetPercentage(m_v); }
    bool Set(const LvFieldVariant& in) override { return in.GetPercentage(m_v); }

private:
    double m_v;
};

// A point in host units; it has no value until one is set.
class LvSFVec2 : public LvField {
public:
    const LvWPoint& Value() const { return m_v; }
    bool HasValue() const { return m_set; }
    void SetValue(const LvWPoint& v) {
        m_v = v;
        m_set = true;
    }
    LeFieldType FieldType() const override { return FT_LOCATION; }
    void Get(LvFieldVariant& out) const override { out.SetPoint(m_v); }
    bool Set(const LvFieldVariant& in) override {
        if (!in.GetPoint(m_v)) return false;
        m_set = true;
        return true;
    }
    // The default is the state before any value was set.
    bool SetDefault(const LvFieldVariant& def) override {
        if (!def.GetPoint(m_v)) return false;
        m_set = false;
        return true;
    }

private:
    LvWPoint m_v;
    bool m_set = false;
};

struct LvEnumValue {
    long value;
    CStringW name;
};

// An integer with named legal values; with no legal values listed any integer is taken.
class LvSFEnum : public LvField {
public:
    explicit LvSFEnum(long v = 0) : m_v(v) {}
    long Value() const { return m_v; }
    void SetValue(long v) { m_v = v; }
    void AddLegalValue(long value, const CStringW& name) { m_legal.push_back({value, name}); }
    const std::vector<LvEnumValue>& LegalValues() const { return m_legal; }
    virtual bool IsLegal(long v) const;
    LeFieldType FieldType() const override { return FT_ENUM; }
    void Get(LvFieldVariant& out) const override { out.SetInt(m_v); }
    // An integer, or the name of a legal value (without regard to case).
    bool Set(const LvFieldVariant& in) override;

protected:
    std::vector<LvEnumValue> m_legal;

private:
    long m_v;
};

// Line types of pens, the GDI pen styles.
enum LeLineType : long {
    LINE_SOLID = 0,
    LINE_DASH = 1,
    LINE_DOT = 2,
    LINE_DASHDOT = 3,
    LINE_DASHDOTDOT = 4,
    LINE_NULL = 5,
};

// The line type of a pen: 0 to 5, named by the family's string list "Solid|Dash|...", which the
// line-type fields share; a field builds its legal values from it when it is first set.
class LvSFLineTypeEnum : public LvSFEnum {
public:
    explicit LvSFLineTypeEnum(long v = LINE_SOLID) : LvSFEnum(v) {}
    LvSFLineTypeEnum(const LvSFLineTypeEnum& o) : LvSFEnum(o.Value()) {}
    LvSFLineTypeEnum& operator=(const LvSFLineTypeEnum& o) {
        SetValue(o.Value());
        return *this;
    }
    // The shared list goes with a field, and the next field that needs it loads it again.
    ~LvSFLineTypeEnum() override;
    bool IsLegal(long v) const override { return v >= LINE_SOLID && v <= LINE_NULL; }
    // A line type by number or by name.
    bool Set(const LvFieldVariant& in) override;
};

// A string resource split at '|' into its items; a list ends at "||".
class LvMultiString {
public:
    bool LoadStringW(UINT id);
    const std::vector<CStringW>& Items() const { return m_items; }

private:
    std::vector<CStringW> m_items;
};

// The fields of one element in the order of its class's property table.
class LvFieldVector {
public:
    void SetFields(std::vector<LvField*> fields) { m_fields = std::move(fields); }
    void SetFields(int count, LvField* const* fields) {
        m_fields.assign(fields, fields + (fields != nullptr && count > 0 ? count : 0));
    }
    int GetCount() const { return static_cast<int>(m_fields.size()); }
    LvField* GetAt(int i) const { return i >= 0 && i < GetCount() ? m_fields[static_cast<std::size_t>(i)] : nullptr; }

private:
    std::vector<LvField*> m_fields;
};

class LvPropertyInfoDLP;

// A counted description of one property: name, id, types and the default value. A sub-object row
// (a pen, brush or font) has no value of its own; it carries the sub-object's properties instead,
// with the defaults of the element's own sub-object.
class LvPropertyInfo {
public:
    LvPropertyInfo(const CStringW& name, const tagPROPINITDATA& row, const LvFieldVariant& def)
        : m_name(name), m_row(row), m_default(def) {}
    // A sub-object row holding target's properties, its values their defaults; null when target has
    // no property set.
    static LvPropertyInfo* NewSubObjectRow(const CStringW& name, const tagPROPINITDATA& row, LvPropertyTarget& target);
    LvPropertyInfo(const LvPropertyInfo&) = delete;
    LvPropertyInfo& operator=(const LvPropertyInfo&) = delete;
    unsigned AddRef() { return ++m_refs; }
    unsigned Release();
    unsigned RefCount() const { return m_refs; }
    const CStringW& GetName() const { return m_name; }
    std::int32_t GetPropId() const { return m_row.propId; }
    LeFieldType GetFieldType() const { return static_cast<LeFieldType>(m_row.fieldType); }
    std::uint32_t GetVarType() const { return m_row.varType; }
    const LvFieldVariant& GetDefault() const { return m_default; }
    // The sub-object's properties of a sub-object row; null for any other row.
    const LvPropertyInfoDLP* GetSubProperties() const { return m_sub.get(); }

private:
    ~LvPropertyInfo();
    unsigned m_refs = 1;
    CStringW m_name;
    tagPROPINITDATA m_row;
    LvFieldVariant m_default;
    std::unique_ptr<LvPropertyInfoDLP> m_sub;
};

// Counted property infos in order; the list holds one reference to each.
class LvPropertyInfoDLP {
public:
    LvPropertyInfoDLP() = default;
    LvPropertyInfoDLP(const LvPropertyInfoDLP&) = delete;
    LvPropertyInfoDLP& operator=(const LvPropertyInfoDLP&) = delete;
    ~LvPropertyInfoDLP() { RemoveAll(); }
    // Takes over the caller's reference.
    void Append(LvPropertyInfo* info) { m_items.push_back(info); }
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    LvPropertyInfo* GetAt(int i) const { return m_items.at(static_cast<std::size_t>(i)); }
    const std::vector<LvPropertyInfo*>& Items() const { return m_items; }

private:
    std::vector<LvPropertyInfo*> m_items;
};

class LvGraphicCanvas;

// What a property-setting pass reports; a host reads the reports after the pass.
class LvPropertyContext {
public:
    virtual ~LvPropertyContext() = default;
    virtual void ReportUnknownProperty(const CStringW& name, std::int32_t id);
    virtual void ReportCannotSetValueBadType(LvPropertyTarget* target, const CStringW& name, std::int32_t id,
                                             const LvFieldVariant& value, LeFieldType expected);
    virtual void ReportMessage(const CStringW& text);
    const std::vector<CStringW>& Reports() const { return m_reports; }
    // Host lengths and points (inches) in world units of the canvas; unchanged without a canvas.
    double TransformToWorld(const LvGraphicCanvas* canvas, double length) const;
    void TransformToWorld(const LvGraphicCanvas* canvas, const LvWPoint& in, LvWPoint& out, bool flag) const;

private:
    std::vector<CStringW> m_reports;
};

class LiClassInfo;

// Second base of every chart element; hosts set and read properties by name or id through it.
class LvPropertyTarget {
public:
    virtual ~LvPropertyTarget() = default;
    virtual void OnPropertiesBegin() {}
    // A name that is not empty chooses the property; an empty name, the id.
    virtual bool SetPropertyEx(LvPropertyContext* context, const CStringW& name, std::int32_t id,
                               const LvFieldVariant& value);
    // After a pass of settings: validation and conversions that need the context (its reports and
    // its transformation to world units).
    virtual void OnPropertiesComplete(LvPropertyContext*) {}
    virtual bool GetPropertyInfo(LvPropertyInfoDLP* list) = 0;
    virtual bool GetProperty(std::int32_t id, LvFieldVariant& out);
    // The sub-object (pen, brush, font) of property id, or null.
    virtual LvPropertyTarget* GetPropertyInterface(std::int32_t) { return nullptr; }
    virtual LiClassInfo* GetClassInfoW() = 0;
    // Every property back to its class's default, sub-objects included.
    virtual void InitDefaultValues();
    // Validators for setters: true with the accepted value in out; a value of another kind is
    // reported as a bad type, one out of range through the context's ReportMessage; out is then
    // untouched. A colour is a colour or a number 0 to 0xFFFFFF (red in the low byte).
    virtual bool ValidateColorPropValue(LvPropertyContext* context, const CStringW& name, std::int32_t id,
                                        const LvFieldVariant& value, COLORREF& out);
    // A number rounded to the nearest whole number, which must fit 32 bits.
    virtual bool ValidateDoubleToLongPropValue(LvPropertyContext* context, const CStringW& name, std::int32_t id,
                                               const LvFieldVariant& value, long& out);
    // A finite number that is not negative.
    virtual bool ValidateNaturalDoublePropValue(LvPropertyContext* context, const CStringW& name, std::int32_t id,
                                                const LvFieldVariant& value, double& out);
    // The fields holding this target's properties, in its class's table order.
    virtual void GetPropertyFields(LvFieldVector& fields) = 0;

    // Appends one counted info per row; field i gives row i's default (a sub-object field: a
    // sub-object row). False when a row's name cannot be loaded (that row is left out).
    static bool LoadPropertyData(const tagPROPINITDATA* rows, const LvFieldVector& fields, LvPropertyInfoDLP* list);
    // A number for property id within range code 2 (any finite number) or 6 (finite, not
    // negative): true with it in out; otherwise the refusal is reported and out is untouched.
    bool GetClippedDouble(LvPropertyContext* context, const CStringW& name, std::int32_t id, double value,
                          int rangeCode, double& out);

protected:
    // The field of property id, with its name; null when this target has none.
    LvField* FindField(std::int32_t id, CStringW* name);
};

// The property side of a class object.
class LiClassInfo {
public:
    virtual bool GetPropertyName(std::int32_t id, CStringW& out) = 0;
    virtual bool GetPropertyDispId(const CStringW& name, std::int32_t* id) = 0;
    virtual bool GetPropertySet(LvPropertyInfoDLP* list) = 0;
    virtual LvPropertyInfo* GetProperyInfo(std::int32_t id) = 0;

protected:
    ~LiClassInfo() = default;
};

// Message texts by number: the host's own resources first, then the family's shared library.
class LvMessageText {
public:
    static bool LoadStringW(UINT id, CStringW& out);
};
