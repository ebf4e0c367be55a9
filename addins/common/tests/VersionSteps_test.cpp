// Installation steps run for every version: a failing version shows its error box under the
// add-in's title and the versions after it still run.
#include "addins/common/VersionSteps.h"

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

TEST(VersionSteps, EachFailureShowsItsBoxUnderTheTitleAndTheOtherVersionsStillRun) {
    forms::ScriptedHost host(false);
    forms::ScopedRuntime runtime(host);
    std::vector<int> ran;
    addins::ForEveryVersion(1, 4, "The Title", "It failed.", "Something unexpected.", [&](int version) -> LONG {
        ran.push_back(version);
        if (version == 2) return ERROR_ACCESS_DENIED;
        if (version == 3) throw std::runtime_error("boom");
        return ERROR_SUCCESS;
    });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    const auto& boxes = host.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Title, "The Title");
    EXPECT_EQ(boxes[0].Prompt, "It failed.\n\n" + vyk::system::SystemErrorText(ERROR_ACCESS_DENIED));
    EXPECT_EQ(boxes[0].Buttons & 0xF0, static_cast<int>(MB_ICONERROR));
    EXPECT_EQ(boxes[1].Title, "The Title");
    EXPECT_EQ(boxes[1].Prompt, "Something unexpected.");
}

} // namespace
