// Targets with sub-objects: validators and their reports, defaults restored, sub-object rows, and
// what gradient and picture brushes leave in a recorded drawing.
#include "platform/chartfamily/graphics.h"
#include "platform/gdi/drawing.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Checks property targets and the pens, brushes and fonts they contain, from a property being set
// down to the drawing a brush leaves. Sample ties these rows to real fields: its class info is
// loaded once from a prototype, and the tests then set properties by name, restore defaults or
// read the rows back. Refusals are followed through LvPropertyContext, which collects their
// reports. The brush tests draw into a memory context and inspect both the recorded operations and
// the SVG written from them.
constexpr tagPROPINITDATA kSampleRows[] = {
    {31647, 1, FT_LOCATION, 4101}, {31639, 2, FT_NUMBER, 5}, {31834, 3, FT_ENUM, 2}, {31818, 4, FT_SUBOBJECT, 9}};

// An element-like target whose fill starts red, not in the brush class's white.
class Sample : public LvPropertyTarget {
public:
    // These values are the defaults that InitDefaultValues is expected to bring back. The legal
    // kinds are 0 and 2, with a gap at 1, so a value cannot be mistaken for its position in the
    // list.
    Sample() : width(4.0), fill(RGB(200, 0, 0)) {
        kind.AddLegalValue(0, u"First");
        kind.AddLegalValue(2, u"Third");
        kind.SetValue(2);
    }
    bool GetPropertyInfo(LvPropertyInfoDLP* list) override { return Info().GetPropertySet(list); }
    LiClassInfo* GetClassInfoW() override { return &Info(); }
    // Id 4 is the FT_SUBOBJECT row of kSampleRows; the other rows hold plain values and have no
    // object to hand out.
    LvPropertyTarget* GetPropertyInterface(std::int32_t id) override { return id == 4 ? &fill : nullptr; }
    // The fields stand in the same order as the rows of kSampleRows, ids 1 to 4. Keep the two in
    // step when adding a property.
    void GetPropertyFields(LvFieldVector& fields) override { fields.SetFields({&location, &width, &kind, &fill}); }

    static LvTableClassInfo& Info() {
        static LvTableClassInfo info(kSampleRows, 4);
        // A static initialiser runs once, so the prototype is built and loaded on the first call
        // only. Its constructor must not call Info(): entering this initialiser again while it
        // runs is undefined behaviour.
        static const bool loaded = [] {
            Sample prototype;
            info.Load(prototype);
            return true;
        }();
        (void)loaded;
        return info;
    }

    LvSFVec2 location;
    LvSFFloat width;
    LvSFEnum kind;
    LvBrushObj fill;
};

// The setter chosen in these helpers matters as much as the value, because the validators look at
// the type held: the whole-number one takes Int(-7) but refuses Colour(0).
LvFieldVariant Colour(COLORREF c) {
    LvFieldVariant v;
    v.SetColor(c);
    return v;
}
LvFieldVariant Int(long n) {
    LvFieldVariant v;
    v.SetInt(n);
    return v;
}
LvFieldVariant Number(double d) {
    LvFieldVariant v;
    v.SetFloat(d);
    return v;
}
LvFieldVariant Text(const char16_t* s) {
    LvFieldVariant v;
    v.SetString(s);
    return v;
}

