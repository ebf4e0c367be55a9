// The replace and delete warning: a Yes/No/Help question with a "do not ask again" box, in three
// modes (replacing a run's output file, deleting server objects or public favourites, exporting
// favourites). It answers through program-wide flags: g.bCancelled (cancelled), g.WarningAnswers,
// g.bNoMessages and g.bOverWriteExistingFavs; in replace mode a ticked box also ticks the
// properties dialog's chkOverWrite and stores OverWrite "1" for the report.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/CheckBox.h"
#include "platform/forms/CommandButton.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Label.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

struct ReportDialogView;

class frmWarning : public forms::Form {
public:
    // `tabProp` is the properties dialog whose chkOverWrite replace mode ticks; may be null.
    frmWarning(Globals& g, ReportDialogView* tabProp);
    // Where every control sits (frmWarningLayout.cpp).
    static const forms::FormLayout& Layout();

    // Set by the caller before the dialog loads; a new object starts from these defaults.
    std::string sMessage;
    std::string sChkMessage;
    std::int32_t lHelpContextID = 0;
    bool bExportFav = false;
    bool bDeletingVykObject = false;
    bool bHideChkBox = false;

    forms::Label lblMsg{*this, "lblMsg"};
    forms::CommandButton OKButton{*this, "OKButton"};
    forms::CommandButton CancelButton{*this, "CancelButton"};
    forms::CommandButton Command1{*this, "Command1"};
    forms::CheckBox ChkHide{*this, "ChkHide"};

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void OKButton_Click();
    void CancelButton_Click();
    void Command1_Click();

    Globals& g_;
    ReportDialogView* tabProp_;
};

// The run's replace test: asks before `outputFile` is overwritten and answers true when the user
// agreed. In a scheduled run nobody can answer: the question (message 30153) is logged and the
// answer is No.
bool AskReplaceOutputFile(Globals& g, ReportDialogView& dialog, const std::string& outputFile);

} // namespace vykbv
