// Tests of the import note's caption and label.
#include "vykbv/core/FrmImport.h"

#include <gtest/gtest.h>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"

namespace vykbv {
namespace {

// Loads the import note form with and without a caption of its own and compares the window title
// and label text that result. Each test builds its own host, runtime and Globals.
class ImportNoteTest : public vyktest::MachineFolderTest {
protected:
    forms::ScriptedHost host{false};
    forms::ScopedRuntime runtime{host};
    Globals g;
};

TEST_F(ImportNoteTest, AGivenCaptionReplacesCaptionAndLabel) {
    FrmImport plain(g);
    // The message is set while sCaption stays empty, so both built-in texts must still appear: the
    // caption alone decides whether sTextMsg is used.
    plain.sTextMsg = "ignored without a caption";
    plain.Load();
    EXPECT_EQ(plain.Caption(), "יבוא מועדפים");
    EXPECT_EQ(plain.lblImport.Caption(), "יבוא בביצוע...\u200F ");

    FrmImport given(g);
    given.sCaption = "Export";
    given.sTextMsg = "Export in progress";
    given.Load();
    EXPECT_EQ(given.Caption(), "Export");
    EXPECT_EQ(given.lblImport.Caption(), "Export in progress");
}

} // namespace
} // namespace vykbv
