// Reading the FD:OCA data a remote DRDA server answers with: the SQL communication area (SQLCARD
// and the SQLCA of a row), the statement's description (SQLDARD), the query's descriptor (QRYDSC)
// and its rows (QRYDTA), turned into the engine's values.
//
// Part of the query product stand-in's remote back end. Pure functions over bytes, no state, safe
// on any thread. Every length is checked against the bytes at hand: short or malformed data is a
// failure with a reason, never an over-read. Character data are translated from the server's
// CCSIDs to UTF-8 through KVCCSMGR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vykwin/engine.h"
#include "platform/vykwin/remote_back_end.h"

namespace vyk::vykwin::remote {

// How the server writes numbers and text (its type definition and CCSIDs from ACCRDBRM).
struct DataFormat {
    bool bigEndian = true;
    std::uint16_t ccsidSingle = 1208;
    std::uint16_t ccsidMixed = 1208;
    std::uint16_t ccsidDouble = 1200;
};

// One SQLCA: absent when the server sent its null indicator.
struct Sqlca {
    std::int32_t sqlCode = 0;
    std::string sqlState = "00000";
    std::string errProc;
    std::int32_t errd[6] = {};
    char warn[11] = {};
    std::string rdbName;
    std::string tokens;   // SQLERRMC in UTF-8, the tokens apart by the server's delimiter
};

// A field of a row as the query descriptor gives it: its FD:OCA type and length (for a
// decimal, precision in the high and scale in the low byte).
struct Field {
    std::uint8_t type = 0;
    std::uint16_t length = 0;
    // A large object whose value follows the rows as externalized data (EXTDTA): in the row it
    // holds only its length, in (length & 0x7FFF) bytes, zero for an empty value.
    bool IsLob() const { return (type & 0xF8) == 0xC8; }
    bool IsBinaryLob() const { return (type & 0xFE) == 0xC8; }
    // A locator: a number that stands for a large object on the server while the unit of work lasts.
    bool IsLocator() const { return (type & 0xFE) >= 0x50 && (type & 0xFE) <= 0x54; }
};

// The same field as its large object's bytes, when it is a locator (the type an output override
// asks the server for); any other field as it is.
Field LobInsteadOfLocator(const Field& field);

// Cursor over received bytes; every read checks what is left.
class Reader {
public:
    Reader(std::string_view bytes, const DataFormat& format) : bytes_(bytes), format_(format) {}
    size_t Offset() const { return at_; }
    size_t Left() const { return bytes_.size() - at_; }
    bool Byte(std::uint8_t& out);
    bool Int16(std::int16_t& out);
    bool Int32(std::int32_t& out);
    bool Int64(std::int64_t& out);
    bool Bytes(size_t n, std::string_view& out);
    // A 2-byte length (big-endian, as every DRDA length is) and that many bytes.
    bool Varying(std::string_view& out);
    void Seek(size_t at) { at_ = at; }

private:
    std::string_view bytes_;
    const DataFormat& format_;
    size_t at_ = 0;
};

// Text in a CCSID as UTF-8; nullopt when it does not translate.
std::optional<std::string> ToUtf8(std::string_view bytes, std::uint16_t ccsid);

// Reads an SQLCAGRP (with its null indicator) at the reader; false for short data. `out` is
// nullopt when the SQLCA is absent.
bool ReadSqlca(Reader& in, std::optional<Sqlca>& out);

// The SQLDARD's SQLCA and columns; false with the reason in `error`.
bool ReadSqldard(std::string_view bytes, const DataFormat& format, std::optional<Sqlca>& sqlca,
                 std::vector<ColumnInfo>& columns, std::string* error);

// The fields of a row from a QRYDSC; false with the reason when the descriptor is not one this
// reader takes (a type it does not know is refused here, before any row).
bool ReadQueryDescriptor(std::string_view bytes, std::vector<Field>& fields, std::string* error);

// What reading one row at the start of QRYDTA bytes gave.
enum class RowResult { kRow, kEnd, kIncomplete, kBad };

// Reads one row (its SQLCA group, then its data group) at the reader. kRow fills `row`; kEnd means
// the server put an SQLCA instead of a row (in `sqlca`: end of data or an error); kIncomplete
// leaves the reader where it was (the rest is in the next block); kBad sets `error`.
// A large object field whose value is not in the row fills `externalized` with its column (the
// caller puts the next EXTDTA there, through TakeLob); its place in `row` is an empty text.
RowResult ReadRow(Reader& in, const std::vector<Field>& fields, const DataFormat& format, std::vector<Value>& row,
                  std::optional<Sqlca>& sqlca, std::string* error, std::vector<size_t>* externalized = nullptr);

// An EXTDTA's data as the value of its large object field: the null indicator a nullable field's
// data starts with taken off, a binary object's bytes as they are, text translated from the field's
// CCSID. False with the reason; `value` is set to null for a null indicator.
// The CCSID of a text large object field's data.
std::uint16_t LobCcsid(const Field& field, const DataFormat& format);

bool TakeLob(std::string&& data, const Field& field, const DataFormat& format, Value& value, std::string* error);

// The FD:OCA descriptor of an output override (OUTOVR): the row's fields as the server is to send them.
std::string EncodeOverrideDescriptor(const std::vector<Field>& fields);

// One field's value from its bytes (without a null indicator).
bool DecodeField(Reader& in, const Field& field, const DataFormat& format, Value& out, std::string* error);

// The DRDA type number and FD:OCA field of an engine value sent as input data (SQLDTA): integers
// as 8-byte integers, doubles as 8-byte floats, text as mixed varying strings, null as a null
// varying string.
std::string EncodeInputDescriptor(const std::vector<Value>& values);
std::string EncodeInputRow(const std::vector<Value>& values);

} // namespace vyk::vykwin::remote
