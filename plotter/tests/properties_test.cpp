// Property tables through the application object: every property of every class set and read back
// by name and by id, case-free names, and what a refused set reports through the context.
#include "plotter/app.h"
#include "plotter/axis.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The property rows of each class as the chart server documents them (name, id, field type,
// VARIANT type, default), written out here rather than taken from the code's own tables.
enum class Def { Bool, Number, Text, Location, Percentage, Color, Enum, SubObject };
// How value is read depends on def: IsDefault compares it for Bool, Number, Percentage, Enum and
// Color rows and ignores it for Text, Location and SubObject, where the 0 is only filler.
struct Row {
    const char16_t* name;
    std::int32_t id;
    LeFieldType type;
    std::uint32_t varType;
    Def def;
    double value;  // the default: 0/1 for a Boolean, the number, the enumeration value, the colour
};
// Rows stand in the order the class lists its properties, because the first test compares them by
// position. In the slice tables ToolTipText therefore comes last although its id is smaller than
// those before it.
struct ClassRows {
    int type;
    std::vector<Row> rows;
};

// Shared by all five axis types. The ids start at 10, not 1, and the class object test below
// relies on 10 and 11 being the only ones.
const std::vector<Row> kAxisRows = {{u"Visible", 10, FT_BOOLEAN, 11, Def::Bool, 1}, {u"ToolTipText", 11, FT_TEXT, 30, Def::Text, 0}};
const std::vector<Row> kPieSeriesRows = {
    {u"Title", 1, FT_TEXT, 30, Def::Text, 0},          {u"Visible", 2, FT_BOOLEAN, 11, Def::Bool, 1},
    {u"ToolTipText", 3, FT_TEXT, 30, Def::Text, 0},    {u"TitleLocation", 4, FT_ENUM, 2, Def::Enum, 0},
    {u"TitleDistance", 5, FT_NUMBER, 5, Def::Number, 0}, {u"TitleFont", 6, FT_SUBOBJECT, 9, Def::SubObject, 0},
};

