// FD:OCA descriptions and data of a remote DRDA server read into the engine's values (see remote_fdoca.h).
#include "platform/vykwin/remote_fdoca.h"

#include <cstring>

#include "platform/kvccsmgr/ccsid.h"

namespace vyk::vykwin::remote {
namespace {

// Turns the bytes a DRDA server sends into engine values, and engine values into the bytes of a
// statement's input. A Reader walks one buffer with a cursor, and its getters return false when
// too few bytes are left. ReadQueryDescriptor yields the fields of a result, and ReadRow decodes
// each row against that list through DecodeField, rewinding when it reports a row as incomplete.
// ReadRow leaves a placeholder for a large object, whose separate data TakeLob converts. Input
// needs EncodeInputDescriptor and EncodeInputRow called with the same values, because the row
// carries no types.
bool Fault(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

// The bytes 01 02 give 258 when the high byte comes first and 513 when the low byte does. The
// second loop walks from the last byte down, and its test before the decrement keeps the unsigned
// index from wrapping.
std::uint64_t Unsigned(std::string_view b, bool bigEndian) {
    std::uint64_t v = 0;
    if (bigEndian)
        for (unsigned char c : b) v = v << 8 | c;
    else
        for (size_t i = b.size(); i-- > 0;) v = v << 8 | static_cast<unsigned char>(b[i]);
    return v;
}

// The ISO text of a server's time ("hh.mm.ss" or "hh:mm:ss") and timestamp
// ("yyyy-mm-dd-hh.mm.ss.nnnnnn[nnn]"), as the embedded server keeps them.
std::string IsoTime(std::string t) {
    // "13.45.10" becomes "13:45:10"; a text that has colons already passes unchanged. The size is
    // tested first because the positions are indexed directly.
    if (t.size() >= 8 && t[2] == '.' && t[5] == '.') t[2] = t[5] = ':';
    return t;
}

std::string IsoTimestamp(std::string t) {
    // "2024-01-31-13.45.10.123456" becomes "2024-01-31 13:45:10.123456". That form has 26
    // characters, so one with nanoseconds has 29, the length tested below.
    if (t.size() >= 19 && t[10] == '-') {
        t[10] = ' ';
        if (t[13] == '.') t[13] = ':';
        if (t[16] == '.') t[16] = ':';
    }
    // Nanoseconds the server adds beyond microseconds are dropped when they are zeros.
    if (t.size() == 29 && t.compare(26, 3, "000") == 0) t.resize(26);
    return t;
}

// Packed decimal digits into a value: a whole number when the fraction is zero and it fits, else
// a double while 15 digits hold it exactly enough, else the text. The embedded server's numeric
// columns keep values the same way, so exports read alike.
bool DecodeDecimal(std::string_view b, int precision, int scale, Value& out, std::string* error) {
    // Each byte holds two digits, except the last, which holds one digit and the sign. The bytes
    // 12 34 5C with precision 5 and scale 2 give the digits 12345, whole part 123 and fraction 45,
    // and so the double 123.45.
    std::string digits;
    for (size_t i = 0; i < b.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        const int hi = c >> 4, lo = c & 15;
        if (hi > 9) return Fault(error, "A decimal value from the server is not packed decimal.");
        digits += static_cast<char>('0' + hi);
        if (i + 1 < b.size()) {
            if (lo > 9) return Fault(error, "A decimal value from the server is not packed decimal.");
            digits += static_cast<char>('0' + lo);
        } else if (lo < 10) {
            return Fault(error, "A decimal value from the server has no sign.");
        }
    }
    // The sign nibbles D and B are negative and the other four positive. The view has at least one
    // byte, because DecodeField asks for precision / 2 + 1 of them.
    const bool negative = (static_cast<unsigned char>(b.back()) & 15) == 0x0D ||
                          (static_cast<unsigned char>(b.back()) & 15) == 0x0B;
    // An even precision leaves a padding digit in front: precision 4 takes three bytes, which hold
    // five digits, and the first is dropped.
    if (static_cast<int>(digits.size()) > precision) digits.erase(0, digits.size() - static_cast<size_t>(precision));
    // The digits now number exactly the precision, so this check keeps the subtraction below from
    // going under zero.
    if (scale > precision || scale < 0) return Fault(error, "A decimal value from the server has a bad scale.");
    std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(scale));
    std::string fraction = digits.substr(digits.size() - static_cast<size_t>(scale));
    // A whole part of zeros alone becomes empty: the search then finds nothing, and the minimum
    // turns that into the full length.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    const bool zeroFraction = fraction.find_first_not_of('0') == std::string::npos;
    // Eighteen digits always fit a signed 64-bit integer; nineteen may not. An empty whole part
    // leaves the value 0.
    if (zeroFraction && whole.size() <= 18) {
        std::int64_t v = 0;
        for (char c : whole) v = v * 10 + (c - '0');
        out = negative ? -v : v;
        return true;
    }
    // The zero put back here makes a value below one read "0.5" rather than ".5".
    std::string text = (negative ? "-" : "") + (whole.empty() ? std::string("0") : whole);
    if (!zeroFraction) text += "." + fraction;
    // The count includes the fraction's trailing zeros but not the sign. A value of 16 digits or
    // more stays text, so no digit is lost to rounding.
    if (whole.size() + fraction.size() <= 15) out = std::stod(text);
    else out = text;
    return true;
}

// The low bit marks a nullable field and is masked off, so 0x03 is known as 0x02 is. A type added
// here also needs a case in DecodeField, unless ReadRow takes it as a large object.
bool IsKnownType(std::uint8_t t) {
    switch (t & 0xFE) {
    case 0x02: case 0x04: case 0x16: case 0x0A: case 0x0C: case 0x0E: case 0x20: case 0x22: case 0x24:
    case 0x26: case 0x28: case 0x2A: case 0x30: case 0x32: case 0x34: case 0x36: case 0x38: case 0x3A:
    case 0x3C: case 0x3E: case 0x40: case 0xBE:
    case 0xC8: case 0xCA: case 0xCC: case 0xCE:   // large objects, their data externalized
    case 0x50: case 0x52: case 0x54:              // their locators
        return true;
    default:
        return false;
    }
}

// Writes the low bytes of the value, highest first: 258 in two bytes is 01 02.
void PutBig(std::string& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}


// A row's fields as an FD:OCA descriptor: the group data array in pieces of at most 84 fields,
// then the row layout of the one row.
std::string GroupDescriptor(const std::string& fields) {
    // A field takes three bytes, so 84 of them are 252, and with the three header bytes 255, the
    // most the one-byte length can say. A hundred fields make a first piece of length 255 and a
    // continuation of length 50. No fields at all still give the bare header.
    std::string out;
    for (size_t i = 0; i < fields.size() || (i == 0 && fields.empty()); i += 84 * 3) {
        const std::string piece = fields.substr(i, 84 * 3);
        if (i == 0) {
            out += static_cast<char>(piece.size() + 3);
            out += "\x76\xD0";
        } else {
            out += static_cast<char>(piece.size() + 2);
            out += '\x7F';
        }
        out += piece;
        if (fields.empty()) break;
    }
    // The length is passed explicitly because the literal contains a zero byte, where a plain C
    // string would end.
    out += std::string("\x06\x71\xE4\xD0\x00\x01", 6);
    return out;
}

} // namespace

bool Reader::Byte(std::uint8_t& out) {
    if (Left() < 1) return false;
    out = static_cast<std::uint8_t>(bytes_[at_++]);
    return true;
}

// The integer getters follow the byte order of the server's data format; the cast of the unsigned
// value brings back the sign.
bool Reader::Int16(std::int16_t& out) {
    std::string_view b;
    if (!Bytes(2, b)) return false;
    out = static_cast<std::int16_t>(Unsigned(b, format_.bigEndian));
    return true;
}

bool Reader::Int32(std::int32_t& out) {
    std::string_view b;
    if (!Bytes(4, b)) return false;
    out = static_cast<std::int32_t>(Unsigned(b, format_.bigEndian));
    return true;
}

bool Reader::Int64(std::int64_t& out) {
    std::string_view b;
    if (!Bytes(8, b)) return false;
    out = static_cast<std::int64_t>(Unsigned(b, format_.bigEndian));
    return true;
}

// The result is a view into the reader's buffer, so it must be used or copied while that buffer
// lives. A failed call leaves the cursor where it was.
bool Reader::Bytes(size_t n, std::string_view& out) {
    if (Left() < n) return false;
    out = bytes_.substr(at_, n);
    at_ += n;
    return true;
}

// The two length bytes are read high byte first whatever the format's byte order, so 00 03 is
// followed by three bytes.
bool Reader::Varying(std::string_view& out) {
    std::string_view len;
    if (!Bytes(2, len)) return false;
    return Bytes(static_cast<size_t>(Unsigned(len, true)), out);
}

std::optional<std::string> ToUtf8(std::string_view bytes, std::uint16_t ccsid) {
    // CCSID 1208 is UTF-8 already, so the bytes are copied as they are, without a check that they
    // are well formed.
    if (ccsid == 1208 || bytes.empty()) return std::string(bytes);
    try {
        const auto out = vyk::ccsid::Translate(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), ccsid, 1208);
        return std::string(out.begin(), out.end());
    } catch (CException* e) {
        // The exception arrives as a pointer, and the catcher has to release it. Callers choose
        // what an untranslatable text means: column names fall back to the raw bytes, column
        // values fail.
        e->Delete();
        return std::nullopt;
    }
}

