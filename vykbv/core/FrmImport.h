// The import note: a small window without buttons saying that an import of favourites is in
// progress, shown while a favourites export file is read.
#pragma once

#include <string>

#include "platform/forms/Form.h"
#include "platform/forms/Layout.h"
#include "platform/forms/Label.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class FrmImport : public forms::Form {
public:
    explicit FrmImport(Globals& g);
    // Where every control sits (FrmImportLayout.cpp).
    static const forms::FormLayout& Layout();

    // When sCaption is not empty at load it replaces the caption, and sTextMsg the label.
    std::string sCaption;
    std::string sTextMsg;

    forms::Label lblImport{*this, "lblImport"};

protected:
    void Form_Load() override;
    void Form_Activate() override;

private:
    Globals& g_;
};

} // namespace vykbv
