// Runs one catalogue report of the sample server through the query product's automation object,
// late bound by ProgID as the report program does, and writes it as delimited text and HTML.
//
// Usage: vyk_sample_report OUTPUT_FOLDER [QUERY]. The product must be registered in $VYK_HOME.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/com/activation.h"
#include "platform/com/vberror.h"
#include "platform/com/vbstrings.h"

using vyk::com::ByRef;
using vyk::com::Missing;
using vyk::com::Object;
using vyk::com::Variant;

namespace {

// Signs on to the server, opens and completes one query, exports its rows twice and releases the
// query, all by late-bound calls on a single product object. A failed step is reported through the
// product's own last error text and becomes exit code 1. The steps depend on each other: the
// handle from InitializeQuery is passed to every later query call, and it is freed on both the
// failing and the normal path once it is valid.
int Fail(const Object& product, const char* step) {
    std::fprintf(stderr, "%s failed: %s\n", step, ::CStr(product.Call("GetLastErrorString")).c_str());
    return 1;
}

int Run(const std::filesystem::path& out, const std::string& query) {
    Object product = vyk::com::CreateObject("VykWin.Interfacesu.8");
    std::string server = "SAMPLE";
    bool prompt = false, scheduled = true;
    // Zero means success here, whereas InitializeQuery below returns a handle that must be above
    // zero.
    if (::CLng(product.Call("InitializeServer", ByRef(server), "", "", ByRef(prompt), Missing(), ByRef(scheduled))) != 0)
        return Fail(product, "sign-on");

    std::int16_t mode = 1;
    std::string name = query;
    auto h = static_cast<std::int16_t>(::CLng(product.Call("InitializeQuery", ByRef(mode), ByRef(name))));
    // No valid handle exists yet, so there is nothing to free.
    if (h <= 0) return Fail(product, "InitializeQuery");
    std::int32_t limit = 0;
    // CompleteQuery is reached only when Open returned 0.
    bool ok = ::CLng(product.Call("Open", ByRef(h), ByRef(limit), false)) == 0 &&
              ::CLng(product.Call("CompleteQuery", ByRef(h))) == 0;
    if (!ok) {
        // The error text is fetched before the cleanup calls, so that they cannot come between the
        // failure and its message.
        int rc = Fail(product, "running the query");
        product.Call("FreeQuery", ByRef(h));
        product.Call("rollback");
        return rc;
    }
    const long rows = ::CLng(product.Call("GetRowCount", ByRef(h)));

    std::filesystem::create_directories(out);
    std::string text = (out / "report.txt").string(), html = (out / "report.htm").string();
    bool headings = true, sheet = false;
    std::string delimiter = ",", qualifier = "\"";
    std::int16_t layout = 1, format = 1;
    ok = ::CLng(product.Call("ExportEx", ByRef(h), ByRef(text), 0, 0, -1, -1, ByRef(headings), true, 0, "",
                             ByRef(delimiter), ByRef(qualifier), ByRef(layout), true, true, ByRef(sheet),
                             ByRef(sheet), static_cast<std::int32_t>(1255), false)) == 0;
    Variant none1, none2;
    // The HTML export is skipped when the text export failed, which leaves that first failure as
    // the one reported.
    ok = ok && ::CLng(product.Call("Export", ByRef(h), 0, 0, -1, -1, ByRef(format), ByRef(none1), ByRef(none2),
                                   ByRef(headings), ByRef(html))) == 0;
    int rc = ok ? 0 : Fail(product, "export");
    product.Call("Close", ByRef(h));
    product.Call("FreeQuery", ByRef(h));
    product.Call("rollback");
    if (rc == 0)
        std::printf("%s on %s: %ld rows\n  %s\n  %s\n", query.c_str(), server.c_str(), rows, text.c_str(),
                    html.c_str());
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 marks wrong usage; 1 marks a failed step or an exception.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [QUERY]\n", argv[0]);
        return 2;
    }
    try {
        return Run(argv[1], argc > 2 ? argv[2] : "Q.SALES_BY_CATEGORY");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
