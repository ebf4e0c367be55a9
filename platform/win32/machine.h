// Where this process's machine folder is: the stand-in for the Windows machine's per-user state.
//
// $VYK_HOME, else ~/.local/share/vyk. Read at every call, never cached, so that a test that points
// $VYK_HOME at a fresh folder gets fresh state from every layer that keeps its state there.
#pragma once

#include <filesystem>
#include <string>

namespace vyk::machine {

// The machine folder, created (with its parents) if missing. Throws std::filesystem::filesystem_error
// when it cannot be created; Win32-named callers turn that into their error code.
std::filesystem::path Folder();

// What in the environment decides Folder() now ($VYK_HOME when set, else $HOME), for a layer that keeps
// a connection per machine folder and must notice when the environment names another one. Neither
// creates anything. IsFolderKey compares in place: it costs one or two environment look-ups.
std::string FolderKey();
bool IsFolderKey(const std::string& key);

// A subfolder of the machine folder (e.g. "kernel", "registry"), created if missing.
std::filesystem::path Subfolder(const char* name);

} // namespace vyk::machine
