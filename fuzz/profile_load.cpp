// Loads arbitrary bytes as the player profile (SAVEGAME/Ann/PL_LOG of a game folder). Input:
// byte 0 (bit 0: the CD-audio drive is "NONE"; bit 1: save the profile into the database and
// load it again), u32 length of the index image, the index image, then the heap image.
//
// LoadPlayer gives 0 or 1 and never touches the files. With 0 nothing changed; with 1 the
// options block has its length word and byte 67 in 1..3, its check sum holds unless the NONE
// rule changed byte 8, and the texts are terminated. When saving both parts into the fuzzed
// database succeeds and its index was whole (ordered, no duplicates), loading gives back what was
// saved.
//
// Seeds: profiles written by NewPlayer, SavePlayer and SaveKeys (with and without CD audio, with
// other records beside them), the same with a record removed, grown, packed or changed, an empty
// pair, a cut heap, a heap without index, two damaged indexes, and a pair of which two keys hold
// one heap block (saving into it once lost a record).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/cfg/gameconfig.h"
#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "platform/settings.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "profile fuzz: %s\n", what);
  std::abort();
}

struct Place {
  std::string root, game, folder;
  Place() {
    const char* tmp = std::getenv("TMPDIR");
    root = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kvfuzz-profile-" +
           std::to_string(getpid());
    game = root + "/game/";
    folder = game + "SAVEGAME/Ann/";
    fs::create_directories(folder);
  }
  ~Place() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

// What LoadPlayer may change, to tell whether it did.
struct Snapshot {
  explicit Snapshot(const cGameConfig& c) : cfg(c) {
    std::memcpy(options, cGameConfig::Options, CFG_OPTIONS);
  }
  bool same(const cGameConfig& c) const {
    return std::memcmp(options, cGameConfig::Options, CFG_OPTIONS) == 0 &&
           std::memcmp(cfg.AccKeys, c.AccKeys, sizeof c.AccKeys) == 0 &&
           std::memcmp(cfg.SysKeys, c.SysKeys, sizeof c.SysKeys) == 0 &&
           std::memcmp(cfg.MouKeys, c.MouKeys, sizeof c.MouKeys) == 0 &&
           std::memcmp(cfg.AiKeys, c.AiKeys, sizeof c.AiKeys) == 0 &&
           std::strncmp(cfg.LastLogin, c.LastLogin, CFG_NAME) == 0 &&
           std::strncmp(cfg.LastPassword, c.LastPassword, CFG_PASSWORD) == 0;
  }
  cGameConfig cfg;
  unsigned char options[CFG_OPTIONS];
};

void checkLoaded(const cGameConfig& cfg) {
  const unsigned char* o = cGameConfig::Options;
  if (kv::getU32(o + 4) != CFG_OPTIONS) fail("options without their length");
  if (o[67] < 1 || o[67] > 3) fail("option 67 out of range");
  bool none = std::strcmp(cfg.CdAudioDrive, "NONE") == 0;
  if (none && o[8] == 2) fail("option 8 is 2 without CD audio");
  if (!none && cGameConfig::OptionsChecksum(o) != kv::getU32(o)) fail("options with a bad sum");
  if (strnlen(cfg.LastLogin, CFG_NAME) >= CFG_NAME ||
      strnlen(cfg.LastPassword, CFG_PASSWORD) >= CFG_PASSWORD)
    fail("a text without its end");
}

bool indexIsWhole(const std::string& base) {
  return excRun([&] {
           RdbPtr db = cRdb32::New(base.c_str(), RDB_READ);
           if (!db) EXC_THROW(ERR_OPEN);
           BtTree* t = db->File()->index;
           if (btCheck(t) != 0 || kv::getU16(t->desc.disk + 14) != 0) EXC_THROW(ERR_INVDATA);
         }) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  static Place place;
  static kv::SettingsStore store(place.root + "/user", place.root + "/machine");
  const bool none = (data[0] & 1) != 0, save = (data[0] & 2) != 0;
  size_t indexLen = std::min<size_t>(kv::getU32(data + 1), size - 5);
  const std::string index = place.folder + "PL_LOG.NVX", heap = place.folder + "PL_LOG.NVD";
  if (!writeFile(index, data + 5, indexLen) ||
      !writeFile(heap, data + 5 + indexLen, size - 5 - indexLen))
    return 0;

  cGameConfig cfg(&store);
  std::snprintf(cfg.MainPath, CFG_PATH, "%s", place.game.c_str());
  std::strcpy(cfg.PlayerName, "Ann");
  std::strcpy(cfg.CdAudioDrive, none ? "NONE" : "E:");
  std::strcpy(cfg.LastLogin, "before");
  std::strcpy(cfg.LastPassword, "pw");
  cfg.AccKeys[0] = 5;
  std::memset(cGameConfig::Options, 0xA5, CFG_OPTIONS);
  Snapshot before(cfg);

  int loaded = cfg.LoadPlayer();
  if (loaded != 0 && loaded != 1) fail("LoadPlayer gave neither 0 nor 1");
  if (cfg.ProfileLoaded != (loaded == 1)) fail("the loaded flag disagrees");
  if (loaded == 1) checkLoaded(cfg);
  else if (!before.same(cfg)) fail("a failed load changed the fields");
  if (readFile(index) != std::vector<uint8_t>(data + 5, data + 5 + indexLen) ||
      readFile(heap) != std::vector<uint8_t>(data + 5 + indexLen, data + size))
    fail("loading changed the files");

  if (save) {
    // Saving into an index that is out of order or holds duplicates is exercised too, but only
    // a whole one must give back what was saved.
    bool whole = indexIsWhole(place.folder + "PL_LOG");
    if (loaded == 0) cGameConfig::DefaultOptions(cGameConfig::Options);
    std::strcpy(cfg.CdAudioDrive, "E:");
    std::strcpy(cfg.LastLogin, "saved");
    cfg.AccKeys[1] = 0x12345;
    if (cfg.SavePlayer(0) == 1 && cfg.SaveKeys() == 1 && whole) {
      Snapshot saved(cfg);
      cGameConfig back(&store);
      std::snprintf(back.MainPath, CFG_PATH, "%s", place.game.c_str());
      std::strcpy(back.PlayerName, "Ann");
      std::strcpy(back.CdAudioDrive, "E:");
      std::memset(cGameConfig::Options, 0, CFG_OPTIONS);
      if (back.LoadPlayer() != 1) fail("a saved profile does not load");
      if (!saved.same(back)) fail("the profile loaded is not the one saved");
    }
  }
  unlink(index.c_str());
  unlink(heap.c_str());
  unlink((place.folder + "PL_LOG.NVJ").c_str());
  return 0;
}
