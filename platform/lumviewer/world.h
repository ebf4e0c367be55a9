// World documents (".lum"): scenes of shapes, texts and wormholes, and named viewpoints.
//
// Part of the charting family's viewer control stand-in. A world is UTF-8 text, one statement a
// line ('#' starts a comment line); the first statement is "lumivar world". Lengths are inches
// in the world's plane, x to the right and y downwards:
//   viewpoint <name> <x> <y> <zoom>          the view's centre and zoom (first: the home view)
//   scene <name>                             the statements below belong to this scene
//   rect|ellipse <x> <y> <w> <h> <#rrggbb>   a filled shape
//   line <x1> <y1> <x2> <y2> <#rrggbb>
//   text <x> <y> <points> <#rrggbb> <text>   the rest of the line, top left at x, y
//   wormhole <x> <y> <w> <h> <scene>         a way into another scene of the world
// State: plain values; no threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vyk::lumviewer {

struct Item {
    enum class Kind { Rect, Ellipse, Line, Text, Wormhole } kind = Kind::Rect;
    double x = 0, y = 0, w = 0, h = 0;  // a line's second point is x + w, y + h
    unsigned long rgb = 0;               // 0xRRGGBB
    double points = 12;
    std::string text;                    // a text's words, a wormhole's scene
};

struct Scene {
    std::string name;
    std::vector<Item> items;
};

struct Viewpoint {
    std::string name;
    double x = 0, y = 0, zoom = 1;
};

struct World {
    std::vector<Scene> scenes;
    std::vector<Viewpoint> viewpoints;
    int SceneIndex(const std::string& name) const;
};

// The world in text, or nullopt with the reason ("line 3: ...") in error.
std::optional<World> ParseWorld(const std::string& text, std::string& error);
// The world in a file; a file that cannot be read is reported as such.
std::optional<World> LoadWorld(const std::string& path, std::string& error);

} // namespace vyk::lumviewer
