// vyksched: the "Schedule" service's program. cron starts it each minute; it fires the work items
// due in the current minute, or with --at "YYYY-MM-DD HH:MM" those due in that minute.
#include <cstdio>
#include <cstring>

#include "platform/taskscheduler/fire.h"

int main(int argc, char** argv) {
    using namespace vyk::tasksched;
    Minute m = CurrentMinute();
    if (argc == 3 && std::strcmp(argv[1], "--at") == 0) {
        auto at = ParseMinute(argv[2]);
        if (!at) {
            std::fprintf(stderr, "vyksched: not a time of the form YYYY-MM-DD HH:MM: %s\n", argv[2]);
            return 2;
        }
        m = *at;
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: vyksched [--at \"YYYY-MM-DD HH:MM\"]\n");
        return 2;
    }
    try {
        for (const FiredJob& job : FireDue(m))
            std::printf("%s %s exit %d\n", FormatMinute(m).c_str(), job.name.c_str(), job.exitCode);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vyksched: %s\n", e.what());
        return 1;
    }
    return 0;
}
