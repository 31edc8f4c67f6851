// The test texture set: a small media database that stands in for a texture set and for the
// editor's image database, made by our own code. It holds
//   "PALETTE", "PAL_APP" (M_BMP, 1 x 1 with 256 colours: see PaletteColour, PalAppColour),
//   "2D_CLT", "CLR_COVER" (M_ANY: kBands, kCover),
//   the sprite sequences (M_SSPR, frames M_SPR of 40, 20 and 10 pixels for zooms 0, 1, 2, each
//   one colour with a transparent top-left pixel, see the colour functions below) "DOWN" + z,
//   "CONTUR" + z + "00" + set index 0..1 (15 frames), "STONE" + z + "00" (10), "CRACK" + z (16),
//   the border textures "BRDTXTR000".."BRDTXTR015",
//   a one-triangle mesh "MAPMESH" + word (M_3DX) for every cont word in ContWords and a
//   texture "MAPTXTR" + word (M_PIC, 64 x 64 bytes) for every word in TextureWords: everything the
//   word builders give for levels 0..5, spans up to the top level, the sets and variants the
//   editor and the generator use (a contour texture also with the editor's odd images), with
//   every configuration and look of the edge words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "editor/map/map_cnt.h"
#include "lib/rdb/rdb.h"
#include "media/dib/dib.h"
#include "platform/bytes.h"
#include "tests/mediacache/records.h"
#include "tests/support/testutil.h"

namespace edtest {

// The low byte of each cover word of a mesh (its corner 0..3): by default CoverByte with bit 3
// set (every corner covered, some fully).
using CoverFn = uint8_t (*)(uint16_t word, int corner);
inline uint8_t DefaultCover(uint16_t word, int corner);

// Writes the whole set into a new database pair `folder`/`name`; returns the pair's path (the
// database is closed).
inline std::string WriteTextureSet(const std::string& folder, const char* name = "TEXSET",
                                   CoverFn meshCover = DefaultCover);

// A texture set in a temporary folder of its own, removed with it.
struct TextureSet {
  kvtest::TempDir dir;
  std::string path = WriteTextureSet(dir.path());
};

// One set for the whole test program, for tests that only read it (made on first use, removed
// at exit).
const std::string& SharedTextureSet();

// What the set holds.
// "2D_CLT": colour of height band b
inline constexpr uint8_t kBands[15] = {0,   101, 102, 103, 104, 105, 106, 107,
                                       108, 109, 110, 111, 112, 113, 114};
// "CLR_COVER": the colours replacing 43, 41, 42, 62, 64
inline constexpr uint8_t kCover[5] = {143, 141, 142, 162, 164};
inline const std::set<uint16_t>& ContWords();
inline const std::set<uint16_t>& TextureWords();
// The low byte of cover word `corner` of mesh `word`: bit 7 set when (word + corner) is odd.
inline uint8_t CoverByte(uint16_t word, int corner);
// Palette entries {blue, green, red, 0}.
inline uint32_t PalAppColour(int index);
inline uint32_t PaletteColour(int index);
// The colours of the sequences' frames (before "CLR_COVER" replaces any).
inline int DownColour(int zoom);
inline int ContourColour(int set, int frame);  // set 0 or 1
inline int StoneColour(int frame);
inline int CrackColour(int frame);

// ---- Definitions (inline, so that benchmarks and fuzz targets can write the set too) -------

namespace texset_detail {

using Bytes = std::vector<uint8_t>;

constexpr int kReplaced[5] = {43, 41, 42, 62, 64};
constexpr size_t kTextureBytes = 64 * 64;  // (2 x cell size 32)^2

// Edge words come with every configuration and look the rules may give them.
inline void addWord(std::set<uint16_t>& set, uint16_t w) {
  if ((w & CNT_EDGE) == 0) {
    set.insert(w);
    return;
  }
  for (unsigned low = 0; low < 256; ++low) set.insert(static_cast<uint16_t>((w & 0xFF00) | low));
}

inline std::string numbered(const char* prefix, unsigned n, int digits = 3) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%0*u", prefix, digits, n);
  return b;
}

inline Bytes paletteDib(uint32_t (*colour)(int)) {
  unsigned char entries[1024];
  for (int i = 0; i < 256; ++i) kv::putU32(entries + 4 * i, colour(i));
  DibPtr d(dibCreatePal(1, 1, 8, 256, entries, 1));
  const unsigned char* p = dibBytes(d.get());
  return Bytes(p, p + dibSize(d.get()));
}

inline Bytes i32s(std::initializer_list<int> values) {
  Bytes b(4 * values.size());
  size_t at = 0;
  for (int v : values) {
    kv::putI32(b.data() + at, v);
    at += 4;
  }
  return b;
}

// One triangle over the square's top-right half, flat at the piece's top, drawn in every view.
inline Bytes triangleMesh(uint16_t word, CoverFn cover) {
  Bytes b(TMAP_MESH_HEAD + 3 * TMAP_VERTEX + TMAP_FACE);
  kv::putU16(b.data(), 3);
  kv::putU16(b.data() + 2, 1);
  for (int c = 0; c < 4; ++c) kv::putI32(b.data() + 4 + 4 * c, cover(word, c));
  const float v[3][3] = {{0, 0, 0}, {20, 0, 0}, {20, 20, 0}};
  unsigned char* p = b.data() + TMAP_MESH_HEAD;
  for (const auto& vertex : v)
    for (float f : vertex) {
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      kv::putU32(p, bits);
      p += 4;
    }
  p[0] = 0x3F;
  p[1] = 0;
  p[2] = 1;
  p[3] = 2;
  const uint32_t st[6] = {0, 0, 0xFFF0, 0, 0xFFF0, 0xFFF0};
  for (int k = 0; k < 6; ++k) kv::putU32(p + 4 + 4 * k, st[k]);
  return b;
}

inline void putSequence(cRdb32* db, const std::string& name, int frames, int side, int (*colour)(int, int),
                 int arg) {
  const std::string prefix = name + "_";
  const Bytes seq = mctest::ssprRecord(prefix, 2, 0, frames);
  db->RecPut(M_SSPR, name.c_str(), seq.data(), seq.size(), nullptr, 0);
  for (int f = 0; f < frames; ++f) {
    const Bytes s = mctest::sprite(side, side, colour(arg, f));
    const mctest::Params p{side, side, 0, 0, 0, 0};
    db->RecPut(M_SPR, numbered(prefix.c_str(), static_cast<unsigned>(f), 2).c_str(), s.data(),
               s.size(), p.v, 0);
  }
}

}  // namespace texset_detail