// The table is built on the first call and the same vector is returned from then on, so begin()
// and end() taken from separate calls, as in the first test, belong to one container.
const std::vector<ClassRows>& Documented() {
    static const std::vector<ClassRows> classes = {
        {ELEM_AXIS_XVALUE, kAxisRows},
        {ELEM_AXIS_YVALUE, kAxisRows},
        {ELEM_AXIS_ZVALUE, kAxisRows},
        {ELEM_AXIS_XLABEL, kAxisRows},
        {ELEM_AXIS_YLABEL, kAxisRows},
        {ELEM_PIE_CHART_2D,
         {{u"Location", 1, FT_LOCATION, 4101, Def::Location, 0},
          {u"Width", 2, FT_NUMBER, 5, Def::Number, 4},
          {u"Height", 3, FT_NUMBER, 5, Def::Number, 3},
          {u"Clockwise", 4, FT_BOOLEAN, 11, Def::Bool, 1},
          {u"OffsetAngleDeg", 5, FT_NUMBER, 5, Def::Number, 0},
          {u"SortSlices", 6, FT_BOOLEAN, 11, Def::Bool, 0},
          {u"MultiSeries", 7, FT_ENUM, 2, Def::Enum, 0},
          {u"AvoidLabelOverlap", 8, FT_BOOLEAN, 11, Def::Bool, 0},
          {u"ShowLegend", 9, FT_BOOLEAN, 11, Def::Bool, 0},
          {u"Visible", 10, FT_BOOLEAN, 11, Def::Bool, 1},
          {u"ToolTipText", 11, FT_TEXT, 30, Def::Text, 0}}},
        {ELEM_PIE_CHART_3D,
         {{u"Location", 1, FT_LOCATION, 4101, Def::Location, 0},
          {u"Width", 2, FT_NUMBER, 5, Def::Number, 4},
          {u"Height", 3, FT_NUMBER, 5, Def::Number, 3},
          {u"DepthPct", 4, FT_PERCENTAGE, 5, Def::Percentage, 0.1},
          {u"Bevel", 5, FT_ENUM, 2, Def::Enum, 0},
          {u"DonutHole", 6, FT_BOOLEAN, 11, Def::Bool, 0},
          {u"AutoStepPieHeights", 7, FT_BOOLEAN, 11, Def::Bool, 0},
          {u"AutoStepSliceHeights", 8, FT_BOOLEAN, 11, Def::Bool, 0},
          {u"Clockwise", 10, FT_BOOLEAN, 11, Def::Bool, 1},  // ids 10 and 9 in this row order
          {u"LightSource", 9, FT_BOOLEAN, 11, Def::Bool, 1},
          {u"OffsetAngleDeg", 11, FT_NUMBER, 5, Def::Number, 0},
          {u"SortSlices", 12, FT_BOOLEAN, 11, Def::Bool, 0},
          {u"MultiSeries", 13, FT_ENUM, 2, Def::Enum, 0},
          {u"ShowLegend", 14, FT_BOOLEAN, 11, Def::Bool, 0},
          {u"Visible", 15, FT_BOOLEAN, 11, Def::Bool, 1},
          {u"ToolTipText", 16, FT_TEXT, 30, Def::Text, 0}}},
        {ELEM_XYZCOL_CHART_3D,
         {{u"Location", 1, FT_LOCATION, 4101, Def::Location, 0},
          {u"Width", 2, FT_NUMBER, 5, Def::Number, 4},
          {u"Height", 3, FT_NUMBER, 5, Def::Number, 3},
          {u"Depth", 4, FT_NUMBER, 5, Def::Number, 3},
          {u"LightSource", 5, FT_BOOLEAN, 11, Def::Bool, 1},
          {u"ShowLegend", 6, FT_BOOLEAN, 11, Def::Bool, 0},
          {u"Visible", 7, FT_BOOLEAN, 11, Def::Bool, 1},
          {u"ToolTipText", 8, FT_TEXT, 30, Def::Text, 0}}},
        {ELEM_PIE_SERIES_2D, kPieSeriesRows},
        {ELEM_PIE_SERIES_3D, kPieSeriesRows},
        {ELEM_PIE_SLICE_2D,
         {{u"Value", 1, FT_NUMBER, 5, Def::Number, 0},
          {u"Label", 2, FT_TEXT, 30, Def::Text, 0},
          {u"SeparationPct", 3, FT_PERCENTAGE, 5, Def::Percentage, 0},
          {u"Visible", 4, FT_BOOLEAN, 11, Def::Bool, 1},
          {u"FillStyle", 6, FT_SUBOBJECT, 9, Def::SubObject, 0},
          {u"LineStyle", 7, FT_SUBOBJECT, 9, Def::SubObject, 0},
          {u"LabelType", 8, FT_ENUM, 2, Def::Enum, 2},
          {u"LabelDistance", 9, FT_NUMBER, 5, Def::Number, 0},
          {u"LabelFont", 10, FT_SUBOBJECT, 9, Def::SubObject, 0},
          {u"ToolTipText", 5, FT_TEXT, 30, Def::Text, 0}}},
        {ELEM_PIE_SLICE_3D,
         {{u"Value", 1, FT_NUMBER, 5, Def::Number, 0},
          {u"Label", 2, FT_TEXT, 30, Def::Text, 0},
          {u"SeparationPct", 3, FT_PERCENTAGE, 5, Def::Percentage, 0},
          {u"HeightPct", 4, FT_PERCENTAGE, 5, Def::Percentage, 0},
          {u"ElevationPct", 5, FT_PERCENTAGE, 5, Def::Percentage, 0},
          {u"Visible", 6, FT_BOOLEAN, 11, Def::Bool, 1},
          {u"FillStyle", 8, FT_SUBOBJECT, 9, Def::SubObject, 0},
          {u"LineStyle", 9, FT_SUBOBJECT, 9, Def::SubObject, 0},
          {u"ShadowColor", 10, FT_COLOR, 3, Def::Color, RGB(127, 127, 127)},
          {u"LabelType", 11, FT_ENUM, 2, Def::Enum, 2},
          {u"LabelDistance", 12, FT_NUMBER, 5, Def::Number, 0},
          {u"LabelFont", 13, FT_SUBOBJECT, 9, Def::SubObject, 0},
          {u"ToolTipText", 7, FT_TEXT, 30, Def::Text, 0}}},
        {ELEM_XYZCOL_SERIES_3D,
         {{u"Label", 1, FT_TEXT, 30, Def::Text, 0},
          {u"WidthPct", 2, FT_PERCENTAGE, 5, Def::Percentage, 0.75},
          {u"Visible", 3, FT_BOOLEAN, 11, Def::Bool, 1},
          {u"ToolTipText", 4, FT_TEXT, 30, Def::Text, 0}}},
        {ELEM_XYZCOL_POINT_3D,
         {{u"Value", 1, FT_NUMBER, 5, Def::Number, 0},
          {u"Label", 2, FT_TEXT, 30, Def::Text, 0},
          {u"WidthPct", 3, FT_PERCENTAGE, 5, Def::Percentage, 0},
          {u"Visible", 4, FT_BOOLEAN, 11, Def::Bool, 1},
          {u"FillStyle", 6, FT_SUBOBJECT, 9, Def::SubObject, 0},
          {u"LineStyle", 7, FT_SUBOBJECT, 9, Def::SubObject, 0},
          {u"LabelDistance", 8, FT_NUMBER, 5, Def::Number, 0},
          {u"LabelFont", 9, FT_SUBOBJECT, 9, Def::SubObject, 0},
          {u"ToolTipText", 5, FT_TEXT, 30, Def::Text, 0}}},
    };
    return classes;
}

