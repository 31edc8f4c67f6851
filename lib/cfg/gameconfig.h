// Installation settings and player profile.
//
// cGameConfig gathers the installed game's facts that the tools use: where its folders are, its
// version numbers, who plays now and that player's options and key bindings. The settings
// live in the settings store (platform/settings.h) under "SOFTWARE\Corvane\Korvessa"; the
// profile lives in the media database "PL_LOG" in SAVEGAME/<player>/ of the game folder.
//
// Folders are held and written with a trailing '/'; a '\' read from the settings becomes '/'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/drives.h"

struct MixerDev;
class cRdb32;
namespace kv {
class SettingsStore;
class SettingsSnapshot;
}  // namespace kv

constexpr size_t CFG_PATH = 260;
constexpr size_t CFG_CDDRIVE = 5;
constexpr size_t CFG_NAME = 64;
constexpr size_t CFG_PASSWORD = 9;
constexpr size_t CFG_SERVER = 64;
constexpr size_t CFG_OPTIONS = 130;
constexpr size_t CFG_EDITOR = 256;
constexpr size_t CFG_ACCKEYS = 100;
constexpr size_t CFG_SYSKEYS = 80;
constexpr size_t CFG_MOUKEYS = 30;
constexpr size_t CFG_AIKEYS = 10;

// Load and Save flags.
enum : int { CFG_CDAUDIO = 1, CFG_EDITORBLOCK = 2 };
// SavePlayer flags.
enum : int { CFG_LASTPLAYER = 1 };
// SetDefaults flags.
enum : int { CFG_DEF_PLAYER = 1, CFG_DEF_EDITOR = 2 };

inline constexpr char CFG_KEY_PRODUCT[] = "SOFTWARE\\Corvane\\Korvessa";
inline constexpr char CFG_KEY_DIRECTORIES[] = "SOFTWARE\\Corvane\\Korvessa\\Directories";
inline constexpr char CFG_KEY_VERSION[] = "SOFTWARE\\Corvane\\Korvessa\\Version";
inline constexpr char CFG_SAVEGAME[] = "SAVEGAME";
inline constexpr char CFG_PROFILE_DB[] = "PL_LOG";

// The records of the player profile, stored unpacked as object records.
enum CfgRecord : int {
  CFG_REC_OPTIONS,
  CFG_REC_ACCKEYS,
  CFG_REC_SYSKEYS,
  CFG_REC_MOUKEYS,
  CFG_REC_AIKEYS,
  CFG_REC_LASTLOG,
  CFG_REC_LASTPSW,
  CFG_REC_COUNT
};
struct CfgRecordSpec {
  const char* name;
  size_t size;
};
extern const CfgRecordSpec cfgRecords[CFG_REC_COUNT];

// Where the profile's records are read from and written to: the player's PL_LOG database.
class CfgProfileDb {
 public:
  virtual ~CfgProfileDb() = default;
  // The record's bytes, or false when the database has no record of that name. Other failures
  // raise.
  virtual bool Get(const char* name, std::vector<unsigned char>* bytes) = 0;
  // Stores the record (replacing one of the same name); failures raise.
  virtual void Put(const char* name, const unsigned char* bytes, size_t size) = 0;
};

// The profile's records in an open media database: object records (M_AOBJ), stored unpacked.
class RdbProfileDb final : public CfgProfileDb {
 public:
  explicit RdbProfileDb(cRdb32& db) : db_(db) {}
  bool Get(const char* name, std::vector<unsigned char>* bytes) override;
  void Put(const char* name, const unsigned char* bytes, size_t size) override;

 private:
  cRdb32& db_;
};

class cGameConfig {
 public:
  // Starts empty, with character set 1 and the stock key bindings. A null store
  // is the process's settings store; null drive sources are the system's mount tables.
  explicit cGameConfig(kv::SettingsStore* store = nullptr,
                       const kv::DriveSources* drives = nullptr);

  // Reads the installation settings: 1, or 0 when a value is missing, too long for its field or
  // of another type, or the game folder is not an existing folder on a fixed drive (not a
  // CD-ROM, removable or network drive; LoadError says which). The game folder goes through
  // the path resolver (platform/path.h): a drive letter is looked up in the drive map and its
  // folders are found without regard to case; the field keeps the value as stored. Flag
  // CFG_EDITORBLOCK also reads "Editor"; flag CFG_CDAUDIO also reads "CDAudioDrive" ("NONE"
  // when not set, or when its drive is not a CD-ROM drive) and the mixer volumes. Nothing
  // changes unless every value was read.
  int Load(int flags);
  // Writes the installation settings in one save: 1, or 0 when it failed (nothing is written).
  // `redetectCd` sets the CD-audio drive to the first CD drive of the drive map first.
  int Save(int redetectCd, int flags);
  // Deletes the product's key with everything below it (from the user's settings). 0 or the
  // store's code.
  int Remove();

  void SetDefaults(int full, int flags);
  void DefaultKeys();
  void ReadVolumes();
  // Letter of the first drive (A to Z) of the drive map that is a CD-ROM drive, or 0.
  char FindCdDrive();
  // The account's full name, else its login name, else empty ("registered owner").
  static std::string RegisteredOwner();

