// Claims on the data files of running reports, and the sweep of those whose runs died.
#include "vykbv/execution/DataFileClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/win32/machine.h"
#include "vykbv/execution/OutputFileName.h"

namespace vykbv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kClaimSuffix = ".claim";
constexpr const char* kMakingPrefix = ".making-";
// A claim being made is locked a moment after its file appears: one younger than this may still be
// its maker's.
constexpr time_t kMakingSeconds = 60;

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace

DataFileClaim::~DataFileClaim() { Release(); }

bool DataFileClaim::Claim(const std::string& dataFile) {
    Release();
    try {
        const fs::path folder = vyk::machine::Subfolder("datafiles");
        // Made under a name the claim's own suffix does not end, locked, written, then renamed:
        // a sweep never takes a claim for a dead one before its maker locked it.
        std::string making = (folder / (std::string(kMakingPrefix) + "XXXXXX")).string();
        std::vector<char> buffer(making.begin(), making.end());
        buffer.push_back('\0');
        const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (fd < 0) return false;
        making.assign(buffer.data());
        const std::string line = dataFile + "\n";
        const std::string claim = (folder / (std::to_string(::getpid()) + "-" + making.substr(making.size() - 6) + kClaimSuffix)).string();
        if (::flock(fd, LOCK_EX) != 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
            ::rename(making.c_str(), claim.c_str()) != 0) {
            ::unlink(making.c_str());
            ::close(fd);
            return false;
        }
        fd_ = fd;
        claimFile_ = claim;
        return true;
    } catch (const std::exception&) {
        return false; // no machine folder to keep the claim in
    }
}

void DataFileClaim::Release() {
    if (fd_ < 0) return;
    // Unlinked while still locked, so no sweep reads it in between.
    ::unlink(claimFile_.c_str());
    ::close(fd_);
    fd_ = -1;
    claimFile_.clear();
}

int RemoveDeadRunsDataFiles() {
    int removed = 0;
    fs::path folder;
    try {
        folder = vyk::machine::Subfolder("datafiles");
    } catch (const std::exception&) {
        return 0;
    }
    struct Found {
        fs::path claim;
        int fd;
        std::string dataFile;
    };
    // Every claim first, so that a dead run's file is never one a living run has claimed since
    // (a name the dead run had freed and a new run was given again).
    std::vector<Found> dead;
    std::vector<std::string> living;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool making = name.rfind(kMakingPrefix, 0) == 0;
        if (!making && !EndsWith(name, kClaimSuffix)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        std::string text;
        char chunk[4096];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
        // Only a whole line names a file: a claim cut short names none.
        const bool whole = !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
        const std::string dataFile = whole ? text.substr(0, text.size() - 1) : std::string();
        struct stat st {};
        // Locked: its run lives. Unlinked meanwhile: another sweep took it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0 &&
            (!making || ::time(nullptr) - st.st_mtime > kMakingSeconds)) {
            dead.push_back({it->path(), fd, dataFile});
            continue;
        }
        if (!dataFile.empty()) living.push_back(dataFile);
        ::close(fd);
    }
    for (const Found& f : dead) {
        if (!f.dataFile.empty() && std::find(living.begin(), living.end(), f.dataFile) == living.end()) {
            std::error_code rm;
            if (fs::is_regular_file(f.dataFile, rm) && fs::remove(f.dataFile, rm)) ++removed;
            RemoveSchemaSection(f.dataFile);
        }
        ::unlink(f.claim.c_str());
        ::close(f.fd);
    }
    return removed;
}

} // namespace vykbv
