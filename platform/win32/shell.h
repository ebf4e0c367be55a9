// Opening a file, folder or program the way the shell does, by its registered association.
//
// Stands in for ShellExecuteA. The association is read from the registry store of the machine folder,
// as Windows reads it: HKEY_CLASSES_ROOT\<.ext> (default value: a ProgID) then
// HKEY_CLASSES_ROOT\<ProgID>\shell\<verb>\command (default value: a command line where "%1" is the
// file and "%*" the parameters; the file always stays one argument, quoted where the command leaves it
// bare, and a name holding a quote is refused as SE_ERR_FNF); folders use HKEY_CLASSES_ROOT\Folder (then Directory). A program
// file (executable, or ".exe"/".com"/".bat") runs itself with the parameters. The started process is
// not waited for. On a desktop session (a display named, VYK_HEADLESS not set) the "open" of a
// document or folder nothing is associated with goes to the desktop's own opener (xdg-open on
// PATH), as a desktop's file manager would; when the opener ends within a few seconds with a failure
// (nothing on the desktop shows the file), the call fails with SE_ERR_NOASSOC as Windows does. Safe across threads. Tests install a vyk::shell::Recorder, which records each call
// and answers a chosen result instead of starting anything.
#pragma once

#include "platform/win32/types.h"

#include <mutex>
#include <string>
#include <vector>

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_DLLNOTFOUND 32
#define SE_ERR_SHARE 26
#define SE_ERR_ASSOCINCOMPLETE 27
#define SE_ERR_DDETIMEOUT 28
#define SE_ERR_DDEFAIL 29
#define SE_ERR_DDEBUSY 30
#define SE_ERR_NOASSOC 31

// A result above 32 is success; 0..32 is one of the SE_ERR_ codes (the last error is set as well:
// ERROR_NO_ASSOCIATION for SE_ERR_NOASSOC, ERROR_FILE_NOT_FOUND for SE_ERR_FNF). lpOperation NULL
// means the key's default verb ("open"). Verbs compare without regard to case.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT nShowCmd);

namespace vyk::shell {

struct ShellCall {
    std::string operation; // as given ("" for NULL)
    std::string file;
    std::string parameters;
    std::string directory;
    int showCommand = 0;
    std::string resolvedCommand; // the command line the association gave ("" when none)
};

// While one lives, ShellExecuteA records each call and returns Result() instead of starting anything.
// The association is still looked up (resolvedCommand), so tests see what would have run. One at a
// time per process.
class Recorder {
public:
    explicit Recorder(long result = 42);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void SetResult(long result);
    long Result() const;
    std::vector<ShellCall> Calls() const;

private:
    friend struct RecorderAccess;
    mutable std::mutex mutex_;
    long result_;
    std::vector<ShellCall> calls_;
};

// The command line the association gives for the verb and file ("" when nothing opens it).
std::string ResolveCommand(const std::string& verb, const std::string& file, const std::string& parameters);

} // namespace vyk::shell
