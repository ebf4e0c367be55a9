// The about box: its texts and the year update of its notice lines.
#include "vykbv/mainwindow/frmAbout.h"

#include "vykbv/core/FormHelpers.h"
#include "vykbv/core/Help.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {
// Builds the box's wording in two steps: the constructor gives every control its caption, then
// Form_Load rewrites the years and extends the version title in the captions already set. The
// rewrite finds its labels by control name, so it works on whatever form it is handed and passes
// over a name that is absent or belongs to another kind of control.
forms::Label* LabelNamed(forms::Form& form, const std::string& name) {
    for (forms::Control* c : form.Controls())
        if (c->Name() == name)
            if (auto* label = dynamic_cast<forms::Label*>(c)) return label;
    return nullptr;
}
} // namespace

void UpdateAboutTexts(forms::Form& form, const std::string& year) {
    for (const char* name : {"Label1", "Label2"}) {
        auto* label = LabelNamed(form, name);
        if (!label) continue;
        std::string caption = label->Caption();
        for (const char* old : {"2000", "2001", "2002", "2003"}) {
            // The search resumes behind the inserted year, so a year that itself contains the
            // sought digits cannot loop forever. With "2004", "1995-2003" becomes "1995-2004";
            // 1995 is not in the list and stays.
            for (std::size_t at = caption.find(old); at != std::string::npos; at = caption.find(old, at + year.size()))
                caption.replace(at, 4, year);
        }
        label->SetCaption(caption);
    }
    // An empty string resource keeps the caption the constructor gave LegalNotice.
    const std::string notice = LoadResString(60001);
    if (!notice.empty())
        if (auto* label = LabelNamed(form, "LegalNotice")) label->SetCaption(notice);
}

frmAbout::frmAbout(Globals& g) : forms::Form("frmAbout"), g_(g) {
    SetCaption("אודות Brevona של Vyk ");
    SetBorderStyle(3);
    SetShowInTaskbar(false);
    SetRightToLeft(true);
    SetKeyPreview(true);
    forms::ApplyLayout(*this, Layout());
    CmdOK.SetCaption("&אישור");
    CmdOK.SetDefault(true);
    picIcon.SetBorderStyle(0);
    CmdOK.OnClick = [this] { Unload(); };
    lblTitle.SetCaption("Vyk for Windows Version 8.1");
    Label2.SetCaption("Copyright (c) Harbek 1995-2003. All rights reserved.");
    Label1.SetCaption("Portions copyright (c) 1998-2003 Quillon Software.");
    Label3_0.SetCaption("Brevona is a trademark of Harbek.");
    Label3_1.SetCaption("Vyk for Windows is a trademark of Harbek.");
    LegalNotice.SetCaption("This program is protected by copyright law and international treaties.");
    LegalNotice.SetWordWrap(true);
}

void frmAbout::Form_Load() {
    InitFormAppearance(g_, *this);
    picIcon.SetPicture(Icon());
    UpdateAboutTexts(*this, "2004");
    std::string title = lblTitle.Caption();
    // Inserting behind the three characters of "8.1" gives "Version 8.1 Service Level 2"; a title
    // without "8.1" stays as it is.
    const std::size_t at = title.find("8.1");
    if (at != std::string::npos) {
        title.insert(at + 3, " Service Level 2");
        lblTitle.SetCaption(title);
    }
}

void frmAbout::Form_KeyDown(int& KeyCode, int) {
    if (KeyCode == vbKeyF1) ShowHelpTopic(g_, HelpContextID());
}

} // namespace vykbv
