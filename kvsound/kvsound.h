// The sound tool's program: start-up over soundlist/'s, the sheet, and the end.
#pragma once

#include <string>

// Runs the tool as the program at `programPath` (its folder holds the sound database): reads the
// installation settings (none: it ends showing nothing), loads the string table and the
// templates and pictures (a failure shows the system's text in a box captioned "Error"), opens
// or creates the database and shows the sheet until it is closed. Always 0.
int KvSoundRun(const std::string& programPath);