// Whether value is the documented default of row.
bool IsDefault(const Row& row, const LvFieldVariant& value) {
    bool b = false;
    long n = 0;
    double d = 0;
    COLORREF c = 0;
    CStringW text;
    LvWPoint p{};
    // Each case goes through the getter of the expected type first, so a default stored as another
    // type that the getter refuses fails even when its value would look right.
    switch (row.def) {
    case Def::Bool: return value.GetBoolean(b) && b == (row.value != 0);
    case Def::Number: return value.GetFloat(d) && d == row.value;
    // The comparison is exact, with no tolerance: a default such as 0.1 or 0.75 has to come back
    // as the very same double.
    case Def::Percentage: return value.GetPercentage(d) && d == row.value;
    case Def::Enum: return value.GetInt(n) && n == static_cast<long>(row.value);
    // The colour travels through a double without loss: RGB(127, 127, 127) is 8355711, well inside
    // the range of integers a double holds exactly.
    case Def::Color: return value.GetColor(c) && c == static_cast<COLORREF>(row.value);
    case Def::Text: return value.GetString(text) && text.IsEmpty();
    case Def::Location: return value.GetPoint(p) && p.x == 0 && p.y == 0;
    // There is no single value to compare for a sub-object. The tests check its default through
    // the properties of the target instead.
    case Def::SubObject: return true;
    }
    // Reached only when def holds none of the enumerators above; such a row counts as a mismatch.
    return false;
}

// Turns each UTF-16 unit into one char so that gtest prints readable text. This suits the ASCII
// property names used here; a character outside that range would be cut down to its low bits.
std::string Narrow(const CStringW& s) { return std::string(s.GetString(), s.GetString() + s.GetLength()); }

// Data sets have no properties of their own.
constexpr int kBareTypes[] = {ELEM_PIE_DATA_2D, ELEM_PIE_DATA_3D, ELEM_XYZCOL_DATA_3D};

// Values alike when both are numbers (a percentage and a plain number of one value are the same
// setting), else when equal.
bool Same(const LvFieldVariant& a, const LvFieldVariant& b) {
    double x = 0, y = 0;
    // Both reads must succeed for the numeric comparison. If either side is not a number, the
    // variants are compared as they are, by type and content as their own operator defines it.
    if (a.GetPercentage(x) && b.GetPercentage(y)) return x == y;
    return a == b;
}

// A value of the property's field type, different from its default.
LvFieldVariant OtherValue(const LvPropertyInfo& info, int round) {
    // An even round gives one value and an odd round another, so a test that sets round 0 and then
    // round 1 sees a change each time. Only round 0 is sure to differ from the default, since some
    // types have too few values for a third.
    LvFieldVariant v;
    switch (info.GetFieldType()) {
    case FT_BOOLEAN: {
        bool def = true;
        info.GetDefault().GetBoolean(def);
        // With a default of true, round 0 gives false and round 1 gives true, which is the default
        // again.
        v.SetBoolean(round % 2 == 0 ? !def : def);
        break;
    }
    case FT_TEXT: v.SetString(round % 2 == 0 ? CStringW(u"tip A") : CStringW(u"tip B")); break;
    case FT_NUMBER: v.SetFloat(round % 2 == 0 ? 2.5 : 3.5); break;
    case FT_PERCENTAGE: v.SetPercentage(round % 2 == 0 ? 0.3 : 0.4); break;
    case FT_COLOR: v.SetColor(round % 2 == 0 ? RGB(1, 2, 3) : RGB(4, 5, 6)); break;
    // The negative y makes sure that the sign of a coordinate survives the set and the read.
    case FT_LOCATION: v.SetPoint(round % 2 == 0 ? LvWPoint{1, -2} : LvWPoint{3, -4}); break;
    case FT_ENUM: {
        long def = 0;
        info.GetDefault().GetInt(def);
        // Only 1 and 2 are used. A default of 0 gives 1 and then 2, a default of 1 gives 2 and
        // then 1, and a default of 2 gives 1 and then 2, so round 0 avoids the default in each
        // case.
        const long first = def == 1 ? 2 : 1;
        v.SetInt(round % 2 == 0 ? first : first == 1 ? 2 : 1);
        break;
    }
    // Sub-object rows would end up here, so callers must branch on them before asking for a value.
    // The failure is recorded, and the variant goes back unset.
    default: ADD_FAILURE() << "no test value for field type " << info.GetFieldType();
    }
    return v;
}

