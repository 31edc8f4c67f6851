// The sprite-set, sound, list and raw loaders and the media cache on a database built from the
// input. Input: u8 selector (bits 0-3 the loader, bit 4 raise, bit 5 the copy flags), u32 key
// (the direction mask, the item type, or the item numbers of an image table), then records as
// fuzzdb::putRecord reads them. The loader reads the first record's name (and type, where it
// takes one).
//
// A load either raises or gives an object whose every frame passes the sprite check over its own
// size, whose items and samples lie where they say; the walks below touch every byte, so a
// pointer outside its record shows under the sanitizers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "lib/exc/exc.h"
#include "mediacache/rdbcache.h"
#include "mediacache/rdbload.h"
#include "mediacache/rdbspr.h"
#include "media/dib/dib.h"
#include "media/wav/wav.h"
#include "fuzz/support/fuzzdb.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "mediacache fuzz: %s\n", what);
  std::abort();
}

volatile unsigned sink;
void touch(const void* p, size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) s += b[i];
  sink = s;
}

void sprite(const RleSprite* s) {
  if (s == nullptr) fail("null frame");
  if (excRun([&] { rleCheck(s, rleSize(s), nullptr); }) != 0) fail("frame fails the check");
}

template <class Frames>
void frames(const Frames& fs) {
  for (const RleSprite* s : fs) sprite(s);
}

void walkTSpr(const RdbTSpr& t) {
  frames(t.frames);
  if (t.frames.size() < static_cast<size_t>(t.count)) fail("frames");
  if (!t.masks.empty() && t.masks.size() != static_cast<size_t>(t.count)) fail("masks");
  if (t.values.size() != static_cast<size_t>(t.count)) fail("values");
}

void walkQmt(const RdbQmt& q) {
  for (size_t i = 0; i < q.items.size(); ++i) {
    touch(q.items[i], q.sizes[i]);
    if (q.itemType == M_SPR) sprite(reinterpret_cast<const RleSprite*>(q.items[i]));
    if (q.itemType == M_BMP && dibCheck(q.items[i], q.sizes[i]) != 0) fail("dib item");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzdb::Reader r{data, size};
  const int selector = r.u8();
  const uint32_t key = r.u32();
  RdbPtr db = fuzzdb::fresh("LOAD");
  if (!db) fail("no database");
  int type = M_SPR;
  std::string name = "A";
  bool first = true;
  while (r.more() && !r.short_) {
    int t;
    std::string n;
    if (fuzzdb::putRecord(db.get(), r, &t, &n) && first) {
      type = t;
      name = n;
      first = false;
    }
  }
  const int raise = (selector >> 4) & 1;
  const int flags = (selector & 0x20) ? (RDB_LOAD_COPY | RDB_LOAD_COPY_RAW) : 0;
  cRdb32* d = db.get();
  const char* nm = name.c_str();
  excRun([&] {
    switch (selector & 15) {
      case 0:
        if (auto o = rdbSSprLoad(d, nm, flags, raise)) frames(o->frames);
        break;
      case 1:
        if (auto o = rdbMSprLoad(d, nm, key, flags, raise)) {
          if (o->entries.size() != size_t(o->frames) * o->directions + 1) fail("parts");
          for (size_t i = 0; i + 1 < o->entries.size(); ++i) sprite(o->entries[i].sprite);
        }
        break;
      case 2:
        if (auto o = rdbUSprLoad(d, nm, flags, raise))
          if (o->items.size() != size_t(o->count)) fail("items");
        break;
      case 3:
        if (auto o = rdbQSprLoad(d, nm, flags, raise)) frames(o->frames);
        break;
      case 4:
        if (auto o = rdbRSprSeqLoad(d, nm, flags, raise)) frames(o->frames);
        break;
      case 5:
      case 6:
        if (auto o = rdbTSprLoad(d, nm, (selector & 15) == 5 ? M_TSPR : M_RSPR, flags, raise))
          walkTSpr(*o);
        break;
      case 7: {
        const int numbers[3] = {int8_t(key >> 8), int8_t(key >> 16), int8_t(key >> 24)};
        if (auto o = rdbImtLoad(d, nm, flags, int(key & 3), numbers, raise))
          if (o->items.size() != size_t(o->count)) fail("table");
        break;
      }
      case 8:
        if (auto o = rdbQmtLoad(d, nm, int(key & 0xFF), flags, raise)) walkQmt(*o);
        break;
      case 9:
        if (RdbData w = rdbWavLoad(d, nm, flags, raise)) {
          touch(w.data(), w.size());
          WavInfo info;
          if (rdbWavParam(d, nm, 1) == 1) {
            if (wavReadStored(w.data(), w.size(), &info) != 0) fail("sound");
            touch(info.data, info.dataLength);
          }
        }
        break;
      case 10: {
        std::unique_ptr<RdbCache> cache(rdbCacheCreate(d));
        void* a = rdbCacheGet(cache.get(), type, nm, int32_t(key), flags, raise);
        void* b = rdbCacheGet(cache.get(), type, nm, int32_t(key), flags, raise);
        if (a != b) fail("cache");
        break;
      }
      case 11:
        if (DArrPtr a = rdbDArrLoad(d, nm, raise)) touch(a->data, size_t(a->count) * a->elemSize);
        break;
      case 12:
        if (SArrPtr a = rdbSArrLoad(d, nm, raise))
          for (uint32_t i = 0; i < a->count; ++i)
            if (a->items[i] != nullptr) touch(a->items[i], std::strlen(a->items[i]));
        break;
      default:
        if (RdbData x = rdbGet(d, type, nm, flags, raise)) {
          if (type == M_SPR) sprite(reinterpret_cast<const RleSprite*>(x.data()));
          if (type == M_BMP) touch(x.data(), dibSize(reinterpret_cast<const Dib*>(x.data())));
        }
        break;
    }
  });
  return 0;
}
