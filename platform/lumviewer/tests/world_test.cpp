// World documents: a world with every statement, and the faults a reader must name.
#include "platform/lumviewer/world.h"

#include <gtest/gtest.h>

namespace {

using vyk::lumviewer::Item;
using vyk::lumviewer::ParseWorld;

// Feeds whole documents to ParseWorld as strings and checks the world or the error that comes
// back. The first test uses every kind of statement once or more; the second holds one fault per
// document and compares the complete message, line number included.
TEST(World, ReadsScenesItemsAndViewpoints) {
    std::string error;
    auto w = ParseWorld("# a world\nlumivar world\nviewpoint Home 1 2 1.5\nscene Hall\nrect 0 0 2 1 #ff0000\n"
                        "line 0 0 3 4 #000000\ntext 0.5 0.5 14 #102030 שלום world\nwormhole 2 2 1 1 Cellar\nscene Cellar\n"
                        "ellipse -1 -1 2 2 #00ff00\n",
                        error);
    ASSERT_TRUE(w) << error;
    ASSERT_EQ(w->scenes.size(), 2u);
    ASSERT_EQ(w->scenes[0].items.size(), 4u);
    EXPECT_EQ(w->scenes[0].items[1].kind, Item::Kind::Line);
    EXPECT_DOUBLE_EQ(w->scenes[0].items[1].w, 3);  // the second point, relative
    EXPECT_EQ(w->scenes[0].items[2].text, "שלום world");
    EXPECT_EQ(w->scenes[0].items[2].rgb, 0x102030u);
    // The wormhole names Cellar one line before that scene is declared, so this document also
    // shows that links may point forward.
    EXPECT_EQ(w->SceneIndex("Cellar"), 1);
    ASSERT_EQ(w->viewpoints.size(), 1u);
    EXPECT_DOUBLE_EQ(w->viewpoints[0].zoom, 1.5);
}

TEST(World, NamesWhatIsWrong) {
    // Line numbers count from 1 and include the header. Faults found after the last line, such as
    // a missing scene or an unknown wormhole target, carry no number.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"scene A\n", "line 1: not a world document"},
        {"", "not a world document"},
        {"lumivar world\n", "the world has no scene"},
        {"lumivar world\nrect 0 0 1 1 #000000\n", "line 2: 'rect' outside a scene"},
        {"lumivar world\nscene A\nrect 0 0 0 1 #000000\n", "line 3: 'rect' has missing or bad values"},
        {"lumivar world\nscene A\nrect 0 0 1 1 red\n", "line 3: 'rect' has missing or bad values"},
        {"lumivar world\nviewpoint V 0 0 0\nscene A\n", "line 2: expected: viewpoint <name> <x> <y> <zoom above 0>"},
        {"lumivar world\nscene A\nscene A\n", "line 3: a scene needs a name of its own"},
        {"lumivar world\nscene A\nwormhole 0 0 1 1 B\n", "wormhole to the missing scene 'B'"},
        {"lumivar world\nscene A\nsphere 0 0 1\n", "line 3: unknown statement 'sphere'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseWorld(c.text, error)) << c.text;
        // ParseWorld stops at the first fault, so one message per document is enough.
        EXPECT_EQ(error, c.error) << c.text;
    }
}

} // namespace
