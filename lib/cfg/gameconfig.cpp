/*
 * Holds the game's installation settings and the current player's profile. Load reads the folders,
 * version, player name, server, editor block and CD drive from the settings store into locals and
 * copies them into the fields only after every read has passed; Save writes them back in one edit.
 * PlayerFolder joins MainPath, CFG_SAVEGAME and PlayerName, so Load or the fields must be set
 * before any profile call. Profile reads take a shared folder lock, and writes go through
 * writeProfile with an exclusive one; inside profileGuard a raised code becomes the result 0.
 */
#include "lib/cfg/gameconfig.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "lib/exc/exc.h"
#include "lib/reg/reg.h"
#include "lib/rdb/rdb.h"
#include "lib/rdb/rdbaobj.h"
#include "lib/snd/mixer.h"
#include "lib/str/str.h"
#include "platform/bytes.h"
#include "platform/filesync.h"
#include "platform/path.h"
#include "platform/settings.h"
#include "platform/syserr.h"

// Each record's name and byte size; each key table is stored as 4 bytes per key.
const CfgRecordSpec cfgRecords[CFG_REC_COUNT] = {
    {"OPTIONS_PLAYER", CFG_OPTIONS},      {"ACCKEYS_PLAYER", CFG_ACCKEYS * 4},
    {"SYSKEYS_PLAYER", CFG_SYSKEYS * 4},  {"MOUKEYS_PLAYER", CFG_MOUKEYS * 4},
    {"AIKEYS_PLAYER", CFG_AIKEYS * 4},    {"LASTLOG", CFG_NAME},
    {"LASTPSW", CFG_PASSWORD},
};
// The key records are pinned at 400, 320, 120 and 40 bytes, which is 100, 80, 30 and 10 keys.
static_assert(CFG_ACCKEYS * 4 == 400 && CFG_SYSKEYS * 4 == 320 && CFG_MOUKEYS * 4 == 120 &&
              CFG_AIKEYS * 4 == 40);

// Static, so every cGameConfig, including the temporary one in LoadPlayerFrom, shares these two
// blocks.
unsigned char cGameConfig::Options[CFG_OPTIONS];
unsigned char cGameConfig::EditorBlock[CFG_EDITOR];

