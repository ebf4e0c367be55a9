// The catalogue export object, its imports and the library's automation server entries.
#include "services/kvinfcat/CKV2OCexport.h"

#include "platform/com/activation.h"
#include "platform/forms/MsgBox.h"
#include "platform/kvbytstr/strings.h"
#include "platform/mfc/module.h"
#include "platform/ostrelapi/ostrelapi.h"
#include "platform/ostrelapi/tarvjavit.h"
#include "platform/win32/file.h"
#include "platform/win32/process.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "platform/winsock/library.h"
#include "services/kvinfcat/CTagFile.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

namespace vyk::kvinfcat {

// Describes types, queries, forms and procedures in tag files and can import such a file into the
// catalogue. An export member checks its arguments, keeps them in fields and passes a writer
// member to ExportToTag or ExportToCatalogue; WriteEntries then runs that writer on the open file.
// The catalogue route works on temporary files and hands them to ImportTagFile. Callers give the
// server name through Initialize first, the connection before a catalogue export, and a host
// object before a mass export. The class table and entry points at the end create the objects and
// keep the module loaded while one lives.
IMPLEMENT_DYNAMIC(CKV2OCexport, CCmdTarget)
namespace {

// Only the address matters: it tells ModulePath and CanUnloadModule which module this code is in.
[[maybe_unused]] const char kModuleAnchor = 0;

// The host's answer to member 58 once no object is left: the query product's "no more rows".
constexpr std::int16_t kHostNoMoreObjects = 100;

// Raised by the constructor and lowered by the destructor; DllCanUnloadNow refuses to unload while
// it is above zero. It is atomic because different objects may live on different threads.
std::atomic<long> gLiveObjects{0};

// The resource library "kvurc", loaded once beside the component; null when it is missing.
HINSTANCE Resources() {
    // The static is set once even when first calls race. A null result is kept too, so a missing
    // library is not looked for again. The component's own folder joins the resource path before
    // the load so that the library is found there.
    static HINSTANCE module = [] {
        vyk::mfc::AddResourcePath(vyk::system::ModulePath(&kModuleAnchor).parent_path());
        return LoadResourceDLL("kvurc");
    }();
    return module;
}

// Whether the library may make objects; the first failure is shown once.
bool InitInstance() {
    // The outcome is kept for the life of the module: after a failure each later call answers
    // false without a message. The message is written out here because no resource text can be
    // loaded at this point.
    static const bool started = [] {
        if (Resources()) return true;
        MsgBox("Could not load resource DLL.", vbCritical | vbOKOnly);
        return false;
    }();
    return started;
}

// Gives an empty string when the text cannot be loaded.
std::string LoadText(UINT nID) {
    CStringA text;
    return LoadStringA(text, nID, Resources()) ? std::string(text) : std::string();
}

// The format's "%d" becomes the code and "%%" one "%"; any other "%" stays as written, so a
// resource text can never read an argument it was not given.
std::string FormatCode(const std::string& format, int code) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == '%')) {
            out += format[i + 1] == 'd' ? std::to_string(code) : "%";
            // Stepping over the second character keeps it from being read again: "%%d" becomes
            // "%d", not "%" and the code. With code 12, "Code %d, 5%" becomes "Code 12, 5%", its
            // last "%" having nothing after it.
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// An argument left out and an empty one both count as not given.
bool Given(const std::optional<std::string>& text) { return text && !text->empty(); }

// A path's drive and directory with its separator, "" for a bare file name (the current folder).
std::string FolderOf(const std::string& path) {
    std::string folder = vyk::path::Directory(path);
    if (folder.empty()) return folder;
    // The separator is added only when it is lacking, so a file name can be put straight after the
    // result.
    return vyk::path::IsSeparator(folder.back()) ? folder : folder + "/";
}

std::string Upper(std::string s) {
    // Only a to z change, whatever the locale, so the comparison with the host's kind names does
    // not depend on the user's settings.
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return s;
}

} // namespace

CKV2OCexport::CKV2OCexport() {
    EnableAutomation();
    gLiveObjects.fetch_add(1);
}

