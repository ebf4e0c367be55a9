// The fixture every form-runtime test uses: a fresh machine folder, a fresh runtime on the
// manual clock, and a strict scripted Host.
#pragma once

#include <gtest/gtest.h>

#include "platform/com/vberror.h"
#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "platform/testing/machine_folder.h"

namespace formstest {

class FormsTest : public vyktest::MachineFolderTest {
protected:
    forms::ScriptedHost host;
    forms::ScopedRuntime runtime{host};
};

// The Visual Basic error number f raises, or 0 when it raises none.
template <class F>
long ErrorNumberOf(F&& f) {
    try {
        f();
    } catch (const vyk::com::VbError& e) {
        return e.Number();
    }
    return 0;
}

} // namespace formstest
