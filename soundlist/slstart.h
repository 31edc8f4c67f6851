// The sound tool's start and end without its window: the base folder, the installation settings,
// the sound database "SOUNDS" beside the program, and the lists read from it.
#pragma once

#include <string>

#include "lib/cfg/gameconfig.h"
#include "lib/rdb/rdb.h"
#include "soundlist/sllists.h"

// What start-up asks the program to do.
enum : int {
  SL_START_RUN = 0,         // show the sheet
  SL_START_QUIT = 1,        // end showing nothing (no installation settings)
  SL_START_NO_FOLDER = 30004,    // show this string, then end
  SL_START_NO_DATABASE = 30016,  // show this string, then end
};

struct SlTool {
  std::string baseFolder;  // the program's folder, ending in '/'
  std::string wavFolder;   // the folder the wave page lists; starts as the base folder
  RdbPtr db;
  SlLists lists;
};

// The database's name in the base folder.
inline constexpr char SL_DATABASE[] = "SOUNDS";

// Start-up: the base folder from the program's path, the installation settings (`config`, read
// with the CD-audio flag), the database opened for writing (created when there is none) and the
// lists read. Returns SL_START_RUN, SL_START_QUIT, a string id to show, or the negative code of a
// list directory that cannot be read (its error text is shown); on anything but SL_START_RUN the
// tool is left empty.
int slStartup(SlTool& tool, cGameConfig& config, const std::string& programPath);
// Frees the lists and closes the database.
void slShutdown(SlTool& tool);
