// The mail component's module object and its automation server entries.
#include "services/kvmail/CMailApp.h"

#include "platform/com/activation.h"
#include "platform/forms/MsgBox.h"
#include "platform/kvbytstr/strings.h"
#include "platform/mfc/module.h"
#include "services/kvmail/CMessage.h"
#include "services/kvmail/CMessageWizard.h"

namespace {

// Runs the mail component as an in-process COM server around one CMailApp object. The exported
// entries share one class table, and the address of this constant tells the platform calls which
// module they concern. Creating a message first passes through InitInstance, which needs the
// resource library, registers the mail templates and remembers its answer for later calls.
[[maybe_unused]] const char kModuleAnchor = 0;

// The result is cleared first, so every failure after the pointer check leaves null there. The
// catch blocks turn exceptions into an HRESULT, since none may cross the COM boundary.
HRESULT CreateMessage(IDispatch** ppObject) {
    if (!ppObject) return E_POINTER;
    *ppObject = nullptr;
    if (!CMailApp::Get().InitInstance()) return CO_E_ERRORINDLL;
    try {
        CMessage* message = new CMessage;
        *ppObject = message->GetIDispatch(FALSE);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

const vyk::com::ClassEntry kClasses[] = {
    {"{0FBEA2F3-D083-11D1-9B7A-006097282AF3}", "Navrel.InternetMailMessage.1", "Internet Mail Message", &CreateMessage},
};

} // namespace

CMailApp::CMailApp() : m_pszAppName("Navrel") { LoadResources(); }

CMailApp::~CMailApp() = default;

CMailApp& CMailApp::Get() {
    static CMailApp* app = new CMailApp;  // lives as long as the process may call the library
    return *app;
}

void CMailApp::LoadResources() {
    // The resource library ships beside the component.
    vyk::mfc::AddResourcePath(vyk::system::ModulePath(&kModuleAnchor).parent_path());
    m_hResources = LoadResourceDLL("kvmrc");
    if (m_hResources) {
        const std::string name = LoadString(57344);
        if (!name.empty()) m_pszAppName = name;
    }
}

// The constructor has already tried to load the library, so this retries once. Either outcome is
// kept: after a failure later calls return 0 at once, with no new attempt.
BOOL CMailApp::InitInstance() {
    if (m_nStarted >= 0) return m_nStarted;
    if (!m_hResources) LoadResources();
    if (m_hResources) {
        RegisterMailTemplates(m_hResources);
        m_nStarted = 1;
    } else {
        // Set before the box opens, so a call arriving while it is shown gets 0 instead of a
        // second box.
        m_nStarted = 0;
        MessageBox("Could not load resource DLL.", vbCritical | vbOKOnly);
    }
    return m_nStarted;
}

std::string CMailApp::LoadString(UINT nID) const {
    CStringA text;
    if (!m_hResources || !LoadStringA(text, nID, m_hResources)) return {};
    return std::string(text);
}

int CMailApp::MessageBox(const std::string& text, UINT nType, UINT nIDHelp) {
    int buttons = static_cast<int>(nType);
    if (m_hResources && ResourcesAreBiDi(m_hResources)) buttons |= vbMsgBoxRtlReading | vbMsgBoxRight;
    return ::MsgBox(text, buttons, m_pszAppName, nIDHelp ? m_strHelpFilePath : std::string(), static_cast<int>(nIDHelp));
}

// The string number doubles as the help context.
int CMailApp::MessageBox(UINT nID, UINT nType) { return MessageBox(LoadString(nID), nType, nID); }

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return vyk::com::GetClassObjectOf(kClasses, rclsid, riid, ppv);
}
// A held lock answers S_FALSE without asking the platform about the module.
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return CMailApp::Get().LockCount() == 0 ? vyk::com::CanUnloadModule(&kModuleAnchor) : S_FALSE;
}
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    return vyk::com::RegisterClasses(kClasses, vyk::system::ModulePath(&kModuleAnchor));
}
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return vyk::com::UnregisterClasses(kClasses);
}
