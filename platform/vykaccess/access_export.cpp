// The Access export object ("VykAccess.TarvAccess", and "ZuvAccess.TarvAccess" of the second
// brand): a report's delimited result file written as a table of a database file
// (platform/office/access_database.h), and the server's registration.
//
// Stands in for the outside Access export component that the export runner creates by ProgID.
// It activates in its caller's process; one object per export, one thread. Properties are set by
// name; VykAccessExecute returns false with the reason in ErrorMessage and never raises. The
// result file is read as the query product writes it: headings first, fields separated by tabs
// when the heading line holds one, else by commas, in the ANSI code page unless it starts with a
// UTF-8 byte-order mark. The table is written in one transaction, so a failed export leaves the
// table as it was. Deliberate differences: a report named in sReport must exist in the database
// but is not printed or shown; bViewDatabase leaves the database open in a visible, user-
// controlled Access; bDoNotUseWM_User and bKeepSmall only concern the window messages and
// window size of the real component and change nothing here.
#include <filesystem>
#include <fstream>

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "platform/com/vberror.h"
#include "platform/office/access_database.h"
#include "platform/office/text_import.h"
#include "platform/win32/replace_file.h"

namespace vyk::office {
namespace {

namespace fs = std::filesystem;
using vyk::com::CallArgs;
using vyk::com::MemberTable;
using vyk::com::Variant;

class TarvAccess final : public vyk::com::Dispatchable<TarvAccess> {
public:
    static const MemberTable<TarvAccess>& Members();

    std::string Database, TableName, queryresults, sReport, Template, ErrorMessage;
    bool OverWriteData = false, bViewDatabase = false, bDoNotUseWM_User = false, bKeepSmall = false;

    bool Execute();

private:
    bool Refuse(std::string text) {
        ErrorMessage = std::move(text);
        return false;
    }
};

bool TarvAccess::Execute() {
    ErrorMessage.clear();
    if (Database.empty()) return Refuse("No database was given.");
    if (TableName.empty()) return Refuse("No table name was given.");
    std::error_code ec;
    if (queryresults.empty() || !fs::is_regular_file(queryresults, ec)) return Refuse("The result file '" + queryresults + "' was not found.");
    try {
        // A missing database is made from the template when one is named, else empty.
        if (!fs::exists(Database, ec)) {
            if (!Template.empty()) {
                access::Database check(Template);
                std::ifstream in(Template, std::ios::binary);
                const std::string bytes(std::istreambuf_iterator<char>(in), {});
                if (!vyk::file::WriteFileWhole(Database, bytes)) return Refuse("The database '" + Database + "' could not be written.");
            } else {
                access::CreateDatabase(Database);
            }
        }
        access::Database db(Database);
        if (!sReport.empty()) {
            bool found = false;
            for (const auto& r : db.Objects(access::kTypeReport)) found = found || r == sReport;
            if (!found) return Refuse("The report '" + sReport + "' does not exist in the database '" + Database + "'.");
        }
        std::ifstream in(queryresults, std::ios::binary);
        std::string first;
        std::getline(in, first);
        TextImportOptions o;
        (first.find('\t') != std::string::npos ? o.tab : o.comma) = true;
        Book scratch("result");
        auto sheet = scratch.AddSheet(Sheet::Kind::Worksheet);
        ImportText(*sheet, queryresults, o);
        const auto used = sheet->UsedArea();
        if (!used) return Refuse("The result file '" + queryresults + "' holds no headings.");
        std::vector<std::string> headings;
        for (int c = 1; c <= used->col2; ++c) headings.push_back(ValueText(sheet->GetValue(1, c)));
        db.WriteTable(TableName, headings, *sheet, 2, OverWriteData);
    } catch (const ModelError& e) {
        return Refuse(e.what());
    }
    if (bViewDatabase) {
        const bool shown = vyk::com::ResumeNext([&] {
            vyk::com::Object app = vyk::com::CreateObject("Access.Application");
            app.Call("OpenCurrentDatabase", Database);
            app.Let("Visible", true);
            app.Let("UserControl", true);
        });
        if (!shown) return Refuse("Microsoft Access could not show the database '" + Database + "'.");
    }
    return true;
}

const MemberTable<TarvAccess>& TarvAccess::Members() {
    using T = TarvAccess;
    static const MemberTable<T> t{
        vyk::com::Field<T>("Database", &T::Database),
        vyk::com::Field<T>("TableName", &T::TableName),
        vyk::com::Field<T>("queryresults", &T::queryresults),
        vyk::com::Field<T>("OverWriteData", &T::OverWriteData),
        vyk::com::Field<T>("sReport", &T::sReport),
        vyk::com::Field<T>("Template", &T::Template),
        vyk::com::Field<T>("bViewDatabase", &T::bViewDatabase),
        vyk::com::Field<T>("bDoNotUseWM_User", &T::bDoNotUseWM_User),
        vyk::com::Field<T>("bKeepSmall", &T::bKeepSmall),
        vyk::com::PropertyGet<T>("ErrorMessage", [](T& self, CallArgs&) { return Variant(self.ErrorMessage); }),
        vyk::com::Method<T>("VykAccessExecute", [](T& self, CallArgs&) { return Variant(self.Execute()); }),
    };
    return t;
}

} // namespace

static const vyk::com::ClassEntry kAccessExportClasses[] = {
    vyk::com::Class<TarvAccess>("{5C1B7A40-2F7E-4C51-9B0D-6A1E22C4A101}", "VykAccess.TarvAccess", "Vyk Access export"),
    vyk::com::Class<TarvAccess>("{5C1B7A40-2F7E-4C51-9B0D-6A1E22C4A102}", "ZuvAccess.TarvAccess", "Zuv Access export"),
};

} // namespace vyk::office

VYK_COM_SERVER(vyk::office::kAccessExportClasses)