namespace {

const char kNone[] = "NONE";

// Cuts the text to size-1 bytes and zero-fills the rest, so the field always ends in 0; with size
// 4, "ABCDE" is stored as "ABC" and one zero byte.
void copyField(char* field, size_t size, const std::string& text) {
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

void copyField(char* field, size_t size, const char* text) {
  copyField(field, size, std::string(text));
}

// A folder as the tools hold it: '/' separators and a trailing '/' (none after an empty text or
// a drive's colon). False when it no longer fits its field.
bool folderForm(std::string* text, size_t size) {
  for (char& c : *text)
    if (c == '\\') c = '/';
  *text = pathAddSlash(*text);
  // The text must be shorter than the field, because copyField needs one byte for the terminator.
  return text->size() < size;
}

bool isDir(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `path` (normalised: no drive letter, '/' only, no trailing '/') as far as it exists spelled as
// on disk (the game came from a system that ignores case), the rest as given.
std::string onDisk(const std::string& path) {
  // An existing path is spelled as found. Failing that, the creatable form is tried. Failing both,
  // the parent is resolved recursively and the last part is kept as given. A path with no '/' or
  // only a leading one comes back unchanged.
  std::string out;
  if (kv::pathResolve(path, out) == kv::PATH_OK) return out;
  if (kv::pathResolveForCreate(path, out) == kv::PATH_OK) return out;
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return path;
  return onDisk(path.substr(0, slash)) + path.substr(slash);
}

int makeDir(const std::string& path) {
  // mkdir does not create parents, so callers make the savegame folder before the player's.
  if (::mkdir(path.c_str(), 0777) == 0) {
    // A new folder's name outlasts a power cut once the folder holding it is synced.
    kv::fileNoteNames(kv::folderOf(path));
    int err = kv::folderSync(kv::folderOf(path));
    return err == 0 ? 0 : kv::sysErrToCode(err);
  }
  int err = errno;
  // An existing folder counts as success; an existing file of that name is reported as ENOTDIR.
  if (err == EEXIST && isDir(path)) return 0;
  return kv::sysErrForPath(err == EEXIST ? ENOTDIR : err, path.c_str());
}

// Runs a profile step in its own frame: a raised code is reported (when the program asks for
// reports) and becomes the result 0.
template <class Body>
int profileGuard(int line, const char* function, Body&& body) {
  // excGuardWith runs the body, and any raised code goes to the handler, which reports it and
  // yields 0.
  return excGuardWith(std::forward<Body>(body), [&](int code) {
    ExcConsume(code, __FILE__, line, function);
    return 0;
  });
}

// Holds a lock on a folder for as long as it lives (blocking until it is granted).
class FolderLock {
 public:
  // The constructor closes the descriptor itself before throwing, because the destructor does not
  // run for an object whose constructor threw. EINTR retries the wait.
  FolderLock(const std::string& folder, int op) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) EXC_THROW(kv::sysErrForPath(errno, folder.c_str()));
    while (::flock(fd_, op) != 0) {
      if (errno == EINTR) continue;
      int code = kv::sysErrToCode(errno);
      ::close(fd_);
      EXC_THROW(code != 0 ? code : ERR_OS);
    }
  }
  ~FolderLock() { ::close(fd_); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

// A missing record raises ERR_NOTFOUND, which makes the whole profile load fail with 0.
std::vector<unsigned char> needRecord(CfgProfileDb& db, CfgRecord which) {
  std::vector<unsigned char> rec;
  if (!db.Get(cfgRecords[which].name, &rec)) EXC_THROW(ERR_NOTFOUND);
  return rec;
}

}  // namespace

// A null drives pointer gives a default DriveSources. The static Options and EditorBlock are left
// untouched, and only the key tables get defaults.
cGameConfig::cGameConfig(kv::SettingsStore* store, const kv::DriveSources* drives)
    : store_(store), drives_(drives != nullptr ? *drives : kv::DriveSources{}) {
  std::memset(MainPath, 0, sizeof MainPath);
  std::memset(VideoPath, 0, sizeof VideoPath);
  std::memset(DataPath, 0, sizeof DataPath);
  std::memset(SoundPath, 0, sizeof SoundPath);
  std::memset(MusicPath, 0, sizeof MusicPath);
  std::memset(InstPath, 0, sizeof InstPath);
  std::memset(CdAudioDrive, 0, sizeof CdAudioDrive);
  std::memset(Folder, 0, sizeof Folder);
  Version = 0;
  CharSet = 1;
  std::memset(PlayerName, 0, sizeof PlayerName);
  std::memset(LastLogin, 0, sizeof LastLogin);
  std::memset(LastPassword, 0, sizeof LastPassword);
  std::memset(Server, 0, sizeof Server);
  ProfileLoaded = false;
  DefaultKeys();
}

kv::SettingsStore& cGameConfig::store() const {
  // With no store of its own, the program-wide settings store is used.
  return store_ != nullptr ? *store_ : kv::settingsStore();
}

int cGameConfig::Load(int flags) {
  error_.clear();
  kv::SettingsSnapshot snap;
  // Load returns 1 on success and 0 on failure, with the reason in error_. Invalid data is also
  // reported when the program asks for reports.
  if (int code = store().snapshot(&snap); code != 0) {
    error_ = store().lastError();
    if (code == ERR_INVDATA && ExcGuardReports())
      ExcReport(__FILE__, __LINE__, 0, code, "%s", error_.c_str());
    return 0;
  }
  auto failed = [&](int code) {
    error_ = snap.lastError();
    if (code == ERR_INVDATA && ExcGuardReports())
      ExcReport(__FILE__, __LINE__, 0, code, "%s", error_.c_str());
    return 0;
  };

  static const char* const kFolders[] = {"MainPath",  "VideoPath", "DataPath",
                                         "SoundPath", "MusicPath", "InstPath"};
  std::string folders[6];
  for (int i = 0; i < 6; ++i) {
    if (int code = snap.getString(CFG_KEY_DIRECTORIES, kFolders[i], CFG_PATH, &folders[i]))
      return failed(code);
    // Each folder is normalised to '/' separators with a trailing '/' before its length is
    // checked.
    if (!folderForm(&folders[i], CFG_PATH)) {
      error_ = std::string("value ") + kFolders[i] + " of " + CFG_KEY_DIRECTORIES +
               " is too long for a folder";
      return 0;
    }
  }
  std::string main;
  // MainPath must resolve to an existing folder on a fixed drive. Nothing is stored in the fields
  // when this check fails.
  if (kv::pathResolve(folders[0], main) != kv::PATH_OK || !isDir(main)) {
    error_ = "MainPath \"" + folders[0] + "\" is not an existing folder";
    return 0;
  }
  if (kv::driveTypeOf(main, drives_) != kv::DriveType::Fixed) {
    error_ = "MainPath \"" + folders[0] + "\" is not on a fixed drive";
    return 0;
  }
  // The profiles live here; a game folder the user may not write to still loads.
  std::string savegame = onDisk(pathAddSlash(main) + CFG_SAVEGAME);
  // The savegame folder is created before the remaining reads, so it stays even if a later read
  // fails. The result of makeDir is ignored.
  if (!isDir(savegame)) makeDir(savegame);

  uint32_t version = 0, charSet = 0;
  std::string folder, lastPlayer, server, cdDrive = kNone, editor;
  if (int code = snap.getNumber(CFG_KEY_VERSION, "Version", &version)) return failed(code);
  if (int code = snap.getString(CFG_KEY_VERSION, "Folder", CFG_PATH, &folder))
    return failed(code);
  if (int code = snap.getString(CFG_KEY_VERSION, "LastPlayer", CFG_NAME, &lastPlayer))
    return failed(code);
  if (int code = snap.getNumber(CFG_KEY_VERSION, "CharSet", &charSet)) return failed(code);
  if (int code = snap.getString(CFG_KEY_VERSION, "Server", CFG_SERVER, &server))
    return failed(code);
  if (flags & CFG_EDITORBLOCK) {
    if (int code = snap.getBinary(CFG_KEY_VERSION, "Editor", CFG_EDITOR, &editor))
      return failed(code);
  }
  // Without CFG_CDAUDIO, both CdAudioDrive and the volumes in Options keep their values.
  if (flags & CFG_CDAUDIO) {
    std::string text;
    // Not set, or not a drive: no CD audio.
    if (snap.getString(CFG_KEY_VERSION, "CDAudioDrive", CFG_CDDRIVE, &text) == 0) {
      // Only a letter or a letter with a colon is accepted. For example, "e:" becomes 'E'. That
      // letter is looked up in the drive map, and if it maps to a CD-ROM drive the stored value is
      // "E:".
      char c = text.empty() ? '\0' : text[0];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      bool drive = c >= 'A' && c <= 'Z' &&
                   (text.size() == 1 || (text[1] == ':' && text.size() == 2));
      // Only a CD-ROM drive of the drive map plays CD audio.
      std::string where;
      drive = drive &&
              snap.getString(kv::kSettingsDriveKey, std::string{c}.c_str(), PATH_MAX, &where) == 0 &&
              kv::driveIsCdRom(where, drives_);
      cdDrive = drive ? std::string{c, ':'} : kNone;
    }
  }

  // The fields are written only from here on, so any earlier failure leaves the object exactly as
  // it was.
  char* fields[] = {MainPath, VideoPath, DataPath, SoundPath, MusicPath, InstPath};
  for (int i = 0; i < 6; ++i) copyField(fields[i], CFG_PATH, folders[i]);
  Version = version;
  copyField(Folder, CFG_PATH, folder);
  copyField(PlayerName, CFG_NAME, lastPlayer);
  CharSet = charSet;
  copyField(Server, CFG_SERVER, server);
  if (flags & CFG_EDITORBLOCK) {
    // The block is zeroed first, so a shorter stored value leaves zeros in the tail.
    std::memset(EditorBlock, 0, sizeof EditorBlock);
    std::memcpy(EditorBlock, editor.data(), editor.size());
  }
  if (flags & CFG_CDAUDIO) {
    copyField(CdAudioDrive, CFG_CDDRIVE, cdDrive);
    ReadVolumes();
  }
  return 1;
}

int cGameConfig::Save(int redetectCd, int flags) {
  error_.clear();
  if (redetectCd) {
    // When redetecting, the first CD-ROM drive from A to Z is stored, or "NONE" if there is none.
    char d = FindCdDrive();
    copyField(CdAudioDrive, CFG_CDDRIVE, d != 0 ? std::string{d, ':'} : std::string(kNone));
  }
  static const char* const kFolders[] = {"MainPath",  "VideoPath", "DataPath",
                                         "SoundPath", "MusicPath", "InstPath"};
  char* fields[] = {MainPath, VideoPath, DataPath, SoundPath, MusicPath, InstPath};
  std::string folders[6];
  for (int i = 0; i < 6; ++i) {
    // The folder fields are normalised in place too, so after a successful Save they hold what was
    // written.
    folders[i].assign(fields[i], strnlen(fields[i], CFG_PATH));
    if (!folderForm(&folders[i], CFG_PATH)) {
      error_ = std::string(kFolders[i]) + " is too long for a folder";
      return 0;
    }
    copyField(fields[i], CFG_PATH, folders[i]);
  }
  auto text = [](const char* field, size_t size) {
    kv::SettingValue v;
    v.type = kv::SettingType::String;
    v.bytes.assign(field, strnlen(field, size));
    return v;
  };
  auto named = [](kv::SettingValue v, const char* name) {
    v.name = name;
    return v;
  };
  kv::SettingValue number;
  number.type = kv::SettingType::Number;
  int code = store().edit([&](kv::SettingsTree& t) {
    kv::SettingValue v;
    bool ok = true;
    number.number = Version;
    // The && chain stops at the first set that fails, and the edit then returns ERR_PARAM.
    ok = ok && t.set(CFG_KEY_VERSION, named(number, "Version"));
    ok = ok && t.set(CFG_KEY_VERSION, named(text(Folder, CFG_PATH), "Folder"));
    ok = ok && t.set(CFG_KEY_VERSION, named(text(PlayerName, CFG_NAME), "LastPlayer"));
    ok = ok && t.set(CFG_KEY_VERSION, named(text(CdAudioDrive, CFG_CDDRIVE), "CDAudioDrive"));
    number.number = CharSet;
    ok = ok && t.set(CFG_KEY_VERSION, named(number, "CharSet"));
    ok = ok && t.set(CFG_KEY_VERSION, named(text(Server, CFG_SERVER), "Server"));
    if (flags & CFG_EDITORBLOCK) {
      v.name = "Editor";
      v.type = kv::SettingType::Binary;
      v.bytes.assign(reinterpret_cast<const char*>(EditorBlock), sizeof EditorBlock);
      ok = ok && t.set(CFG_KEY_VERSION, v);
    }
    for (int i = 0; i < 6; ++i) {
      v = kv::SettingValue{};
      v.name = kFolders[i];
      v.bytes = folders[i];
      ok = ok && t.set(CFG_KEY_DIRECTORIES, v);
    }
    return ok ? 0 : static_cast<int>(ERR_PARAM);
  });
  // Save, like Load, returns 1 or 0. Remove, by contrast, returns the store's code, with 0 meaning
  // success.
  if (code != 0) {
    error_ = store().lastError();
    return 0;
  }
  return 1;
}

int cGameConfig::Remove() {
  int code = regDelTree(&store(), CFG_KEY_PRODUCT);
  error_ = code != 0 ? store().lastError() : std::string();
  return code;
}

// Builds the default options block: all zero except the listed bytes. The length goes at offset 4,
// and the block is then sealed.
void cGameConfig::DefaultOptions(unsigned char* b) {
  std::memset(b, 0, CFG_OPTIONS);
  kv::putU32(b + 4, CFG_OPTIONS);
  b[8] = 8;
  b[9] = 0x0F;
  for (size_t off : {34, 38, 42, 48, 52, 58, 62, 74}) kv::putU32(b + off, 1);
  b[46] = 1;
  b[47] = 7;
  kv::putU16(b + 56, 3);
  b[67] = 2;
  b[73] = 1;
  b[78] = 10;
  b[79] = 1;
  b[84] = 1;
  b[85] = 1;
  b[105] = 1;
  b[107] = 2;
  b[108] = 1;
  OptionsSeal(b);
}

uint32_t cGameConfig::OptionsChecksum(const unsigned char* block) {
  // The sum is taken with the first word 0 and the second 130.
  uint32_t sum = CFG_OPTIONS;
  // Bytes 0 to 7 are left out, so the stored checksum and length never affect the sum.
  for (size_t i = 8; i < CFG_OPTIONS; ++i) sum += block[i];
  return sum;
}

void cGameConfig::OptionsSeal(unsigned char* block) {
  kv::putU32(block + 4, CFG_OPTIONS);
  // The checksum is written last so that it covers the length just stored.
  kv::putU32(block, OptionsChecksum(block));
}

void cGameConfig::DefaultKeys() {
  std::memset(AccKeys, 0, sizeof AccKeys);
  std::memset(SysKeys, 0, sizeof SysKeys);
  std::memset(SysKeyText, 0, sizeof SysKeyText);
  std::memset(MouKeys, 0, sizeof MouKeys);
  std::memset(MouKeyText, 0, sizeof MouKeyText);
  std::memset(AiKeys, 0, sizeof AiKeys);
  // Numeric plus, minus, multiply, divide; the arrows up, down, right, left; Escape.
  static const uint32_t kSys[][2] = {{78, 41478},  {74, 41479},  {55, 41481},
                                     {181, 41480}, {200, 41263}, {208, 41264},
                                     {205, 41265}, {203, 41266}, {1, 41217}};
  // The nine system keys come first, then the ten digit keys, filling 19 entries. The rest stay
  // zero.
  size_t n = 0;
  for (const auto& k : kSys) {
    SysKeys[n] = k[0];
    SysKeyText[n++] = k[1];
  }
  // The digit keys 1 to 0 (scan codes 2 to 11) with the modifier of bit 27.
  for (uint32_t i = 0; i < 10; ++i) {
    SysKeys[n] = 0x8000000u | (2 + i);
    SysKeyText[n++] = 41747 + i;
  }
  // F1 to F10 with bits 24, 27 and 30.
  for (uint32_t i = 0; i < CFG_AIKEYS; ++i) AiKeys[i] = 0x4900003Bu + i;
  AccKeys[0] = 50;
}

// The mixer volumes are stored at fixed offsets of Options, in the order given by kOrder.
void cGameConfig::ReadVolumes() {
  static const struct {
    int slot;
    size_t offset;
  } kOrder[] = {{MIXER_CD, 10}, {MIXER_WAVE, 26}, {MIXER_SYNTH, 14}, {MIXER_MASTER, 30}};
  for (const auto& s : kOrder) {
    uint32_t value = 0;
    uint32_t left = 0, right = 0;
    if (MixerPresent && Mixer != nullptr && mixerGetVolume(Mixer, s.slot, &left, &right) == 0)
      value = static_cast<uint32_t>((uint64_t{left} + right) / 2);
    kv::putU32(Options + s.offset, value);
  }
}

void cGameConfig::ResetOptions() {
  DefaultOptions(Options);
  ReadVolumes();
}

void cGameConfig::SetDefaults(int full, int flags) {
  if (flags & CFG_DEF_PLAYER) {
    DefaultOptions(Options);
    DefaultKeys();
  }
  if (flags & CFG_DEF_EDITOR) std::memset(EditorBlock, 0, sizeof EditorBlock);
  // A full reset also sets the player name to the account's name, CD audio to "NONE", the version
  // to 0 and every folder to empty. The volumes are re-read in every case.
  if (full) {
    copyField(PlayerName, CFG_NAME, RegisteredOwner());
    copyField(CdAudioDrive, CFG_CDDRIVE, kNone);
    Version = 0;
    for (char* f : {MainPath, VideoPath, DataPath, SoundPath, MusicPath, InstPath, Folder})
      std::memset(f, 0, CFG_PATH);
  }
  ReadVolumes();
}

std::string cGameConfig::RegisteredOwner() {
  struct passwd pw {};
  struct passwd* res = nullptr;
  std::vector<char> buf(16384);
  // A failed lookup or an unknown user gives an empty name.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &res) != 0 || res == nullptr)
    return {};
  // The full name is the first comma-separated field of the account's comment.
  std::string full = res->pw_gecos != nullptr ? res->pw_gecos : "";
  // For example, a comment of "X Y ,room,," becomes "X Y". If that is not a valid player name, the
  // login name is tried.
  full = full.substr(0, full.find(','));
  while (!full.empty() && full.back() == ' ') full.pop_back();
  if (PlayerNameValid(full.c_str())) return full;
  std::string login = res->pw_name != nullptr ? res->pw_name : "";
  return PlayerNameValid(login.c_str()) ? login : std::string();
}

char cGameConfig::FindCdDrive() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string folder;
    // Returns the first letter whose drive-map folder is a CD-ROM drive, or 0 if none is.
    if (kv::settingsDriveFolder(store(), letter, &folder) != 0) continue;
    if (kv::driveIsCdRom(folder, drives_)) return letter;
  }
  return 0;
}

