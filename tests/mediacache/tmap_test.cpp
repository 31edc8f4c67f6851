// Terrain maps: slots, the record and its round trip, the editing grid, copies, and the damaged
// records and failed edits that must leave everything as it was.
#include "mediacache/tmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mediacache/rdbload.h"
#include "tests/mediacache/records.h"

namespace {

using namespace mctest;

// Builds a record name from the prefix and n, with at least three decimal digits, so
// numbered("MAPMESH", 0x101) gives "MAPMESH257" and 0x1312 gives "MAPMESH4882".
std::string numbered(const char* prefix, int n) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%03d", prefix, n);
  return b;
}

// A mesh record of v vertices and f faces (vertex indices i, i + 1, i + 2 modulo v).
Bytes meshRecord(int v, int f, int cover = 0) {
  // The size is a 20-byte head, 12 bytes per vertex, 28 per face and one trailing byte, so 3
  // vertices and 1 face give 85 bytes; vertex bytes stay zero.
  Bytes b(20 + 12 * static_cast<size_t>(v) + 28 * static_cast<size_t>(f) + 1);
  kv::putU16(b.data(), static_cast<uint16_t>(v));
  kv::putU16(b.data() + 2, static_cast<uint16_t>(f));
  // The head holds v and f as u16 at offsets 0 and 2, then four i32 values cover to cover + 3 at
  // offsets 4 to 16; mesh(n) passes 10 * n, so MAPMESH786 carries 7860 to 7863.
  for (int i = 0; i < 4; ++i) putI32(b, 4 + 4 * static_cast<size_t>(i), cover + i);
  for (int i = 0; i < f; ++i) {
    // Face i starts after the head and all vertices; its first byte is 0x3F and bytes 1 to 3 are
    // vertex indices, kept below v by the modulo.
    unsigned char* face = b.data() + 20 + 12 * v + 28 * i;
    face[0] = 0x3F;
    for (int k = 0; k < 3; ++k) face[1 + k] = static_cast<unsigned char>((i + k) % v);
  }
  return b;
}

// A texture and mesh database with the border textures, for maps of cell size `cell`.
struct Terrain {
  TestDb t;
  int cell;
  explicit Terrain(int cellSize = 2) : cell(cellSize) {
    for (int k = 0; k < TMAP_BORDERS; ++k) t.put(M_PIC, numbered("BRDTXTR", k), texBytes(100 + k));
  }
  // A texture has 4 * cell * cell bytes: 16 for cell 2 and 64 for cell 4.
  Bytes texBytes(int fill) const { return Bytes(static_cast<size_t>(4 * cell * cell), static_cast<uint8_t>(fill)); }
  // Map textures are named MAPTXTR plus n and filled with the byte n, with width and height 2 *
  // cell and `key` as the fifth parameter, which the map reports as keyColour.
  void texture(int n, int key = 0, int method = 0) const {
    t.put(M_PIC, numbered("MAPTXTR", n), texBytes(n), Params{2 * cell, 2 * cell, 0, 0, key, 0},
          method);
  }
  // `method` goes through to TestDb::put; RecordsAreLoadedOncePerMap passes 1 for packed records.
  void mesh(int n, int v = 3, int f = 1, int method = 0) const {
    t.put(M_3DX, numbered("MAPMESH", n), meshRecord(v, f, 10 * n), Params{}, method);
  }
  cRdb32* db() const { return t.get(); }
  TMapPtr create(int w, int h) const { return tmapCreate(w, h, db(), db(), cell); }
};

