// CKV2OCexport, the catalogue export ("Vyk2OCexport.Interface.1"): describes the query product's
// server, its queries, forms and procedures, and query, form and procedure files to the metadata
// catalogue, as a tag file the caller names or by importing a temporary tag file at once.
//
// The import goes through the catalogue's interface library when it loads, else through its
// import launcher. The password never reaches the launcher's command line: it is handed over in
// a file only the user may read, removed when the launcher has ended. Members give 0 when done
// and 1 when failed, with the reason in GetLastErrorString. One thread calls an object.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/win32/types.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vyk::kvinfcat {

inline constexpr const char* kProgId = "Vyk2OCexport.Interface.1";

class CTagFile;

class CKV2OCexport : public CCmdTarget {
    DECLARE_DYNAMIC(CKV2OCexport)

public:
    CKV2OCexport();
    ~CKV2OCexport() override;
    void OnFinalRelease() override;

    // Automation members, in dispatch order.
    std::int16_t Initialize(const vyk::com::Variant& host, std::optional<std::string> serverName);
    std::int16_t SetOCConnection(std::optional<std::string> connection, std::optional<std::string> userId,
                                 std::optional<std::string> password);
    std::int16_t ExportObject2Tag(std::optional<std::string> objectName, std::optional<std::int16_t> kind,
                                  std::optional<std::string> tagFile);
    std::int16_t ExportObject2OC(std::optional<std::string> objectName, std::optional<std::int16_t> kind);
    std::int16_t ExportObjTypes2Tag(std::optional<std::string> tagFile);
    std::int16_t ExportObjTypes2OC();
    std::int16_t MassExport2Tag(std::string selection1, std::string selection2, std::int16_t selection3,
                                std::optional<std::string> tagFile);
    std::int16_t MassExport2OC(std::string selection1, std::string selection2, std::int16_t selection3);
    std::string GetLastErrorString();
    std::int16_t ExportExternalObject2Tag(std::optional<std::string> objectFile, std::optional<std::string> tagFile);
    std::int16_t ExportExternalObject2OC(std::optional<std::string> objectFile);
    void SetTagFileCreationMode(std::int16_t mode);

    // Imports a tag file into the catalogue, through its library or its launcher; 0 or 1.
    std::int16_t ImportTagFile(const std::string& tagFile, const std::string& logFile, const std::string& iconFolder);

private:
    DECLARE_DISPATCH_MAP()

    // What an export writes into its tag file; false when an entry failed.
    using Writer = bool (CKV2OCexport::*)(CTagFile&);
    std::int16_t ExportToTag(const std::string& tagFile, Writer write);
    std::int16_t ExportToCatalogue(Writer write);
    // The object and kind of a single-object export, checked (40190, 40193) and kept for the writer.
    bool TakeObject(const std::optional<std::string>& objectName, const std::optional<std::int16_t>& kind);
    bool WriteEntries(std::FILE* file, Writer write);

    bool WriteObjectEntries(CTagFile& tag);
    bool WriteTypeEntries(CTagFile& tag);
    bool WriteMassEntries(CTagFile& tag);
    bool WriteExternalEntries(CTagFile& tag);

    std::int16_t ImportThroughLibrary(HMODULE library, const std::string& tagFile, const std::string& logFile,
                                      const std::string& iconFolder);
    std::int16_t ImportThroughLauncher(const std::string& tagFile, const std::string& logFile,
                                       const std::string& iconFolder);
    std::int16_t CheckImportLog(const std::string& logFile);
    // The host's text for its last error (member 46); empty when it cannot be had.
    std::string HostErrorText();

    void SetError(UINT nID);
    void SetError(UINT nID, const std::string& insert);

    std::int16_t m_nCreationMode = 0;
    std::string m_strConnection;
    std::string m_strUserId;
    std::string m_strPassword;
    std::string m_strServerName;
    std::string m_strLastError;
    vyk::com::Object m_host;

    // The arguments of the export in progress, for its writer.
    std::string m_strObject;
    std::int16_t m_nKind = 0;
    std::string m_strSelection1, m_strSelection2;
    std::int16_t m_nSelection3 = 0;
};

} // namespace vyk::kvinfcat
