// The charting family's pen, brush and font descriptions: sub-objects of chart elements with their
// own small property tables, reached by a host as "FillStyle.Color" or through GetPropertyInterface.
#pragma once

#include "platform/chartfamily/properties.h"

#include <map>
#include <memory>

class LvGraphicCanvas;

// The class info of a fixed table; its infos are loaded on first use from a prototype's fields.
class LvTableClassInfo : public LiClassInfo {
public:
    LvTableClassInfo(const tagPROPINITDATA* rows, int count) : m_rows(rows), m_count(count) {}
    bool GetPropertyName(std::int32_t id, CStringW& out) override;
    bool GetPropertyDispId(const CStringW& name, std::int32_t* id) override;
    bool GetPropertySet(LvPropertyInfoDLP* list) override;
    LvPropertyInfo* GetProperyInfo(std::int32_t id) override;
    void Load(LvPropertyTarget& prototype);

private:
    const tagPROPINITDATA* m_rows;
    int m_count;
    bool m_loaded = false;
    LvPropertyInfoDLP m_set;
};

class LvPenObj;
class LvBrushObj;
class LvFontObj;

// Common part of the three: a field of type sub-object (never set as a whole, read as its property
// target) and a target.
class LvGraphicObj : public LvField, public LvPropertyTarget {
public:
    LeFieldType FieldType() const override { return FT_SUBOBJECT; }
    void Get(LvFieldVariant& out) const override { out.SetPropertyTarget(const_cast<LvGraphicObj*>(this)); }
    bool Set(const LvFieldVariant&) override { return false; }
    bool SetDefault(const LvFieldVariant&) override { return false; }
    bool GetPropertyInfo(LvPropertyInfoDLP* list) override { return GetClassInfoW()->GetPropertySet(list); }

    // Appends a sub-object row (property id, name) for an element's pen, brush or font, whose
    // sub-properties take their defaults from that object. False (nothing appended) without a list.
    static bool GetPenPropertySet(LvPropertyInfoDLP* list, LvPenObj* object, std::int32_t id, const CStringW& name);
    static bool GetBrushPropertySet(LvPropertyInfoDLP* list, LvBrushObj* object, std::int32_t id, const CStringW& name);
    static bool GetFontPropertySet(LvPropertyInfoDLP* list, LvFontObj* object, std::int32_t id, const CStringW& name);
};

class LvPenObj : public LvGraphicObj {
public:
    explicit LvPenObj(COLORREF color = 0, double width = 0, long lineType = 0)
        : m_color(color), m_width(width), m_lineType(lineType) {}
    LvPenObj(const LvPenObj& o) : LvGraphicObj(), m_color(o.m_color.Value()), m_width(o.m_width.Value()), m_lineType(o.m_lineType.Value()) {}
    LvPenObj& operator=(const LvPenObj& o);
    COLORREF Color() const { return m_color.Value(); }
    // Width in points; 0 the thinnest line.
    double Width() const { return m_width.Value(); }
    // A LeLineType.
    long LineType() const { return m_lineType.Value(); }
    void SetColor(COLORREF c) { m_color.SetValue(c); }
    void SetLineType(long t) { m_lineType.SetValue(t); }
    LiClassInfo* GetClassInfoW() override;
    void GetPropertyFields(LvFieldVector& fields) override;

private:
    LvSFColor m_color;
    LvSFFloat m_width;
    LvSFLineTypeEnum m_lineType;
};

// A fill: solid in the foreground colour, a linear gradient from it to a second colour, or a
// picture repeated over the figure. The gradient and the picture are set by the program, not
// through properties; a copy of the brush shares the picture.
class LvBrushObj : public LvGraphicObj {
public:
    explicit LvBrushObj(COLORREF color = RGB(255, 255, 255), bool filled = true) : m_color(color), m_filled(filled) {}
    LvBrushObj(const LvBrushObj&) = default;
    LvBrushObj& operator=(const LvBrushObj&) = default;
    COLORREF ForegroundColor() const { return m_color.Value(); }
    void SetForegroundColor(COLORREF c) { m_color.SetValue(c); }
    bool Filled() const { return m_filled.Value(); }
    void SetFilled(bool f) { m_filled.SetValue(f); }
    // True when the fill is a picture, or a gradient.
    bool ImageFill() const { return m_picture != nullptr; }
    bool GradientFill() const { return m_gradient; }
    COLORREF GradientColor() const { return m_gradientTo; }
    // Tenths of a degree, counter-clockwise; 0 runs from the left edge to the right one.
    int GradientAngle() const { return m_gradientAngle; }
    // From the foreground colour to the colour given; a picture fill is given up.
    void SetGradientFill(COLORREF to, int angleTenths);
    // A copy of the bitmap's picture repeated from the figure's top left corner; a gradient is given
    // up. False when the bitmap cannot be copied (the fill stays as it was).
    bool SetImageFill(HBITMAP picture);
    // Back to a solid fill.
    void SetSolidFill();
    // A GDI brush that paints this fill (the caller deletes it); null for a brush that is not filled.
    HBRUSH CreateDeviceBrush() const;
    LiClassInfo* GetClassInfoW() override;
    void GetPropertyFields(LvFieldVector& fields) override;

private:
    LvSFColor m_color;
    LvSFBool m_filled;
    bool m_gradient = false;
    COLORREF m_gradientTo = 0;
    int m_gradientAngle = 0;
    std::shared_ptr<void> m_picture;  // the brush's own copy of the bitmap
};

// The faces a font description starts from.
enum LeInitFace : int {
    FACE_PROPORTIONAL = 1,
    FACE_FIXED = 2,
};

class LvFontObj : public LvGraphicObj {
public:
    // initFace a LeInitFace.
    explicit LvFontObj(int initFace = FACE_PROPORTIONAL, double points = 10.0);
    LvFontObj(const LvFontObj& o);
    LvFontObj& operator=(const LvFontObj& o);
    const CStringW& FaceName() const { return m_face.Value(); }
    double SizePoints() const { return m_size.Value(); }
    bool Bold() const { return m_bold.Value(); }
    bool Italic() const { return m_italic.Value(); }
    void SetSizePoints(double p) { m_size.SetValue(p); }
    // The character height in device pixels on the canvas (its pixels per inch and zoom).
    int GetSizeDP(const LvGraphicCanvas* canvas) const;
    // A GDI font record of that height (negative: a character height).
    LOGFONTW GetLogFont(const LvGraphicCanvas* canvas) const;
    LiClassInfo* GetClassInfoW() override;
    void GetPropertyFields(LvFieldVector& fields) override;

private:
    LvSFString m_face;
    LvSFFloat m_size;
    LvSFBool m_bold;
    LvSFBool m_italic;
};