// True with an empty result means the server sent a null SQLCA, its usual sign that there is
// nothing to report. False means the bytes ran out.
bool ReadSqlca(Reader& in, std::optional<Sqlca>& out) {
    out.reset();
    std::uint8_t indicator = 0;
    if (!in.Byte(indicator)) return false;
    if (indicator == 0xFF) return true;
    Sqlca ca;
    std::string_view state, proc;
    if (!in.Int32(ca.sqlCode) || !in.Bytes(5, state) || !in.Bytes(8, proc)) return false;
    ca.sqlState.assign(state);
    ca.errProc.assign(proc);
    std::uint8_t extension = 0xFF;
    if (!in.Byte(extension)) return false;
    if (extension != 0xFF) {
        for (auto& d : ca.errd)
            if (!in.Int32(d)) return false;
        std::string_view warn, rdb, mixed, single;
        if (!in.Bytes(11, warn) || !in.Varying(rdb) || !in.Varying(mixed) || !in.Varying(single)) return false;
        // The copy takes the size of the target, which must therefore not exceed the 11 bytes
        // read.
        std::memcpy(ca.warn, warn.data(), sizeof ca.warn);
        ca.rdbName.assign(rdb);
        // The message tokens come as mixed or single-byte text, whichever the server filled.
        ca.tokens = !mixed.empty() ? ToUtf8(mixed, 1208).value_or(std::string(mixed)) : std::string(single);
    }
    // The diagnostics group of the SQLCA (its null indicator when the server has none).
    std::uint8_t diagnostics = 0xFF;
    // The byte is only peeked at: 0xFF is consumed as a null group, and any other value is put
    // back. ReadRow depends on this, since its data group indicator 0x00 may come right after the
    // SQLCA.
    if (in.Left() > 0) {
        const size_t at = in.Offset();
        if (!in.Byte(diagnostics)) return false;
        if (diagnostics != 0xFF) in.Seek(at);  // not a diagnostics indicator: leave it to the caller
    }
    out = std::move(ca);
    return true;
}

