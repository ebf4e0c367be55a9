// The main window of VykBv. For now an empty shell: it loads, stores its handle for other copies,
// and carries the public properties that the program core reads while the tree and menus are
// still to come.
#pragma once

#include <string>

#include "platform/forms/Form.h"
#include "vykbv/core/Globals.h"

namespace vykbv {

class FrmSelectQry : public forms::Form {
public:
    explicit FrmSelectQry(Globals& g);
    ~FrmSelectQry() override;

    // Key of the report stack being run, empty for a single report.
    std::string sStackKey;

protected:
    void Form_Load() override;
    void Form_Activate() override;

private:
    Globals& g_;
};

} // namespace vykbv
