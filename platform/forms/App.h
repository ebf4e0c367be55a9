// Visual Basic's App object: the program's folder and file name, its title and help file, its
// version, whether a previous instance runs.
//
// Stands in for the Visual Basic App object. State lives in the process's runtime (reset by
// forms::ScopedRuntime); App is a stateless accessor. The program file is /proc/self/exe unless a
// test or the program sets it (SetProgramFile), since the brand is chosen from its name.
// Deliberate difference: Path has native separators and no trailing separator.
#pragma once

#include <string>

namespace forms {

class AppObject {
public:
    std::string Path() const;
    std::string EXEName() const;
    std::string Title() const;
    void SetTitle(const std::string& v) const;
    std::string HelpFile() const;
    void SetHelpFile(const std::string& v) const;
    int Major() const;
    int Minor() const;
    int Revision() const;
    bool PrevInstance() const;
    std::string CompanyName() const;
    std::string ProductName() const;
    std::string FileDescription() const;
};

// The program file App.Path and App.EXEName describe (full path); tests use it to choose a brand.
void SetProgramFile(const std::string& path);
void SetAppVersion(int major, int minor, int revision);
void SetPrevInstance(bool v);

} // namespace forms

inline constexpr forms::AppObject App{};
