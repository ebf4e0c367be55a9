// Reading world documents.
#include "platform/lumviewer/world.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace vyk::lumviewer {

namespace {

// Turns the text of a world document into scenes and viewpoints, or stops at the first fault with
// its reason. LoadWorld reads a file whole and hands it to ParseWorld, which goes line by line:
// the header first, then viewpoints, scenes, and items that join the latest scene. Wormhole
// targets are checked through SceneIndex after the last line. The caller gets a complete world or
// none, and error is written on failure alone.
bool Colour(const std::string& s, unsigned long& rgb) {
    if (s.size() != 7 || s[0] != '#') return false;
    char* end = nullptr;
    rgb = std::strtoul(s.c_str() + 1, &end, 16);
    return end != nullptr && *end == '\0';
}

bool Finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

} // namespace

// A linear search by exact, case-sensitive name; -1 means no such scene. ParseWorld uses it both
// to refuse duplicates and to check wormholes.
int World::SceneIndex(const std::string& name) const {
    for (std::size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].name == name) return static_cast<int>(i);
    return -1;
}

std::optional<World> ParseWorld(const std::string& text, std::string& error) {
    World world;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool headed = false;
    // Returns nullopt itself, so a caller can set the message and leave ParseWorld in one
    // statement.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in an editor.
        ++number;
        // LoadWorld opens files in binary mode, so lines ended with CR LF still carry the CR here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb) || verb[0] == '#') continue;
        if (!headed) {
            std::string second;
            words >> second;
            if (verb != "lumivar" || second != "world") return fail("not a world document");
            headed = true;
            continue;
        }
        // Tested ahead of the check for an open scene, so viewpoints may stand before the first
        // scene.
        if (verb == "viewpoint") {
            Viewpoint v;
            if (!(words >> v.name >> v.x >> v.y >> v.zoom) || !Finite({v.x, v.y, v.zoom}) || v.zoom <= 0)
                return fail("expected: viewpoint <name> <x> <y> <zoom above 0>");
            world.viewpoints.push_back(v);
        } else if (verb == "scene") {
            Scene s;
            // Takes the rest of the line, so a scene name may contain blanks; a viewpoint's name
            // is a single word.
            std::getline(words >> std::ws, s.name);
            if (s.name.empty() || world.SceneIndex(s.name) >= 0) return fail("a scene needs a name of its own");
            world.scenes.push_back(s);
        } else if (world.scenes.empty()) {
            return fail("'" + verb + "' outside a scene");
        } else {
            Item item;
            std::string colour;
            bool ok = false;
            if (verb == "rect" || verb == "ellipse" || verb == "line") {
                item.kind = verb == "rect" ? Item::Kind::Rect : verb == "ellipse" ? Item::Kind::Ellipse : Item::Kind::Line;
                ok = static_cast<bool>(words >> item.x >> item.y >> item.w >> item.h >> colour) && Colour(colour, item.rgb);
                if (ok && item.kind == Item::Kind::Line) {
                    item.w -= item.x;
                    item.h -= item.y;
                }
                // Checked after the subtraction, since two finite ends can overflow: 1e308 minus
                // -1e308 is infinite. Lines may have zero or negative extents; rectangles and
                // ellipses need both above zero.
                ok = ok && Finite({item.x, item.y, item.w, item.h}) && (item.kind == Item::Kind::Line || (item.w > 0 && item.h > 0));
            } else if (verb == "text") {
                item.kind = Item::Kind::Text;
                ok = static_cast<bool>(words >> item.x >> item.y >> item.points >> colour) && Colour(colour, item.rgb) &&
                     Finite({item.x, item.y, item.points}) && item.points > 0;
                // If the values before it failed to parse, the stream is already in error, the
                // text stays empty and ok stays false.
                std::getline(words >> std::ws, item.text);
                ok = ok && !item.text.empty();
            } else if (verb == "wormhole") {
                item.kind = Item::Kind::Wormhole;
                ok = static_cast<bool>(words >> item.x >> item.y >> item.w >> item.h) && Finite({item.x, item.y, item.w, item.h}) &&
                     item.w > 0 && item.h > 0;
                std::getline(words >> std::ws, item.text);
                ok = ok && !item.text.empty();
            } else {
                return fail("unknown statement '" + verb + "'");
            }
            if (!ok) return fail("'" + verb + "' has missing or bad values");
            world.scenes.back().items.push_back(item);
        }
    }
    if (!headed) {
        error = "not a world document";
        return std::nullopt;
    }
    if (world.scenes.empty()) {
        error = "the world has no scene";
        return std::nullopt;
    }
    // Waits until all scenes are known, so a wormhole can lead to a scene declared further down.
    for (const Scene& s : world.scenes)
        for (const Item& i : s.items)
            if (i.kind == Item::Kind::Wormhole && world.SceneIndex(i.text) < 0) {
                error = "wormhole to the missing scene '" + i.text + "'";
                return std::nullopt;
            }
    return world;
}

std::optional<World> LoadWorld(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read '" + path + "'";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseWorld(text.str(), error);
}

} // namespace vyk::lumviewer