// The name becomes a single folder under the savegame folder. It must therefore be non-empty and
// shorter than CFG_NAME, contain no "..", and contain no control character, separator or wildcard.
bool cGameConfig::PlayerNameValid(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  size_t len = std::strlen(name);
  if (len >= CFG_NAME) return false;
  if (std::strstr(name, "..") != nullptr) return false;
  for (const char* p = name; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || std::strchr("/\\<>:\"|?*", c) != nullptr) return false;
  }
  return true;
}

std::string cGameConfig::PlayerFolder() const {
  // The result is empty for an invalid name, an empty MainPath or a MainPath that cannot be
  // normalised. Otherwise it ends in '/'.
  if (!PlayerNameValid(PlayerName) || MainPath[0] == '\0') return {};
  std::string main;
  if (kv::pathNormalize(std::string_view(MainPath, strnlen(MainPath, CFG_PATH)), main) !=
      kv::PATH_OK)
    return {};
  return onDisk(pathAddSlash(main) + CFG_SAVEGAME + "/" + PlayerName) + "/";
}

bool cGameConfig::PlayerFolderExists() const {
  std::string folder = PlayerFolder();
  return !folder.empty() && isDir(folder);
}

int cGameConfig::CreatePlayerFolder() const {
  std::string folder = PlayerFolder();
  if (folder.empty()) return ERR_PARAM;
  // The trailing '/' is dropped so that the cut at the last '/' gives the savegame folder, which
  // is made before the player's own folder.
  folder.pop_back();
  std::string savegame = folder.substr(0, folder.find_last_of('/'));
  if (int code = makeDir(savegame); code != 0) return code;
  return makeDir(folder);
}

