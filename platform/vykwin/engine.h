// The query product's engine: one session of its automation object on one server, as plain C++.
//
// Part of the query product stand-in (the automation server in product.cpp wraps it). A Session
// is what one automation object holds: the server it signed on to, its unit of work (a real
// SQLite transaction, begun by the first request and ended by Commit or Rollback), its queries and
// procedures by handle, its global variables, its cancel flag and its last error.
// State lives in the machine folder: the settings file (settings.h) and one SQLite database per
// server (server_store.h). Threads: a Session is used by one thread; Cancel, CancelFlag and
// SetCancelFlag may be called from any thread while a request runs, and Cancel interrupts the
// running statement. Several sessions, in one process or several, may share a server's database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vyk::vykwin {

// A value passed to or read from the database: null, whole number, double or UTF-8 text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// Kinds of the last error (GetLastErrorType). 4 marks a warning, not a failure.
enum ErrorType : int { kErrorNone = 0, kErrorSql = 1, kErrorRequest = 2, kErrorSystem = 3, kErrorWarning = 4 };

// Product error codes (getlasterrorcode) for failures that are not the database's own.
enum ErrorCode : int {
    kCodeBadHandle = 1001,
    kCodeNoObject = 1002,
    kCodeNoValue = 1003,
    kCodeSignOn = 1004,
    kCodeNoServer = 1005,
    kCodeCancelled = 1006,
    kCodeNotSignedOn = 1007,
    kCodeBadArgument = 1008,
    kCodeFile = 1009,
    kCodeProcedure = 1010,
    kCodeBusy = 1011,
    kCodeScripted = 1099,
    kCodeRowLimitWarning = 33436,
};

struct LastError {
    int code = 0;           // product code, or the SQL code of a database error
    int type = kErrorNone;
    std::string text;
    long helpId = 0;
    int sqlCode = 0;
    std::string sqlState;   // five characters, "00000" when none
};

struct Column {
    std::string name;
    int sqlType = 449;      // DRDA type number, odd when nullable
};

// Object kinds of the catalogue, by the product's type codes.
enum ObjectType : int { kTables = 256, kProcedures = 512, kForms = 1024, kQueries = 2048 };

struct CatalogueEntry {
    std::string owner, name, comment, text;
    int type = kQueries;
};

// Answers a sign-on prompt: fills user id and password, and keep when the person asked for the
// sign-on to be kept for later runs on this machine; false when the person cancelled.
using SignOnPrompt =
    std::function<bool(const std::string& server, std::string& userId, std::string& password, bool& keep)>;


struct DelimitedOptions {
    std::filesystem::path file;
    bool headings = true;
    std::string delimiter = ",";
    std::string qualifier = "\"";
    int codePage = 65001;   // 0 and 65001 write UTF-8
    bool schemaSection = true;
};

struct PrintOptions {
    std::string form;       // named form, empty for none
    std::string printer;
    int pageLength = -2;    // lines per page; -2 fit to the page, -1 continuous (as many as fit)
    int pageWidth = -2;     // characters per line; -2 fit to the page, -1 continuous (see PrintJob::Pages)
    bool dateTime = false, pageNumbers = false, landscape = false;
    int copies = 1;
    // The form's own page settings in place of the length, width, margins, orientation, font and
    // the date and page-number switches (a form without them prints with the defaults).
    bool useFormSettings = false;
    std::string font = "Courier New";
    int fontSize = 10;
    bool bold = false, italic = false;
    double top = 0.5, bottom = 0.5, left = 0.5, right = 0.5;  // margins, inches
};

// A report laid out for printing: its text lines, which of them are the column headings that
// every page repeats, and the settings that hold for it.
struct PrintJob {
    PrintOptions options;
    std::vector<std::string> lines;
    size_t headingFirst = 0, headingCount = 0;
    std::string stamp;  // the date and time a page shows when asked
    // The job's name: the report form's title, else the query's catalogue name or local file's name.
    std::string title;

    // The pages, for paper on which `fitLines` lines of `fitChars` characters fit. Fit to the
    // page cuts each line at `fitChars` characters and a given width at its own; a continuous
    // width cuts nothing: a longer line goes on in the rows under it, `fitChars` to a row.
    std::vector<std::string> Pages(size_t fitLines, size_t fitChars) const;
};