CKV2OCexport::~CKV2OCexport() { gLiveObjects.fetch_sub(1); }

void CKV2OCexport::OnFinalRelease() {
    // The reference to the host is dropped while this object is still whole; the object then
    // deletes itself, so nothing may touch it afterwards.
    m_host = vyk::com::Object();
    delete this;
}

void CKV2OCexport::SetError(UINT nID) { m_strLastError = LoadText(nID); }

void CKV2OCexport::SetError(UINT nID, const std::string& insert) {
    CStringA text;
    FormatStringEx(text, nID, Resources(), {insert});
    m_strLastError = std::string(text);
}

// The server name is required, but the host may be left out: only the mass exports need it, and
// WriteMassEntries reports its absence. A refused call leaves the earlier host and name in place.
std::int16_t CKV2OCexport::Initialize(const vyk::com::Variant& host, std::optional<std::string> serverName) {
    if (!Given(serverName)) {
        SetError(40190);
        return 1;
    }
    m_host = host.IsMissing() ? vyk::com::Object() : vyk::com::Object::FromVariant(host);
    m_strServerName = *serverName;
    return 0;
}

std::int16_t CKV2OCexport::SetOCConnection(std::optional<std::string> connection, std::optional<std::string> userId,
                                           std::optional<std::string> password) {
    // The password may be empty but must be present; the connection and user must hold text.
    // Nothing is stored until all three pass.
    if (!Given(connection) || !Given(userId) || !password) {
        SetError(40190);
        return 1;
    }
    m_strConnection = *connection;
    m_strUserId = *userId;
    m_strPassword = *password;
    return 0;
}

// Mode 1 appends to the caller's tag file; any other value replaces it. Only ExportToTag looks at
// the mode, since a catalogue import starts from a new temporary file.
void CKV2OCexport::SetTagFileCreationMode(std::int16_t mode) { m_nCreationMode = mode; }

// A later success does not clear the text, so it tells something only right after a member has
// answered 1.
std::string CKV2OCexport::GetLastErrorString() { return m_strLastError; }

// Both fields are set only after both checks pass, so a refused call leaves the former object and
// kind together. An empty name is accepted here; only a missing one is refused.
bool CKV2OCexport::TakeObject(const std::optional<std::string>& objectName, const std::optional<std::int16_t>& kind) {
    if (!objectName || !kind) {
        SetError(40190);
        return false;
    }
    if (!IsObjectKind(*kind)) {
        SetError(40193);
        return false;
    }
    m_strObject = *objectName;
    m_nKind = *kind;
    return true;
}

std::int16_t CKV2OCexport::ExportObject2Tag(std::optional<std::string> objectName, std::optional<std::int16_t> kind,
                                            std::optional<std::string> tagFile) {
    if (!Given(tagFile)) {
        SetError(40190);
        return 1;
    }
    if (!TakeObject(objectName, kind)) return 1;
    return ExportToTag(*tagFile, &CKV2OCexport::WriteObjectEntries);
}

std::int16_t CKV2OCexport::ExportObject2OC(std::optional<std::string> objectName, std::optional<std::int16_t> kind) {
    if (!TakeObject(objectName, kind)) return 1;
    return ExportToCatalogue(&CKV2OCexport::WriteObjectEntries);
}

std::int16_t CKV2OCexport::ExportObjTypes2Tag(std::optional<std::string> tagFile) {
    if (!Given(tagFile)) {
        SetError(40190);
        return 1;
    }
    return ExportToTag(*tagFile, &CKV2OCexport::WriteTypeEntries);
}

std::int16_t CKV2OCexport::ExportObjTypes2OC() { return ExportToCatalogue(&CKV2OCexport::WriteTypeEntries); }

std::int16_t CKV2OCexport::MassExport2Tag(std::string selection1, std::string selection2, std::int16_t selection3,
                                          std::optional<std::string> tagFile) {
    if (!Given(tagFile)) {
        SetError(40190);
        return 1;
    }
    // The selections are not checked here; WriteMassEntries passes them to the host as they are.
    m_strSelection1 = std::move(selection1);
    m_strSelection2 = std::move(selection2);
    m_nSelection3 = selection3;
    return ExportToTag(*tagFile, &CKV2OCexport::WriteMassEntries);
}