void cGameConfig::KeysToRecord(const uint32_t* keys, size_t count, unsigned char* record) {
  for (size_t i = 0; i < count; ++i) kv::putU32(record + i * 4, keys[i]);
}

bool cGameConfig::KeysFromRecord(const unsigned char* record, size_t length, uint32_t* keys,
                                 size_t count) {
  // A record of the wrong length is rejected and the table is left as it was.
  if (length != count * 4) return false;
  for (size_t i = 0; i < count; ++i) keys[i] = kv::getU32(record + i * 4);
  return true;
}

void cGameConfig::TextToRecord(const char* text, size_t size, unsigned char* record) {
  std::memset(record, 0, size);
  // At most size-1 bytes are copied into the zeroed record, so it always ends in a zero byte.
  size_t n = strnlen(text, size - 1);
  std::memcpy(record, text, n);
}

bool cGameConfig::TextFromRecord(const unsigned char* record, size_t length, char* text,
                                 size_t size) {
  // The length must match exactly, and the copied text is always zero-terminated.
  if (length != size) return false;
  size_t n = strnlen(reinterpret_cast<const char*>(record), size - 1);
  std::memcpy(text, record, n);
  std::memset(text + n, 0, size - n);
  return true;
}

int cGameConfig::LoadPlayerFrom(CfgProfileDb& db) {
  ProfileLoaded = false;
  // An empty player name fails at once, with ProfileLoaded already cleared.
  if (PlayerName[0] == '\0') return 0;
  return profileGuard(__LINE__, "cGameConfig::LoadPlayer", [&] {
    // Everything is read into copies first, so a failure leaves the fields as they were.
    std::vector<unsigned char> rec = needRecord(db, CFG_REC_OPTIONS);
    unsigned char options[CFG_OPTIONS];
    // A record of another length is as good as a corrupt one: default options below.
    bool optionsOk = rec.size() == CFG_OPTIONS;
    if (optionsOk) {
      std::memcpy(options, rec.data(), CFG_OPTIONS);
      // A value at offset 67 outside 1 to 3 becomes 1.
      if (options[67] < 1 || options[67] > 3) options[67] = 1;
    }
    // The key tables are read into a fresh object holding the default bindings. SysKeyText and
    // MouKeyText are therefore always copied over as defaults.
    cGameConfig keys(store_, &drives_);  // default bindings
    struct {
      CfgRecord rec;
      uint32_t* table;
      size_t count;
    } const kTables[] = {{CFG_REC_ACCKEYS, keys.AccKeys, CFG_ACCKEYS},
                         {CFG_REC_AIKEYS, keys.AiKeys, CFG_AIKEYS},
                         {CFG_REC_SYSKEYS, keys.SysKeys, CFG_SYSKEYS},
                         {CFG_REC_MOUKEYS, keys.MouKeys, CFG_MOUKEYS}};
    for (const auto& t : kTables) {
      rec = needRecord(db, t.rec);
      // Another length keeps the table's defaults.
      KeysFromRecord(rec.data(), rec.size(), t.table, t.count);
    }
    char lastLogin[CFG_NAME] = {};
    char password[CFG_PASSWORD] = {};
    // A missing or badly sized last-login record falls back to the player name, and a missing or
    // badly sized password record falls back to empty.
    if (!db.Get(cfgRecords[CFG_REC_LASTLOG].name, &rec) ||
        !TextFromRecord(rec.data(), rec.size(), lastLogin, CFG_NAME))
      copyField(lastLogin, CFG_NAME, PlayerName);
    if (!db.Get(cfgRecords[CFG_REC_LASTPSW].name, &rec) ||
        !TextFromRecord(rec.data(), rec.size(), password, CFG_PASSWORD))
      password[0] = '\0';

    std::memcpy(AccKeys, keys.AccKeys, sizeof AccKeys);
    std::memcpy(SysKeys, keys.SysKeys, sizeof SysKeys);
    std::memcpy(SysKeyText, keys.SysKeyText, sizeof SysKeyText);
    std::memcpy(MouKeys, keys.MouKeys, sizeof MouKeys);
    std::memcpy(MouKeyText, keys.MouKeyText, sizeof MouKeyText);
    std::memcpy(AiKeys, keys.AiKeys, sizeof AiKeys);
    std::memcpy(LastLogin, lastLogin, sizeof LastLogin);
    std::memcpy(LastPassword, password, sizeof LastPassword);
    // A changed byte gives default options; the key bindings read above stay.
    if (optionsOk && OptionsChecksum(options) == kv::getU32(options)) {
      std::memcpy(Options, options, CFG_OPTIONS);
      kv::putU32(Options + 4, CFG_OPTIONS);
    } else {
      ResetOptions();
    }
    // Without a CD drive, a value of 2 at offset 8 is turned into 1.
    if (std::strcmp(CdAudioDrive, kNone) == 0 && Options[8] == 2) Options[8] = 1;
    ProfileLoaded = true;
    return 1;
  });
}

