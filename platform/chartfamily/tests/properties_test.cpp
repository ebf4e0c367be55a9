// The property framework: variant conversions, table loading with defaults, and the message chain.
#include "platform/chartfamily/properties.h"

#include "platform/mfc/module.h"

#include <gtest/gtest.h>

namespace {

TEST(ChartFamilyVariant, GettersAnswerOnlyTheirType) {
    // A fresh variant holds no value yet, so the first GetBoolean has nothing to answer with and
    // fails.
    LvFieldVariant v;
    bool b = false;
    long i = 0;
    double d = 0.0;
    CStringW s;
    EXPECT_FALSE(v.GetBoolean(b));
    v.SetInt(7);
    EXPECT_FALSE(v.GetBoolean(b));
    // An integer widens to a double without loss, so this getter accepts it.
    EXPECT_TRUE(v.GetFloat(d));
    EXPECT_EQ(d, 7.0);
    EXPECT_FALSE(v.GetString(s));
    v.SetFloat(2.5);
    EXPECT_FALSE(v.GetInt(i)) << "a fraction is not an integer";
    // A double that is whole and in range, here -3.0, does read back as a long.
    v.SetFloat(-3.0);
    EXPECT_TRUE(v.GetInt(i));
    EXPECT_EQ(i, -3);
    v.SetFloat(1e12);
    EXPECT_FALSE(v.GetInt(i)) << "out of range for a 32-bit integer";
    v.SetString(u"x");
    EXPECT_TRUE(v.GetString(s));
    EXPECT_FALSE(v.GetFloat(d));
    v.SetColor(RGB(1, 2, 3));
    COLORREF c = 0;
    EXPECT_TRUE(v.GetColor(c));
    EXPECT_EQ(c, RGB(1, 2, 3));
    // COLORREF is a number underneath, yet a colour keeps a type of its own and does not answer as
    // an integer.
    EXPECT_FALSE(v.GetInt(i));
}

TEST(ChartFamilyTables, RowsBecomeCountedInfosWithTheFieldDefaults) {
    const tagPROPINITDATA rows[] = {{31638, 10, FT_BOOLEAN, 11}, {31677, 12, FT_TEXT, 30}, {31657, 11, FT_TEXT, 30}};
    LvSFBool visible(true);
    LvSFString absent;
    LvSFString tip(CStringW(u"hint"));
    LvFieldVector fields;
    fields.SetFields({&visible, &absent, &tip});
    LvPropertyInfoDLP list;
    // Rows pair with fields by position, and a skipped row still uses up its field: the third row
    // gets "hint", not the second field's default. One unnamed row makes the result false, but the
    // other two still reach the list.
    EXPECT_FALSE(LvPropertyTarget::LoadPropertyData(rows, fields, &list)) << "31677 has no name";
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(std::u16string(list.GetAt(0)->GetName().GetString()), u"Visible");
    EXPECT_EQ(list.GetAt(0)->GetPropId(), 10);
    bool b = false;
    EXPECT_TRUE(list.GetAt(0)->GetDefault().GetBoolean(b));
    EXPECT_TRUE(b);
    EXPECT_EQ(std::u16string(list.GetAt(1)->GetName().GetString()), u"ToolTipText");
    CStringW s;
    EXPECT_TRUE(list.GetAt(1)->GetDefault().GetString(s));
    EXPECT_EQ(std::u16string(s.GetString()), u"hint");
    EXPECT_EQ(list.GetAt(1)->GetFieldType(), FT_TEXT);
    // A count of one means the list is the only owner; a higher one would show that loading kept a
    // reference too.
    EXPECT_EQ(list.GetAt(1)->RefCount(), 1u);
}

TEST(ChartFamilyMessages, HostResourcesComeBeforeTheSharedLibrary) {
    CStringW text;
    ASSERT_TRUE(LvMessageText::LoadStringW(12028, text));
    EXPECT_EQ(std::u16string(text.GetString()), u"Error: Insufficient memory");
    EXPECT_FALSE(LvMessageText::LoadStringW(31677, text));

    HINSTANCE host = vyk::mfc::RegisterResourceModule("charthost", {{12028, u"Host text"}});
    AfxSetResourceHandle(host);
    ASSERT_TRUE(LvMessageText::LoadStringW(12028, text));
    EXPECT_EQ(std::u16string(text.GetString()), u"Host text");
    ASSERT_TRUE(LvMessageText::LoadStringW(1007, text)) << "what the host lacks comes from the library";
    EXPECT_EQ(std::u16string(text.GetString()), u"Error: Unknown chart type '%1': cannot create '%2'");
    // The handle would outlast this test, so it is cleared before the module it names is
    // unregistered.
    AfxSetResourceHandle(nullptr);
    vyk::mfc::UnregisterResourceModule(host);
}

} // namespace