std::int16_t CKV2OCexport::MassExport2OC(std::string selection1, std::string selection2, std::int16_t selection3) {
    m_strSelection1 = std::move(selection1);
    m_strSelection2 = std::move(selection2);
    m_nSelection3 = selection3;
    return ExportToCatalogue(&CKV2OCexport::WriteMassEntries);
}

std::int16_t CKV2OCexport::ExportExternalObject2Tag(std::optional<std::string> objectFile,
                                                    std::optional<std::string> tagFile) {
    if (!Given(tagFile) || !Given(objectFile)) {
        SetError(40190);
        return 1;
    }
    // The field that holds an object's name in the other exports holds a file's path here;
    // WriteExternalEntries reads it as such, and the kind is not used.
    m_strObject = *objectFile;
    return ExportToTag(*tagFile, &CKV2OCexport::WriteExternalEntries);
}

std::int16_t CKV2OCexport::ExportExternalObject2OC(std::optional<std::string> objectFile) {
    if (!Given(objectFile)) {
        SetError(40190);
        return 1;
    }
    m_strObject = *objectFile;
    return ExportToCatalogue(&CKV2OCexport::WriteExternalEntries);
}

// Takes over the open file and closes it whether or not the writer succeeds.
bool CKV2OCexport::WriteEntries(std::FILE* file, Writer write) {
    CTagFile tag(file, Resources(), m_strServerName);
    const bool written = (this->*write)(tag);
    // Buffered text may reach the disk only at the close, so a full disk can first show here. The
    // error is set only when the writer succeeded, to keep the writer's own more exact reason.
    const bool closed = std::fclose(file) == 0;
    if (written && !closed) SetError(35112);
    return written && closed;
}

std::int16_t CKV2OCexport::ExportToTag(const std::string& tagFile, Writer write) {
    // The catalogue's importers read CR LF files; the entries carry their own line ends, so the
    // file is opened without translation in either mode.
    std::FILE* file = std::fopen(tagFile.c_str(), m_nCreationMode == 1 ? "ab" : "wb");
    if (!file) {
        SetError(40185, tagFile);
        return 1;
    }
    if (!WriteEntries(file, write)) return 1;
    // The icons go beside the tag file, and only once it is complete: for "out/a.tag" they are
    // written to "out/".
    return WriteIconFiles(Resources(), FolderOf(tagFile)) ? 0 : 1;
}

