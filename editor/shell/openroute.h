// Where File > Open sends a file, by its extension (ASCII letter case ignored): a
// workspace, the AI database, a mission, or the document template that claims it. AI-script texts
// open beside whatever the workspace tree shows; every other file first asks the tree whether it
// may close what it shows.
#pragma once

#include <string>
#include <string_view>

enum OpenRoute : int {
  OPEN_ROUTE_TEMPLATE = 0,  // the template that matches best opens it
  OPEN_ROUTE_WORKSPACE,     // ".wrs": the project becomes a workspace
  OPEN_ROUTE_AI_DATABASE,   // ".nvd" named STRATEGS (any case): the project becomes the AI database
  OPEN_ROUTE_MISSION,       // any other ".nvd": a mission; the tree is reset and its masks rebuilt
};

struct OpenRouting {
  OpenRoute route = OPEN_ROUTE_TEMPLATE;
  bool askTree = true;  // the tree must agree to close its project first
};

OpenRouting OpenRouteOf(std::string_view path);

// The path a mission is saved under: the chosen one, with ".NVD" added when its name does not end
// in ".nvd" (either case). Empty stays empty.
std::string MissionSavePath(std::string_view chosen);

// Whether two paths are the same but for the letter case of ASCII letters (the recent files
// hold a mission once, however its name was typed).
bool SamePathIgnoringCase(std::string_view a, std::string_view b);
