// The report benchmarks' floor: the query run by a bare loop over sqlite3_step that writes the bytes
// the product writes for the same rows (delimited text, an HTML report's cells, a formatted text
// report) through one buffer of 1 MiB, so the figures beside it show what the product spends beyond
// the engine itself.
//
//   report_bare_loop csv|html|text DATABASE SQL OUTPUT
//
// It knows the layouts only as far as the benchmarks' tables need (ASCII text, no DECIMAL columns,
// doubles that are whole or short decimals); the benchmarks compare its output with the product's
// byte for byte, so a difference shows at once. A formatted text report's column widths come from
// a first pass over the rows, so memory stays flat in the row count.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

class Writer {
public:
    explicit Writer(int fd) : fd_(fd) { buffer_.reserve(kSize + 4096); }
    std::string& Buffer() { return buffer_; }
    bool RowDone() { return buffer_.size() < kSize || Flush(); }
    bool Flush() {
        const char* p = buffer_.data();
        size_t left = buffer_.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, left);
            if (n <= 0) return false;
            p += n;
            left -= static_cast<size_t>(n);
        }
        buffer_.clear();
        return true;
    }

private:
    static constexpr size_t kSize = 1 << 20;
    int fd_;
    std::string buffer_;
};

// Doubles as their shortest digits (the same as "%.15g" for short decimals); with `wholePoint`,
// whole ones as "%.1f", as reports write them (delimited text writes 5 where a report writes 5.0).
void AppendValue(std::string& out, sqlite3_stmt* st, int c, bool wholePoint = true) {
    char buf[48];
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_NULL: return;
    case SQLITE_INTEGER:
        out.append(buf, std::to_chars(buf, buf + sizeof buf, static_cast<long long>(sqlite3_column_int64(st, c))).ptr);
        return;
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(st, c);
        char* end = nullptr;
        if (wholePoint && d == std::floor(d) && std::fabs(d) < 1e15) {
            end = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d)).ptr;
            *end++ = '.';
            *end++ = '0';
        } else {
            end = std::to_chars(buf, buf + sizeof buf, d).ptr;
        }
        out.append(buf, end);
        return;
    }
    default:
        out.append(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), static_cast<size_t>(sqlite3_column_bytes(st, c)));
    }
}

std::string_view Cell(sqlite3_stmt* st, int c, std::string& scratch) {
    const int type = sqlite3_column_type(st, c);
    if (type == SQLITE_TEXT)
        return {reinterpret_cast<const char*>(sqlite3_column_text(st, c)), static_cast<size_t>(sqlite3_column_bytes(st, c))};
    scratch.clear();
    AppendValue(scratch, st, c);
    return scratch;
}

bool Numeric(sqlite3_stmt* st, int c) {
    const char* declared = sqlite3_column_decltype(st, c);
    const std::string_view d = declared ? declared : "";
    return d.find("INT") != std::string_view::npos || d.find("DOUBLE") != std::string_view::npos;
}

std::string RowCount(long rows) { return std::to_string(rows) + (rows == 1 ? " row" : " rows"); }

bool Csv(sqlite3_stmt* st, Writer& w) {
    std::string& out = w.Buffer();
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) (out += c ? ",\"" : "\"") += std::string(sqlite3_column_name(st, c)) + "\"";
    out += "\r\n";
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            if (c) out += ',';
            if (sqlite3_column_type(st, c) != SQLITE_TEXT) {
                AppendValue(out, st, c, false);
                continue;
            }
            out += '"';
            AppendValue(out, st, c);
            out += '"';
        }
        out += "\r\n";
        if (!w.RowDone()) return false;
    }
    return true;
}

bool Html(sqlite3_stmt* st, Writer& w) {
    std::string& out = w.Buffer();
    const int n = sqlite3_column_count(st);
    out += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title></title></head><body>\n<table border=\"1\">\n<tr>";
    std::vector<const char*> open(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        out += std::string("<th>") + sqlite3_column_name(st, c) + "</th>";
        open[static_cast<size_t>(c)] = Numeric(st, c) ? "<td align=\"right\">" : "<td>";
    }
    out += "</tr>\n";
    long rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        out += "<tr>";
        for (int c = 0; c < n; ++c) {
            out += open[static_cast<size_t>(c)];
            AppendValue(out, st, c);
            out += "</td>";
        }
        out += "</tr>\n";
        ++rows;
        if (!w.RowDone()) return false;
    }
    out += "</table>\n<p>" + RowCount(rows) + "</p>\n</body></html>\n";
    return true;
}

void Fitted(std::string& out, std::string_view s, size_t width, bool right) {
    const size_t pad = width - std::min(width, s.size());
    if (right) out.append(pad, ' ');
    out.append(s.substr(0, width));
    if (!right) out.append(pad, ' ');
}

bool Text(sqlite3_stmt* st, Writer& w) {
    std::string& out = w.Buffer();
    const int n = sqlite3_column_count(st);
    std::vector<size_t> width(static_cast<size_t>(n));
    std::vector<bool> right(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        width[static_cast<size_t>(c)] = std::strlen(sqlite3_column_name(st, c));
        right[static_cast<size_t>(c)] = Numeric(st, c);
    }
    std::string scratch;
    // An expression's column declares no type: what its first row holds decides, as the benchmarks'
    // small report needs.
    bool first = true;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            width[static_cast<size_t>(c)] = std::max(width[static_cast<size_t>(c)], Cell(st, c, scratch).size());
            const int type = sqlite3_column_type(st, c);
            if (first && !sqlite3_column_decltype(st, c)) right[static_cast<size_t>(c)] = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
        }
        first = false;
    }
    for (size_t& x : width) x = std::min<size_t>(x, 60);
    sqlite3_reset(st);
    for (int c = 0; c < n; ++c) {
        if (c) out += "  ";
        Fitted(out, sqlite3_column_name(st, c), width[static_cast<size_t>(c)], right[static_cast<size_t>(c)]);
    }
    out += "\r\n";
    for (int c = 0; c < n; ++c) (c ? out += "  " : out).append(width[static_cast<size_t>(c)], '-');
    out += "\r\n";
    long rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            if (c) out += "  ";
            Fitted(out, Cell(st, c, scratch), width[static_cast<size_t>(c)], right[static_cast<size_t>(c)]);
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += "\r\n";
        ++rows;
        if (!w.RowDone()) return false;
    }
    out += "\r\n" + RowCount(rows) + "\r\n";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s csv|html|text DATABASE SQL OUTPUT\n", argv[0]);
        return 2;
    }
    const std::string_view format = argv[1];
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, argv[3], -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", argv[0], sqlite3_errmsg(db));
        return 1;
    }
    const int fd = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(argv[4]);
        return 1;
    }
    Writer w(fd);
    const bool ok = format == "csv" ? Csv(st, w) : format == "html" ? Html(st, w) : format == "text" && Text(st, w);
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (!ok || !w.Flush() || ::close(fd) != 0) {
        std::fprintf(stderr, "%s: the rows could not be written to %s\n", argv[0], argv[4]);
        return 1;
    }
    return 0;
}