std::int16_t CKV2OCexport::ExportToCatalogue(Writer write) {
    char folder[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    // When the buffer is too small the call answers the size it needs and fills in no usable path,
    // so a length of MAX_PATH or more is a failure as well as 0.
    if (length == 0 || length >= MAX_PATH) return 1;
    char tagFile[MAX_PATH], logFile[MAX_PATH];
    if (!GetTempFileNameA(folder, "oct", 0, tagFile)) return 1;
    // With a unique number of 0 the call also creates the file, so the tag file already exists and
    // must be removed if the log file cannot be made.
    if (!GetTempFileNameA(folder, "ocl", 0, logFile)) {
        DeleteFileA(tagFile);
        return 1;
    }
    // Starts as failed; only a finished import changes it. From here on no branch returns early,
    // so the clean-up below runs for each outcome.
    std::int16_t result = 1;
    // The icons must be in the folder before the import, which is given that folder to find them.
    if (WriteIconFiles(Resources(), folder)) {
        std::FILE* file = std::fopen(tagFile, "wb");
        if (!file) SetError(40186, tagFile);
        else if (WriteEntries(file, write)) result = ImportTagFile(tagFile, logFile, folder);
    }
    // Runs even when writing the icons failed, to take away those that had already been written.
    DeleteIconFiles(folder);
    DeleteFileA(tagFile);
    DeleteFileA(logFile);
    return result;
}

bool CKV2OCexport::WriteObjectEntries(CTagFile& tag) {
    // A single object is written with all three switches on. WriteMassEntries instead writes one
    // prelude for the whole run and turns the first two off for each object.
    if (tag.WriteObject(m_strObject, m_nKind, true, true, true)) return true;
    SetError(35112);
    return false;
}

bool CKV2OCexport::WriteTypeEntries(CTagFile& tag) {
    if (tag.WriteAllTypes()) return true;
    SetError(35112);
    return false;
}

bool CKV2OCexport::WriteExternalEntries(CTagFile& tag) {
    if (tag.WriteExternalObject(m_strObject)) return true;
    SetError(35112);
    return false;
}

// This is called while another failure is being reported, so an exception from the host is
// swallowed here and the caller still sets its own error, with an empty insert.
std::string CKV2OCexport::HostErrorText() {
    try {
        return ::CStr(m_host.CallId(46, DISPATCH_METHOD));
    } catch (const std::exception&) {
        return {};
    }
}

// Walks the host's selection by index. Member 58 moves the host to an object, property 3 then
// gives its name, and member 55 fills in its kind by reference. The first failure ends the run,
// and through WriteEntries also keeps a half-written file from being imported.
bool CKV2OCexport::WriteMassEntries(CTagFile& tag) {
    if (m_host.IsNothing()) {
        SetError(40192);
        return false;
    }
    if (!tag.WriteMassPrelude()) {
        SetError(35112);
        return false;
    }
    // The host ends the loop: with two matching objects, indexes 0 and 1 are written and index 2
    // answers 100, which is success. An empty selection answers 100 at once and leaves only the
    // prelude.
    for (std::int16_t index = 0;; ++index) {
        std::string name;
        vyk::com::Variant kindText;
        try {
            const std::int16_t found = ::CInt(
                m_host.CallId(58, DISPATCH_METHOD, m_strSelection1, m_strSelection2, m_nSelection3, index));
            if (found == kHostNoMoreObjects) return true;
            // An answer of 7 is accepted like 0. Index 32767 is refused because the next step
            // would wrap to -32768 and the loop would go on with negative indexes.
            if ((found != 0 && found != 7) || index == INT16_MAX) {
                SetError(40191, HostErrorText());
                return false;
            }
            name = ::CStr(m_host.CallId(3, DISPATCH_PROPERTYGET));
            const std::int16_t described =
                ::CInt(m_host.CallId(55, DISPATCH_METHOD, vyk::com::Arg(name), vyk::com::Arg(std::int16_t{2}),
                                     vyk::com::Arg(std::int16_t{2}), vyk::com::ByRef(kindText)));
            if (described != 0) {
                SetError(40191, HostErrorText());
                return false;
            }
        } catch (const std::exception&) {
            SetError(40191, HostErrorText());
            return false;
        }
        // A host that leaves the kind unset gives an empty text, which matches no kind and ends in
        // error 40193 below. Case does not matter: "Form" and "FORM" are the same.
        const std::string kind = Upper(kindText.IsEmpty() ? std::string() : ::CStr(kindText));
        // Zero means no match, so the three kind constants must stay nonzero.
        const std::int16_t objectKind =
            kind == "QUERY" ? kQueryKind : kind == "FORM" ? kFormKind : kind == "PROC" ? kProcedureKind : 0;
        if (!objectKind) {
            SetError(40193);
            return false;
        }
        if (!tag.WriteObject(name, objectKind, false, false, true)) {
            SetError(35112);
            return false;
        }
    }
}

std::int16_t CKV2OCexport::ImportTagFile(const std::string& tagFile, const std::string& logFile,
                                         const std::string& iconFolder) {
    // The launcher is used only when the library cannot be loaded at all. A library that loads but
    // then fails ends the import; there is no second try through the launcher.
    HMODULE library = LoadLibraryA("ostrelapi.dll");
    if (library) return ImportThroughLibrary(library, tagFile, logFile, iconFolder);
    return ImportThroughLauncher(tagFile, logFile, iconFolder);
}

// Owns the library handle it is given and frees it on each way out.
std::int16_t CKV2OCexport::ImportThroughLibrary(HMODULE library, const std::string& tagFile,
                                                const std::string& logFile, const std::string& iconFolder) {
    const auto init = reinterpret_cast<FLGInitFn>(GetProcAddress(library, "FLGInit"));
    const auto term = reinterpret_cast<FLGTermFn>(GetProcAddress(library, "FLGTerm"));
    const auto import = reinterpret_cast<FLGImportFn>(GetProcAddress(library, "FLGImport"));
    const auto freeMem = reinterpret_cast<FLGFreeMemFn>(GetProcAddress(library, "FLGFreeMem"));
    // All four entries are needed before the first call, so that a session is not opened which
    // could not be closed.
    if (!init || !term || !import || !freeMem) {
        SetError(40189);
        FreeLibrary(library);
        return 1;
    }
    void* block = nullptr;
    int status = 0;
    const int initCode = init(m_strUserId.c_str(), m_strPassword.c_str(), m_strConnection.c_str(), 89, &block, &status);
    if (initCode != 0) {
        m_strLastError = FormatCode(LoadText(40187), initCode);
        FreeLibrary(library);
        return 1;
    }
    // The block comes from the library and goes back through the library's own function; nothing
    // here reads it.
    freeMem(block, &status);
    const int importCode = import(tagFile.c_str(), logFile.c_str(), iconFolder.c_str(), 66, &status);
    // The session is ended whatever the import answered, and before the library is freed.
    const int termCode = term(&status);
    std::int16_t result = 0;
    // An import code fails only above 30000, while any termination code but 0 fails. Import 4 with
    // termination 0 is success; import 0 with termination 8 is failure. When both are above 30000
    // the import's code is the one shown.
    if (importCode > 30000 || termCode > 30000) {
        m_strLastError = FormatCode(LoadText(40188), importCode > 30000 ? importCode : termCode);
        result = 1;
    } else if (termCode != 0) {
        result = 1;
    }
    FreeLibrary(library);
    return result;
}

std::int16_t CKV2OCexport::ImportThroughLauncher(const std::string& tagFile, const std::string& logFile,
                                                 const std::string& iconFolder) {
    // Only the launcher needs the connection in two parts, split at the first slash: "DB/CAT"
    // gives DB and CAT, and "DB/A/B" gives DB and A/B. The library takes the text whole.
    const std::size_t slash = m_strConnection.find('/');
    if (slash == std::string::npos) {
        SetError(40197);
        return 1;
    }
    const std::string database = m_strConnection.substr(0, slash);
    const std::string catalog = m_strConnection.substr(slash + 1);
    // The settings travel unquoted inside one quoted argument: a double quote would end it and
    // let the rest of a value become arguments of its own.
    const std::string* values[] = {&m_strUserId, &database, &catalog, &tagFile, &logFile, &iconFolder};
    // The password is not in this list because it travels in the file, where a quote does no harm.
    for (const std::string* value : values) {
        if (value->find('"') != std::string::npos) {
            SetError(40204);
            return 1;
        }
    }
    std::string launcher = "tarvjavit.exe";
    // An empty variable counts as unset, which leaves the bare name for the system to search for.
    // "C:\tarv" and "C:\tarv\" both lead to "C:\tarv\Bin\tarvjavit.exe".
    if (const char* home = std::getenv("TARVPATH"); home && *home) {
        launcher = home;
        if (launcher.back() != '\\') launcher += '\\';
        launcher += "Bin\\tarvjavit.exe";
    }

    // The password goes to the launcher in a file that only this user can read, never on its
    // command line, where every local user could read it in the process list.
    char folder[MAX_PATH], passwordFile[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH || !GetTempFileNameA(folder, "ocp", 0, passwordFile)) {
        SetError(40205);
        return 1;
    }
    bool handedOver = false;
    {
        std::error_code ec;
        // The rights are narrowed while the file is still empty, and the password is written only
        // if that worked; the other order would leave it readable for a moment.
        std::filesystem::permissions(passwordFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, ec);
        if (!ec) {
            if (std::FILE* f = std::fopen(passwordFile, "wb")) {
                const bool written = std::fwrite(m_strPassword.data(), 1, m_strPassword.size(), f) == m_strPassword.size();
                // The close comes first in the expression so that it happens after a short write
                // too. Both must succeed, or the launcher could read a cut password.
                handedOver = std::fclose(f) == 0 && written;
            }
        }
    }
    if (!handedOver) {
        DeleteFileA(passwordFile);
        SetError(40205);
        return 1;
    }

    std::string commandLine = vyk::cmdline::Quote(launcher) + " -j:" + vyk::ostrel::kTagImportClass +
                              " -w: -i: -o:\"-Xmx128m -Xms32m\" -a:\"USERID:" + m_strUserId +
                              " PASSWORDFILE:" + passwordFile + " DATABASE:" + database + " CATALOG:" + catalog +
                              " TAGFILE:" + tagFile + " LOGFILE:" + logFile + " ICONPATH:" + iconFolder + "\"";
    // The launcher's output is read to its end and dropped; standard error is drained beside
    // standard output, so a launcher that fills one pipe while the other is read never blocks.
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    auto closeAll = [&] {
        // Each handle is set to null as it is closed, so this can run after some were closed on
        // their own, or when a pipe was never made.
        for (HANDLE* h : {&outRead, &outWrite, &errRead, &errWrite})
            if (*h) CloseHandle(std::exchange(*h, nullptr));
    };
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    // The launcher can write to the pipes only if it inherits their handles, which also needs the
    // TRUE passed to CreateProcessA.
    inherit.bInheritHandle = TRUE;
    bool started = CreatePipe(&outRead, &outWrite, &inherit, 0) && CreatePipe(&errRead, &errWrite, &inherit, 0);
    if (started) {
        startup.hStdOutput = outWrite;
        startup.hStdError = errWrite;
        started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                 nullptr, &startup, &process);
    }
    if (!started) {
        // Read before the clean-up, whose own calls could replace the error code.
        const DWORD error = GetLastError();
        m_strLastError = vyk::system::SystemErrorText(error);
        if (m_strLastError.empty()) m_strLastError = std::to_string(error);
        closeAll();
        DeleteFileA(passwordFile);
        return 1;
    }
    // The launcher has its own copies of the write ends. While one stayed open here, ReadFile
    // would never see the end of the pipe and the draining would not finish.
    CloseHandle(std::exchange(outWrite, nullptr));
    CloseHandle(std::exchange(errWrite, nullptr));
    auto drain = [](HANDLE pipe) {
        char block[1024];
        DWORD got = 0;
        while (ReadFile(pipe, block, sizeof block, &got, nullptr) && got > 0) {
        }
    };
    std::thread errors(drain, errRead);
    drain(outRead);
    // The thread still reads from errRead, so it must end before closeAll closes that handle.
    errors.join();
    closeAll();
    // The launcher may close its output before it ends, so the end of the pipes is not enough: the
    // password file must stay, and the log is complete, only until and after the process has
    // ended.
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DeleteFileA(passwordFile);
    // The exit code is not asked for; the log alone decides the result.
    return CheckImportLog(logFile);
}

