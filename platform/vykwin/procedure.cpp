// The session's procedures: small scripts of product commands kept in the catalogue.
//
// A procedure is lines of commands ("--" starts a comment):
//   RUN QUERY <name> [(&VAR=value, ...)]         runs a catalogue query, values passed bound
//   EXPORT DATA TO <file> [(FORMAT=CSV|TAB|HTML, HEADINGS=YES|NO)]   writes the last query's rows
//   SET GLOBAL (NAME=value, ...)                  sets global variables
// "&NAME" in a file name or value is the procedure's variable of that name, else the global
// variable; the program passes the output path as the global variable VRXQW_PROC_OUTPUT.
#include <algorithm>
#include <sstream>

#include "platform/vykwin/catalogue.h"
#include "platform/vykwin/engine_internal.h"

namespace vyk::vykwin {
namespace {

// Loads, fills and runs the procedures a session has open. InitializeProc fetches the text from
// the catalogue, collects its &NAME variables and files the result under a number, which the other
// methods take to find it again. SetProcVariable stores values that RunProc later puts into the
// commands. RunProc parses the whole text into Commands before it carries out the first, so a
// syntax error stops a script before it has any effect. During a run one query is current: RUN
// QUERY replaces it, EXPORT DATA TO writes its rows, and it is freed at the end.
struct Command {
    int line = 0;
    std::string verb;                                   // "RUN QUERY", "EXPORT DATA TO", "SET GLOBAL"
    std::string target;                                 // query name or file
    std::vector<std::pair<std::string, std::string>> options;
};

// The carriage return is trimmed as well, so text with Windows line ends parses the same. Blank
// input returns early, because substr throws when it is given npos as its start.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Removes one matching pair and trims only outside it, so blanks inside quotes survive. The size
// test keeps a lone quote from counting as both ends.
std::string Unquote(std::string s) {
    s = Trim(s);
    if (s.size() >= 2 && ((s.front() == '"' && s.back() == '"') || (s.front() == '\'' && s.back() == '\'')))
        s = s.substr(1, s.size() - 2);
    return s;
}

// Splits "A=1, B='x, y'" at commas outside quotes into name/value pairs.
std::vector<std::pair<std::string, std::string>> ParseOptions(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string part;
    char quote = 0;
    // A part without an equals sign is dropped silently, which also covers an empty list or a
    // trailing comma. Only the first equals sign divides: A=B=C gives A the value B=C.
    auto flush = [&] {
        const size_t eq = part.find('=');
        if (eq != std::string::npos) out.emplace_back(Trim(part.substr(0, eq)), Unquote(part.substr(eq + 1)));
        part.clear();
    };
    for (char c : body) {
        // Quotes stay in the part while it is collected, and Unquote takes them off in flush. In
        // A=1, B='x, y' only the first comma splits, giving A the value 1 and B the value x, y.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ',') {
            flush();
            continue;
        }
        part += c;
    }
    // The last pair has no comma behind it, so it is added here.
    flush();
    return out;
}

// Commands are appended as they are read, so after a failure the list still holds the lines before
// the bad one; go by the result, not by the list. &NAME is left in place, since RunProc fills it
// in.
bool ParseScript(const std::string& text, std::vector<Command>& commands, std::string& error) {
    std::istringstream lines(text);
    std::string raw;
    int number = 0;
    while (std::getline(lines, raw)) {
        // Counted before blank and comment lines are skipped, so the numbers in messages match the
        // stored text.
        ++number;
        std::string line = Trim(raw);
        if (line.empty() || line.rfind("--", 0) == 0) continue;
        Command c;
        c.line = number;
        // The upper-case copy serves only to recognise the verb. Target and options are cut from
        // the line as written, which keeps their case.
        const std::string upper = UpperAscii(line);
        for (const char* verb : {"RUN QUERY", "EXPORT DATA TO", "SET GLOBAL"})
            if (upper.rfind(verb, 0) == 0) c.verb = verb;
        if (c.verb.empty()) {
            error = "line " + std::to_string(number) + ": the command " + line + " is not known.";
            return false;
        }
        std::string rest = Trim(line.substr(c.verb.size()));
        // The option list is the last parenthesised part outside quotes.
        size_t open = std::string::npos;
        char quote = 0;
        // Stops at the first open parenthesis outside quotes, so a file name that contains one
        // must be quoted. In "a(1).csv" (FORMAT=TAB) the quoted one is passed over and the list
        // starts at the second.
        for (size_t i = 0; i < rest.size(); ++i) {
            if (quote) {
                if (rest[i] == quote) quote = 0;
            } else if (rest[i] == '"' || rest[i] == '\'') {
                quote = rest[i];
            } else if (rest[i] == '(') {
                open = i;
                break;
            }
        }
        if (open != std::string::npos) {
            // Without a closing parenthesis the list runs to the end of the line.
            const size_t close = rest.rfind(')');
            const std::string body = rest.substr(open + 1, close == std::string::npos || close < open ? std::string::npos
                                                                                                       : close - open - 1);
            c.options = ParseOptions(body);
            rest = Trim(rest.substr(0, open));
        }
        c.target = Unquote(rest);
        if (c.verb != "SET GLOBAL" && c.target.empty()) {
            error = "line " + std::to_string(number) + ": " + c.verb + " needs a name.";
            return false;
        }
        commands.push_back(c);
    }
    return true;
}

// Reads the raw text, so names in comment lines are listed too. Each name appears once, in upper
// case with its &, in order of first use: &from, &To and &FROM give &FROM and &TO.
std::vector<std::string> ProcVariables(const std::string& text) {
    std::vector<std::string> names;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&' || i + 1 >= text.size()) continue;
        size_t j = i + 1;
        // Bytes from 0x80 up count as letters, so UTF-8 names stay whole. The expand step in
        // RunProc uses the same rule; if the two differed, a listed name would not be the one
        // looked up.
        while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' ||
                                   static_cast<unsigned char>(text[j]) >= 0x80))
            ++j;
        if (j == i + 1) continue;
        std::string name(1, '&');
        name += UpperAscii(text.substr(i + 1, j - i - 1));
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        i = j - 1;
    }
    return names;
}

} // namespace