// A value the property has to refuse: a number for a text property and a text that is no number
// for the others. It also serves for sub-object rows, which refuse being set as a whole.
LvFieldVariant WrongValue(const LvPropertyInfo& info) {
    LvFieldVariant v;
    if (info.GetFieldType() == FT_TEXT) v.SetFloat(1.5);
    else v.SetString(u"not a value");
    return v;
}

// Runs body on a new element of each class with properties, made through the application object,
// with the element's property set.
template <typename Body>
void ForEachClassElement(Body body) {
    // The helper returns void because the ASSERT macros leave the function they stand in by a
    // plain return. A missing class object therefore ends the whole walk, and later classes are
    // not visited.
    LvPlotterApp& app = LvPlotterApp::GetLib();
    for (const ClassRows& documented : Documented()) {
        const int type = documented.type;
        // Adds the type number to each failure message raised in this pass, including those from
        // body, which otherwise would not tell which class was being tested.
        SCOPED_TRACE(type);
        LvElementCls* cls = app.GetClassObject(type);
        ASSERT_NE(cls, nullptr);
        LvElement* elem = cls->CreateElement(cls->GetDefaultName(), nullptr);
        LvPropertyInfoDLP set;
        EXPECT_TRUE(elem->GetPropertyInfo(&set));
        // A failed ASSERT inside body returns from the lambda only, so the two releases below
        // still run and the loop goes on to the next class.
        body(cls, elem, set);
        elem->Release();
        cls->Release();
    }
}