// The parts are read strictly in wire order: SQLCA, optional header, column count, then the
// columns. Values of no interest are read too, because only their lengths show where the next part
// starts. On failure the list may hold the columns read so far.
bool ReadSqldard(std::string_view bytes, const DataFormat& format, std::optional<Sqlca>& sqlca,
                 std::vector<ColumnInfo>& columns, std::string* error) {
    Reader in(bytes, format);
    columns.clear();
    const char* shortData = "The server's description of the statement is cut short.";
    if (!ReadSqlca(in, sqlca)) return Fault(error, shortData);
    std::uint8_t header = 0xFF;
    if (!in.Byte(header)) return Fault(error, shortData);
    if (header != 0xFF) {
        std::int16_t skip;
        std::string_view v;
        for (int i = 0; i < 6; ++i)
            if (!in.Int16(skip)) return Fault(error, shortData);
        for (int i = 0; i < 3; ++i)
            if (!in.Varying(v)) return Fault(error, shortData);
    }
    std::int16_t count = 0;
    // A negative count is refused here; the loop would otherwise quietly return no columns.
    if (!in.Int16(count) || count < 0) return Fault(error, shortData);
    for (int c = 0; c < count; ++c) {
        ColumnInfo col;
        std::int16_t precision, scale, type;
        std::string_view ccsid;
        if (!in.Int16(precision) || !in.Int16(scale) || !in.Int64(col.length) || !in.Int16(type) || !in.Bytes(2, ccsid))
            return Fault(error, shortData);
        col.precision = precision;
        col.scale = scale;
        // Going through the unsigned type keeps a value with the high bit set from becoming
        // negative.
        col.sqlType = static_cast<std::uint16_t>(type);
        col.ccsid = static_cast<int>(Unsigned(ccsid, true));
        std::uint8_t optional = 0xFF;
        if (!in.Byte(optional)) return Fault(error, shortData);
        // Without this group the column keeps an empty name.
        if (optional != 0xFF) {
            std::int16_t unnamed;
            std::string_view nameMixed, nameSingle, v;
            if (!in.Int16(unnamed) || !in.Varying(nameMixed) || !in.Varying(nameSingle)) return Fault(error, shortData);
            for (int i = 0; i < 4; ++i)  // label and comments, mixed and single
                if (!in.Varying(v)) return Fault(error, shortData);
            // The mixed-byte name wins when the server filled both. A name that does not translate
            // is kept as raw bytes, so it cannot make the whole description fail.
            col.name = !nameMixed.empty() ? ToUtf8(nameMixed, format.ccsidMixed).value_or(std::string(nameMixed))
                                          : ToUtf8(nameSingle, format.ccsidSingle).value_or(std::string(nameSingle));
            std::uint8_t udt = 0xFF;
            if (!in.Byte(udt)) return Fault(error, shortData);
            if (udt != 0xFF) {
                std::int32_t xtype;
                if (!in.Int32(xtype)) return Fault(error, shortData);
                for (int i = 0; i < 5; ++i)
                    if (!in.Varying(v)) return Fault(error, shortData);
            }
            std::uint8_t extended = 0xFF;
            if (!in.Byte(extended)) return Fault(error, shortData);
            if (extended != 0xFF) {
                for (int i = 0; i < 4; ++i)
                    if (!in.Int16(unnamed)) return Fault(error, shortData);
                for (int i = 0; i < 9; ++i)
                    if (!in.Varying(v)) return Fault(error, shortData);
            }
        }
        columns.push_back(std::move(col));
    }
    return true;
}