int cGameConfig::SavePlayerTo(CfgProfileDb& db) {
  return profileGuard(__LINE__, "cGameConfig::SavePlayer", [&] {
    // The block is sealed before it is stored, so the next load's checksum test passes.
    OptionsSeal(Options);
    db.Put(cfgRecords[CFG_REC_OPTIONS].name, Options, CFG_OPTIONS);
    unsigned char lastLog[CFG_NAME];
    TextToRecord(LastLogin, CFG_NAME, lastLog);
    db.Put(cfgRecords[CFG_REC_LASTLOG].name, lastLog, CFG_NAME);
    unsigned char password[CFG_PASSWORD];
    TextToRecord(LastPassword, CFG_PASSWORD, password);
    db.Put(cfgRecords[CFG_REC_LASTPSW].name, password, CFG_PASSWORD);
    return 1;
  });
}

int cGameConfig::SaveKeysTo(CfgProfileDb& db) {
  return profileGuard(__LINE__, "cGameConfig::SaveKeys", [&] {
    // One buffer sized for the largest table is reused. Each Put writes only count*4 bytes of it.
    unsigned char rec[CFG_ACCKEYS * 4];
    const struct {
      CfgRecord which;
      const uint32_t* table;
      size_t count;
    } kTables[] = {{CFG_REC_ACCKEYS, AccKeys, CFG_ACCKEYS},
                   {CFG_REC_SYSKEYS, SysKeys, CFG_SYSKEYS},
                   {CFG_REC_MOUKEYS, MouKeys, CFG_MOUKEYS},
                   {CFG_REC_AIKEYS, AiKeys, CFG_AIKEYS}};
    for (const auto& t : kTables) {
      KeysToRecord(t.table, t.count, rec);
      db.Put(cfgRecords[t.which].name, rec, t.count * 4);
    }
    return 1;
  });
}

