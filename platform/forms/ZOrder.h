// Where Control::ZOrder put a control among its siblings, for the renderer that stacks them.
// The stamps live in this process, one table for every form; user-interface thread only.
#pragma once

namespace forms {

class Control;

// Above 0: brought to the front, a later call higher; below 0: sent to the back, a later call
// lower; 0: never moved, the control keeps the place its declaration gives it.
long long ZStampOf(const Control& control);

} // namespace forms