// The descriptor is a chain of triplets, each starting with its own length and a kind byte. For 09
// 76 D0 03 00 04 02 00 04 the result is two fields, a nullable type 0x03 and a type 0x02, both of
// length 4. Triplets ahead of the first group are stepped over.
bool ReadQueryDescriptor(std::string_view bytes, std::vector<Field>& fields, std::string* error) {
    fields.clear();
    size_t at = 0;
    bool inGroup = false, done = false;
    while (at < bytes.size() && !done) {
        const size_t len = static_cast<unsigned char>(bytes[at]);
        // A length under 3 is refused because a zero would keep the loop in place; the second test
        // keeps the reads below inside the buffer.
        if (len < 3 || at + len > bytes.size()) return Fault(error, "The server's query descriptor is malformed.");
        const std::uint8_t kind = static_cast<std::uint8_t>(bytes[at + 1]);
        // The row's fields are the first group data array (and its continuations); the row layout
        // triplets after it put the communication area before them, as every DRDA row has it.
        if (kind == 0x76 && !inGroup) {
            inGroup = true;
        } else if (kind == 0x7F && inGroup) {
            // a continuation of the same group
        } else if (inGroup) {
            done = true;
            continue;
        }
        if (inGroup) {
            // A group header has three bytes, a continuation only two; what follows must divide
            // into fields of three bytes each.
            const size_t first = at + (kind == 0x76 ? 3 : 2);
            if ((at + len - first) % 3 != 0) return Fault(error, "The server's query descriptor is malformed.");
            for (size_t p = first; p < at + len; p += 3) {
                Field f;
                f.type = static_cast<std::uint8_t>(bytes[p]);
                f.length = static_cast<std::uint16_t>(Unsigned(bytes.substr(p + 1, 2), true));
                // Refused before any row is read: without knowing the type, DecodeField could not
                // tell how many bytes to take, and the columns after it would be lost too.
                if (!IsKnownType(f.type)) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "0x%02X", f.type);
                    return Fault(error, std::string("The server sends a column of FD:OCA type ") + hex +
                                            ", which this product does not read.");
                }
                fields.push_back(f);
            }
        }
        at += len;
    }
    if (!inGroup) return Fault(error, "The server's query descriptor names no columns.");
    return true;
}