// Two passes per class: the first compares the table itself with the expected rows, the second
// drives the element through SetPropertyEx and GetProperty for each row of that table.
TEST(PlotterProperties, EveryPropertyOfEveryClassByNameAndById) {
    ForEachClassElement([](LvElementCls* cls, LvElement* elem, const LvPropertyInfoDLP& set) {
        const auto documented = std::find_if(Documented().begin(), Documented().end(),
                                             [&](const ClassRows& c) { return c.type == cls->GetElementType(); });
        ASSERT_NE(documented, Documented().end());
        const std::vector<Row>& rows = documented->rows;
        // This has to be an ASSERT: the loop below indexes the set by the expected rows, so a
        // shorter set would be read past its end and a longer one would leave rows unchecked.
        ASSERT_EQ(set.GetCount(), static_cast<int>(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            const LvPropertyInfo* info = set.GetAt(static_cast<int>(i));
            SCOPED_TRACE(Narrow(row.name));
            EXPECT_EQ(Narrow(info->GetName()), Narrow(row.name));
            EXPECT_EQ(info->GetPropId(), row.id);
            EXPECT_EQ(info->GetFieldType(), row.type);
            EXPECT_EQ(info->GetVarType(), row.varType);
            EXPECT_TRUE(IsDefault(row, info->GetDefault())) << "the documented default";
            // Starts at -1, an id no row has, so a lookup that reports success without writing the
            // id is caught.
            std::int32_t id = -1;
            EXPECT_TRUE(cls->GetPropertyDispId(row.name, &id));
            EXPECT_EQ(id, row.id);
            CStringW name;
            EXPECT_TRUE(cls->GetPropertyName(row.id, name));
            EXPECT_EQ(Narrow(name), Narrow(row.name));
        }
        for (LvPropertyInfo* info : set.Items()) {
            SCOPED_TRACE(std::string(info->GetName().GetString(), info->GetName().GetString() + info->GetName().GetLength()));
            LvFieldVariant current;
            ASSERT_TRUE(elem->GetProperty(info->GetPropId(), current));
            // A fresh context for each property, so the report counts below start from zero and
            // belong to this property alone.
            LvPropertyContext context;
            if (info->GetFieldType() == FT_SUBOBJECT) {
                // Read as its property target; the row carries its properties, with this element's defaults.
                LvPropertyTarget* target = nullptr;
                ASSERT_TRUE(current.GetPropertyTarget(target));
                // The variant must hand out the element's own object, not a copy; otherwise
                // changes made through the target would not reach the element.
                EXPECT_EQ(target, elem->GetPropertyInterface(info->GetPropId()));
                ASSERT_NE(info->GetSubProperties(), nullptr);
                EXPECT_GT(info->GetSubProperties()->GetCount(), 0);
                for (LvPropertyInfo* sub : info->GetSubProperties()->Items()) {
                    LvFieldVariant held;
                    ASSERT_TRUE(target->GetProperty(sub->GetPropId(), held));
                    // Compared with Same and not with ==, because a number may be held as a
                    // percentage on one side and as a plain number on the other.
                    EXPECT_TRUE(Same(held, sub->GetDefault()));
                }
                // A pen, brush or font is set through its own properties, never as a whole.
                EXPECT_FALSE(elem->SetPropertyEx(&context, info->GetName(), -1, WrongValue(*info)));
                ASSERT_EQ(context.Reports().size(), 1u);
                // The report has to name the refused field type by its number, here the one of a
                // sub-object.
                EXPECT_NE(context.Reports()[0].Find(u"field type 32"), -1);
                // The remaining steps need a whole value to set, and OtherValue has none for a
                // sub-object.
                continue;
            }
            EXPECT_EQ(info->GetSubProperties(), nullptr);
            EXPECT_TRUE(Same(current, info->GetDefault())) << "a new element holds the table's default";
            // SetPropertyEx finds its property by name when a name is passed with -1 as the id,
            // and by id when the name is empty. Round 0 goes by name here and round 1 by id below.
            LvFieldVariant byName = OtherValue(*info, 0);
            ASSERT_TRUE(elem->SetPropertyEx(&context, info->GetName(), -1, byName));
            ASSERT_TRUE(elem->GetProperty(info->GetPropId(), current));
            EXPECT_TRUE(Same(current, byName));

            // Round 1 differs from the value just set by name, so a set by id that quietly did
            // nothing would leave the old value and be noticed.
            LvFieldVariant byId = OtherValue(*info, 1);
            ASSERT_TRUE(elem->SetPropertyEx(&context, CStringW(), info->GetPropId(), byId));
            std::int32_t id = -1;
            ASSERT_TRUE(cls->GetPropertyDispId(info->GetName(), &id));
            ASSERT_TRUE(elem->GetProperty(id, current));
            EXPECT_TRUE(Same(current, byId));
            // Accepted sets add nothing to the context, which is also what makes the count of one
            // after the refused set meaningful.
            EXPECT_TRUE(context.Reports().empty());

            EXPECT_FALSE(elem->SetPropertyEx(&context, info->GetName(), -1, WrongValue(*info)));
            ASSERT_EQ(context.Reports().size(), 1u);
            EXPECT_NE(context.Reports()[0].Find(u"Cannot set property"), -1);
            ASSERT_TRUE(elem->GetProperty(info->GetPropId(), current));
            EXPECT_TRUE(Same(current, byId)) << "a refused value changes nothing";
        }
        // An unknown property is refused whether it is asked for by name or by id, and each
        // refusal adds one report, in call order, quoting the name or the id that was passed.
        LvPropertyContext context;
        LvFieldVariant v;
        v.SetBoolean(true);
        EXPECT_FALSE(elem->SetPropertyEx(&context, u"NoSuchProperty", -1, v));
        EXPECT_FALSE(elem->SetPropertyEx(&context, CStringW(), 999, v));
        ASSERT_EQ(context.Reports().size(), 2u);
        EXPECT_NE(context.Reports()[0].Find(u"NoSuchProperty"), -1);
        EXPECT_NE(context.Reports()[1].Find(u"999"), -1);
        EXPECT_FALSE(elem->GetProperty(999, v));
    });
}

// Every property of a class, sub-properties as "Row.Sub", set to another value, then all back to
// the defaults of the table.
TEST(PlotterProperties, SubObjectRowsByNameAndDefaultsRestored) {
    // Counts sub-object rows, not the properties inside them, to prove at the end that the
    // sub-object branch really ran.
    int subRows = 0;
    ForEachClassElement([&](LvElementCls*, LvElement* elem, const LvPropertyInfoDLP& set) {
        // One context serves all sets on this element, so the single check after the loop covers
        // each of them.
        LvPropertyContext context;
        for (LvPropertyInfo* info : set.Items()) {
            const LvPropertyInfoDLP* subs = info->GetSubProperties();
            if (subs == nullptr) {
                ASSERT_TRUE(elem->SetPropertyEx(&context, info->GetName(), -1, OtherValue(*info, 0)));
                continue;
            }
            ++subRows;
            for (LvPropertyInfo* sub : subs->Items()) {
                // Builds paths such as "FillStyle.Color": the row's name, a dot, and the name of
                // the property inside the object.
                const CStringW dotted = info->GetName() + CStringW(u".") + sub->GetName();
                const LvFieldVariant other = OtherValue(*sub, 0);
                ASSERT_TRUE(elem->SetPropertyEx(&context, dotted, -1, other));
                LvFieldVariant target, held;
                // The value is read back through the element's target and not through the dotted
                // path, so an error shared by setting and reading paths cannot hide.
                ASSERT_TRUE(elem->GetProperty(info->GetPropId(), target));
                LvPropertyTarget* object = nullptr;
                ASSERT_TRUE(target.GetPropertyTarget(object));
                ASSERT_TRUE(object->GetProperty(sub->GetPropId(), held));
                EXPECT_TRUE(Same(held, other));
            }
        }
        EXPECT_TRUE(context.Reports().empty());

        // Must reset the properties inside pens, brushes and fonts as well as the element's own.
        // Round 0 has just moved each of them off its default, so one that is skipped shows up
        // below.
        elem->InitDefaultValues();
        for (LvPropertyInfo* info : set.Items()) {
            LvFieldVariant current;
            ASSERT_TRUE(elem->GetProperty(info->GetPropId(), current));
            if (const LvPropertyInfoDLP* subs = info->GetSubProperties()) {
                // The target is asked for again after the reset, so the check does not depend on
                // the object being the same one as before.
                LvPropertyTarget* object = elem->GetPropertyInterface(info->GetPropId());
                ASSERT_NE(object, nullptr);
                for (LvPropertyInfo* sub : subs->Items()) {
                    ASSERT_TRUE(object->GetProperty(sub->GetPropId(), current));
                    EXPECT_TRUE(Same(current, sub->GetDefault()));
                }
            } else {
                EXPECT_TRUE(Same(current, info->GetDefault()));
            }
        }
    });
    // The sum is 11: TitleFont in the two pie series classes, then FillStyle, LineStyle and
    // LabelFont in each of the two slice classes and the column point class.
    EXPECT_EQ(subRows, 1 + 1 + 3 + 3 + 3) << "a title font per pie, three tools per slice and per column";
}

TEST(PlotterProperties, DataSetsHaveNoPropertiesAndSubObjectsTakeTheirOwn) {
    LvPlotterApp& app = LvPlotterApp::GetLib();
    for (int type : kBareTypes) {
        LvElementCls* cls = app.GetClassObject(type);
        ASSERT_NE(cls, nullptr) << type;
        LvPropertyInfoDLP set;
        // An empty property set still counts as success; the result and the count are checked
        // apart from each other.
        EXPECT_TRUE(cls->GetPropertySet(&set));
        EXPECT_EQ(set.GetCount(), 0) << type;
        cls->Release();
    }
    LvElementCls* cls = app.GetClassObject(ELEM_PIE_SLICE_2D);
    LvElement* slice = cls->CreateElement(u"s", nullptr);
    LvPropertyContext context;
    LvFieldVariant colour, width;
    colour.SetColor(RGB(9, 8, 7));
    width.SetFloat(2);
    EXPECT_TRUE(slice->SetPropertyEx(&context, u"FillStyle.Color", -1, colour));
    // Both halves of the path are in lower case, so the object name and the name inside it must
    // each be matched without regard to case.
    EXPECT_TRUE(slice->SetPropertyEx(&context, u"linestyle.width", -1, width));
    // The two ways a dotted path can fail: a known object with an unknown property, and an unknown
    // object. Each adds one report, while the two accepted sets above add none, hence the count of
    // 2.
    EXPECT_FALSE(slice->SetPropertyEx(&context, u"FillStyle.Nothing", -1, colour));
    EXPECT_FALSE(slice->SetPropertyEx(&context, u"Nothing.Color", -1, colour));
    EXPECT_EQ(context.Reports().size(), 2u);
    // Id 6 is FillStyle in the 2D slice table. The cast gives access to the brush's own colour, so
    // the result is checked without going through the property table again.
    auto* brush = dynamic_cast<LvBrushObj*>(slice->GetPropertyInterface(6));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->ForegroundColor(), RGB(9, 8, 7));
    slice->Release();
    cls->Release();
}

