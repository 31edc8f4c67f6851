// Sound databases for the list and wave tests: string-array and wave records written here, and
// what a database holds read back.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/rdb/rdb.h"
#include "lib/tbl/sarr.h"
#include "mediacache/rdbload.h"
#include "soundlist/sllists.h"
#include "tests/support/testutil.h"

namespace kvtest {

using Items = std::vector<std::optional<std::string>>;

inline void putSArr(cRdb32* db, const std::string& name, const Items& items) {
  SArrPtr a(sarrCreate(nullptr, 10, 10));
  for (const auto& i : items) sarrAppend(a.get(), i ? i->c_str() : nullptr);
  ASSERT_EQ(rdbSArrSave(a.get(), db, name.c_str(), 0), 1);
}

inline Items items(const SArr* a) {
  Items v;
  for (uint32_t i = 0; a != nullptr && i < a->count; ++i)
    v.push_back(a->items[i] ? std::optional<std::string>(a->items[i]) : std::nullopt);
  return v;
}

inline Items getSArr(cRdb32* db, const std::string& name) {
  SArrPtr a = rdbSArrLoad(db, name.c_str(), 0);
  return items(a.get());
}

// A small form-1 PCM wave, or a record of another form with the same bytes.
inline std::vector<uint8_t> smallWave(uint8_t fill) {
  std::vector<uint8_t> r(26 + 8, fill);
  const uint8_t head[26] = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0,
                            0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
  std::copy(head, head + 26, r.begin());
  return r;
}
inline void putWave(cRdb32* db, const std::string& name, int form = 1, uint8_t fill = 7) {
  const std::vector<uint8_t> r = smallWave(fill);
  ASSERT_EQ(rdbWavSave(r.data(), r.size(), form, db, name.c_str(), 0), 1);
}

// The names of the records of a section, in key order.
inline std::vector<std::string> names(cRdb32* db, int section) {
  std::vector<std::string> v;
  std::string pattern = rdbKeyPattern(section, "");
  db->ToBeg(rdbKeyFilter, pattern.data());
  for (const char* n = db->RecNameGetNext(); n != nullptr; n = db->RecNameGetNext()) v.push_back(n);
  return v;
}

inline std::vector<uint8_t> recordBytes(cRdb32* db, int section, const std::string& name) {
  RdbData d = db->RecGet(section, name.c_str(), 0, RDB_GET_COPY);
  return d ? std::vector<uint8_t>(d.data(), d.data() + d.size()) : std::vector<uint8_t>{};
}

// An installation's settings file whose game folder is `game`.
inline void writeGameSettings(const std::string& path, const std::string& game) {
  writeFile(path,
            "[SOFTWARE\\Corvane\\Korvessa\\Directories]\n"
            "MainPath = string \"" + game + "\"\n"
            "VideoPath = string \"\"\nDataPath = string \"\"\nSoundPath = string \"\"\n"
            "MusicPath = string \"\"\nInstPath = string \"\"\n"
            "[SOFTWARE\\Corvane\\Korvessa\\Version]\n"
            "Version = number 1\nFolder = string \"Korvessa\"\n"
            "LastPlayer = string \"\"\nCharSet = number 204\nServer = string \"\"\n");
}

// A sound database in a folder of its own.
struct SoundDb {
  TempDir dir;
  RdbPtr db = cRdb32::New(dir.file("SOUNDS").c_str(), RDB_CREATE);
  SlLists lists;
  SoundDb() { lists.db = db.get(); }
  ~SoundDb() { slFreeLists(lists); }
};

}  // namespace kvtest