// Hands a print job to a printer; false when the printer refused it.
using PrinterSink = std::function<bool(const PrintJob& job)>;

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- servers and sign-on -----------------------------------------------------------
    // The product's server names in list order (makes the sample server on first use).
    std::vector<std::string> ServerList();
    // Signs on: 0 on success. A server asks for a sign-on when it is remote or has accounts of its
    // own (server_store.h). An empty user id and password take the sign-on the user chose to keep
    // (checked like a typed one; dropped only when the server says its user id or password is not
    // valid, kept when the server cannot be asked), or prompt when `prompt` is set or nothing is kept;
    // `scheduled`, or a prompt with nobody to answer it, never prompts and fails at once. A prompted
    // sign-on is kept only when the person asked for it, and answering no drops one kept before.
    int InitializeServer(const std::string& server, const std::string& userId, const std::string& password,
                         bool prompt, bool scheduled);
    // `canAsk`, when given, says whether a person is there to answer the prompt now; when not, the
    // sign-on fails at once, as a scheduled one does, instead of asking nobody.
    void SetSignOnPrompt(SignOnPrompt prompt, std::function<bool()> canAsk = {});
    // Drops every query and procedure and rolls back; the sign-on stays.
    void Reinitialize();
    const std::string& ServerName() const;
    bool SignedOn() const;
    // Resource limit of the signed-on server (or of `server` when given), as text.
    std::string ResourceLimit(int id, const std::string& server = "");
    std::string ServerType(const std::string& server);
    int CatalogId(const std::string& server);
    std::string CatalogServerName(const std::string& server);

    // --- errors and cancel -------------------------------------------------------------
    const LastError& Error() const;
    void ResetError();
    void SetError(int code, int type, const std::string& text);
    void Cancel();
    bool CancelFlag() const;
    void SetCancelFlag(bool value);
    // Runs at short intervals while a statement runs, so that a cancel press can arrive.
    void SetYieldHook(std::function<void()> hook);
    bool Busy() const;

    // --- variables ---------------------------------------------------------------------
    int SetGlobalVariable(const std::string& name, const std::string& value);
    std::string GlobalVariable(const std::string& name) const;

    // --- queries (handles from 1; negative results are failures) ------------------------
    // mode 0 SQL text, 1 catalogue query name ("OWNER.NAME" or "NAME"), 2 local query file.
    int InitializeQuery(int mode, const std::string& text);
    int InitializeStaticQuery(const std::string& collection, const std::string& package,
                              const std::string& token, const std::string& section);
    std::string QueryVerb(int handle);
    bool IsStatic(int handle);
    std::string QueryText(int handle);
    int GetVariables(int handle, std::vector<std::string>& names);
    int GetHostVariableNames(int handle, std::vector<std::string>& names);
    int SetVariable(int handle, const std::string& name, const std::string& value);
    int SetHostVariable(int handle, int index, const Value& value);
    int AddHostVariable(int handle, int sqlType, const Value& value);
    int Prepare(int handle);
    int Open(int handle, long rowLimit);
    // 0 with rows delivered; -1 when no row was left; other values are failures.
    int FetchNextRows(int handle, std::vector<std::vector<Value>>& rows, long& count);
    int CompleteQuery(int handle);
    long RowCount(int handle);
    int ColumnCount(int handle);
    int ColumnHeadings(int handle, std::vector<std::string>& headings);
    int ColumnTypes(int handle, std::vector<int>& types);
    int Execute(int handle);
    int Close(int handle);
    int FreeQuery(int handle);
    // Ends the unit of work; 0 when done (a failed commit leaves the work open and says why).
    int Commit();
    int Rollback();
    bool InTransaction() const;

    // --- export and print (export.cpp) --------------------------------------------------
    int ExportDelimited(int handle, const DelimitedOptions& options);
    int ExportHtml(int handle, const std::filesystem::path& file, bool headings);
    int ExportReport(int handle, const std::string& form, const std::filesystem::path& file, bool html);
    int PrintReport(int handle, const PrintOptions& options);
    void SetPrinterSink(PrinterSink sink);
    // Saves the result's rows as a table on the target's server (tables belong to owner MAIN, so
    // "OWNER.NAME" saves NAME), replacing its rows or appending; commits the target after every
    // `commitScope` rows (0: once at the end). `rows` receives the rows saved. A query only
    // initialised is opened first.
    int SaveAsTable(int handle, const std::string& table, bool replace, Session& target, long commitScope, long& rows);

    // --- catalogue (catalogue.cpp) ------------------------------------------------------
    int ObjectList(const std::string& ownerPattern, const std::string& namePattern, int type,
                   std::vector<std::pair<std::string, std::string>>& list);
    int SaveObject(const CatalogueEntry& entry, bool replace);
    int DeleteObject(const std::string& name);
    int CopyObject(const std::string& owner, const std::string& name, const std::string& targetOwner,
                   const std::string& targetName, Session& target, bool replace);

    // --- procedures (procedure.cpp) -----------------------------------------------------
    int InitializeProc(const std::string& name);
    std::string ProcText(int handle);
    int GetProcVariables(int handle, std::vector<std::string>& names);
    int SetProcVariable(int handle, const std::string& name, const std::string& value);
    int RunProc(int handle);
    void FreeProc(int handle);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace vyk::vykwin
