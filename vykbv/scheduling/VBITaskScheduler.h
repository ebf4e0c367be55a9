// The scheduling back end: one program-wide object that reaches the schedule manager component and
// says whether scheduled jobs can be made on this machine.
#pragma once

#include <string>

#include "platform/com/dispatch.h"

namespace vykbv {

struct Globals;

class VBITaskScheduler {
public:
    // Creates the schedule manager late bound; a failed creation leaves it nothing for good and the
    // error text "Unable to create Object". g (borrowed, outlives this object) answers the system
    // version.
    explicit VBITaskScheduler(Globals& g);

    // The schedule manager's Installed as a flag; false when it cannot be read.
    bool IE5Installed() const;
    // True when scheduled jobs can be made: through the task scheduler, or the AT service of an NT
    // system when the schedule manager exists but the task scheduler does not.
    bool IE5OrNTInstalled() const;
    const std::string& ErrMessage() const { return errMessage_; }
    // The value written is ignored: the error text becomes empty.
    void ResetErrMessage(const std::string& = std::string()) { errMessage_.clear(); }

    vyk::com::Object oScheduler;

private:
    Globals& g_;
    std::string errMessage_;
};

} // namespace vykbv
