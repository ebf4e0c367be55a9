// A second copy of the program for the error-log tests: appends N entries named after its id.
//
// Usage: errorlog_writer <log path> <id> <count>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/forms/Host.h"
#include "platform/forms/Runtime.h"
#include "vykbv/core/ErrorReport.h"
#include "vykbv/core/Globals.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: errorlog_writer <log path> <id> <count>\n";
        return 2;
    }
    forms::UnattendedHost host;
    forms::ScopedRuntime runtime(host, false);
    vykbv::Globals g;
    const std::string path = argv[1];
    const std::string id = argv[2];
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        vykbv::AppendToErrorLog(g, path, "header " + id, {id + "-" + std::to_string(i), "second line"});
    }
    return 0;
}
