// The editor's profile in the settings store: the three initial folders of the file dialogs, the
// application configuration `AppConfig` (one binary value of 74 bytes), the layout of the document
// windows (one binary value of n records of 308 bytes) and the program a test run starts. All
// under the key "SOFTWARE\Corvane\KvEdit", by section.
//
// And the layout's rules: which windows a save writes and in which order, and what a restore does
// with each record it reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv {
class SettingsStore;
}

inline constexpr char EDITOR_PROFILE_KEY[] = "SOFTWARE\\Corvane\\KvEdit";
inline constexpr char EDITOR_SECTION_PATHS[] = "Initial Pathes";
inline constexpr char EDITOR_SECTION_SETTINGS[] = "Settings";

// ---- AppConfig ----

struct AppConfig {
  static constexpr size_t kSize = 74;
  static constexpr size_t kTextFormatSize = 60;

  int32_t TreeBarWidth = 190;  // docked width of the workspace tree bar
  uint8_t UndoDepth = 20;      // steps of a mission's undo and redo buffers
  uint8_t Reserved = 1;        // kept as it is
  int32_t ReopenLast = 1;      // reopen the last file at start-up
  // The script views' character format as stored: u32 size, u32 mask, u32 effects, i32 height in
  // twips, i32 offset, u32 colour, u8 character set, u8 pitch and family, char[32] face, 2 filler.
  std::array<uint8_t, kTextFormatSize> TextFormat{};
  int32_t DocsOpenAtExit = 0;  // a project or a document window was open at the last exit

  std::array<uint8_t, kSize> Encode() const;
  // A stored block laid over this configuration: its first min(length, 74) bytes replace the
  // configuration's own, the rest stays.
  void Overlay(const uint8_t* bytes, size_t length);

  // The face name of the text format (up to its first NUL).
  std::string TextFace() const;
  // The format given at start-up when the face is empty: "System", 200 twips, automatic colour.
  void SetDefaultTextFormat();

  bool operator==(const AppConfig&) const = default;
};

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

struct EditorProfile {
  std::string openPath;      // initial folder of the open-file dialogs
  std::string importAiPath;  // initial folder for importing AI files
  std::string mediaPath;     // initial folder for media files
  AppConfig config;
};

// The default folder of the file dialogs: the game's CUSTOM folder without its last separator.
std::string DefaultProfileFolder(const std::string& mainPath);
// Reads the three folders (each the default when missing) and the configuration block (kept as
// constructed when missing). A value that cannot be read counts as missing.
void ReadEditorProfile(kv::SettingsStore& store, const std::string& mainPath,
                       EditorProfile* profile);
// Writes the folders and the block in one save: 0, or the store's code.
int WriteEditorProfile(kv::SettingsStore& store, const EditorProfile& profile);
// The layout value: false when it is missing.
bool ReadWindowsConfig(kv::SettingsStore& store, std::vector<uint8_t>* block);
int WriteWindowsConfig(kv::SettingsStore& store, const std::vector<uint8_t>& block);

// The program a test run starts: the "Settings" value "Game Program", else the game folder's
// "KV.EXE".
std::string ReadGameProgram(kv::SettingsStore& store, const std::string& mainPath);
