// The rest of the editor's profile in the settings store (the folders and `AppConfig` are in
// appconfig.h): the layout of the document windows (one binary value of n records of 308 bytes)
// and the program a test run starts, under the editor's key.
//
// And the layout's rules: which windows a save writes and in which order, and what a restore does
// with each record it reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/shell/appconfig.h"

namespace kv {
class SettingsStore;
}

// ---- Window records ----

// A window's placement: the show command and the rectangle of the normal (restored) window are
// what a restore uses; the rest is kept as read. Stored as 44 bytes: u32 length 44, u32 flags,
// u32 show command, minimised x, y, maximised x, y, normal left, top, right, bottom (i32 each).
struct WindowPlacement {
  static constexpr size_t kSize = 44;
  uint32_t flags = 0;
  uint32_t showCmd = 1;  // 1 normal, 2 minimised, 3 maximised
  int32_t minX = -1, minY = -1, maxX = -1, maxY = -1;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const WindowPlacement&) const = default;
};

// Kinds of a window record.
enum : int32_t { WINDOW_KIND_MISSION = 1, WINDOW_KIND_TEXT = 3 };

struct WindowsConfigRec {
  static constexpr size_t kSize = 308;
  static constexpr size_t kPathSize = 260;

  int32_t kind = 0;
  WindowPlacement placement;
  std::string path;  // at most 259 bytes

  // The 308 bytes; false (nothing written) for a path that does not fit with its NUL.
  bool Encode(uint8_t out[kSize]) const;
  // Reads 308 bytes; the path ends at its first NUL or at the field's end.
  static WindowsConfigRec Decode(const uint8_t in[kSize]);
};

// A child window as the layout save finds it, walking the frame's children from the top of the
// stacking order down: the kind of its active document (a mission or a script text; 0 for the
// other documents, which leave no record), its placement and the document's path.
struct LayoutWindow {
  int32_t kind = 0;
  WindowPlacement placement;
  std::string path;
};
// The value a layout save writes: a record for each mission and text window, the bottom-most
// first, so that restoring in order leaves the top-most window on top. A window whose path does
// not fit a record is left out.
std::vector<uint8_t> SaveWindowsBlock(const std::vector<LayoutWindow>& topFirst);

// What a restore does with the stored records, for the main frame to carry out.
class ILayoutRestore {
 public:
  virtual ~ILayoutRestore() = default;
  // The open document of that path (a mission or a text), or null.
  virtual void* FindMission(const std::string& path) = 0;
  virtual void* FindText(const std::string& path) = 0;
  // Whether a workspace is the project and lists the mission.
  virtual bool WorkspaceLists(const std::string& path) = 0;
  // Opens the mission while the tree keeps its workspace; the document or null.
  virtual void* OpenMission(const std::string& path) = 0;
  // Lets the workspace tree open its text item of that path; the document or null.
  virtual void* OpenText(const std::string& path) = 0;
  virtual void Place(void* document, const WindowPlacement& placement) = 0;
};
// Reads the records in order while a whole record remains (a shorter tail is left): a kind
// outside 1..5 ends the restore; kinds 2, 4 and 5 are skipped. A mission is reopened only when it
// is open already or the open workspace lists it; a text when the tree finds it. The number of
// records placed.
int RestoreWindows(const uint8_t* block, size_t length, ILayoutRestore& target);

// ---- The profile ----

// The default folder of the file dialogs: the game's CUSTOM folder without its last separator.
std::string DefaultProfileFolder(const std::string& mainPath);
// The layout value: false when it is missing.
bool ReadWindowsConfig(kv::SettingsStore& store, std::vector<uint8_t>* block);
int WriteWindowsConfig(kv::SettingsStore& store, const std::vector<uint8_t>& block);

// The program a test run starts: the "Settings" value "Game Program", else the game folder's
// "KV.EXE".
std::string ReadGameProgram(kv::SettingsStore& store, const std::string& mainPath);