// An M_TMAP record from 9-byte entries.
struct Entry {
  // level, x and y are written as single bytes, while a, b and mesh are u16; a and b are the low
  // and high words of the textures argument of tmapSetCell.
  int level, x, y, a, b, mesh;
};
// Entries are joined with no header, so n entries give 9 * n bytes; the count travels in the
// parameters.
Bytes mapData(const std::vector<Entry>& entries) {
  Bytes d;
  for (const Entry& e : entries) {
    Bytes x(9);
    x[0] = static_cast<uint8_t>(e.level);
    x[1] = static_cast<uint8_t>(e.x);
    x[2] = static_cast<uint8_t>(e.y);
    kv::putU16(x.data() + 3, static_cast<uint16_t>(e.a));
    kv::putU16(x.data() + 5, static_cast<uint16_t>(e.b));
    kv::putU16(x.data() + 7, static_cast<uint16_t>(e.mesh));
    d.insert(d.end(), x.begin(), x.end());
  }
  return d;
}
Params mapParams(int count, int w, int h, int cell, int version = 5) {
  // The three extra bytes are 8, the cell size and the version, which tmapGetInfo returns as
  // byte6, cell and version; tmapLoad takes the default 5 and refuses 4.
  return Params{count, w, h}.bytes(6, {8, static_cast<uint8_t>(cell), static_cast<uint8_t>(version)});
}

// tmapSetCell that must succeed.
void setCell(TMap* m, int x, int y, int level, uint32_t textures, int mesh) {
  // codeOf gives 0 when the call raises no error; the streamed text names the failing call.
  EXPECT_EQ(codeOf([&] { tmapSetCell(m, x, y, level, textures, mesh); }), 0)
      << x << "," << y << " level " << level;
}

Bytes recordOf(cRdb32* db, const char* name) {
  // Copies the stored bytes so that two saves can be compared after the database changes.
  RdbData d = db->RecGet(M_TMAP, name, 1);
  return Bytes(d.data(), d.data() + d.size());
}

TEST(TMap, SlotsOfSquaresAndLevels) {
  Terrain g;
  g.texture(1);
  g.mesh(0x312 & 0x7FFF);
  TMapPtr m = g.create(64, 64);
  ASSERT_TRUE(m);
  // 64 x 64 cells make 32 x 32 squares of two cells each; on six levels that is 1024 x 6 = 6144
  // slots.
  EXPECT_EQ(m->slotCount, 6144);
  EXPECT_EQ(m->slots.size(), 6144u);
  for (int k = 0; k < TMAP_BORDERS; ++k) EXPECT_EQ(m->border[k][0], 100 + k);
  // Cell (10, 7) lies in square (5, 3); a slot index is x/2 + (y/2 + level * h/2) * w/2.
  setCell(m.get(), 10, 7, 2, 1, 0x312);
  ASSERT_TRUE(m->slots[2149]);  // 5 + (3 + 2 x 32) x 32
  const SceneMeshNode& n = *m->slots[2149];
  EXPECT_EQ(n.x, 10);
  EXPECT_EQ(n.y, 7);
  EXPECT_EQ(n.level, 2);
  EXPECT_EQ(n.textureA[0], 1);
  EXPECT_EQ(n.textureB, nullptr);
  EXPECT_EQ(n.vertexCount, 3);
  EXPECT_EQ(n.faceCount, 1);
  // The faces follow three 12-byte vertices, so they start 36 bytes in.
  EXPECT_EQ(n.faces, n.vertices + 36);
  EXPECT_EQ(n.faces[0], 0x3F);
  // Mesh 786 was stored with cover 10 * 786.
  EXPECT_EQ(n.cover[0], 7860);
  EXPECT_EQ(n.cover[3], 7863);
  EXPECT_EQ(n.span, 3);
  EXPECT_EQ(tmapCellCount(m.get()), 1);
  tmapClearCell(m.get(), 11, 6, 2);  // the same square
  EXPECT_EQ(tmapCellCount(m.get()), 0);
  // A null map counts as empty.
  EXPECT_EQ(tmapCellCount(nullptr), 0);
}