// Decodes a value that is present; ReadRow has already consumed the null indicator, so the type's
// low bit is ignored here.
bool DecodeField(Reader& in, const Field& field, const DataFormat& format, Value& out, std::string* error) {
    const char* shortData = "A row from the server is cut short.";
    std::string_view b;
    auto text = [&](std::string_view bytes, std::uint16_t ccsid) {
        auto utf8 = ToUtf8(bytes, ccsid);
        if (!utf8) return Fault(error, "Text from the server does not translate from CCSID " + std::to_string(ccsid) + ".");
        out = std::move(*utf8);
        return true;
    };
    switch (field.type & 0xFE) {
    case 0x02: {
        std::int32_t v;
        if (!in.Int32(v)) return Fault(error, shortData);
        out = static_cast<std::int64_t>(v);
        return true;
    }
    case 0x04: {
        std::int16_t v;
        if (!in.Int16(v)) return Fault(error, shortData);
        out = static_cast<std::int64_t>(v);
        return true;
    }
    case 0x16: {
        std::int64_t v;
        if (!in.Int64(v)) return Fault(error, shortData);
        out = v;
        return true;
    }
    case 0x0A: {
        if (!in.Bytes(8, b)) return Fault(error, shortData);
        // The bytes are first put into an integer in the server's order, then copied bit by bit
        // into the double, which makes the result independent of the local byte order.
        const std::uint64_t bits = Unsigned(b, format.bigEndian);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        out = d;
        return true;
    }
    case 0x0C: {
        if (!in.Bytes(4, b)) return Fault(error, shortData);
        const std::uint32_t bits = static_cast<std::uint32_t>(Unsigned(b, format.bigEndian));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        out = static_cast<double>(f);
        return true;
    }
    case 0x0E: {
        // A decimal's length field holds two numbers: 0x0502 is precision 5 and scale 2.
        const int precision = field.length >> 8, scale = field.length & 0xFF;
        if (precision < 1 || precision > 63) return Fault(error, "A decimal column from the server has a bad precision.");
        // Half the precision plus one covers the digits and the sign: 3 bytes for precision 5, and
        // 32 for the largest, 63.
        if (!in.Bytes(static_cast<size_t>(precision / 2 + 1), b)) return Fault(error, shortData);
        return DecodeDecimal(b, precision, scale, out, error);
    }
    case 0xBE: {
        std::uint8_t v;
        if (!in.Byte(v)) return Fault(error, shortData);
        out = static_cast<std::int64_t>(v != 0);
        return true;
    }
    case 0x20: case 0x22: case 0x24: case 0x30:
        if (!in.Bytes(field.length, b)) return Fault(error, shortData);
        if (!text(b, format.ccsidSingle)) return false;
        // The lambda has just stored a string, so the get cannot throw. The other types of this
        // group keep the server's text as it came.
        if ((field.type & 0xFE) == 0x22) out = IsoTime(std::get<std::string>(out));
        if ((field.type & 0xFE) == 0x24) out = IsoTimestamp(std::get<std::string>(out));
        return true;
    case 0x3C:
        if (!in.Bytes(field.length, b)) return Fault(error, shortData);
        return text(b, format.ccsidMixed);
    case 0x36:
        // Double-byte lengths count characters, so a length of 10 means 20 bytes; the varying
        // forms below double their prefix in the same way.
        if (!in.Bytes(static_cast<size_t>(field.length) * 2, b)) return Fault(error, shortData);
        return text(b, format.ccsidDouble);
    case 0x32: case 0x34:
        if (!in.Varying(b)) return Fault(error, shortData);
        return text(b, format.ccsidSingle);
    case 0x3E: case 0x40:
        if (!in.Varying(b)) return Fault(error, shortData);
        return text(b, format.ccsidMixed);
    case 0x38: case 0x3A: {
        std::string_view len;
        if (!in.Bytes(2, len) || !in.Bytes(static_cast<size_t>(Unsigned(len, true)) * 2, b)) return Fault(error, shortData);
        return text(b, format.ccsidDouble);
    }
    case 0x26:
        if (!in.Bytes(field.length, b)) return Fault(error, shortData);
        // Binary data goes into the string untranslated, zero bytes included.
        out = std::string(b);
        return true;
    case 0x28: case 0x2A:
        if (!in.Varying(b)) return Fault(error, shortData);
        out = std::string(b);
        return true;
    case 0x50: case 0x52: case 0x54: {
        std::int32_t v;
        if (!in.Int32(v)) return Fault(error, shortData);
        // A locator is handed on as a plain number, not as the object it refers to.
        out = static_cast<std::int64_t>(v);
        return true;
    }
    default:
        return Fault(error, "A column from the server has a type this product does not read.");
    }
}