int Session::InitializeProc(const std::string& name) {
    Impl& s = *impl_;
    if (!s.RequireSignOn()) return -1;
    std::string error;
    const auto found = CatalogueStore(s.db, s.remote.get(), &s.statements).Find(name, kProcedures, &error);
    if (!found) {
        // An error text means the lookup itself failed; without one, the name is simply not in the
        // catalogue.
        if (!error.empty()) return s.FailDb(error);
        return s.Fail(kCodeNoObject, kErrorRequest, "The procedure " + name + " was not found on server " + s.server.name + ".",
                      "42704");
    }
    auto p = std::make_unique<Procedure>();
    p->name = found->owner + "." + found->name;
    p->text = found->text;
    p->variables = ProcVariables(p->text);
    // Queries and procedures share the handles 1 to 32767. This limit keeps at least one number
    // free, without which the search below would never end.
    if (s.queries.size() + s.procs.size() >= 32767)
        return s.Fail(kCodeBadArgument, kErrorRequest, "Too many queries and procedures are open; free some first.");
    int handle = s.nextHandle;
    while (s.queries.count(handle) || s.procs.count(handle)) handle = handle % 32767 + 1;
    // After 32767 the next number is 32767 % 32767 + 1, which is 1. Moving on each time keeps a
    // freed handle from being given out again at once.
    s.nextHandle = handle % 32767 + 1;
    p->handle = handle;
    s.procs[handle] = std::move(p);
    return handle;
}

std::string Session::ProcText(int handle) {
    Procedure* p = impl_->FindProc(handle);
    return p ? p->text : std::string();
}

int Session::GetProcVariables(int handle, std::vector<std::string>& names) {
    Procedure* p = impl_->FindProc(handle);
    if (!p) return -1;
    names = p->variables;
    return 0;
}

int Session::SetProcVariable(int handle, const std::string& name, const std::string& value) {
    Impl& s = *impl_;
    Procedure* p = s.FindProc(handle);
    if (!p) return -1;
    // The name may come with or without its & and in either case. The values are keyed without the
    // &, as expand looks them up, while the variables list keeps it.
    std::string key = UpperAscii(name);
    if (!key.empty() && key[0] == '&') key.erase(0, 1);
    if (std::find(p->variables.begin(), p->variables.end(), "&" + key) == p->variables.end())
        return s.Fail(kCodeNoValue, kErrorRequest, "The procedure " + p->name + " has no variable &" + key + ".");
    p->values[key] = value;
    return 0;
}