TEST(TMap, SaveLoadSaveIsByteIdentical) {
  Terrain g;
  for (int n : {1, 2, 5}) g.texture(n, 40 + n);
  for (int n : {0x312, 0x101, 0x1312}) g.mesh(n);
  TMapPtr m = g.create(64, 32);
  setCell(m.get(), 20, 10, 4, 0x80050001, 0x0312);  // texture B 0x8005 is record 005
  setCell(m.get(), 0, 0, 0, 2, 0x101);
  // Texture A is 0 and texture B is record 2; the high word is B and the low word is A.
  setCell(m.get(), 63, 31, 5, 0x00020000, 0x1312);
  EXPECT_EQ(m->slots[10 + (5 + 4 * 16) * 32]->textureB[0], 5);
  EXPECT_EQ(m->slots[10 + (5 + 4 * 16) * 32]->keyColour, 45);
  EXPECT_EQ(m->slots[31 + (15 + 5 * 16) * 32]->span, 2);  // 0x1312 draws one level less

  tmapSave(m.get(), g.db(), "3D_MAP", 0);
  const Bytes first = recordOf(g.db(), "3D_MAP");
  EXPECT_EQ(first, mapData({{0, 0, 0, 2, 0, 0x101},
                            {4, 20, 10, 1, 0x8005, 0x312},
                            {5, 63, 31, 0, 2, 0x1312}}));  // 27 bytes in slot order
  int w = 0, h = 0, byte6 = 0, cell = 0, version = 0;
  // Returns the piece count and fills in size, byte6, cell size and version from the parameters.
  EXPECT_EQ(tmapGetInfo(g.db(), "3D_MAP", &w, &h, &byte6, &cell, &version), 3);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(byte6, 8);
  EXPECT_EQ(cell, 2);
  EXPECT_EQ(version, 5);
  const int32_t* p = g.t.db->RecGetParam(M_TMAP, "3D_MAP", nullptr, 1);
  EXPECT_EQ(p[2], 5);  // the version, then three zero bytes

  std::vector<int> progress;
  // The callback gets the negated count first, then each piece index: -3, 0, 1, 2 for three
  // pieces.
  TMapPtr back = tmapLoad(g.db(), "3D_MAP", nullptr, nullptr, [&](int v) { progress.push_back(v); });
  ASSERT_TRUE(back);
  EXPECT_EQ(progress, (std::vector<int>{-3, 0, 1, 2}));
  // The loaded piece keeps the whole word 0x8005, high bit included, so the second save matches
  // the first.
  EXPECT_EQ(back->slots[10 + (5 + 4 * 16) * 32]->textureBNumber, 0x8005);
  tmapSave(back.get(), g.db(), "AGAIN", 0);
  EXPECT_EQ(recordOf(g.db(), "AGAIN"), first);
  // The first parameter word of the resaved record matches as well.
  EXPECT_EQ(g.t.db->RecGetParam(M_TMAP, "AGAIN", nullptr, 1)[0], p[0]);
}