RowResult ReadRow(Reader& in, const std::vector<Field>& fields, const DataFormat& format, std::vector<Value>& row,
                  std::optional<Sqlca>& sqlca, std::string* error, std::vector<size_t>* externalized) {
    const size_t start = in.Offset();
    if (externalized) externalized->clear();
    // Going back to the row's first byte lets the caller join the next block to the rest and read
    // the row again from its SQLCA.
    auto incomplete = [&] {
        in.Seek(start);
        return RowResult::kIncomplete;
    };
    if (in.Left() == 0) return RowResult::kIncomplete;
    if (!ReadSqlca(in, sqlca)) return incomplete();
    std::uint8_t group = 0;
    if (!in.Byte(group)) {
        // An SQLCA at the very end of the block with no data group behind it ends the data.
        if (sqlca) return RowResult::kEnd;
        return incomplete();
    }
    if (group == 0xFF) {
        // A null data group after an SQLCA ends the data; without one it is a row whose columns
        // are all null.
        if (sqlca) return RowResult::kEnd;
        row.assign(fields.size(), std::monostate{});
        return RowResult::kRow;
    }
    // A negative code is an error and 100 means no more rows. Other positive codes are warnings,
    // and their row is still read. The step back leaves the group indicator unread.
    if (sqlca && sqlca->sqlCode != 0 && (sqlca->sqlCode < 0 || sqlca->sqlCode == 100)) {
        in.Seek(in.Offset() - 1);
        return RowResult::kEnd;
    }
    row.clear();
    row.reserve(fields.size());
    for (const Field& f : fields) {
        // Only nullable fields, those with an odd type, have an indicator byte. One of 0x80 or
        // above means null, and no data follows it.
        if (f.type & 1) {
            std::uint8_t indicator;
            if (!in.Byte(indicator)) return incomplete();
            if (indicator >= 0x80) {
                row.emplace_back(std::monostate{});
                continue;
            }
        }
        // The low 15 bits of the length field give the width of the length in the row: 0x8008
        // means 8 bytes. More than 8 would not fit the 64-bit number.
        if (f.IsLob()) {
            // The row holds the object's length; a value that is not empty follows as an EXTDTA.
            const size_t width = f.length & 0x7FFF;
            std::string_view len;
            if (width == 0 || width > 8) {
                if (error) *error = "A large object column from the server has a bad length field.";
                return RowResult::kBad;
            }
            if (!in.Bytes(width, len)) return incomplete();
            // A set high bit means the server does not give the length, so the object is treated
            // as not empty and its data is expected.
            const bool unknown = (static_cast<unsigned char>(len[0]) & 0x80) != 0;
            if (unknown || Unsigned(len, true) != 0) {
                if (externalized == nullptr) {
                    if (error) *error = "A large object from the server has nowhere to go.";
                    return RowResult::kBad;
                }
                // Taken before the placeholder is added, so the size is this column's own index,
                // by which the caller can match the data to its column.
                externalized->push_back(row.size());
            }
            row.emplace_back(std::string());
            continue;
        }
        Value v;
        std::string why;
        const size_t at = in.Offset();
        if (!DecodeField(in, f, format, v, &why)) {
            if (in.Left() == 0 || in.Offset() == at) {
                // Ran out of bytes: the row goes on in the next block.
                if (why.find("cut short") != std::string::npos) return incomplete();
            }
            if (error) *error = why;
            return RowResult::kBad;
        }
        row.push_back(std::move(v));
    }
    return RowResult::kRow;
}