// Commands take effect one by one. When a later one fails, nothing here undoes the globals already
// set or the files already written.
int Session::RunProc(int handle) {
    Impl& s = *impl_;
    Procedure* p = s.FindProc(handle);
    if (!p) return -1;
    std::vector<Command> commands;
    std::string error;
    if (!ParseScript(p->text, commands, error))
        return s.Fail(kCodeProcedure, kErrorRequest, "The procedure " + p->name + " cannot run: " + error);
    // Expands &NAME from the procedure's values, then the global variables.
    std::string missing;
    // A value is inserted as it is and not scanned again, so an & inside it stays text. With DIR
    // set to out, &DIR/a.csv becomes out/a.csv. An & with no name after it is kept. The first name
    // without a value goes into missing, which callers must test before they use the result.
    auto expand = [&](const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            size_t j = i + 1;
            while (text[i] == '&' && j < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' ||
                    static_cast<unsigned char>(text[j]) >= 0x80))
                ++j;
            if (text[i] != '&' || j == i + 1) {
                out += text[i];
                continue;
            }
            const std::string key = UpperAscii(text.substr(i + 1, j - i - 1));
            const auto v = p->values.find(key);
            const auto g = s.globals.find(key);
            if (v != p->values.end()) out += v->second;
            else if (g != s.globals.end()) out += g->second;
            else if (missing.empty()) missing = key;
            i = j - 1;
        }
        return Unquote(out);
    };
    // The message is put together before Fail is entered, so the reason passed in may be the
    // session's own error text.
    auto fail = [&](const Command& c, const std::string& why) {
        return s.Fail(kCodeProcedure, kErrorRequest,
                      "The procedure " + p->name + " stopped at line " + std::to_string(c.line) + ": " + why);
    };
    int current = -1;
    // Frees the current query on every way out, early returns included. It holds a reference, so
    // it sees the handle as it is at the end and not the starting -1.
    struct FreeAtEnd {
        Session& session;
        int& handle;
        ~FreeAtEnd() {
            if (handle > 0) session.FreeQuery(handle);
        }
    } freeAtEnd{*this, current};
    for (const Command& c : commands) {
        const std::string target = expand(c.target);
        if (!missing.empty()) return fail(c, "no value was given for the variable &" + missing + ".");
        if (c.verb == "SET GLOBAL") {
            for (const auto& [name, value] : c.options) {
                const std::string v = expand(value);
                if (!missing.empty()) return fail(c, "no value was given for the variable &" + missing + ".");
                SetGlobalVariable(name, v);
            }
        } else if (c.verb == "RUN QUERY") {
            // The old query is freed before the new one is opened. If that fails, current holds a
            // negative number, which the clean-up leaves alone.
            if (current > 0) FreeQuery(current);
            current = InitializeQuery(1, target);
            if (current < 0) return fail(c, s.error.text);
            for (const auto& [name, value] : c.options) {
                const std::string v = expand(value);
                if (!missing.empty()) return fail(c, "no value was given for the variable &" + missing + ".");
                if (SetVariable(current, name, v) != 0) return fail(c, s.error.text);
            }
            if (Open(current, 0) != 0) return fail(c, s.error.text);
        } else {  // EXPORT DATA TO
            if (current < 0) return fail(c, "no query has run before the export.");
            std::string format = "CSV";
            bool headings = true;
            for (const auto& [name, value] : c.options) {
                const std::string key = UpperAscii(name);
                if (key == "FORMAT") format = UpperAscii(value);
                else if (key == "HEADINGS") headings = UpperAscii(value) != "NO";
            }
            int rc;
            if (format == "HTML") {
                rc = ExportHtml(current, target, headings);
            } else if (format == "CSV" || format == "TAB") {
                DelimitedOptions o;
                o.file = target;
                o.headings = headings;
                o.delimiter.assign(1, format == "TAB" ? '\t' : ',');
                o.schemaSection = false;
                rc = ExportDelimited(current, o);
            } else {
                return fail(c, "the export format " + format + " is not known.");
            }
            if (rc != 0) return fail(c, s.error.text);
        }
    }
    return 0;
}

void Session::FreeProc(int handle) { impl_->procs.erase(handle); }

} // namespace vyk::vykwin
