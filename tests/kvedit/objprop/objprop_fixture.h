// The object preview's and property dialogs' tests: sprites made by hand and put into the
// databases of the sample game's copy before the editor starts on it.
#pragma once

#include <string>
#include <vector>

#include "lib/rdb/rdb.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/mediacache/records.h"

namespace objproptest {

using mctest::Bytes;
using mctest::Params;

// A ribbon (M_SPR) of `frames` w x h sprites of colours colour, colour + 1, ...
inline void putRibbon(cRdb32* db, const std::string& name, int frames, int w, int h, int colour) {
  Bytes all;
  for (int f = 0; f < frames; ++f) {
    const Bytes one = mctest::sprite(w, h, colour + f);
    all.insert(all.end(), one.begin(), one.end());
  }
  const Params p{w, h, 0, 0, 0, frames};
  db->RecPut(M_SPR, name.c_str(), all.data(), all.size(), p.v, 0);
}

// An object's 3D sprite: an M_RSPR record over a one-frame ribbon of its own.
inline void putObjectSprite(cRdb32* db, const std::string& name, int w, int h, int colour) {
  putRibbon(db, name + "_rib", 1, w, h, colour);
  const Bytes r = mctest::rsprRecord(name + "_rib", "", 0, 0, 100, {});
  db->RecPut(M_RSPR, name.c_str(), r.data(), r.size(), nullptr, 0);
}

// A picture table (M_IMT) of `count` sprites "<prefix>00".. of colours colour + i.
inline void putPictureTable(cRdb32* db, const std::string& name, const std::string& prefix,
                            int count, int colour) {
  for (int i = 0; i < count; ++i) {
    const Bytes s = mctest::sprite(40, 32, colour + i);
    const Params p{40, 32, 0, 0, 0, 0};
    const std::string item = prefix + (i < 10 ? "0" : "") + std::to_string(i);
    db->RecPut(M_SPR, item.c_str(), s.data(), s.size(), p.v, 0);
  }
  const Bytes t = mctest::imtRecord(prefix, 2, 0, count, M_SPR);
  const Params p = Params{40}.bytes(2, {M_SPR});
  db->RecPut(M_IMT, name.c_str(), t.data(), t.size(), p.v, 0);
}

// The editor started on the sample game whose databases got the test's sprites first.
class ObjPropTest : public kvedtest::EditorTest {
 protected:
  // Opens a database of the game's DATA folder for writing while `fill` runs.
  template <class Fill>
  void AddTo(const char* database, Fill&& fill) {
    const std::string path = sample.game + "/DATA/" + database;
    RdbPtr db = cRdb32::New(path.c_str(), RDB_WRITE);
    ASSERT_TRUE(db);
    fill(db.get());
  }
  // Every 3D sprite the tests' boats, mines, containers, artefacts and fields show, and the
  // picture tables (with `withoutArtefactTable` the game has no artefacts' table at all).
  void AddObjectSprites(bool withoutArtefactTable = false) {
    AddTo("BOAT", [](cRdb32* db) {
      putObjectSprite(db, "sent", 36, 20, 40);
      for (int c = 0; c < 8; ++c) putObjectSprite(db, "sent" + std::to_string(c), 12, 8, 50 + c);
    });
    AddTo("OTHER", [](cRdb32* db) {
      putObjectSprite(db, "mine", 16, 16, 60);
      for (int c = 0; c < 8; ++c) putObjectSprite(db, "mine" + std::to_string(c), 6, 6, 70 + c);
      for (const char* n : {"cont1", "cont2", "cont3", "contw", "contb", "conts"})
        putObjectSprite(db, n, 30, 24, 80);
      putObjectSprite(db, "rmeta_c0", 40, 20, 90);
      putObjectSprite(db, "rc276_c0", 40, 20, 95);
    });
    AddTo("CONTROLG", [&](cRdb32* db) {
      if (withoutArtefactTable) db->RecDel(M_IMT, "ARTEFACT");
      else putPictureTable(db, "ARTEFACT", "ART", 20, 100);
    });
    AddTo("Editor", [](cRdb32* db) { putPictureTable(db, "CONTAINER_ART", "CNT", 3, 130); });
  }
};

}  // namespace objproptest