using namespace texset_detail;


inline uint8_t CoverByte(uint16_t word, int corner) {
  return static_cast<uint8_t>(((word + corner) & 1) ? 0x80 : 0);
}

inline uint8_t DefaultCover(uint16_t word, int corner) {
  return static_cast<uint8_t>(CoverByte(word, corner) | 0x08);
}

inline uint32_t PalAppColour(int i) {
  return static_cast<uint32_t>(i) | (static_cast<uint32_t>(255 - i) << 8) |
         (static_cast<uint32_t>((i * 7) & 0xFF) << 16);
}
inline uint32_t PaletteColour(int i) {
  const auto g = static_cast<uint32_t>(i);
  return g | (g << 8) | (g << 16);
}

inline int DownColour(int zoom) { return 5 + zoom; }
inline int ContourColour(int set, int frame) { return frame < 5 ? kReplaced[frame] : 145 + 20 * set + frame; }
inline int StoneColour(int frame) { return frame == 0 ? 62 : 50 + frame; }
inline int CrackColour(int frame) { return 200 + frame; }

inline const std::set<uint16_t>& ContWords() {
  static const std::set<uint16_t> words = [] {
    std::set<uint16_t> s;
    for (int level = 0; level < CNT_LEVELS; ++level)
      for (int span = 1; level + span <= CNT_LEVELS; ++span) {
        for (int v = 1; v <= 10; ++v) addWord(s, cntContWord(CNT_STONE, level, span, 0, v));
        for (int set = 1; set <= 2; ++set)
          for (int v = 0; v < 15; ++v) addWord(s, cntContWord(CNT_CONTOUR, level, span, set, v));
        for (int v = 0; v < 5; ++v) addWord(s, cntContWord(CNT_CRACK_BLOCK, level, span, 0, v));
      }
    for (int v = 1; v <= 8; ++v) addWord(s, cntContWord(CNT_CRACK_LINE, 0, 1, v, v));
    return s;
  }();
  return words;
}

