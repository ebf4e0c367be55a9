// The help topic table and the opening of help pages.
#include "vykbv/core/Help.h"

#include "platform/win32/file.h"
#include "vykbv/core/Brand.h"
#include "vykbv/core/Files.h"
#include "vykbv/strings/Strings.h"

namespace vykbv {
namespace {

// Turns a numeric help context id into a page and opens that page through the shell. ShowHelpTopic
// gets the path from HelpPagePath, which asks GetHelpPage for the page name. The rows below reach
// g.HelpTopics on the first lookup that finds it empty, so no caller has to load them first. The
// id written as decimal text is the key both when adding and when finding, so the two conversions
// must stay alike.
constexpr struct {
    long id;
    const char* page;
} kTopics[] = {
    // The left half of the table, then the right half.
    {1, "bvintro"},      {2, "slauncher"},   {3, "BV"},          {1000, "ovBVmns"},  {17000, "taRPThst"},
    {16000, "taSCHjb"},  {11000, "taOPTact"}, {11100, "taOPTfav"}, {11200, "taOPTfld"}, {11300, "taOPTmsc"},
    {24000, "taOBJtxt"}, {27000, "taCMTtxt"}, {2000, "taPROPgn"}, {4000, "taOBJflt"},  {5500, "taOBJsel"},
    {2100, "taPROPfm"},  {3000, "taFRMsel"},
    {2200, "taPROPou"},  {7000, "taRPTop"},   {8000, "taRPTop"},   {23000, "taDTAop"},  {23100, "taDTAop"},
    {9000, "taOUTrng"},  {6000, "taOPTpr"},   {2300, "taPROPpr"},  {2400, "taPROPvr"},  {22000, "taSETvdt"},
    {28000, "taSETvv"},  {18000, "taSETvi"},  {2500, "taPROPms"},  {2600, "taPROPsh"},  {2700, "taPROPsc"},
    {2800, "taPROPgv"},  {10000, "taFLTop"},  {25000, "taFLTsrv"}, {20000, "taCHGsrv"}, {12000, "taOPTap"},
};

} // namespace

void LoadHelpTopics(Globals& g) {
    for (const auto& topic : kTopics) g.HelpTopics.Add(topic.page, std::to_string(topic.id));
}

std::string GetHelpPage(Globals& g, long contextId) {
    // The count guards against adding the rows twice. Id 7000 gives "taRPTop.htm"; id 5 has no row
    // and gives the empty text.
    if (g.HelpTopics.Count() == 0) LoadHelpTopics(g);
    const auto topic = g.HelpTopics.Find(std::to_string(contextId));
    return topic ? topic->sFileName + ".htm" : std::string();
}

std::string HelpPagePath(Globals& g, long contextId) {
    std::string page = GetHelpPage(g, contextId);
    if (page.empty()) page = "bv.htm";
    std::string language = LoadResString(60000);
    if (language.empty()) language = "enu";
    // Only the first brand has a folder per language: id 1 with "enu" gives
    // "Help/l.enu/Brevona/bvintro.htm" below the program folder.
    const std::string folder = IsFirstBrand(g.AppEXEName) ? "Help/l." + language + "/Brevona" : "Help/Brevona";
    return vyk::path::Join(vyk::path::Join(g.AppPath, folder), page);
}

void ShowHelpTopic(Globals& g, long contextId, const std::string&) {
    if (contextId == 0) return;
    try {
        ShellOpenFile(g, HelpPagePath(g, contextId), "HLP", std::string(), false);
    } catch (...) {
        // Errors while building the path or starting the shell are passed over.
    }
}

// The two parts are put together without a separator, unlike the Join in HelpPagePath, so one of
// them has to bring it.
std::string ProgramHelpFile(const Globals& g) { return vyk::path::ToNative(g.AppPath + g.OwnHelpFile); }

} // namespace vykbv
