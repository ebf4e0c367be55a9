// The object chooser: a modal window in which the report properties dialog picks one object of its
// server (a query product form, a procedure, a query or a table), listed by owner under the object-list
// filter's patterns, with names or comments, a filter, font sizes and the object's text. OK leaves the
// choice in Choice for the dialog to take over.
#pragma once

#include <cstdint>
#include <string>

#include "platform/forms/CommandButton.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/ImageList.h"
#include "platform/forms/Menu.h"
#include "platform/forms/StatusBar.h"
#include "platform/forms/TreeView.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

// What the properties dialog tells the chooser.
struct ObjectChooserContext {
    std::int16_t iServerIndex = 0;    // the report's server
    std::string sOutputText;          // CmbOutput's text: a display text, "NSQuery" or "Proc"
    bool bFormattingTab = false;      // the dialog shows its formatting tab
    forms::Form* pDialog = nullptr;   // the properties dialog, under the cancel window before the first show
};

// What OK hands back, as the properties dialog takes it over.
struct ObjectChooserChoice {
    bool bChosen = false;
    std::string sFullName;   // owner, "." and name as the server lists it
    std::string sApp;        // the output application's display text, "Proc", "NSQuery" or empty (forms)
    std::string SQLQuery;    // "SELECT * FROM " and the name for a table, else empty
    std::string sTypeCaption; // "Query:", "Procedure:" or "Table:"; empty for a form
    bool bNSQuery = false;   // a query whose statement returns no rows
};

class frmForm : public forms::Form {
public:
    frmForm(Globals& g, ObjectChooserContext context);
    // Where every control sits (frmFormLayout.cpp).
    static const forms::FormLayout& Layout();

    std::string sType;   // "Form", "Proc", "Query" or "Table", set before the load
    std::string sObject; // the start of the root's text
    bool bDblClick = false;
    ObjectChooserChoice Choice;

    forms::TreeView TreeView1{*this, "TreeView1"};
    forms::ImageList ImageList1{*this, "ImageList1"};
    forms::Toolbar Toolbar1{*this, "Toolbar1"};
    forms::CommandButton cmdOK{*this, "cmdOK"};
    forms::CommandButton cmdClose{*this, "cmdClose"};
    forms::CommandButton cmdHelp{*this, "cmdHelp"};
    forms::Menu mView{*this, "mView"};
    forms::Menu mName{*this, "mName", &mView};
    forms::Menu mComment{*this, "mComment", &mView};
    forms::Menu mViewObjecttext{*this, "mViewObjecttext", &mView};
    forms::Menu mFilter{*this, "mFilter", &mView};
    forms::Menu mFont{*this, "mFont", &mView};
    forms::ControlArray<forms::Menu> mFontSize{*this, "mFontSize", {0, 1, 2, 3, 4}};

    // Builds the tree afresh for sType; an object named exactly by the filter is chosen at once. The
    // main window's Timer2, which the load starts, makes the first build once the chooser is shown.
    void TreeSetup();
    // Menus and OK for the selected node; true when the View pop-up may be shown.
    bool MenuSetUP();

protected:
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_Unload(int& Cancel) override;
    void Form_KeyDown(int& KeyCode, int Shift) override;

private:
    void NodeClick(forms::Node* node);
    void cmdOK_Click();
    void SwitchNamesAndComments();
    void mFilter_Click();
    void mFontSize_Click(int index);
    void mViewObjecttext_Click();
    void ExpandAll(forms::Node& node);

    Globals& g_;
    ObjectChooserContext context_;
    int iFontIndex_ = 0;
    bool bShiftDown_ = false;
};

} // namespace vykbv
