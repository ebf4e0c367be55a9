// The adapter over the query product's automation objects: creating them, one per server, signing
// servers on and reading what the sign-on tells, the requests made outside a report run, the
// user's cancel and the resets after it, and server indexes from tree keys.
//
// A server index is the position in g.ServerList, from 1 (entry 0 is unused). Every routine runs
// on the user-interface thread; product calls are late bound by member name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "vykbv/core/Globals.h"

namespace forms {
class Form;
class Node;
}

namespace vykbv {

// Creates a product object into g.ProductObject (the single-use class when asked or unattended).
// A non-empty class key becomes the multi-use ProgID followed by "\CLSID". On failure: message
// 30158 and false.
bool CreateProductObject(Globals& g, std::string& classKey, bool singleUse);

// Makes sure the server's oProduct holds an object: the start-up object the first time, a new one
// after that. False only when a needed new object cannot be created.
bool EnsureServerObject(Globals& g, std::int16_t serverIndex);

// Signs the server on (or reinitialises it when already connected, unless keepIfConnected), with
// the cancel window shown around the sign-on, and reads limits, type and catalogue location.
// True when the server is connected on return; errorText takes the product's failure text.
bool ConnectServer(Globals& g, std::string& serverName, std::int16_t serverIndex, bool showErrors,
                   std::string& errorText, bool newObject, bool keepIfConnected);

// Signs the server on when needed, leaving the cancel window as the caller had it.
bool EnsureServerConnected(Globals& g, std::int16_t serverIndex, bool showErrors);

// One resource limit: the text of ResourceLimit for limit 36, else the whole number the product
// returns. Always true; a failing product call raises.
bool GetResourceLimitValue(std::int16_t limitId, vyk::com::Variant& value, const vyk::com::Object& product);

// The reading steps after a successful sign-on.
void ReadResourceLimits(Globals& g, std::int16_t serverIndex, const vyk::com::Object& product);
void ReadServerType(Globals& g, std::int16_t serverIndex, const vyk::com::Object& product);
void ReadCatalogLocation(Globals& g, std::int16_t serverIndex, const vyk::com::Object& product);

// The product's server names, sorted without regard to case; ok false with the product's error
// text when the product refuses.
std::vector<std::string> FetchServerList(Globals& g, bool& ok, std::string& errorText);

// The server index a tree key names, 0 when none: "*??S<n>..." public keys, "S<n>"/"X<n>" server
// and placeholder keys and "S<n>:KIND..." catalogue keys.
std::int16_t ServerIndexFromKey(const std::string& key);

// --- Requests -----------------------------------------------------------------------------------

// Initialises a query for a SELECT text (kind 0), a local query file (kind 2, a text holding
// ".QRY", whose header is read first) or a saved query's name (kind 1). An empty text with a
// favourite key takes the favourite's local query file. A static local query starts from its
// header's package identity; asked for its header only it answers 0 with `verb` from the header.
// Negative on failure; -1 without an object or when the local query file cannot be read.
std::int32_t InitQueryForObject(Globals& g, const vyk::com::Object& product, std::string& queryText,
                                const std::string& favoriteKey, bool headerOnly, std::string& verb);

// Whether the statement returns rows (its verb, from the local query header when one was read,
// else from the product, begins with SELECT, VALUES or WITH). A CALL statement sets the message to
// string 41001. A negative handle (without keepOpen) initialises the query first. Unless keepOpen,
// the query is closed and rolled back.
bool QueryReturnsRows(Globals& g, std::string& queryText, std::int32_t& queryHandle, const vyk::com::Object& product,
                      bool keepOpen, std::string& message);

// One host variable value of a static statement; false, after message 30157 and 19012 with the
// product's text (a box only with showErrors), when the product refuses it or the request was
// cancelled.
bool AddHostVarValue(Globals& g, const vyk::com::Object& product, std::int32_t& queryHandle, std::int16_t type,
                     const vyk::com::Variant& value, bool showErrors);

// The SQL text of a saved query or the text of a procedure; false (reported) when it cannot be had.
bool GetObjectText(Globals& g, std::string& objectName, const vyk::com::Object& product, bool isQuery,
                   std::string& text, bool showErrors);

// Whether the current request counts as cancelled (the product's flag or a cancel of all).
bool CheckCancelFlag(Globals& g, const vyk::com::Object& product);

// Cancels every server's running request and sets g.bCancelAll; product errors are ignored.
void CancelAllRequests(Globals& g);

// Closes and resets one object.
void ResetServerObject(const vyk::com::Object& product);

// Drops (releasing oProduct, clearing bConnected) or only resets every server's product object.
void ResetAllServerObjects(Globals& g, bool drop);

// The file version of the product's automation server, found through the class key (the
// multi-use ProgID followed by "\CLSID"); empty when the class or the program is not registered.
std::string GetProductVersion(Globals& g, const std::string& classKey);

// --- Column headings, deleting objects, the system flag -----------------------------------------

struct ReportDialogView;

// The column headings of a query (the SQL text when given, else the object name) on the server,
// set up through the properties dialog's column-only QuerySetUp; an empty heading becomes "Col" and
// the smallest number no heading has taken (compared in upper case). count is the last position.
bool GetQueryColumnNames(Globals& g, ReportDialogView& dialog, vyk::com::Variant& names, std::int16_t& count,
                         std::int16_t serverIndex, forms::Form* parentWindow, const std::string& objectName,
                         const std::string& sqlText);

// Deletes the product object on the server of the node, signing it on first; on success the kind's
// first letter is upper-cased in the caller's variable, the deletion logged (message 40012, shown
// unless quiet) and the node removed from the main window's tree. A failure is logged with 40013.
bool DeleteServerObject(Globals& g, const std::string& nodeKey, std::string& objectName, std::string& objectKind,
                        bool quiet);

// --- The text behind a tree node ----------------------------------------------------------------

// Resolves the node (a favourite, a catalogue object or a report in a local query file) into its
// text, label and title for the text window: a local query file's SQL, a table's "SELECT * FROM"
// text, or the product's query or procedure text. localQueryPath, when empty, becomes the
// favourite's LocalQuery. False (reported) when the text cannot be had.
bool GetNodeObjectText(Globals& g, const forms::Node& node, std::string& textOut, std::string& label,
                       std::string& title, std::string& errorText, forms::Form* parentWindow, bool showErrors,
                       std::string& localQueryPath, bool& staticLocalQuery, bool& localQuery);

// Shows the text of the main window's selected node in a modal text window owned by the parent;
// a server whose resource limits forbid it shows message 41106 instead. A local query's SQL saved
// from the window sets *sqlSavedFlag when given (the properties dialog's flag).
void ViewSelectedObjectText(Globals& g, forms::Form& parentWindow, std::string& localQueryPath,
                            bool* sqlSavedFlag = nullptr);

} // namespace vykbv