inline const std::set<uint16_t>& TextureWords() {
  static const std::set<uint16_t> words = [] {
    std::set<uint16_t> s{CNT_FLOOR_TEXTURE};
    for (int level = 0; level < CNT_LEVELS; ++level)
      for (int span = 1; level + span <= CNT_LEVELS; ++span)
        for (int form = 0; form < 2; ++form)
          for (int type : {CNT_STONE, CNT_CONTOUR, CNT_CRACK_LINE, CNT_CRACK_BLOCK})
            // The contour tool gives its image as the variant: bit 14 of a contour's texture.
            for (int variant : {0, 1}) addWord(s, cntBkgWord(level, span, variant, type, form));
    return s;
  }();
  return words;
}

inline std::string WriteTextureSet(const std::string& folder, const char* name, CoverFn meshCover) {
  const std::string path = folder + "/" + name;
  RdbPtr db = cRdb32::New(path.c_str(), RDB_CREATE);
  const Bytes palApp = paletteDib(PalAppColour), palette = paletteDib(PaletteColour);
  db->RecPut(M_BMP, "PAL_APP", palApp.data(), palApp.size(), nullptr, 0);
  db->RecPut(M_BMP, "PALETTE", palette.data(), palette.size(), nullptr, 0);
  Bytes clt;
  for (uint8_t b : kBands) {
    const Bytes one = i32s({b});
    clt.insert(clt.end(), one.begin(), one.end());
  }
  db->RecPut(M_ANY, "2D_CLT", clt.data(), clt.size(), nullptr, 0);
  const Bytes cover = i32s({kCover[0], kCover[1], kCover[2], kCover[3], kCover[4]});
  db->RecPut(M_ANY, "CLR_COVER", cover.data(), cover.size(), nullptr, 0);

  for (unsigned z = 0; z < 3; ++z) {
    const int side = 40 >> z;
    const std::string zs = std::to_string(z);
    putSequence(db.get(), "DOWN" + zs, 1, side, [](int zoom, int) { return DownColour(zoom); },
                static_cast<int>(z));
    for (int set = 0; set < 2; ++set)
      putSequence(db.get(), "CONTUR" + zs + "00" + std::to_string(set), 15, side, ContourColour, set);
    putSequence(db.get(), "STONE" + zs + "00", 10, side, [](int, int f) { return StoneColour(f); }, 0);
    putSequence(db.get(), "CRACK" + zs, 16, side, [](int, int f) { return CrackColour(f); }, 0);
  }

  // Textures are uniform: the byte-run packer stores them in a few bytes, quickly.
  Bytes texture(kTextureBytes);
  for (unsigned k = 0; k < 16; ++k) {
    std::fill(texture.begin(), texture.end(), static_cast<uint8_t>(200 + k));
    db->RecStore(M_PIC, numbered("BRDTXTR", k).c_str(), texture.data(), texture.size(), nullptr, 1);
  }
  for (uint16_t w : TextureWords()) {
    std::fill(texture.begin(), texture.end(), static_cast<uint8_t>((w & 0xFF) | 1));
    db->RecStore(M_PIC, numbered("MAPTXTR", w & 0x7FFF).c_str(), texture.data(), texture.size(),
                 nullptr, 2);
  }
  for (uint16_t w : ContWords()) {
    const Bytes mesh = triangleMesh(w, meshCover);
    db->RecStore(M_3DX, numbered("MAPMESH", w & 0x7FFF).c_str(), mesh.data(), mesh.size(), nullptr, 0);
  }
  db->Close();
  return path;
}

}  // namespace edtest
