// The dialogs the mission core asks for, as the editor's windows; the mission's own commands that
// open them (properties, test run); and File > New, whose new-mission road ends in a mission file.
#pragma once

#include <functional>
#include <string>

#include "editor/doc/editdoc.h"

class CMissionDocument;
class wxWindow;

IDocShell& MissionDocShell();

// What opens an object's property dialog in place of the editor's own (null: the editor's).
void MissionShellSetObjectProperties(std::function<bool(CMapObj*)> open);

// The mission document whose window is the active one, or null.
CMissionDocument* ActiveMissionDocument();

// Command 27055: the mission properties sheet over `doc`, modal over `parent` (null: the main
// frame); OK and Apply take its title.
void MissionPropertiesSheet(CEditDoc& doc, wxWindow* parent = nullptr);

// File > New: the new-file dialog over the kinds of `kindMask` (-1 all); `flags` non-zero when
// the workspace tree asks, which puts the new file into the workspace. A mission then goes
// through the new-mission dialog, a workspace is written empty and opened, a script is made
// empty and opened or put in the workspace. With `openAfter` the new mission is opened. `path`,
// when given, receives the new file's path. False when cancelled or when the file could not be
// made.
bool EditorNewFile(int kindMask, int flags, bool openAfter, std::string* path = nullptr);

// A new mission at `path` from the new-mission dialog's choice, saved and closed; then put in
// the open workspace and/or opened.
bool EditorNewMap(const std::string& path, bool openAfter, bool addToWorkspace);
