// The sample project as the editor sees it: every record of the compiled database loads through
// the media cache or the typed loaders of its type, and what they load agrees with the sources.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lib/rdb/rdb.h"
#include "mediacache/rdbcache.h"
#include "mediacache/rdbload.h"
#include "mediacache/rdbspr.h"
#include "tests/support/sample.h"
#include "tests/support/testutil.h"

namespace {

struct Rec {
  int type;
  std::string name;
  int32_t params[3];
};

// Loads one record by its type; false when the loader gave nothing.
bool loadRecord(RdbCache* cache, cRdb32* db, const Rec& r) {
  const int count = rdbParamWord(r.params, 5);
  const char* name = r.name.c_str();
  switch (r.type) {
    case M_SPR:  // a single sprite or a ribbon: its sprites
      return rdbCacheGet(cache, M_QSPR, name, -1, 0, 1) != nullptr;
    case M_BMP:
    case M_BMT:
    case M_MSK:
    case M_TMSK:
    case M_PIC:
      if (count > 0) return rdbCacheGet(cache, M_QMT, name, r.type, 0, 1) != nullptr;
      return rdbCacheGet(cache, r.type, name, -1, 0, 1) != nullptr;
    case M_MSPR:
      return rdbCacheGet(cache, M_MSPR, name, -1, 0, 1) != nullptr;  // every direction
    case M_ANY:
    case M_PCX:
    case M_GIF:
    case M_WAV:
    case M_SSPR:
    case M_IMT:
    case M_TSPR:
    case M_RSPR:
    case M_USPR:
      return rdbCacheGet(cache, r.type, name, -1, 0, 1) != nullptr;
    case M_PLT:
      return static_cast<bool>(rdbPltLoad(db, name, 0, 1));
    case M_DAR:
      return rdbDArrLoad(db, name, 1) != nullptr;
    case M_SAR:
      return rdbSArrLoad(db, name, 1) != nullptr;
    case M_3DX:
      return static_cast<bool>(rdb3dxGet(db, name, 1));
    default:  // fonts, JPEG files and the game's own records: their data as stored
      return static_cast<bool>(rdbGet(db, r.type, name, 0, 1));
  }
}

TEST(SampleCache, EveryRecordLoadsThroughTheEditorsLoaders) {
  kvtest::TempDir dir;
  ASSERT_EQ(kvtest::compileSample(dir.path(), "/D"), 0) << kvtest::readFile(dir.file("respak32.err"));
  RdbPtr db = cRdb32::New(dir.file("SAMPLE.NVD").c_str(), RDB_READ);
  ASSERT_NE(db, nullptr);

  std::vector<Rec> recs;
  db->ToBeg(nullptr, nullptr);
  RdbRecKey key;
  while (db->RecKeyGetNext(&key) != nullptr)
    recs.push_back({key.section(), key.name(), {key.param(0), key.param(1), key.param(2)}});
  ASSERT_GT(recs.size(), 50u);

  RdbCache* cache = rdbCacheCreate(db.get());
  ASSERT_NE(cache, nullptr);
  std::map<int, int> loaded;
  for (const Rec& r : recs) {
    EXPECT_TRUE(loadRecord(cache, db.get(), r)) << "type " << r.type << " " << r.name;
    ++loaded[r.type];
  }
  // Every kind of record the sample makes is there.
  for (int t : {M_ANY, M_BMP, M_WAV, M_FNT, M_PCX, M_GIF, M_SPR, M_SSPR, M_MSPR, M_IMT, M_BMT,
                M_MSK, M_TSPR, M_DAR, M_USPR, M_TMSK, M_SAR, M_JPG, M_3DX, M_PIC, M_RSPR, M_PLT})
    EXPECT_GT(loaded[t], 0) << "no record of type " << t;

  // Values that the sources fix.
  EXPECT_EQ(rdbParam0(db.get(), M_BMP, "TILE01", 1), 16);
  EXPECT_EQ(rdbParam1(db.get(), M_BMP, "TILE01", 1), 16);

  auto* boat = static_cast<RdbMSpr*>(rdbCacheGet(cache, M_MSPR, "BOAT", -1, 0, 1));
  ASSERT_NE(boat, nullptr);
  EXPECT_EQ(boat->frames, 2);
  EXPECT_EQ(boat->directions, 4);
  EXPECT_EQ(boat->entries.size(), 2u * 4u + 1u);
  for (size_t i = 0; i + 1 < boat->entries.size(); ++i) EXPECT_NE(boat->entries[i].sprite, nullptr);

  auto* bubbles = static_cast<RdbUSpr*>(rdbCacheGet(cache, M_USPR, "BUBBLES", -1, 0, 1));
  ASSERT_NE(bubbles, nullptr);
  EXPECT_EQ(bubbles->count, 3);
  EXPECT_EQ(bubbles->values, (std::vector<int32_t>{50, 30, 20}));

  auto* jelly = static_cast<RdbTSpr*>(rdbCacheGet(cache, M_TSPR, "JELLY", -1, 0, 1));
  ASSERT_NE(jelly, nullptr);
  EXPECT_EQ(jelly->count, 4);
  EXPECT_EQ(jelly->values, (std::vector<int32_t>{120, 80, 120, 200}));

  auto* ray = static_cast<RdbTSpr*>(rdbCacheGet(cache, M_RSPR, "RAY", -1, 0, 1));
  ASSERT_NE(ray, nullptr);
  EXPECT_EQ(ray->count, 4);  // the items of its sprite ribbon RAYRIB
  ASSERT_EQ(ray->values.size(), 4u);
  EXPECT_EQ(ray->values[1], 100);  // a frame without element takes the default value
  EXPECT_EQ(ray->values[2], 250);
  EXPECT_EQ(ray->values[3], 60);
  ASSERT_EQ(ray->masks.size(), 4u);
  for (const unsigned char* m : ray->masks) EXPECT_NE(m, nullptr);

  auto* run = static_cast<RdbQSpr*>(rdbCacheGet(cache, M_QSPR, "BOAT_RUN", -1, 0, 1));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->count, 2);
  EXPECT_EQ(run->frames.size(), 2u);

  auto* row = static_cast<RdbQmt*>(rdbCacheGet(cache, M_QMT, "TILE_ROW", M_BMP, 0, 1));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->count, 4);

  DArrPtr prices = rdbDArrLoad(db.get(), "PRICES", 1);
  ASSERT_NE(prices, nullptr);
  EXPECT_EQ(prices->count, 3u);

  EXPECT_EQ(rdbWavParam(db.get(), "PING", 1), 1);
  EXPECT_FALSE(rdbWavLoad(db.get(), "PING", 0, 1).size() == 0);

  rdbCacheDestroy(&cache);
}

}  // namespace