TEST(ChartFamilyValidators, AcceptOrReportWhyNot) {
    enum Which { COLOR, LONG, NATURAL };
    struct Case {
        Which which;
        LvFieldVariant value;
        bool accepted;
        double want;             // the accepted value
        const char16_t* report;  // what a refusal reports
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The limit is applied after
    // rounding, so 2147483647.4 becomes 2147483647 and fits, while 2147483647.5 would become
    // 2147483648 and is refused. For colours 0xFFFFFF is the last one accepted; 0x80000005 is out
    // of range whether long has 32 bits, where it is negative, or 64.
    const Case cases[] = {
        {COLOR, Colour(RGB(1, 2, 3)), true, RGB(1, 2, 3), nullptr},
        {COLOR, Int(0xFFFFFF), true, 0xFFFFFF, nullptr},
        {COLOR, Int(-1), false, 0, u"Value out of range for property 'Width' (id 2): -1 is not a colour (0 to 16777215)"},
        {COLOR, Int(0x80000005), false, 0, u"Value out of range"},
        {COLOR, Text(u"red"), false, 0, u"Cannot set property 'Width' (id 2): the value is not of field type 2"},
        {LONG, Number(2.5), true, 3, nullptr},
        {LONG, Number(-2.5), true, -3, nullptr},
        {LONG, Int(-7), true, -7, nullptr},
        {LONG, Number(2147483647.4), true, 2147483647.0, nullptr},
        {LONG, Number(2147483647.5), false, 0, u"is not a 32-bit whole number"},
        {LONG, Number(nan), false, 0, u"is not a 32-bit whole number"},
        {LONG, Colour(0), false, 0, u"field type 4"},
        {NATURAL, Number(0.0), true, 0, nullptr},
        {NATURAL, Int(3), true, 3, nullptr},
        {NATURAL, Number(-0.001), false, 0, u"-0.001 is not a finite number of 0 or more"},
        {NATURAL, Number(std::numeric_limits<double>::infinity()), false, 0, u"inf is not a finite number"},
        {NATURAL, Text(u"1"), false, 0, u"field type 4"},
    };
    Sample target;
    for (const Case& c : cases) {
        LvPropertyContext context;
        // 77 marks an output nobody wrote. No accepted row wants 77, so one comparison below
        // serves both outcomes.
        COLORREF colour = 77;
        long whole = 77;
        double real = 77;
        bool ok = false;
        double got = 0;
        switch (c.which) {
        case COLOR:
            ok = target.ValidateColorPropValue(&context, u"Width", 2, c.value, colour);
            // All three results are compared as double, which holds a 32-bit value exactly: RGB(1,
            // 2, 3) is 1 + 2 * 256 + 3 * 65536 = 197121.
            got = colour;
            break;
        case LONG:
            ok = target.ValidateDoubleToLongPropValue(&context, u"Width", 2, c.value, whole);
            got = static_cast<double>(whole);
            break;
        case NATURAL:
            ok = target.ValidateNaturalDoublePropValue(&context, u"Width", 2, c.value, real);
            got = real;
            break;
        }
        SCOPED_TRACE(c.want);
        EXPECT_EQ(ok, c.accepted);
        EXPECT_EQ(got, c.accepted ? c.want : 77) << "a refusal leaves out untouched";
        if (c.accepted) {
            EXPECT_TRUE(context.Reports().empty());
        } else {
            // Must stop the test on a wrong count, since the next line indexes the first report.
            ASSERT_EQ(context.Reports().size(), 1u);
            EXPECT_NE(context.Reports()[0].Find(c.report), -1) << std::u16string(context.Reports()[0].GetString()).size();
        }
        // Without a context a refusal is only the answer.
        EXPECT_EQ(c.which == COLOR    ? target.ValidateColorPropValue(nullptr, u"Width", 2, c.value, colour)
                  : c.which == LONG ? target.ValidateDoubleToLongPropValue(nullptr, u"Width", 2, c.value, whole)
                                    : target.ValidateNaturalDoublePropValue(nullptr, u"Width", 2, c.value, real),
                  c.accepted);
    }
}

TEST(ChartFamilyDefaults, InitDefaultValuesRestoresFieldsAndSubObjects) {
    Sample target;
    LvPropertyContext context;
    ASSERT_TRUE(target.SetPropertyEx(&context, u"Location", -1, [] {
        LvFieldVariant v;
        v.SetPoint({1, 2});
        return v;
    }()));
    ASSERT_TRUE(target.SetPropertyEx(&context, u"width", -1, Number(7)));
    // The legal value was added as "First", so the text is matched without regard to case and
    // selects 0.
    ASSERT_TRUE(target.SetPropertyEx(&context, u"MultiSeries", -1, Text(u"first")));
    // The part before the dot names the sub-object's row, the part after it a property of the
    // brush itself.
    ASSERT_TRUE(target.SetPropertyEx(&context, u"FillStyle.Color", -1, Colour(RGB(1, 2, 3))));
    LvFieldVariant no;
    no.SetBoolean(false);
    ASSERT_TRUE(target.SetPropertyEx(&context, u"FillStyle.Filled", -1, no));
    // Set directly on the brush and not through a property, so that the reset can be seen to leave
    // it alone.
    target.fill.SetGradientFill(RGB(0, 0, 255), 0);
    EXPECT_TRUE(context.Reports().empty());
    // Makes sure the changes took effect; otherwise the checks after the reset could pass on a
    // target that never changed.
    ASSERT_TRUE(target.location.HasValue());
    EXPECT_EQ(target.kind.Value(), 0);

    target.InitDefaultValues();
    EXPECT_FALSE(target.location.HasValue()) << "a location starts unset";
    EXPECT_EQ(target.width.Value(), 4.0);
    EXPECT_EQ(target.kind.Value(), 2);
    EXPECT_EQ(target.fill.ForegroundColor(), RGB(200, 0, 0)) << "the element's own default, not the brush class's";
    EXPECT_TRUE(target.fill.Filled());
    EXPECT_TRUE(target.fill.GradientFill()) << "a fill set by the program is no property";

    // A pen on its own goes back to its class's defaults.
    LvPenObj pen(RGB(9, 9, 9), 3.0, 2);
    pen.InitDefaultValues();
    EXPECT_EQ(pen.Color(), 0u);
    EXPECT_EQ(pen.Width(), 0.0);
    EXPECT_EQ(pen.LineType(), 0);
}

TEST(ChartFamilyPens, LineTypeByNumberOrByName) {
    struct Case {
        LvFieldVariant value;
        bool accepted;
        // The line type the pen has after the attempt, not the one asked for.
        long want;
    } cases[] = {{Text(u"DashDot"), true, LINE_DASHDOT}, {Text(u"null"), true, LINE_NULL}, {Int(1), true, LINE_DASH},
                 {Text(u"Wavy"), false, LINE_DASH},     {Int(6), false, LINE_DASH},     {Int(-1), false, LINE_DASH}};
    // One pen goes through all the rows, so their order matters: Int(1) leaves LINE_DASH, and the
    // three refused values after it must keep that.
    LvPenObj pen;
    for (const Case& c : cases) {
        LvPropertyContext context;
        EXPECT_EQ(pen.SetPropertyEx(&context, u"Style", -1, c.value), c.accepted) << c.want;
        EXPECT_EQ(pen.LineType(), c.want);
        EXPECT_EQ(context.Reports().size(), c.accepted ? 0u : 1u);
    }
    {
        LvPenObj other;  // its end empties the shared names; the next pen loads them again
    }
    LvPenObj again;
    LvPropertyContext context;
    // Asks by name on purpose, as a number would not show that the names are loaded again.
    EXPECT_TRUE(again.SetPropertyEx(&context, u"Style", -1, Text(u"Dot")));
    EXPECT_EQ(again.LineType(), LINE_DOT);
}

TEST(ChartFamilySubObjects, RowsCarryTheObjectsOwnValues) {
    LvPropertyInfoDLP list;
    LvFontObj font(2, 14.0);
    LvBrushObj brush(RGB(0, 128, 0), false);
    ASSERT_TRUE(LvGraphicObj::GetFontPropertySet(&list, &font, 10, u"Font"));
    ASSERT_TRUE(LvGraphicObj::GetBrushPropertySet(&list, &brush, 6, u"FillStyle"));
    // Neither a list nor a pen is given: the call answers false, and the count below stays at the
    // two rows added before.
    EXPECT_FALSE(LvGraphicObj::GetPenPropertySet(nullptr, nullptr, 7, u"LineStyle"));
    ASSERT_EQ(list.GetCount(), 2);

    const LvPropertyInfo* row = list.GetAt(0);
    EXPECT_EQ(std::u16string(row->GetName().GetString()), u"Font");
    EXPECT_EQ(row->GetPropId(), 10);
    EXPECT_EQ(row->GetFieldType(), FT_SUBOBJECT);
    // The same 9 stands in the last column of the sub-object row in kSampleRows.
    EXPECT_EQ(row->GetVarType(), 9u);
    EXPECT_TRUE(row->GetDefault().IsEmpty()) << "the row points at no object that could go away";
    ASSERT_NE(row->GetSubProperties(), nullptr);
    ASSERT_EQ(row->GetSubProperties()->GetCount(), 4);
    CStringW face;
    double size = 0;
    // The sub-rows report this font's own state, face first and size second: 14.0 is what the
    // constructor above was given.
    EXPECT_TRUE(row->GetSubProperties()->GetAt(0)->GetDefault().GetString(face));
    EXPECT_EQ(std::u16string(face.GetString()), u"Mono");
    EXPECT_TRUE(row->GetSubProperties()->GetAt(1)->GetDefault().GetFloat(size));
    EXPECT_EQ(size, 14.0);

    const LvPropertyInfoDLP* fill = list.GetAt(1)->GetSubProperties();
    ASSERT_NE(fill, nullptr);
    ASSERT_EQ(fill->GetCount(), 2);
    COLORREF c = 0;
    // Starts as the opposite of the expected answer, so a read that wrote nothing would show.
    bool filled = true;
    EXPECT_TRUE(fill->GetAt(0)->GetDefault().GetColor(c));
    EXPECT_EQ(c, RGB(0, 128, 0));
    EXPECT_TRUE(fill->GetAt(1)->GetDefault().GetBoolean(filled));
    EXPECT_FALSE(filled);

    // The target's own table row of its fill is a sub-object row too.
    LvPropertyInfoDLP set;
    ASSERT_TRUE(Sample::Info().GetPropertySet(&set));
    ASSERT_EQ(set.GetCount(), 4);
    ASSERT_NE(set.GetAt(3)->GetSubProperties(), nullptr);
    EXPECT_EQ(std::u16string(set.GetAt(3)->GetName().GetString()), u"FillStyle");
    // Index 2 is the enum row, which shows that plain rows carry no sub-properties.
    EXPECT_EQ(set.GetAt(2)->GetSubProperties(), nullptr);
}

// A memory context with a bitmap of its own.
struct Page {
    // Members are initialised in the order they are declared, and each of the next two uses the
    // ones before it, so the order must stay.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 40, 20);
    HGDIOBJ old = SelectObject(dc, bitmap);
    ~Page() {
        // GDI does not delete a bitmap properly while a context holds it, so the old one goes back
        // in first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    const vyk::gdi::Drawing& Drawn() const { return *vyk::gdi::DrawingOf(dc); }
};

TEST(ChartFamilyBrushes, GradientFilledShapeIsRecordedAsAGradient) {
    Page page;
    LvBrushObj brush(RGB(255, 0, 0));
    brush.SetGradientFill(RGB(0, 0, 255), 900);
    EXPECT_TRUE(brush.GradientFill());
    EXPECT_FALSE(brush.ImageFill());
    HBRUSH device = brush.CreateDeviceBrush();
    ASSERT_NE(device, nullptr);
    LOGBRUSH lb{};
    ASSERT_EQ(GetObjectW(device, sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbColor, RGB(255, 0, 0)) << "read as a solid brush of its first colour";
    HGDIOBJ old = SelectObject(page.dc, device);
    const POINT triangle[] = {{2, 18}, {20, 2}, {38, 18}};
    ASSERT_TRUE(Polygon(page.dc, triangle, 3));
    // The brush is taken out of the context before it is deleted. The checks below then read the
    // recorded operation after the brush is gone.
    SelectObject(page.dc, old);
    DeleteObject(device);

    ASSERT_EQ(page.Drawn().Ops().size(), 1u);
    const vyk::gdi::DrawOp& op = page.Drawn().Ops()[0];
    EXPECT_EQ(op.kind, vyk::gdi::DrawOp::Kind::Polygon);
    EXPECT_TRUE(op.hasBrush);
    EXPECT_TRUE(op.gradient);
    EXPECT_EQ(op.brushColor, RGB(255, 0, 0));
    EXPECT_EQ(op.gradientTo, RGB(0, 0, 255));
    EXPECT_EQ(op.gradientAngle, 900);
    // Without a gradientUnits attribute, SVG measures a gradient as fractions of the figure's box.
    // This box spans x 2 to 38 and y 2 to 18, so the line runs at x = 20 from red at y = 18 up to
    // blue at y = 2.
    const std::string svg = page.Drawn().ToSvg();
    // Upwards: from the bottom of the figure's box (y 1) to its top (y 0).
    EXPECT_NE(svg.find("<linearGradient id=\"f0\" x1=\"0.5\" y1=\"1\" x2=\"0.5\" y2=\"0\"><stop offset=\"0\" stop-color=\"#ff0000\"/>"
                       "<stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<polygon points=\"2,18 20,2 38,18\" fill=\"url(#f0)\""), std::string::npos) << svg;

    brush.SetSolidFill();
    brush.SetFilled(false);
    EXPECT_EQ(brush.CreateDeviceBrush(), nullptr) << "an unfilled brush paints nothing";
}

TEST(ChartFamilyBrushes, PictureFillKeepsItsOwnCopy) {
    Page picture;
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    const RECT all{0, 0, 40, 20};
    FillRect(picture.dc, &all, green);
    DeleteObject(green);

    LvBrushObj brush;
    // Gives the brush another fill first, so the picture has something to replace.
    brush.SetGradientFill(RGB(1, 1, 1), 0);
    SelectObject(picture.dc, picture.old);  // a bitmap is copied while no context holds it
    ASSERT_TRUE(brush.SetImageFill(picture.bitmap));
    // Puts the bitmap back and takes the previous one into old again, which the Page destructor
    // needs to undo the selection.
    picture.old = SelectObject(picture.dc, picture.bitmap);
    EXPECT_TRUE(brush.ImageFill());
    EXPECT_FALSE(brush.GradientFill());
    EXPECT_FALSE(brush.SetImageFill(nullptr));
    EXPECT_TRUE(brush.ImageFill()) << "a refused picture leaves the fill as it was";
    // What the host draws into its bitmap later is not the brush's picture.
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(picture.dc, &all, blue);
    DeleteObject(blue);
    // Copied before the original turns solid, so the picture must outlive the original's use of
    // it.
    LvBrushObj copy(brush);
    brush.SetSolidFill();
    EXPECT_FALSE(brush.ImageFill());
    ASSERT_TRUE(copy.ImageFill()) << "a copy keeps the shared picture";

    Page page;
    HBRUSH device = copy.CreateDeviceBrush();
    ASSERT_NE(device, nullptr);
    const RECT box{5, 5, 30, 15};
    ASSERT_EQ(FillRect(page.dc, &box, device), 1);
    DeleteObject(device);
    ASSERT_EQ(page.Drawn().Ops().size(), 1u);
    const vyk::gdi::DrawOp& op = page.Drawn().Ops()[0];
    ASSERT_NE(op.pattern, nullptr);
    // A single operation, the green fill: the blue one was drawn into the host's bitmap after the
    // copy and must not show up here.
    ASSERT_EQ(op.pattern->Ops().size(), 1u);
    EXPECT_EQ(op.pattern->Ops()[0].brushColor, RGB(0, 255, 0));
    const std::string svg = page.Drawn().ToSvg();
    // The tile has the full 40 by 20 of the bitmap, although the filled box is only 25 by 10.
    EXPECT_NE(svg.find("<pattern id=\"f0\" patternUnits=\"userSpaceOnUse\" width=\"40\" height=\"20\">"), std::string::npos) << svg;
    EXPECT_NE(svg.find("clip-path=\"url(#f0-c0)\""), std::string::npos) << "the picture's ids stay its own";
    EXPECT_NE(svg.find("fill=\"url(#f0)\""), std::string::npos);
    EXPECT_EQ(svg.find("#0000ff"), std::string::npos);
}

} // namespace