  // The player profile in SAVEGAME/<player>/PL_LOG. Each opens the database, works and closes
  // it; a raised code is reported (when the program asks for reports) and gives 0. Saves open
  // the database for writing, creating it when neither of its files exists (an existing pair
  // is never emptied). Two programs never have the profile open for writing at once: saves hold
  // the player's folder exclusively, loads shared, so one waits for the other.
  //
  // Reads the profile: 1 when it was loaded, 0 when there is no player, no player folder, no
  // database, or a record is missing or damaged (the fields are then as they were and the
  // profile-loaded flag is clear).
  int LoadPlayer();
  // Flag CFG_LASTPLAYER first writes "LastPlayer" into the settings. Creates the player's
  // folder and writes "OPTIONS_PLAYER" (with a fresh check sum), "LASTLOG" and "LASTPSW": 1, or
  // 0 when any of it failed.
  int SavePlayer(int flags);
  // Writes the four key records (the player's folder is created when missing): 1 or 0.
  int SaveKeys();
  // A new profile for the current player: default options (volumes from the mixer) and key
  // bindings, the player name as last login, no password; SavePlayer(CFG_LASTPLAYER) and
  // SaveKeys. 1 with the profile-loaded flag set, or 0.
  int NewPlayer();

  // The same over a database the caller opened (LoadPlayer, SavePlayer and SaveKeys use them).
  // Reads the records into the fields: 1 when the profile was loaded, 0 when a record is
  // missing or reading raised (the profile-loaded flag is then clear).
  int LoadPlayerFrom(CfgProfileDb& db);
  // Writes "OPTIONS_PLAYER" (with a fresh check sum), "LASTLOG" and "LASTPSW": 1 or 0.
  int SavePlayerTo(CfgProfileDb& db);
  // Writes the four key records: 1 or 0.
  int SaveKeysTo(CfgProfileDb& db);
  // Writes "LastPlayer" into the settings: 1 or 0.
  int SaveLastPlayer();

  // A name that can be a folder name on every system: not empty, shorter than CFG_NAME, no '/'
  // or '\', no "..", no control characters and none of < > : " | ? *.
  static bool PlayerNameValid(const char* name);
  // MainPath + "SAVEGAME/" + player + "/" through the path resolver: the folders that exist as
  // they are spelled on disk, the others as they would be created; empty when the player name
  // is not valid, the game folder is empty or its drive is not mapped.
  std::string PlayerFolder() const;
  // True when the player's folder exists as a folder.
  bool PlayerFolderExists() const;
  // Creates SAVEGAME/ and the player's folder in the game folder: 0 or the system's code.
  int CreatePlayerFolder() const;

  // The options block: the stored check sum of the first word against the block's.
  static uint32_t OptionsChecksum(const unsigned char* block);
  static void OptionsSeal(unsigned char* block);
  static void DefaultOptions(unsigned char* block);

  // Record images of the fields and back. The readers check the length first and return false
  // for a record of another length, changing nothing; strings are always terminated.
  static void KeysToRecord(const uint32_t* keys, size_t count, unsigned char* record);
  static bool KeysFromRecord(const unsigned char* record, size_t length, uint32_t* keys,
                             size_t count);
  static void TextToRecord(const char* text, size_t size, unsigned char* record);
  static bool TextFromRecord(const unsigned char* record, size_t length, char* text, size_t size);

  // Text of the last failure of Load, Save or Remove (which value, which file and line).
  const std::string& LoadError() const { return error_; }

  // The mixer, set by a program that opens one (none in the AI compiler).
  bool MixerPresent = false;
  MixerDev* Mixer = nullptr;

  char MainPath[CFG_PATH];
  char VideoPath[CFG_PATH];
  char DataPath[CFG_PATH];
  char SoundPath[CFG_PATH];
  char MusicPath[CFG_PATH];
  char InstPath[CFG_PATH];
  char CdAudioDrive[CFG_CDDRIVE];
  char Folder[CFG_PATH];
  uint32_t Version;
  uint32_t CharSet;
  char PlayerName[CFG_NAME];
  char LastLogin[CFG_NAME];
  char LastPassword[CFG_PASSWORD];
  uint32_t AccKeys[CFG_ACCKEYS];
  uint32_t SysKeys[CFG_SYSKEYS];
  uint32_t SysKeyText[CFG_SYSKEYS];  // string ids of the descriptions; not stored
  uint32_t MouKeys[CFG_MOUKEYS];
  uint32_t MouKeyText[CFG_MOUKEYS];
  uint32_t AiKeys[CFG_AIKEYS];
  char Server[CFG_SERVER];
  bool ProfileLoaded;

  // Process-wide: the player options block and the editor's settings block.
  static unsigned char Options[CFG_OPTIONS];
  static unsigned char EditorBlock[CFG_EDITOR];

 private:
  kv::SettingsStore& store() const;
  void ResetOptions();
  // Opens (or creates) the player's profile for writing and saves the options or the keys.
  int writeProfile(int line, const char* function, bool keys);
  kv::SettingsStore* store_;
  kv::DriveSources drives_;
  std::string error_;
};