std::int16_t CKV2OCexport::CheckImportLog(const std::string& logFile) {
    std::FILE* log = std::fopen(logFile.c_str(), "rb");
    if (!log) {
        SetError(40202, logFile);
        return 1;
    }
    char line[2048];
    while (std::fgets(line, sizeof line, log)) {
        // fgets keeps the line end and the file is opened without translation, so both endings are
        // compared. A last line with no line end does not match.
        if (std::strcmp(line, "END Import XML data\n") == 0 || std::strcmp(line, "END Import XML data\r\n") == 0) {
            std::fclose(log);
            return 0;
        }
    }
    // Asked before the close, after which the stream may no longer be used. It separates a log
    // that could not be read (40203) from one that lacks the closing line (40196).
    const bool failed = std::ferror(log) != 0;
    std::fclose(log);
    if (failed) SetError(40203, logFile);
    else SetError(40196);
    return 1;
}

// MFC numbers these members by their place in the map, starting at 1, so clients bound by number
// rely on this order: new members belong at the end.
BEGIN_DISPATCH_MAP(CKV2OCexport, CCmdTarget)
    DISP_FUNCTION(CKV2OCexport, "Initialize", Initialize, VT_I2, VTS_DISPATCH VTS_BSTR)
    DISP_FUNCTION(CKV2OCexport, "SetOCConnection", SetOCConnection, VT_I2, VTS_BSTR VTS_BSTR VTS_BSTR)
    DISP_FUNCTION(CKV2OCexport, "ExportObject2Tag", ExportObject2Tag, VT_I2, VTS_BSTR VTS_I2 VTS_BSTR)
    DISP_FUNCTION(CKV2OCexport, "ExportObject2OC", ExportObject2OC, VT_I2, VTS_BSTR VTS_I2)
    DISP_FUNCTION(CKV2OCexport, "ExportObjTypes2Tag", ExportObjTypes2Tag, VT_I2, VTS_BSTR)
    DISP_FUNCTION(CKV2OCexport, "ExportObjTypes2OC", ExportObjTypes2OC, VT_I2, VTS_NONE)
    DISP_FUNCTION(CKV2OCexport, "MassExport2Tag", MassExport2Tag, VT_I2, VTS_BSTR VTS_BSTR VTS_I2 VTS_BSTR)
    DISP_FUNCTION(CKV2OCexport, "MassExport2OC", MassExport2OC, VT_I2, VTS_BSTR VTS_BSTR VTS_I2)
    DISP_FUNCTION(CKV2OCexport, "GetLastErrorString", GetLastErrorString, VT_BSTR, VTS_NONE)
    DISP_FUNCTION(CKV2OCexport, "ExportExternalObject2Tag", ExportExternalObject2Tag, VT_I2, VTS_BSTR VTS_BSTR)
    DISP_FUNCTION(CKV2OCexport, "ExportExternalObject2OC", ExportExternalObject2OC, VT_I2, VTS_BSTR)
    DISP_FUNCTION(CKV2OCexport, "SetTagFileCreationMode", SetTagFileCreationMode, VT_EMPTY, VTS_I2)
