// vykwin_make_sample: the build step that makes the sample server's database once, from its sources.
//
// A fresh machine folder then gets a copy of this file instead of running tables.sql on first use.
// Usage: vykwin_make_sample SOURCES_FOLDER TARGET_FILE; exit status 1 with the reason on failure.
#include <cstdio>

#include "platform/vykwin/server_store.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vykwin_make_sample SOURCES_FOLDER TARGET_FILE\n");
        return 1;
    }
    std::string error;
    if (!vyk::vykwin::BuildServerFromSources(argv[1], argv[2], &error)) {
        std::fprintf(stderr, "vykwin_make_sample: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