TEST(PlotterProperties, VisibleIsTheElementsOwnField) {
    LvElementCls* cls = LvPlotterApp::GetLib().GetClassObject(ELEM_AXIS_XLABEL);
    ASSERT_NE(cls, nullptr);
    LvElement* axis = cls->CreateElement(u"x", nullptr);
    LvFieldVariant off;
    off.SetBoolean(false);
    // Passes no context, which a set must accept, and mixes the case of the name. The result is
    // then read with IsVisible and not GetProperty, to show that the table writes the field the
    // element itself uses.
    ASSERT_TRUE(axis->SetPropertyEx(nullptr, u"vIsIbLe", -1, off));
    EXPECT_FALSE(axis->IsVisible());
    axis->Release();
    cls->Release();
}

TEST(PlotterProperties, ClassObjectAnswersNamesAndIds) {
    LvElementCls* cls = LvPlotterApp::GetLib().GetClassObject(ELEM_AXIS_XVALUE);
    ASSERT_NE(cls, nullptr);
    for (const char16_t* name : {u"visible", u"VISIBLE", u"Visible"}) {
        std::int32_t id = 0;
        EXPECT_TRUE(cls->GetPropertyDispId(name, &id));
        EXPECT_EQ(id, 10);
    }
    // One letter short of a real name: a match on the beginning must not be enough. The id pointer
    // may be null here.
    EXPECT_FALSE(cls->GetPropertyDispId(u"Visibl", nullptr));
    CStringW name(u"unchanged");
    EXPECT_TRUE(cls->GetPropertyName(11, name));
    EXPECT_EQ(std::u16string(name.GetString()), u"ToolTipText");
    name = u"unchanged";
    // Id 12 is one past the last axis property. A failed lookup has to leave the caller's string
    // as it was, which is why the string is set to a marker first.
    EXPECT_FALSE(cls->GetPropertyName(12, name));
    EXPECT_EQ(std::u16string(name.GetString()), u"unchanged");

    EXPECT_TRUE(cls->GetPropertySet(nullptr));
    LvPropertyInfoDLP list;
    EXPECT_TRUE(cls->GetPropertySet(&list));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0)->GetPropId(), 10);
    EXPECT_EQ(list.GetAt(1)->GetPropId(), 11);
    EXPECT_EQ(list.GetAt(0)->GetVarType(), 11u);
    EXPECT_EQ(list.GetAt(1)->GetVarType(), 30u);

    // The returned row comes with a reference that the caller must release, as done at the end of
    // the test.
    LvPropertyInfo* first = cls->GetProperyInfo(10);
    ASSERT_NE(first, nullptr);
    cls->ClearCache();
    LvPropertyInfo* again = cls->GetProperyInfo(10);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first) << "the table is loaded again after ClearCache";
    // One reference is the class's newly loaded table and the other is the caller's. The list
    // filled earlier still holds the old rows and adds nothing here.
    EXPECT_EQ(again->RefCount(), 2u);
    EXPECT_EQ(first->RefCount(), 2u) << "the caller's and the old list's references";
    EXPECT_EQ(cls->GetProperyInfo(12), nullptr);
    // Gives up the list's reference on the old rows, so that the release of first below drops the
    // last one the test knows of.
    list.RemoveAll();
    first->Release();
    again->Release();
    cls->Release();
}

