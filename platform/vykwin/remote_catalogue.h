// The catalogue of queries, procedures and forms of a remote server, kept on the server itself.
//
// Part of the query product stand-in's remote back end. The objects are rows of VYKWIN.OBJECTS on
// the server (owner, name, type code, comment, text, and for queries their substitution
// variables), made by the first save; until then the catalogue is empty. The tables it lists are
// the server's own, from its system catalogue. Every value goes to the server as bound input; the
// names of a table to drop go in as quoted identifiers. Used by the session's thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/vykwin/engine.h"
#include "platform/vykwin/remote_back_end.h"

namespace vyk::vykwin::remote {

class Server;

class Catalogue final : public RemoteCatalogue {
public:
    explicit Catalogue(Server& server) : server_(server) {}

    bool Put(const CatalogueEntry& entry, bool replace, std::string* error) override;
    std::optional<CatalogueEntry> Find(const std::string& fullName, int type, std::string* error) override;
    bool List(const std::string& ownerPattern, const std::string& namePattern, int type,
              std::vector<CatalogueEntry>& out, std::string* error) override;
    bool Remove(const std::string& fullName, std::string* error) override;
    bool DropTable(const std::string& fullName, std::string* error) override;

private:
    // The failure's text for the caller; its codes stay with the server for the engine's report.
    void Report(const Failure& failure, std::string* error);

    Server& server_;
};

} // namespace vyk::vykwin::remote
