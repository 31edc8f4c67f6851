// The editor's profile: the application configuration block `AppConfig` (74 bytes, stored as one
// binary value) and the three initial folders of its file dialogs, kept in the settings store
// under the editor's key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {
class SettingsStore;
}

// The editor's key in the settings store and its sections.
inline constexpr char EDITOR_PROFILE_KEY[] = "SOFTWARE\\Corvane\\KvEdit";
inline constexpr char EDITOR_SECTION_PATHS[] = "Initial Pathes";
inline constexpr char EDITOR_SECTION_SETTINGS[] = "Settings";

struct AppConfig {
  static constexpr size_t kSize = 74;
  static constexpr size_t kTextFormatSize = 60;

  int32_t TreeBarWidth = 190;  // docked width of the workspace tree bar
  uint8_t UndoDepth = 20;      // steps of a mission's undo and redo buffers
  uint8_t Reserved = 1;        // kept as it is
  int32_t ReopenLast = 1;      // reopen the last file at start-up
  // The script views' character format, stored raw: the fields size, mask, effects, twips height,
  // offset, colour, charset, pitch-and-family, then a 32-character face name and 2 filler bytes.
  std::array<uint8_t, kTextFormatSize> TextFormat{};
  int32_t DocsOpenAtExit = 0;  // a project or a document window was open at the last exit

  std::array<uint8_t, kSize> Encode() const;
  // The block read back: `length` bytes (at most 74) laid over this configuration's own bytes.
  void Overlay(const uint8_t* bytes, size_t length);

  // The face name of the text format (up to its first NUL).
  std::string TextFace() const;
  // The default format: face "System", 200 twips, automatic colour.
  void SetDefaultTextFormat();
  // The format's height in twips and its effects (1 bold, 2 italic, ...).
  int32_t TextHeight() const;
  uint32_t TextEffects() const;
  // A chosen font: face (cut to 31 characters), height in twips, bold and italic; the colour
  // stays automatic.
  void SetTextFont(const std::string& face, int32_t heightTwips, bool bold, bool italic);

  bool operator==(const AppConfig&) const = default;
};

struct EditorProfile {
  std::string openPath;      // initial folder of the open-file dialogs
  std::string importAiPath;  // initial folder for importing AI files
  std::string mediaPath;     // initial folder for media files
  AppConfig config;
};

// Reads the three folders (each `defaultFolder` when missing) and the configuration block (kept
// as it is when missing) from the store. Never fails: a value that cannot be read is missing.
void ReadEditorProfile(kv::SettingsStore& store, const std::string& defaultFolder,
                       EditorProfile* profile);
// Writes the folders and the block in one save: 0, or the store's code.
int WriteEditorProfile(kv::SettingsStore& store, const EditorProfile& profile);
// Reads and writes one string value of the "Settings" section (the crash box's support address).
std::string ReadEditorSetting(kv::SettingsStore& store, const char* name,
                              const std::string& fallback);