int cGameConfig::SaveLastPlayer() {
  int code = store().setString(CFG_KEY_VERSION, "LastPlayer",
                               std::string_view(PlayerName, strnlen(PlayerName, CFG_NAME)));
  error_ = code != 0 ? store().lastError() : std::string();
  // Returns 1 or 0, with the reason for a failure in error_.
  return code == 0 ? 1 : 0;
}

bool RdbProfileDb::Get(const char* name, std::vector<unsigned char>* bytes) {
  RdbData data = rdbAObjLoad(&db_, name, 0, 0);
  // An empty load means the record is missing.
  if (!data) return false;
  bytes->assign(data.data(), data.data() + data.size());
  return true;
}

void RdbProfileDb::Put(const char* name, const unsigned char* bytes, size_t size) {
  rdbAObjSave(&db_, name, bytes, size, 0);
}

int cGameConfig::LoadPlayer() {
  ProfileLoaded = false;
  std::string folder = PlayerFolder();
  if (!isDir(folder)) return 0;
  return profileGuard(__LINE__, "cGameConfig::LoadPlayer", [&] {
    // A shared lock lets several readers in at once but waits for any writer holding the exclusive
    // lock.
    FolderLock lock(folder, LOCK_SH);
    RdbPtr db = cRdb32::New((folder + CFG_PROFILE_DB).c_str(), RDB_READ);
    RdbProfileDb profile(*db);
    return LoadPlayerFrom(profile);
  });
}

