// The cell library loaded from fuzzed records. Input: u8 flags (bit 0: load with images; bit 1:
// no "PAL_APP"; bit 2: no "2D_CLT"; bit 3: no "CLR_COVER"), u16 length and the "2D_CLT" bytes,
// u16 length and the "CLR_COVER" bytes, then mesh records: u8 piece (an index into the pieces
// the library looks for), u8 pack method, u16 length, the data.
//
// The load raises -5 (or -4 without a palette to draw with) and leaves the library empty, or
// succeeds; then every accessor answers inside its tables, every image is a whole sprite of its
// zoom's size and every height image is readable.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/map/cntlib.h"
#include "editor/map/map_cnt.h"
#include "fuzz/support/fuzzdb.h"
#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "media/rle/rle.h"
#include "platform/bytes.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "cell library fuzz: %s\n", what);
  std::abort();
}

// Meshes the library draws: contours, stones and crack blocks over the levels and spans.
const std::vector<uint16_t>& pieces() {
  static const std::vector<uint16_t> words = [] {
    std::vector<uint16_t> v;
    for (int level = 0; level < 6; ++level)
      for (int span = 1; level + span <= 6; ++span) {
        v.push_back(cntContWord(CNT_CONTOUR, level, span, 1, 0));
        v.push_back(cntContWord(CNT_CONTOUR, level, span, 2, 7));
        v.push_back(cntContWord(CNT_STONE, level, span, 0, 3));
        v.push_back(cntContWord(CNT_CRACK_BLOCK, level, span, 0, 1));
      }
    return v;
  }();
  return words;
}

volatile unsigned sink;

void touchSprite(const RleSprite* s, int side) {
  if (s == nullptr) return;
  uint32_t size = 0;
  if (excRun([&] { rleCheck(s, rleSize(s), &size); }) != 0) fail("bad sprite");
  const RleHeader h = rleReadHeader(s);
  if (static_cast<int>(h.fullWidth) != side || static_cast<int>(h.fullHeight) != side) fail("size");
}

void touchCopy(const uint8_t* p) {
  if (p == nullptr) return;
  unsigned s = 0;
  for (int i = 0; i < CCntLib::kCopyBytes; ++i) s += p[i];
  sink = s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzdb::Reader in{data, size};
  const int flags = in.u8();
  const std::string clt = in.bytes(in.u16()), cover = in.bytes(in.u16());
  RdbPtr db = fuzzdb::fresh("CNTLIB");
  if (!db) fail("no database");
  if (!(flags & 2)) fuzzdb::putPalette(db.get(), "PAL_APP", 0x010101);
  if (!(flags & 4) && !clt.empty()) db->RecPut(M_ANY, "2D_CLT", clt.data(), clt.size(), nullptr, 0);
  if (!(flags & 8) && !cover.empty())
    db->RecPut(M_ANY, "CLR_COVER", cover.data(), cover.size(), nullptr, 0);
  while (in.more() && !in.short_) {
    const uint16_t word = pieces()[in.u8() % pieces().size()];
    const int method = in.u8() % 3;
    const std::string body = in.bytes(in.u16());
    if (body.empty()) continue;
    char name[24];
    std::snprintf(name, sizeof name, "MAPMESH%03u", static_cast<unsigned>(word & 0x7FFF));
    excRun([&] { db->RecPut(M_3DX, name, body.data(), body.size(), nullptr, method); });
  }

  CCntLib lib;
  const int render = flags & 1;
  const int code = excRun([&] { lib.Load(db.get(), db.get(), render); });
  if (code != 0) {
    if (code != ERR_INVDATA && !(code == ERR_NOTFOUND && render && (flags & 2))) fail("code");
    if (lib.Loaded()) fail("loaded after a raise");
    return 0;
  }
  for (int z = -1; z <= 3; ++z)
    for (int level = -1; level <= 6; ++level)
      for (int span = -1; span <= 7; ++span) {
        const int side = 40 >> (z < 0 ? 0 : z);
        for (int n = -1; n <= 31; ++n) {
          for (int set = 0; set <= 3; ++set) touchSprite(lib.ContourImage(n, z, level, span, set), side);
          touchSprite(lib.StoneImage(n, level, span, z), side);
          touchSprite(lib.CrackImage(n, level, span, z), side);
          if (z == 0) {
            touchCopy(lib.ContourCopy(n, level, span));
            touchCopy(lib.StoneCopy(n, level, span));
            touchCopy(lib.CrackCopy(n, level, span));
          }
        }
      }
  for (uint16_t w : pieces())
    for (int corner = -1; corner <= 4; ++corner)
      if (lib.CoverBit(w, corner) > 1) fail("cover bit");
  sink = lib.Bands()[14];
  if (const uint8_t* copy = lib.ContourCopy(1, 2, 1); copy != nullptr && !(flags & 2)) {
    DibPtr d = lib.RenderCell(db.get(), copy, CCntLib::kCopySide, CCntLib::kCopySide, 1);
    if (!d) fail("render");
  }
  return 0;
}