Field LobInsteadOfLocator(const Field& field) {
    if (!field.IsLocator()) return field;
    Field out;
    // The nullable bit is carried over: locator 0x53 becomes 0xCF, so the null indicator is still
    // read.
    const std::uint8_t nullable = field.type & 1;
    switch (field.type & 0xFE) {
    case 0x50: out.type = 0xC8; break;   // binary
    case 0x52: out.type = 0xCE; break;   // mixed-byte text
    default: out.type = 0xCC; break;     // double-byte text
    }
    out.type |= nullable;
    out.length = 0x8008;   // the object's length in 8 bytes
    return out;
}

// Binary objects would fall to the mixed CCSID too, but TakeLob returns them before it asks.
std::uint16_t LobCcsid(const Field& field, const DataFormat& format) {
    return (field.type & 0xFE) == 0xCA   ? format.ccsidSingle
           : (field.type & 0xFE) == 0xCC ? format.ccsidDouble
                                         : format.ccsidMixed;
}

// The data is taken over by move, so a large object is not copied when it needs no translation. An
// empty buffer is a valid empty value for a field that is not nullable.
bool TakeLob(std::string&& data, const Field& field, const DataFormat& format, Value& value, std::string* error) {
    if (field.type & 1) {
        // A nullable field's data starts with its null indicator.
        if (data.empty()) return Fault(error, "A large object from the server is cut short.");
        if (static_cast<unsigned char>(data[0]) >= 0x80) {
            value = std::monostate{};
            return true;
        }
        // The indicator is removed before the bytes are used, or it would become the value's first
        // character.
        data.erase(0, 1);
    }
    if (field.IsBinaryLob()) {
        value = std::move(data);
        return true;
    }
    const std::uint16_t ccsid = LobCcsid(field, format);
    // ToUtf8 would return the same text, but as a second copy.
    if (ccsid == 1208) {
        value = std::move(data);
        return true;
    }
    auto utf8 = ToUtf8(data, ccsid);
    if (!utf8) return Fault(error, "Text from the server does not translate from CCSID " + std::to_string(ccsid) + ".");
    value = std::move(*utf8);
    return true;
}

std::string EncodeOverrideDescriptor(const std::vector<Field>& fields) {
    std::string triplets;
    for (const Field& f : fields) {
        // Three bytes per field, type then length, in the order of the result's columns, since the
        // descriptor carries no names.
        triplets += static_cast<char>(f.type);
        PutBig(triplets, f.length, 2);
    }
    return GroupDescriptor(triplets);
}

std::string EncodeInputDescriptor(const std::vector<Value>& values) {
    std::string fields;
    for (const Value& v : values) {
        // The types are the nullable (odd) forms, because EncodeInputRow writes an indicator
        // before every value. A null has no type of its own and is described as varying text.
        if (std::holds_alternative<std::int64_t>(v)) {
            fields += '\x17';
            PutBig(fields, 8, 2);
        } else if (std::holds_alternative<double>(v)) {
            fields += '\x0B';
            PutBig(fields, 8, 2);
        } else {
            fields += '\x3F';
            PutBig(fields, 32767, 2);
        }
    }
    return GroupDescriptor(fields);
}

std::string EncodeInputRow(const std::vector<Value>& values) {
    // Integers and doubles are written high byte first. The values 5 and null give 00 for the row,
    // then 00 and eight bytes ending in 05, then FF.
    std::string out(1, '\0');  // the row's indicator: the data group is present
    for (const Value& v : values) {
        if (std::holds_alternative<std::monostate>(v)) {
            // Nothing follows the indicator of a null, not even a length.
            out += '\xFF';
            continue;
        }
        out += '\0';
        if (const auto* i = std::get_if<std::int64_t>(&v)) {
            PutBig(out, static_cast<std::uint64_t>(*i), 8);
        } else if (const auto* d = std::get_if<double>(&v)) {
            std::uint64_t bits;
            std::memcpy(&bits, d, sizeof bits);
            PutBig(out, bits, 8);
        } else {
            const std::string& s = std::get<std::string>(v);
            PutBig(out, s.size(), 2);
            out += s;
        }
    }
    return out;
}

} // namespace vyk::vykwin::remote