END_DISPATCH_MAP()

namespace {

HRESULT CreateExport(IDispatch** ppObject) {
    if (!ppObject) return E_POINTER;
    *ppObject = nullptr;
    // Without the resource library no object is made, since its messages and icons come from
    // there.
    if (!InitInstance()) return CO_E_ERRORINDLL;
    // No exception may cross into a COM caller, so each one becomes a result code.
    try {
        // A new object starts with one reference, and FALSE adds none, so the caller receives that
        // single reference and its release ends the object.
        auto* object = new CKV2OCexport;
        *ppObject = object->GetIDispatch(FALSE);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// The one table behind class lookup, registration and its removal, so a class added here is known
// to all three.
const vyk::com::ClassEntry kClasses[] = {
    {"{FBCE0569-EF2C-11D3-A828-0000E9F90F54}", kProgId, "KV2OCexport Interface", &CreateExport},
};

} // namespace
} // namespace vyk::kvinfcat

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return vyk::com::GetClassObjectOf(vyk::kvinfcat::kClasses, rclsid, riid, ppv);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    // The live count is tested first; only at zero is the shared COM support asked about the
    // module.
    return vyk::kvinfcat::gLiveObjects.load() == 0 ? vyk::com::CanUnloadModule(&vyk::kvinfcat::kModuleAnchor) : S_FALSE;
}
// Registration and its removal report success whatever happened, as the framework's entries did.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    vyk::com::RegisterClasses(vyk::kvinfcat::kClasses, vyk::system::ModulePath(&vyk::kvinfcat::kModuleAnchor));
    return S_OK;
}
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    vyk::com::UnregisterClasses(vyk::kvinfcat::kClasses);
    return S_OK;
}
