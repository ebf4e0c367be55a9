// A server library's side of activation: its class factories, its registration entries and its
// unload check.
#include "platform/com/activation.h"

#include <system_error>

#include "platform/com/class_store.h"

namespace vyk::com {

namespace {

// One class's factory. Server locks count as live objects of the class's module, so the
// module reports that it cannot unload while a client holds a lock.
class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(HRESULT (*create)(IDispatch**)) : create_(create) {}

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        if (riid == IUnknown::kIid || riid == IClassFactory::kIid) {
            *ppvObject = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
        long left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        if (pUnkOuter) return CLASS_E_NOAGGREGATION;
        IDispatch* raw = nullptr;
        HRESULT hr = create_(&raw);
        if (FAILED(hr)) return hr;
        DispatchPtr object = DispatchPtr::Adopt(raw);
        return object->QueryInterface(riid, ppvObject);
    }
    HRESULT LockServer(BOOL fLock) override {
        std::atomic<long>* counter = detail::ModuleCounter(reinterpret_cast<const void*>(create_));
        if (fLock) counter->fetch_add(1);
        else counter->fetch_sub(1);
        return S_OK;
    }

private:
    ~ClassFactory() = default;
    std::atomic<long> refs_{0};
    HRESULT (*create_)(IDispatch**);
};

// Absolute and canonical; a file that does not exist (yet) keeps its normalised spelling.
std::filesystem::path CanonicalPath(const std::filesystem::path& path, std::error_code& ec) {
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return {};
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, ec);
    if (ec) {
        ec.clear();
        return absolute.lexically_normal();
    }
    return canonical;
}

std::string ClsidKey(const char* clsid) {
    CLSID parsed;
    // The registry holds the canonical upper-case form whatever the entry's spelling.
    if (SUCCEEDED(CLSIDFromString(clsid, &parsed))) return "CLSID\\" + StringFromGUID(parsed);
    return std::string("CLSID\\") + clsid;
}

} // namespace

HRESULT GetClassObjectOf(std::span<const ClassEntry> classes, REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    for (const ClassEntry& entry : classes) {
        CLSID clsid;
        if (FAILED(CLSIDFromString(entry.clsid, &clsid)) || clsid != rclsid) continue;
        try {
            ComPtr<IClassFactory> factory(new ClassFactory(entry.create));
            return factory->QueryInterface(riid, ppv);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT RegisterClasses(std::span<const ClassEntry> classes, const std::filesystem::path& modulePath,
                        const std::filesystem::path& localServer) {
    try {
        std::error_code ec;
        if (modulePath.empty()) return SELFREG_E_CLASS;
        std::filesystem::path library = CanonicalPath(modulePath, ec);
        if (ec) return SELFREG_E_CLASS;
        for (const ClassEntry& entry : classes) {
            CLSID clsid;
            if (FAILED(CLSIDFromString(entry.clsid, &clsid)) || !entry.progId || !*entry.progId)
                return SELFREG_E_CLASS;
            const std::string progId = entry.progId;
            const std::string clsidText = StringFromGUID(clsid);
            const std::string classKey = ClsidKey(entry.clsid);
            const char* description = entry.description ? entry.description : "";
            bool ok = detail::WriteClassValue(progId, nullptr, description) &&
                      detail::WriteClassValue(progId + "\\CLSID", nullptr, clsidText) &&
                      detail::WriteClassValue(classKey, nullptr, description) &&
                      detail::WriteClassValue(classKey + "\\ProgID", nullptr, progId) &&
                      detail::WriteClassValue(classKey + "\\InprocServer32", nullptr, library.string()) &&
                      detail::WriteClassValue(classKey + "\\InprocServer32", "ThreadingModel", "Apartment");
            if (ok && (entry.localServer || !localServer.empty())) {
                std::filesystem::path program = localServer.empty() ? std::filesystem::path(entry.localServer) : localServer;
                if (program.is_relative()) program = library.parent_path() / program;
                program = CanonicalPath(program, ec);
                if (ec) return SELFREG_E_CLASS;
                ok = detail::WriteClassValue(classKey + "\\LocalServer32", nullptr, program.string());
            }
            if (!ok) return SELFREG_E_CLASS;
        }
        return S_OK;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

HRESULT UnregisterClasses(std::span<const ClassEntry> classes) {
    try {
        bool ok = true;
        for (const ClassEntry& entry : classes) {
            CLSID clsid;
            if (FAILED(CLSIDFromString(entry.clsid, &clsid)) || !entry.progId) return SELFREG_E_CLASS;
            // Another server may have taken the ProgID over since; its registration stays.
            auto current = detail::ReadClassValue(std::string(entry.progId) + "\\CLSID");
            CLSID registered;
            if (current && SUCCEEDED(CLSIDFromString(*current, &registered)) && registered == clsid)
                ok = detail::DeleteClassTree(entry.progId) && ok;
            ok = detail::DeleteClassTree(ClsidKey(entry.clsid)) && ok;
        }
        return ok ? S_OK : SELFREG_E_CLASS;
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

HRESULT CanUnloadModule(const void* addressInModule) {
    return ModuleObjectCount(addressInModule) == 0 ? S_OK : S_FALSE;
}

} // namespace vyk::com