TEST(TMap, VersionSizeAndMissingBorders) {
  Terrain g;
  g.texture(1);
  g.mesh(1);
  const Bytes one = mapData({{0, 0, 0, 1, 0, 0x101}});
  g.t.put(M_TMAP, "V4", one, mapParams(1, 4, 4, 2, 4));
  // The border textures load before the version is looked at.
  TestDb bare;
  bare.put(M_TMAP, "V4", one, mapParams(1, 4, 4, 2, 4));
  // With the borders present, the load reaches the version and refuses it.
  EXPECT_EQ(codeOf([&] { tmapLoad(g.db(), "V4", nullptr, nullptr); }), ERR_INVDATA);
  // The third argument supplies a database with the border textures, so the bare record also
  // reaches the version check.
  EXPECT_EQ(codeOf([&] { tmapLoad(bare.get(), "V4", g.db(), nullptr); }), ERR_INVDATA);
  // With no border textures anywhere, the load stops at the borders with ERR_NOTFOUND.
  EXPECT_EQ(codeOf([&] { tmapLoad(bare.get(), "V4", nullptr, nullptr); }), ERR_NOTFOUND);
  // Outside codeOf, the same failure gives an empty map pointer.
  EXPECT_FALSE(tmapLoad(g.db(), "V4", nullptr, nullptr));  // no frame: no map
  EXPECT_EQ(codeOf([&] { tmapLoad(g.db(), "NONE", nullptr, nullptr); }), ERR_NOTFOUND);
  EXPECT_EQ(codeOf([&] { tmapGetInfo(g.db(), "NONE", nullptr, nullptr, nullptr, nullptr, nullptr); }),
            ERR_NOTFOUND);
  // Sizes: even and 2..256 cells.
  EXPECT_TRUE(g.create(256, 2));
  // 258 is over the limit, 5 is odd, and 0 and -2 are out of range.
  for (auto [w, h] : {std::pair{258, 4}, {4, 258}, {5, 4}, {0, 4}, {4, -2}})
    EXPECT_EQ(codeOf([&] { g.create(w, h); }), ERR_PARAM) << w << "x" << h;
  EXPECT_EQ(codeOf([&] { tmapCreate(4, 4, nullptr, g.db(), 2); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { tmapCreate(4, 4, g.db(), nullptr, 2); }), ERR_PARAM);
}

TEST(TMap, DamagedRecordsAreRefused) {
  Terrain g;
  g.texture(1);
  g.mesh(1);
  // Mesh 2 has 3 vertices and 257 faces, a face count the loader refuses.
  g.mesh(2, 3, 257);                            // too many faces
  Bytes cut = meshRecord(3, 1);
  // Two bytes short of the 85 that meshRecord(3, 1) makes, so the trailing byte and the last face
  // byte are gone.
  cut.resize(20 + 12 * 3 + 28 - 1);
  g.t.put(M_3DX, "MAPMESH003", cut);
  Bytes badIndex = meshRecord(3, 2);
  // Offset 20 + 36 + 28 is the second face; its byte 3 is the third index, set to 3, which equals
  // v.
  badIndex[20 + 36 + 28 + 3] = 3;               // a vertex index not below v
  g.t.put(M_3DX, "MAPMESH004", badIndex);
  // 19 bytes cannot hold the 20-byte head.
  g.t.put(M_3DX, "MAPMESH005", Bytes(19));
  g.t.put(M_PIC, "MAPTXTR009", Bytes(15), Params{4, 4});  // (2 x 2)^2 = 16 needed
  // The last case asks for cell 3, whose textures need 4 * 3 * 3 = 36 bytes, while the borders
  // hold 16 bytes made for cell 2.
  const struct {
    const char* what;
    Bytes data;
    Params params;
  } cases[] = {
      {"odd width", mapData({{0, 0, 0, 1, 0, 1}}), mapParams(1, 5, 4, 2)},
      {"wider than 256", mapData({{0, 0, 0, 1, 0, 1}}), mapParams(1, 258, 4, 2)},
      {"zero height", mapData({{0, 0, 0, 1, 0, 1}}), mapParams(1, 4, 0, 2)},
      {"negative count", mapData({{0, 0, 0, 1, 0, 1}}), mapParams(-1, 4, 4, 2)},
      {"data short of the count", mapData({{0, 0, 0, 1, 0, 1}}), mapParams(2, 4, 4, 2)},
      {"x outside", mapData({{0, 4, 0, 1, 0, 1}}), mapParams(1, 4, 4, 2)},
      {"y outside", mapData({{0, 0, 255, 1, 0, 1}}), mapParams(1, 4, 4, 2)},
      {"level 6", mapData({{6, 0, 0, 1, 0, 1}}), mapParams(1, 4, 4, 2)},
      {"short texture", mapData({{0, 0, 0, 1, 0, 1}, {1, 0, 0, 9, 0, 1}}), mapParams(2, 4, 4, 2)},
      {"too many faces", mapData({{0, 0, 0, 1, 0, 2}}), mapParams(1, 4, 4, 2)},
      {"cut mesh", mapData({{0, 0, 0, 1, 0, 3}}), mapParams(1, 4, 4, 2)},
      {"vertex index", mapData({{0, 0, 0, 1, 0, 4}}), mapParams(1, 4, 4, 2)},
      {"mesh head", mapData({{0, 0, 0, 1, 0, 5}}), mapParams(1, 4, 4, 2)},
      {"cell size too big for the borders", mapData({{0, 0, 0, 0, 0, 1}}), mapParams(1, 4, 4, 3)},
  };
  // Each case overwrites BAD, so each load sees only that case's data.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g.t.put(M_TMAP, "BAD", c.data, c.params);
    EXPECT_EQ(codeOf([&] { tmapLoad(g.db(), "BAD", nullptr, nullptr); }), ERR_INVDATA);
  }
  // The record loaders check for tmapSetCell too.
  TMapPtr m = g.create(4, 4);
  // Mesh 2 has 257 faces and texture 9 is a byte short, so both edits fail and no piece is added.
  EXPECT_EQ(codeOf([&] { tmapSetCell(m.get(), 0, 0, 0, 0, 2); }), ERR_INVDATA);
  EXPECT_EQ(codeOf([&] { tmapSetCell(m.get(), 0, 0, 0, 9, 1); }), ERR_INVDATA);
  EXPECT_EQ(tmapCellCount(m.get()), 0);
}

