// What the rooms below the report properties dialog read and set of it: the controls that hold a
// report's output settings, a few of its fields, and the steps of a query's set-up that only the
// dialog can take. The dialog makes one over its own members and converts to it, so the output
// targets and the program core never include the dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/forms/CheckBox.h"
#include "platform/forms/ComboBox.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Label.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/TextBox.h"

namespace vykbv {

struct ReportDialogView {
    forms::Form& Window;
    forms::TextBox& txtObject;
    forms::Label& lblType;
    forms::ControlArray<forms::OptionButton>& OptUseForm;
    forms::CheckBox& chkColumnHeaders;
    forms::ComboBox& CmbOutput;
    forms::CheckBox& ChkViewFile;
    forms::CheckBox& chkOverWrite;
    forms::ControlArray<forms::OptionButton>& OptFile;
    forms::ControlArray<forms::TextBox>& txtFileLocation;
    forms::CheckBox& chkTemplate;
    int& iServerIndex;
    std::string& sCreatedCommandLine;
    // The dialog's set-up of a query: its variables found and, unless only the columns are wanted,
    // prompted for.
    std::function<bool(vyk::com::Object& product, bool bTabVariables, bool bOnlyGettingColumns, bool& bHasVars,
                       forms::Form* frmParent, const std::string& sKey)>
        QuerySetUp;
    // The global variables of the dialog's grid, then (when the query has any) the prompted ones,
    // handed to the prepared query; false when one was refused.
    std::function<bool(const vyk::com::Object& product, const std::string& key, std::int16_t queryHandle,
                       bool bHasVars)>
        SetQueryVariables;
};

} // namespace vykbv
