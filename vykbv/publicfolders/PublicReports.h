// The public report folders' statements: each server's identity of the bound package RAABV1, the
// table of its numbered statements, and the one runner that prepares, feeds and runs them on the
// product object of a server or of its catalogue server.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "vykbv/core/Globals.h"

namespace vykbv {

// Fills the server's ServerPackage (owner 0: identity of server `server`, section `serverName`) or the
// CatalogPackage of server `owner` (serverName: its catalogue server's name) and builds the
// statement table once. False when the token or, for the own identity, the collection is empty.
bool InitPublicReportPackage(Globals& g, const std::string& serverName, std::int16_t server, std::int16_t owner);

// The package's fixed consistency token (16 digits).
std::string GetConsistencyToken();

// The collection ID the product's settings file names for a server, or empty (at most 19 characters).
std::string GetCollectionID(Globals& g, std::string section, const std::string& token);

// Fills the statement table and the catalogue sections; later calls return at once.
void BuildStatementTable(Globals& g);

// Sets the value of input `n` (1-based) of a slot before it runs.
void SetHostVar(Globals& g, int slot, int n, const vyk::com::Variant& value);

// Runs slot `slot` for server `server` (on its catalogue server when the catalogue lies there).
// Rows statements: true with rows[r][c] when at least one row came (the key columns joined when
// the slot says so); no row gives false, `noRows` true and one row of empty values, no message.
// Executed statements: true when they ran; with noRowIsQuiet a "02000" ending only sets
// g.Public.bNoRowFound. Failures are shown in a box when showErrors (the lock-conflict rule of
// slot 15 aside) and logged; the unit of work is left to the caller except after a failed fetch
// or close, which roll back.
bool RunPublicReportStatement(Globals& g, int slot, PublicRows& rows, std::int16_t server, bool& noRows,
                              bool noRowIsQuiet, bool showErrors, bool reinitialize);

// Sets the slot's inputs in order and runs it with errors only logged and no re-initialising.
bool RunSlot(Globals& g, int slot, std::int16_t server, std::initializer_list<vyk::com::Variant> values,
             PublicRows* rows = nullptr, bool noRowIsQuiet = false);

// True when element 1 of the product's SQL error array is one of "02000", "40001", "57011",
// "57033", "55039"; lockConflict and state then say which. False for anything but an array.
bool ClassifySqlState(const vyk::com::Variant& sqlError, bool& lockConflict, std::string& state);

// The server whose product object runs the package statements of `server`.
std::int16_t StatementServer(const Globals& g, std::int16_t server);

} // namespace vykbv