TEST(PlotterProperties, AxisTypesAndDefaults) {
    // Label axes exist along X and Y only, so the Z combination has no type and yields -1. Value
    // axes take 201 to 203 and label axes 204 and 205.
    EXPECT_EQ(LvAxisCls::GetAxisType(LvAxisCls::LABEL_AXIS, LvAxisCls::ALIGN_Z), -1);
    EXPECT_EQ(LvAxisCls::GetAxisType(LvAxisCls::VALUE_AXIS, LvAxisCls::ALIGN_Z), 203);
    EXPECT_EQ(LvAxisCls::GetAxisType(LvAxisCls::LABEL_AXIS, LvAxisCls::ALIGN_Y), 205);
    struct Case {
        int type;
        const char16_t* name;
    };
    // The default name follows the direction and not the kind of axis: 201 and 204 are both "X
    // Axis", 202 and 205 both "Y Axis".
    for (const Case& c : {Case{201, u"X Axis"}, Case{202, u"Y Axis"}, Case{203, u"Z Axis"}, Case{204, u"X Axis"},
                          Case{205, u"Y Axis"}}) {
        LvElementCls* cls = LvPlotterApp::GetLib().GetClassObject(c.type);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->GetElementType(), c.type);
        EXPECT_EQ(std::u16string(cls->GetDefaultName().GetString()), c.name);
        EXPECT_FALSE(cls->QueryFlag(nullptr));
        cls->Release();
    }
}