TEST(TMap, RepeatedSlotKeepsTheLaterPiece) {
  Terrain g;
  g.texture(1);
  g.texture(2);
  g.mesh(1);
  // Both entries are on level 1; (2, 2) and (3, 3) halve to the same square (1, 1).
  g.t.put(M_TMAP, "TWICE", mapData({{1, 2, 2, 1, 0, 1}, {1, 3, 3, 2, 0, 1}}), mapParams(2, 4, 4, 2));
  TMapPtr m = tmapLoad(g.db(), "TWICE", nullptr, nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(tmapCellCount(m.get()), 1);
  // Slot 1 + (1 + 1 * 2) * 2 = 7 holds the second entry's x and texture.
  const SceneMeshNode& n = *m->slots[1 + (1 + 1 * 2) * 2];
  EXPECT_EQ(n.x, 3);
  EXPECT_EQ(n.textureANumber, 2);
}

TEST(TMap, RecordsAreLoadedOncePerMap) {
  Terrain g(4);
  g.texture(7, 0, 1);  // packed: every in-place read would be a block of its own
  g.texture(8, 0, 1);
  g.mesh(0x101, 3, 1, 1);
  TMapPtr m = g.create(8, 8);
  setCell(m.get(), 0, 0, 0, 0x00080007, 0x101);
  setCell(m.get(), 2, 0, 0, 0x00080007, 0x101);
  setCell(m.get(), 4, 0, 1, 0x80080007, 0x8101);
  const SceneMeshNode& a = *m->slots[0];
  const SceneMeshNode& b = *m->slots[1];
  // Cell (4, 0) on level 1 of the 8 x 8 map is slot 2 + (0 + 1 * 4) * 4 = 18.
  const SceneMeshNode& c = *m->slots[2 + 16];
  // The packed texture's address is not one that the database's vmAddrChk accepts.
  EXPECT_FALSE(g.t.db->vmAddrChk(a.textureA));
  EXPECT_EQ(a.textureA, b.textureA);
  EXPECT_EQ(a.textureB, c.textureB);
  EXPECT_EQ(a.vertices, c.vertices);
  // The borders plus two records: texture 8 is loaded once, though it is used with and without the
  // high bit.
  EXPECT_EQ(m->textures.size(), TMAP_BORDERS + 2u);
  EXPECT_EQ(m->meshes.size(), 1u);
  // A cleared or replaced piece leaves the records to the map: the other pieces keep them and
  // no address is handed out again while the map lives.
  tmapClearCell(m.get(), 0, 0, 0);
  // Slot 1 now takes 8 as A and 7 as B and gets the texture pointers the map already holds.
  setCell(m.get(), 2, 0, 0, 0x00070008, 0x101);
  EXPECT_EQ(m->slots[1]->textureA, c.textureB);
  EXPECT_EQ(c.textureA[0], 7);
  // release hands ownership to tmapFree, which nulls the pointer; the second call gets that null
  // pointer.
  TMap* raw = m.release();
  tmapFree(&raw);
  EXPECT_EQ(raw, nullptr);
  tmapFree(&raw);
}

TEST(TMap, SaveRefusals) {
  Terrain g;
  g.texture(1);
  g.mesh(0x101);
  // 256 x 256 cells give 128 x 128 = 16384 squares per level.
  TMapPtr m = g.create(256, 256);
  EXPECT_EQ(codeOf([&] { tmapSave(m.get(), g.db(), "EMPTY", 0); }), ERR_LENGTH);
  EXPECT_EQ(codeOf([&] { tmapSave(nullptr, g.db(), "X", 0); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { tmapSave(m.get(), nullptr, "X", 0); }), ERR_PARAM);
  // The record counts pieces in an i16: 32,768 pieces are refused before anything is written.
  int n = 0;
  // Fills level by level until there are 32768 pieces, which is levels 0 and 1 in full.
  for (int level = 0; level < TMAP_LEVELS && n < 32768; ++level)
    for (int y = 0; y < 256 && n < 32768; y += 2)
      for (int x = 0; x < 256 && n < 32768; x += 2, ++n) tmapSetCell(m.get(), x, y, level, 1, 0x101);
  EXPECT_EQ(codeOf([&] { tmapSave(m.get(), g.db(), "FULL", 0); }), ERR_TOOLONG);
  EXPECT_EQ(g.t.db->RecChk(M_TMAP, "FULL"), ERR_NOTFOUND);
  tmapClearCell(m.get(), 0, 0, 0);
  // 32767, the i16 maximum, fits.
  EXPECT_EQ(codeOf([&] { tmapSave(m.get(), g.db(), "FULL", 0); }), 0);
  EXPECT_EQ(tmapGetInfo(g.db(), "FULL", nullptr, nullptr, nullptr, nullptr, nullptr), 32767);
  // A piece without mesh word (its record is "MAPMESH000") cannot be saved.
  g.mesh(0);
  Terrain h;
  h.mesh(0);
  // Texture A 0 and mesh 0 load, although h holds no MAPTXTR record.
  h.t.put(M_TMAP, "ZERO", mapData({{0, 0, 0, 0, 0, 0}}), mapParams(1, 4, 4, 2));
  TMapPtr z = tmapLoad(h.db(), "ZERO", nullptr, nullptr);
  ASSERT_TRUE(z);
  EXPECT_EQ(codeOf([&] { tmapSave(z.get(), h.db(), "OUT", 0); }), ERR_INVDATA);
  EXPECT_EQ(h.t.db->RecChk(M_TMAP, "OUT"), ERR_NOTFOUND);
}

TEST(TMap, SetCellBuildsTheNewPieceFirst) {
  Terrain g;
  g.texture(1);
  g.mesh(0x101);
  TMapPtr m = g.create(8, 8);
  setCell(m.get(), 4, 4, 3, 1, 0x101);
  // The slot of (4, 4) on level 3 of the 8 x 8 map is 2 + (2 + 3 * 4) * 4 = 58.
  const SceneMeshNode* old = m->slots[2 + (2 + 3 * 4) * 4];
  // Texture 2 and mesh 0x102 have no records; each refused edit leaves the old piece in its slot.
  EXPECT_EQ(codeOf([&] { tmapSetCell(m.get(), 4, 4, 3, 2, 0x101); }), ERR_NOTFOUND);
  EXPECT_EQ(codeOf([&] { tmapSetCell(m.get(), 4, 4, 3, 1, 0x102); }), ERR_NOTFOUND);
  EXPECT_EQ(m->slots[2 + (2 + 3 * 4) * 4], old);
  EXPECT_EQ(old->textureANumber, 1);
  const struct {
    int x, y, level, mesh;
  } bad[] = {{8, 0, 0, 1}, {0, 8, 0, 1}, {-1, 0, 0, 1}, {0, 0, 6, 1}, {0, 0, -1, 1},
             {0, 0, 0, 0}, {0, 0, 0, 0x8000}};
  // Coordinates 8 or -1, levels 6 or -1, and mesh words with no low 15 bits set all give
  // ERR_PARAM; 0x8000 differs from the accepted 0x8101 only in its low bits.
  for (const auto& b : bad)
    EXPECT_EQ(codeOf([&] { tmapSetCell(m.get(), b.x, b.y, b.level, 1, b.mesh); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { tmapClearCell(m.get(), 0, 8, 0); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { tmapClearCell(m.get(), 0, 0, 6); }), ERR_PARAM);
  EXPECT_EQ(tmapCellCount(m.get()), 1);
}

TEST(TMap, GridSpansAndApply) {
  Terrain g;
  g.texture(1);
  g.texture(2);
  for (int n : {0x312, 0x1312, 0x101, 0x12}) g.mesh(n);
  TMapPtr m = g.create(8, 8);
  setCell(m.get(), 2, 2, 4, 0x00020001, 0x0312);
  setCell(m.get(), 4, 6, 5, 1, 0x1312);
  TMapGridPtr grid = tmapGridBuild(m.get());
  ASSERT_TRUE(grid);
  // The grid counts squares, so 8 cells across become 4.
  EXPECT_EQ(grid->width, 4);
  EXPECT_EQ(grid->height, 4);
  for (int level : {4, 3, 2}) {
    // bkg holds texture A and txtr holds texture B on every level that the piece fills.
    const MapCell& c = grid->at(1, 1, level);
    EXPECT_EQ(c.bkg, 1);
    EXPECT_EQ(c.txtr, 2);
    EXPECT_EQ(c.cont, level == 4 ? 0x0312 : 0x0012) << level;  // span bits on its own level
  }
  EXPECT_EQ(grid->at(1, 1, 1).cont, 0);
  EXPECT_EQ(grid->at(1, 1, 5).cont, 0);
  EXPECT_EQ(m->slots[2 + (3 + 5 * 4) * 4]->span, 2);  // drawn over two levels ...
  for (int level : {5, 4, 3}) EXPECT_NE(grid->at(2, 3, level).cont, 0) << level;  // ... fills 3
  // Levels below the piece's own keep its cont without the span bits, so 0x1312 becomes 0x1012.
  EXPECT_EQ(grid->at(2, 3, 3).cont, 0x1012);

  // A cell whose cont has no span bits clears its slot.
  tmapGridApplyRect(m.get(), grid.get(), 1, 1, 1, 1, 3);
  setCell(m.get(), 2, 2, 3, 1, 0x12);
  EXPECT_TRUE(m->slots[1 + (1 + 3 * 4) * 4]);
  // The same cell now clears the piece that was just set.
  tmapGridApplyRect(m.get(), grid.get(), 1, 1, 1, 1, 3);
  EXPECT_FALSE(m->slots[1 + (1 + 3 * 4) * 4]);
  // Whole grid: the map follows it, pieces of other levels cleared.
  tmapGridApply(m.get(), grid.get());
  // Only the pieces of levels 4 and 5 remain.
  EXPECT_EQ(tmapCellCount(m.get()), 2);
  // Rectangles reaching outside the grid skip those squares.
  tmapGridApplyRect(m.get(), grid.get(), -5, -5, 100, 100, 4);
  EXPECT_EQ(tmapCellCount(m.get()), 2);
  EXPECT_EQ(codeOf([&] { tmapGridApplyRect(m.get(), grid.get(), 0, 0, 1, 1, 6); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { tmapGridAlloc(0, 3); }), ERR_PARAM);
  TMapGrid* raw = tmapGridAlloc(2, 1).release();
  // 2 x 1 squares on six levels make 12 cells.
  EXPECT_EQ(raw->cells.size(), 12u);
  tmapGridFree(&raw);
  EXPECT_EQ(raw, nullptr);
}

TEST(TMap, FailedGridFillLeavesTheGrid) {
  Terrain g;
  g.texture(1);
  g.mesh(0x101);
  g.mesh(0x301);
  TMapPtr m = g.create(8, 8);
  setCell(m.get(), 0, 0, 0, 1, 0x101);
  setCell(m.get(), 6, 6, 3, 1, 0x101);
  TMapGridPtr grid = tmapGridBuild(m.get());
  const std::vector<MapCell> before = grid->cells;
  // A span reaching below level 0: the fill fails after the first piece.
  setCell(m.get(), 2, 0, 1, 1, 0x301);
  // The fill fails partway, yet the comparison below finds every cell as it was.
  EXPECT_EQ(codeOf([&] { tmapGridFill(m.get(), grid.get()); }), ERR_INVDATA);
  EXPECT_EQ(grid->cells.size(), before.size());
  // Only bkg, txtr and cont are compared.
  EXPECT_TRUE(std::equal(before.begin(), before.end(), grid->cells.begin(), [](auto& a, auto& b) {
    return a.bkg == b.bkg && a.txtr == b.txtr && a.cont == b.cont;
  }));
  // So applying it afterwards keeps every piece it held.
  tmapClearCell(m.get(), 2, 0, 1);
  // The grid still describes the two original pieces, so applying it leaves two.
  tmapGridApply(m.get(), grid.get());
  EXPECT_EQ(tmapCellCount(m.get()), 2);
  // A grid smaller than the map's pieces reach is refused the same way.
  TMapGridPtr small = tmapGridAlloc(2, 2);
  // The piece at (6, 6) lies in square (3, 3), outside a 2 x 2 grid.
  EXPECT_EQ(codeOf([&] { tmapGridFill(m.get(), small.get()); }), ERR_INVDATA);
  EXPECT_EQ(codeOf([&] { tmapGridFill(nullptr, small.get()); }), ERR_PARAM);
}

TEST(TMap, CopyOnOtherDatabases) {
  // Both databases get the same records and cell size, so the copy finds every record in `to`.
  Terrain from, to(from.cell);
  for (Terrain* g : {&from, &to}) {
    g->texture(1);
    g->texture(3);
    g->mesh(0x101);
    g->mesh(0x201);
  }
  TMapPtr m = from.create(6, 4);
  setCell(m.get(), 4, 2, 5, 0x00030001, 0x201);
  setCell(m.get(), 0, 0, 0, 1, 0x101);
  setCell(m.get(), 2, 0, 0, 3, 0x101);
  std::vector<int> progress;
  // The copy reports progress the way tmapLoad does: -3, then one call per piece.
  TMapPtr c = tmapCopy(m.get(), to.db(), nullptr, [&](int v) { progress.push_back(v); });
  ASSERT_TRUE(c);
  EXPECT_EQ(progress, (std::vector<int>{-3, 0, 1, 2}));
  // With a null third argument, the mesh database is the texture database that was given.
  EXPECT_EQ(c->textureDb, to.db());
  EXPECT_EQ(c->meshDb, to.db());
  EXPECT_EQ(c->cellSize, m->cellSize);
  // The copy's texture B is an address that the destination database's vmAddrChk accepts.
  EXPECT_TRUE(to.t.db->vmAddrChk(c->slots[2 + (1 + 5 * 2) * 3]->textureB));
  tmapSave(m.get(), from.db(), "A", 0);
  tmapSave(c.get(), from.db(), "B", 0);
  // Saving both maps into one database gives identical records.
  EXPECT_EQ(recordOf(from.db(), "A"), recordOf(from.db(), "B"));
  EXPECT_EQ(codeOf([&] { tmapCopy(m.get(), nullptr, nullptr); }), ERR_PARAM);
  // A copy that cannot find a record leaves no map.
  TestDb empty;
  // The mesh database given holds no MAPMESH records, so the copy fails with ERR_NOTFOUND.
  EXPECT_EQ(codeOf([&] { tmapCopy(m.get(), to.db(), empty.get()); }), ERR_NOTFOUND);
}

}  // namespace
