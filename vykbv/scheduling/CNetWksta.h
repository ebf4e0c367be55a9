// What the network layer knows of this workstation and of the user signed on to it, read once when
// the object is made (and again by Refresh); on a system other than Windows NT everything stays
// empty or 0.
#pragma once

#include <cstdint>
#include <string>

namespace vykbv {

class CNetWksta {
public:
    CNetWksta();
    // Reads both records again: each property a successful call returns is replaced, the others
    // stay. A call that fails leaves its properties as they were.
    void Refresh();

    std::int32_t PlatformId() const { return platformId_; }
    const std::string& ComputerName() const { return computerName_; }
    const std::string& Domain() const { return domain_; }
    std::int32_t VerMajor() const { return verMajor_; }
    std::int32_t VerMinor() const { return verMinor_; }
    const std::string& LanRoot() const { return lanRoot_; }
    std::int32_t LoggedOnUsers() const { return loggedOnUsers_; }
    const std::string& username() const { return username_; }
    const std::string& LogonDomain() const { return logonDomain_; }
    const std::string& OtherDomains() const { return otherDomains_; }
    const std::string& LogonServer() const { return logonServer_; }

private:
    bool bWindowsNT = false;
    std::int32_t platformId_ = 0, verMajor_ = 0, verMinor_ = 0, loggedOnUsers_ = 0;
    std::string computerName_, domain_, lanRoot_, username_, logonDomain_, otherDomains_, logonServer_;
};

} // namespace vykbv
