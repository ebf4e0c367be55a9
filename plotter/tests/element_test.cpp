// The element model: counting and final release, groups and their children, bounding rects, types.
#include "plotter/app.h"
#include "plotter/path.h"
#include "plotter/element.h"

#include <gtest/gtest.h>

namespace {

// Reports its final release through a counter owned by the test, so the hook can still be checked
// once the node is gone. The int has to outlive the node.
class TestNode : public LvNodeElem {
public:
    // Without a counter the final release goes unrecorded, which suits the tests that look at
    // other things.
    explicit TestNode(int* finals = nullptr) : m_finals(finals) {}
    void SetVisible(bool v) { m_visible.SetValue(v); }

protected:
    void OnFinalRelease() override {
        if (m_finals != nullptr) ++*m_finals;
    }

private:
    int* m_finals;
};

class TestGroup : public LvGroupElem {};

TEST(PlotterElement, LastReleaseRunsFinalReleaseOnceAndDestroys) {
    int finals = 0;
    auto* node = new TestNode(&finals);
    // A new element starts with a count of 1 that belongs to its creator, so the first AddRef
    // gives 2.
    EXPECT_EQ(node->AddRef(), 2u);
    EXPECT_EQ(node->Release(), 1u);
    EXPECT_EQ(finals, 0);
    EXPECT_EQ(node->Release(), 0u);
    // The count is read from the test's own variable, because the node no longer exists after the
    // Release that returned 0.
    EXPECT_EQ(finals, 1);
}

TEST(PlotterElement, GroupsHoldCountedChildren) {
    auto* group = new TestGroup();
    auto* other = new TestGroup();
    int finals = 0;
    auto* node = new TestNode(&finals);
    EXPECT_FALSE(group->AddChild(nullptr));
    ASSERT_TRUE(group->AddChild(node));
    // One reference is the creator's and one the group's.
    EXPECT_EQ(node->RefCount(), 2u);
    EXPECT_EQ(node->GetGroup(), group);

    // RemoveChild goes by the node's parent: called on a group that does not hold the node, it
    // changes neither the link nor the count.
    other->RemoveChild(node);
    EXPECT_EQ(node->GetGroup(), group) << "another group's node stays where it is";
    EXPECT_EQ(group->GetChildCount(), 1);
    EXPECT_EQ(node->RefCount(), 2u);

    // A node moves: it leaves its old group rather than sitting in two.
    ASSERT_TRUE(other->AddChild(node));
    EXPECT_EQ(node->GetGroup(), other);
    EXPECT_EQ(group->GetChildCount(), 0);
    EXPECT_EQ(other->GetChildCount(), 1);
    // The move is neutral for the count: the old group's reference goes and the new group's comes,
    // so 2 stays 2.
    EXPECT_EQ(node->RefCount(), 2u);
    group->RemoveAllChildren();
    EXPECT_EQ(node->GetGroup(), other) << "the old group no longer clears the new parent link";

    EXPECT_TRUE(other->AddChild(node)) << "adding again to the same group is harmless";
    EXPECT_EQ(other->GetChildCount(), 1);

    // This gives up the creator's reference; the group's keeps the node alive, so finals stays 0
    // until the group goes.
    node->Release();
    EXPECT_EQ(finals, 0);
    other->Release();
    EXPECT_EQ(finals, 1) << "the group's release lets the child go";
    group->Release();
}

TEST(PlotterElement, BoundingRectOfVisibleChildren) {
    auto* group = new TestGroup();
    auto* a = new TestNode();
    auto* b = new TestNode();
    auto* empty = new TestNode();
    group->AddChild(a);
    group->AddChild(b);
    // This node is visible but gets no bounding rect, so it must add nothing to the union.
    group->AddChild(empty);
    LvWBox ra;
    ra.Set(0, 0, 10, 5);
    LvWBox rb;
    rb.Set(-4, 2, 3, 9);
    a->SetBoundingRect(ra);
    b->SetBoundingRect(rb);
    LvWBox box;
    ASSERT_TRUE(group->ComputeBoundingRect(&box));
    // The union takes the smallest x1 and y1 and the largest x2 and y2: min(0, -4), min(0, 2),
    // max(10, 3), max(5, 9).
    EXPECT_EQ(box, (LvWBox{-4, 0, 10, 9}));

    a->SetVisible(false);
    b->SetVisible(false);
    // With a and b hidden, the one visible child has no rect. The call then fails and must leave
    // the caller's box as it was.
    LvWBox untouched{1, 2, 3, 4};
    EXPECT_FALSE(group->ComputeBoundingRect(&untouched));
    EXPECT_EQ(untouched, (LvWBox{1, 2, 3, 4}));
    for (auto* n : {a, b, empty}) n->Release();
    group->Release();
}

TEST(PlotterElement, GroupBoundingRectSetsOriginAndScale) {
    auto* group = new TestGroup();
    group->SetBoundingRect(LvWBox{0, -3, 3, 4});
    tagOBJPOS pos;
    ASSERT_TRUE(group->GetObjectPosition(&pos));
    // The origin is the centre of the box and the scales are its sides: x (0 + 3) / 2 = 1.5
    // becomes 1, y (-3 + 4) / 2 = 0.5 becomes 0, and the sides are 3 and 4 - (-3) = 7.
    EXPECT_EQ(pos.originX, 1);
    EXPECT_EQ(pos.originY, 0) << "0.5 truncates toward zero";
    EXPECT_EQ(pos.scaleX, 3);
    EXPECT_EQ(pos.scaleY, 7);
    auto* node = new TestNode();
    EXPECT_FALSE(node->GetObjectPosition(&pos)) << "a plain node has no position to give";
    EXPECT_FALSE(node->SetObjectPosition(&pos));
    EXPECT_EQ(node->GetType(), -1) << "no class object";
    node->Release();
    group->Release();
}

TEST(PlotterElement, TypeNames) {
    struct Case {
        int type;
        std::u16string name;
    };
    // Numbers outside the known kinds, here 0, 7 and 514, give the error text instead of failing.
    const Case cases[] = {
        {0, u"!!! Error !!! bad LeElementType arg!!!"}, {7, u"!!! Error !!! bad LeElementType arg!!!"},
        {1, u"ELEM_BAR_CHART_2D"}, {107, u"ELEM_PYRAMID_CHART_3D"}, {205, u"ELEM_AXIS_YLABEL"},
        {313, u"ELEM_PYRAMID_DATA_3D"}, {401, u"ELEM_PIE_SERIES_2D"}, {503, u"ELEM_XYZCOL_POINT_3D"},
        {514, u"!!! Error !!! bad LeElementType arg!!!"},
    };
    for (const Case& c : cases) EXPECT_EQ(szGetLeElementTypeName(c.type), c.name) << c.type;
    // Data, series and point kinds run in parallel: +100 the series, +200 the point.
    for (int data = 301; data <= 313; ++data) {
        std::u16string d = szGetLeElementTypeName(data);
        std::u16string s = szGetLeElementTypeName(data + 100);
        // The last three characters carry the dimension, such as _3D for 313, and must agree
        // between a data kind and its series kind.
        ASSERT_EQ(d.substr(d.size() - 3), s.substr(s.size() - 3)) << data;
    }
}

TEST(PlotterElement, WorldLengthsInTwips) {
    LvGraphicCanvas canvas(nullptr, 96.0, 2.0);  // 96 pixels a world unit, zoomed twice
    LvElementCls* cls = LvPlotterApp::GetLib().GetClassObject(ELEM_AXIS_YVALUE);
    LvElement* axis = cls->CreateElement(u"y", &canvas);
    LvPath path(nullptr, nullptr);  // 96 pixels an inch without a context
    // 0.5 units * 96 pixels * zoom 2 = 96 pixels, which is one inch or 1440 twips. The sign is
    // kept, so -0.25 gives -720.
    EXPECT_EQ(axis->WorldDimToTwips(path, 0.5), 1440);
    EXPECT_EQ(axis->WorldDimToTwips(path, -0.25), -720);
    LvElement* bare = cls->CreateElement(u"bare", nullptr);
    EXPECT_EQ(bare->WorldDimToTwips(path, 1.0), 0) << "no canvas, no scale";
    bare->Release();
    axis->Release();
    // GetClassObject hands out a counted reference, which the caller has to give back.
    cls->Release();
}

TEST(PlotterElement, ElementsHoldTheirClassObject) {
    LvElementCls* cls = LvPlotterApp::GetLib().GetClassObject(ELEM_AXIS_ZVALUE);
    ASSERT_NE(cls, nullptr);
    // Later counts are compared with this one, which already includes the test's own reference, so
    // other holders of the class object do not matter.
    std::uint32_t before = cls->RefCount();
    LvElement* axis = cls->CreateElement(u"depth", nullptr);
    EXPECT_EQ(cls->RefCount(), before + 1);
    EXPECT_EQ(axis->GetType(), ELEM_AXIS_ZVALUE);
    EXPECT_EQ(std::u16string(axis->GetName().GetString()), u"depth");
    EXPECT_EQ(axis->RefCount(), 1u);
    LvElementCls* same = axis->GetClassObject();
    EXPECT_EQ(same, cls);
    // The element's GetClassObject also adds a reference; left unreleased, it would make the last
    // comparison with before fail by one.
    same->Release();
    axis->Release();
    EXPECT_EQ(cls->RefCount(), before);
    cls->Release();
}

} // namespace
