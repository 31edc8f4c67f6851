// Where File > Open sends a file, by its extension (ASCII letter case ignored): a
// workspace, the AI database, a mission, or the document template that claims it. AI-script texts
// open beside whatever the workspace tree shows; every other file first asks the tree whether it
// may close what it shows.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// What a name typed in a save dialog becomes: the path written, and the name of the file there
// that the save would replace (empty when none; a pair counts as one file, so its index alone is
// enough). Names are compared as the path resolver finds them: ignoring ASCII letter case.
struct SaveName {
  std::string path;
  std::string replaces;
};
// `folderNames` are the names of the files in the typed path's folder.
SaveName MissionSaveName(std::string_view typed, const std::vector<std::string>& folderNames);
// The same with the folder as it is on disk.
SaveName MissionSaveNameOnDisk(std::string_view typed);
// A file saved under the name typed, whose folder holds it under exactly that name.
SaveName PlainSaveNameOnDisk(std::string_view typed);

// Shows a save dialog (`choose`, given the name chosen before or "" the first time; it asks
// nothing itself) until the user cancels (empty result) or takes a name that replaces no file or
// agrees to the replacement (string 28071 naming the file); No shows the dialog again. `name`
// says what a typed name becomes.
std::string ChooseSavePath(const std::function<std::string(const std::string& before)>& choose,
                           const std::function<SaveName(std::string_view typed)>& name);

// Whether two paths are the same but for the letter case of ASCII letters (the recent files
// hold a mission once, however its name was typed).
bool SamePathIgnoringCase(std::string_view a, std::string_view b);
