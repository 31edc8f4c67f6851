// Where File > Open sends a file, by its extension (ASCII letter case ignored): a
// workspace, the AI database, a mission, or the document template that claims it. AI-script texts
// open beside whatever the workspace tree shows; every other file first asks the tree whether it
// may close what it shows. And what a name typed in a dialog that writes a file becomes, with the
// question before a file is replaced.
#pragma once

#include <functional>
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
// in ".nvd" (either case); a name ending in ".nvx" (either case), the pair's index, gives its data
// heap's name in its place. Empty stays empty.
std::string MissionSavePath(std::string_view chosen);

// What a name typed in a dialog that writes a file becomes: the path written, as it is on disk,
// and the name on disk of the file there that the write replaces (empty when none). Files are
// found as every write finds them, through the path resolver: the exact name first, then
// ignoring ASCII letter case.
struct SaveName {
  std::string path;
  std::string replaces;
};
// A mission: its pair, named by its data heap (".NVD" added as MissionSavePath adds it; a pair
// counts as one file, so that its index alone is enough to replace).
SaveName MissionSaveNameOnDisk(std::string_view typed);
// Any other file, under the name typed.
SaveName PlainSaveNameOnDisk(std::string_view typed);

class Ui;
// Whether the write may go ahead: nothing is replaced, or the user agreed to the question
// (string 28071 naming the file as it is on disk) asked through `ui` (the editor's by default).
bool AgreeToReplace(const SaveName& target, Ui& ui);
bool AgreeToReplace(const SaveName& target);

// Shows a save dialog (`choose`, given the name chosen before or "" the first time; it asks
// nothing itself) until the user cancels (empty result) or takes a name that replaces no file or
// agrees to the replacement (AgreeToReplace); No shows the dialog again. `name` says what a
// typed name becomes; the result is its path.
std::string ChooseSavePath(const std::function<std::string(const std::string& before)>& choose,
                           const std::function<SaveName(std::string_view typed)>& name);

// A path as the recent files list it: absolute, and as it is on disk where the file exists
// (found by the path resolver), so that one file is always listed under one name.
std::string PathAsOnDisk(std::string_view path);

// Whether two paths are the same but for the letter case of ASCII letters (the recent files
// hold a mission once, however its name was typed).
bool SamePathIgnoringCase(std::string_view a, std::string_view b);