TEST(PlotterApp, ChartClassesAreTheThreeChartTypes) {
    std::vector<LvChartCls*> charts;
    // Each class in the vector carries a reference for the caller, which the loop gives back after
    // its checks.
    ASSERT_TRUE(LvPlotterApp::GetLib().GetChartClasses(charts));
    std::vector<int> types;
    for (LvChartCls* c : charts) {
        types.push_back(c->GetElementType());
        int i1 = 0, i2 = 0, i3 = 0;
        EXPECT_TRUE(c->GetChartInfo1(&i1));
        EXPECT_TRUE(c->GetChartInfo2(&i2));
        EXPECT_TRUE(c->GetChartInfo3(&i3));
        EXPECT_TRUE(c->GetChartInfo1(nullptr));
        EXPECT_EQ(std::vector<int>({i1, i2, i3}), std::vector<int>({1, 2, 3}));
        c->Release();
    }
    // Sorted so that the order in which the application lists its classes does not matter; the
    // expected list must then stand in ascending type number.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, std::vector<int>({ELEM_PIE_CHART_2D, ELEM_PIE_CHART_3D, ELEM_XYZCOL_CHART_3D}));
}

TEST(PlotterApp, DataAndSeriesClassesNameTheTypeTheyHold) {
    struct Case {
        int data, series, point;
    };
    for (const Case& c : {Case{ELEM_PIE_DATA_2D, ELEM_PIE_SERIES_2D, ELEM_PIE_SLICE_2D},
                          Case{ELEM_PIE_DATA_3D, ELEM_PIE_SERIES_3D, ELEM_PIE_SLICE_3D},
                          Case{ELEM_XYZCOL_DATA_3D, ELEM_XYZCOL_SERIES_3D, ELEM_XYZCOL_POINT_3D}}) {
        LvElementCls* data = LvPlotterApp::GetLib().GetClassObject(c.data);
        LvElementCls* series = LvPlotterApp::GetLib().GetClassObject(c.series);
        LvElementCls* point = LvPlotterApp::GetLib().GetClassObject(c.point);
        // The casts add no reference, so the releases go through the original pointers. A null
        // class object also casts to null, and the ASSERTs below therefore catch a missing class
        // as well as one of the wrong kind.
        auto* dataCls = dynamic_cast<LvDataCls*>(data);
        auto* seriesCls = dynamic_cast<LvSeriesCls*>(series);
        ASSERT_NE(dataCls, nullptr);
        ASSERT_NE(seriesCls, nullptr);
        EXPECT_NE(dynamic_cast<LvPointCls*>(point), nullptr);
        EXPECT_EQ(dataCls->GetSeriesType(), c.series);
        EXPECT_EQ(seriesCls->GetPointType(), c.point);
        data->Release();
        series->Release();
        point->Release();
    }
}

TEST(PlotterApp, RegistryAndCreationFailures) {
    LvPlotterApp& app = LvPlotterApp::GetLib();
    LvElementCls* a = app.GetClassObject(201);
    // Taken as a base because other holders may have references too; only the rise by one on the
    // second request is checked.
    std::uint32_t count = a->RefCount();
    LvElementCls* b = app.GetClassObject(201);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->RefCount(), count + 1);
    a->Release();
    b->Release();
    EXPECT_EQ(app.GetClassObject(301 + 1000), nullptr);

    CStringW error;
    // Type 7 is not known at all, while type 1 further down is known but cannot be created. Both
    // give null, and only the message tells them apart.
    EXPECT_EQ(app.CreateChart(7, u"Sales", nullptr, &error), nullptr);
    EXPECT_EQ(std::u16string(error.GetString()), u"Error: Unknown chart type '7': cannot create 'Sales'");
    EXPECT_EQ(app.CreateChart(1, u"Bars", nullptr, &error), nullptr);
    EXPECT_EQ(std::u16string(error.GetString()), u"Error: Chart type '1' not supported: cannot create 'Bars'");
    // The error string is optional: a failure with a null pointer for it must still just return
    // null.
    EXPECT_EQ(app.CreateChart(-3, u"Neg", nullptr, nullptr), nullptr);

    CStringW text(u"kept");
    // No text exists for this id, so the call fails and must leave the caller's string alone.
    EXPECT_FALSE(LvPlotterApp::FormatString1(text, 31677, u"x"));
    EXPECT_EQ(std::u16string(text.GetString()), u"kept");
    // The message has two places to fill and FormatString1 supplies the first, so the second comes
    // out empty between its quotes.
    EXPECT_TRUE(LvPlotterApp::FormatString1(text, 1014, u"209"));
    EXPECT_EQ(std::u16string(text.GetString()), u"Error: Unknown axis type '209': cannot create ''");
}

} // namespace