int cGameConfig::writeProfile(int line, const char* function, bool keys) {
  return profileGuard(line, function, [&] {
    if (int code = CreatePlayerFolder(); code != 0) EXC_THROW(code);
    std::string folder = PlayerFolder();
    // Held across the check for the pair and its creation, so that two programs saving a new
    // profile at once never create it twice (creating empties the files).
    FolderLock lock(folder, LOCK_EX);
    RdbPtr db = cRdb32::New((folder + CFG_PROFILE_DB).c_str(), RDB_WRITE);
    RdbProfileDb profile(*db);
    int ok = keys ? SaveKeysTo(profile) : SavePlayerTo(profile);
    // Closing writes what is pending: its failure is the save's.
    if (int code = db->Close(); code != 0) EXC_THROW(code);
    return ok;
  });
}

int cGameConfig::SavePlayer(int flags) {
  int ok = (flags & CFG_LASTPLAYER) ? SaveLastPlayer() : 1;
  // The profile write decides the result. If it succeeds, a failed LastPlayer write still makes
  // the result 0.
  return writeProfile(__LINE__, "cGameConfig::SavePlayer", false) != 0 ? ok : 0;
}

int cGameConfig::SaveKeys() { return writeProfile(__LINE__, "cGameConfig::SaveKeys", true); }

int cGameConfig::NewPlayer() {
  ProfileLoaded = false;
  SetDefaults(0, CFG_DEF_PLAYER);  // reads the volumes too
  copyField(LastLogin, CFG_NAME, PlayerName);
  std::memset(LastPassword, 0, sizeof LastPassword);
  // The order matters: defaults first, then the last login set to the player name and an empty
  // password, then the folder, the profile and the keys. ProfileLoaded is set only when every step
  // succeeds.
  if (CreatePlayerFolder() != 0 || SavePlayer(CFG_LASTPLAYER) == 0 || SaveKeys() == 0) return 0;
  ProfileLoaded = true;
  return 1;
}
