// The data file a run makes and removes again on its way to an output (the "Vyk0001.Csv" a
// workbook is made from, the ".txt" a Word document is converted from), claimed in the machine
// folder while the run's process lives, so that what a run that was killed left behind (the file
// and its section of Schema.ini) is removed by a later run or start, and a living run's never.
//
// A claim is a small file in the machine folder's "datafiles" folder naming the data file, locked
// (flock) by its process for as long as the claim is held; the kernel drops the lock when the
// process dies, whichever way. Safe across processes; one claim belongs to one thread.
#pragma once

#include <string>

namespace vykbv {

class DataFileClaim {
public:
    DataFileClaim() = default;
    // Lets the claim go without touching the data file: the run has dealt with it.
    ~DataFileClaim();
    DataFileClaim(const DataFileClaim&) = delete;
    DataFileClaim& operator=(const DataFileClaim&) = delete;

    // Claims the data file (a full path) for this process, letting go of an earlier claim. False
    // when the claim cannot be written: the run goes on, and a kill then leaves the file as before.
    bool Claim(const std::string& dataFile);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string claimFile_;
};

// Removes the data files, their Schema.ini sections and the claims of runs whose processes have
// ended; a claim still held is left alone. Gives how many data files went.
int RemoveDeadRunsDataFiles();

} // namespace vykbv
