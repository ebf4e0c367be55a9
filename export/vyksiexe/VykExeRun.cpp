// The unattended export runner's creatable class ("VykSIexe.VykExeRun", and "ZuvSIexe.VykExeRun"
// of the second brand): runs one export command line and keeps the text of its last failure.
//
// One library serves both brands; the ProgID a caller created the object by chooses the family of
// export objects it creates, where a single-brand build would read its own file name.
#include "export/vyksiexe/MainCode.h"
#include "platform/com/activation.h"
#include "platform/com/dispatch.h"

namespace vyksiexe {
namespace {

using vyk::com::CallArgs;
using vyk::com::Variant;

template <const Brand& B>
class VykExeRun final : public vyk::com::Dispatchable<VykExeRun<B>> {
public:
    VykExeRun() { AutoRunCommandLine(B); }
    static const vyk::com::MemberTable<VykExeRun>& Members() {
        using T = VykExeRun;
        static const vyk::com::MemberTable<T> t{
            vyk::com::Field<T>("CommandLine", &T::commandLine_),
            vyk::com::Method<T>("VykExe", [](T& self, CallArgs&) {
                const std::string text = RunCommandLine(self.commandLine_, B);
                if (text.empty()) return Variant(true);
                self.errorMessage_ = text;
                return Variant(false);
            }),
            vyk::com::PropertyGet<T>("ErrorMessage", [](T& self, CallArgs&) { return Variant(self.errorMessage_); }),
            vyk::com::Method<T>("CancelObject", [](T&, CallArgs&) {
                CancelExport();
                return Variant();
            }),
        };
        return t;
    }

private:
    std::string commandLine_, errorMessage_;
};

} // namespace

static const vyk::com::ClassEntry kRunnerClasses[] = {
    vyk::com::Class<VykExeRun<kVykBrand>>("{38347809-2BCA-460B-9F10-7140B4E545BB}", "VykSIexe.VykExeRun", "Vyk Command Line Dll"),
    vyk::com::Class<VykExeRun<kZuvBrand>>("{38347809-2BCA-460B-9F10-7140B4E545BC}", "ZuvSIexe.VykExeRun", "Zuv Command Line Dll"),
};

} // namespace vyksiexe

VYK_COM_SERVER(vyksiexe::kRunnerClasses)
