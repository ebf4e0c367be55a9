// What the Word, Access and Sprelli automation servers share: member helpers that turn a refusal
// of a model into the program's automation error, the scripted failures of the test facility
// before every member, and what makes a program "running": its main window in the window table and
// its object in the running object table.
//
// Header only; state lives in the objects that use it (this process). Each program names its own
// error source ("Microsoft Word", "Microsoft Access", "Sprelli"); a scripted failure keeps the
// source it was scripted with.
#pragma once

#include <string>

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/com/vberror.h"
#include "platform/office/excel_test_facility.h"
#include "platform/office/workbook_model.h"
#include "platform/win32/window.h"

namespace vyk::office::automation {

// The names every program's objects use, brought in by `using namespace automation`.
using vyk::com::CallArgs;
using vyk::com::MakeObject;
using vyk::com::MemberTable;
using vyk::com::Object;
using vyk::com::Variant;
using vyk::com::VbError;

inline std::string Str(CallArgs& a, size_t i, const std::string& def = {}) { return a.Count() <= i || a.IsMissing(i) ? def : ::CStr(a[i]); }
inline long Lng(CallArgs& a, size_t i, long def = 0) { return a.Count() <= i || a.IsMissing(i) ? def : ::CLng(a[i]); }
inline bool Bool(CallArgs& a, size_t i, bool def = false) { return a.Count() <= i || a.IsMissing(i) ? def : ::CBool(a[i]); }
inline Variant I(long v) { return Variant(static_cast<std::int32_t>(v)); }
// The value of a property let: the last argument.
inline const Variant& LetValue(CallArgs& a) { return a[a.Count() - 1]; }

// Member tables of one program: every handler's ModelError becomes that program's error.
template <const char* Source>
struct Members {
    template <class T, class F>
    static auto Guard(F f) {
        return [f](T& self, CallArgs& a) -> Variant {
            try {
                return f(self, a);
            } catch (const ModelError& e) {
                throw vyk::com::VbError(e.Number(), e.what(), Source);
            }
        };
    }
    template <class T, class F>
    static vyk::com::Member<T> Fn(std::string name, F f, std::vector<std::string> params = {}) {
        auto m = vyk::com::Method<T>(std::move(name), Guard<T>(f));
        m.params = std::move(params);
        return m;
    }
    template <class T, class G>
    static vyk::com::Member<T> Get(std::string name, G g) {
        return vyk::com::PropertyGet<T>(std::move(name), Guard<T>(g));
    }
    template <class T, class G, class L>
    static vyk::com::Member<T> Prop(std::string name, G g, L l) {
        return vyk::com::Property<T>(std::move(name), Guard<T>(g), Guard<T>(l));
    }
};

// The base of every object of a program: the facility's scripted failures and call log run
// before each member, by "Class.Member".
template <class T>
class ScriptedObject : public vyk::com::Dispatchable<T> {
public:
    explicit ScriptedObject(const char* className) : className_(className) {}
    HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
        if (const auto* m = T::Members().ById(id)) {
            testing::ScriptedFailure f;
            if (testing::BeforeCall(className_, m->name, f)) {
                if (excep) vyk::com::VbError(f.number, f.description, f.source).ToExcepInfo(excep);
                return DISP_E_EXCEPTION;
            }
        }
        // Keeps the object alive across a Quit that drops the last outside reference.
        vyk::com::ComPtr<T> keep = this->Self();
        return vyk::com::Dispatchable<T>::Invoke(id, flags, dp, result, excep, argErr);
    }

private:
    const char* className_;
};

// A running program: its main window (hidden until the program is made visible) and its
// application object in this process's running object table, so GetObject and FindWindow find it
// until End. The window is this process's alone, as the application is: a search from another
// process that found it would take a program it cannot reach for a running one. Held strongly, the table keeps the application alive
// until End (a program that stays until it is told to quit); held weakly, it ends with its callers'
// last reference, and the application's destructor must end the program first.
class RunningProgram {
public:
    RunningProgram(const char* clsid, IDispatch* application, const std::string& windowClass, const std::string& title,
                   bool strongly = true)
        : window_(vyk::windows::CreateHandle(windowClass, title, nullptr, false, vyk::windows::Sharing::Process)),
          application_(application) {
        if (FAILED(CLSIDFromString(clsid, &clsid_))) return;
        Register(strongly);
    }
    ~RunningProgram() { End(); }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    HWND Handle() const { return window_; }
    bool Running() const { return window_ != nullptr || cookie_ != 0; }
    void Show(bool visible) {
        if (window_) vyk::windows::SetVisible(window_, visible);
    }
    // Changes how the table holds the application. Taking the hold away may end the program (its
    // last reference): nothing of this object is used after that.
    void Hold(bool strongly) {
        if (cookie_ == 0 || strongly == strongly_) return;
        const unsigned long previous = std::exchange(cookie_, 0);
        Register(strongly);
        RevokeActiveObject(previous, nullptr);
    }
    void End() {
        if (window_) vyk::windows::DestroyHandle(std::exchange(window_, nullptr));
        // Last: the running object table may hold the last reference to the application.
        if (const unsigned long cookie = std::exchange(cookie_, 0)) RevokeActiveObject(cookie, nullptr);
    }

private:
    void Register(bool strongly) {
        DWORD cookie = 0;
        if (SUCCEEDED(RegisterActiveObject(application_, clsid_, strongly ? ACTIVEOBJECT_STRONG : ACTIVEOBJECT_WEAK, &cookie))) {
            cookie_ = cookie;
            strongly_ = strongly;
        }
    }
    HWND window_;
    IDispatch* application_;
    CLSID clsid_{};
    unsigned long cookie_ = 0;
    bool strongly_ = true;
};

} // namespace vyk::office::automation
