// Hand-built media records for the loader, cache and terrain tests: a temporary database and
// builders of each layout, written field by field.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/rdb/rdb.h"
#include "media/dib/dib.h"
#include "media/rle/rle.h"
#include "platform/bytes.h"
#include "tests/media/support/pictures.h"
#include "tests/support/testutil.h"

namespace mctest {

using Bytes = std::vector<uint8_t>;
using kvtest::codeOf;

// Parameters from their six 16-bit words.
struct Params {
  // The six 16-bit words packed into twelve bytes and read back as three i32 values, the form
  // RecPut takes.
  int32_t v[3] = {0, 0, 0};
  Params() = default;
  // Words are cast to u16, so negative values and values up to 0xFFFF give the same stored bits,
  // e.g. -1 and 0xFFFF.
  Params(std::initializer_list<int> words) {
    // Extra words throw rather than being dropped silently.
    if (words.size() > 6) throw std::invalid_argument("Params: more than six words");
    unsigned char b[12] = {};
    // The second bound shows GCC 12's optimiser that every write stays inside b.
    for (size_t i = 0; i < words.size() && i < 6; ++i)
      kv::putU16(b + 2 * i, static_cast<uint16_t>(words.begin()[i]));
    // Regroups the twelve bytes into the three i32 values.
    for (int k = 0; k < 3; ++k) v[k] = kv::getI32(b + 4 * k);
  }
  // Bytes at an offset (for the layouts that place i32 values across words).
  Params& bytes(size_t at, std::initializer_list<uint8_t> bs) {
    // Unpacks v into bytes so single bytes can be overwritten without touching their neighbours,
    // then repacks.
    unsigned char b[12];
    for (int k = 0; k < 3; ++k) kv::putI32(b + 4 * k, v[k]);
    // `at` advances per byte, so the list lands at consecutive offsets from the starting byte.
    for (uint8_t x : bs) b[at++] = x;
    for (int k = 0; k < 3; ++k) v[k] = kv::getI32(b + 4 * k);
    return *this;
  }
  // Writes x's four bytes at byte offset `at`. An offset of 8 fills v[2], while 6 straddles v[1]
  // and v[2].
  Params& i32At(size_t at, int32_t x) {
    unsigned char t[4];
    kv::putI32(t, x);
    // Uses the same byte order as kv::putI32, so the value reads back whole through getI32 at that
    // offset.
    return bytes(at, {t[0], t[1], t[2], t[3]});
  }
};

// A database pair in a temporary folder, open for writing.
struct TestDb {
  // The temporary folder outlives nothing here: db is declared after dir, so it is destroyed
  // first.
  kvtest::TempDir dir;
  RdbPtr db;
  // Creates a fresh database named `name` inside the temporary folder.
  explicit TestDb(const char* name = "MEDIA") { db = cRdb32::New(dir.file(name).c_str(), RDB_CREATE); }
  cRdb32* get() const { return db.get(); }
  // Stores a record with its parameters and packing method. The default Params are all zero and
  // the default method is 0.
  void put(int type, const std::string& name, const Bytes& data, const Params& p = {},
           int method = 0) const {
    db->RecPut(type, name.c_str(), data.data(), data.size(), p.v, method);
  }
};

inline void putI16(Bytes& b, size_t at, int v) { kv::putI16(b.data() + at, static_cast<int16_t>(v)); }
inline void putI32(Bytes& b, size_t at, int32_t v) { kv::putI32(b.data() + at, v); }
inline void putName(Bytes& b, size_t at, const std::string& s) {
  std::memcpy(b.data() + at, s.data(), s.size());
}
// Concatenates the parts in order, used for ribbons of sprites, DIBs or chains.
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A u32 item length followed by the item bytes: one link of the chains rdbSeqItem walks.
inline Bytes sizePrefixed(const Bytes& item) {
  Bytes b(4 + item.size());
  kv::putU32(b.data(), static_cast<uint32_t>(item.size()));
  std::copy(item.begin(), item.end(), b.begin() + 4);
  return b;
}

// A w x h sprite whose opaque pixels carry `colour`, with a transparent corner.
inline Bytes sprite(int w, int h, int colour) {
  // w × h pixels filled with `colour`; the size_t cast keeps the product from overflowing int.
  std::vector<uint8_t> px(static_cast<size_t>(w) * h, static_cast<uint8_t>(colour));
  // Pixel 0 is set to 0 to make the transparent corner.
  px[0] = 0;
  DibPtr d = kvtest::makeDib8(w, h, px);
  RleSprite* s = nullptr;
  // rlePack allocates the packed sprite into s. The smart pointer frees it at scope end, after its
  // bytes have been copied out.
  rlePack(&s, d.get(), nullptr, 0);
  RleSpritePtr owned(s);
  // Returns the packed bytes, rleSize of them starting at rleBytes.
  return Bytes(rleBytes(s), rleBytes(s) + rleSize(s));
}

// Builds a uniform-colour 8-bit DIB and returns its raw bytes.
inline Bytes dib(int w, int h, int colour) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h, static_cast<uint8_t>(colour));
  DibPtr d = kvtest::makeDib8(w, h, px);
  const auto* p = dibBytes(d.get());
  return Bytes(p, p + dibSize(d.get()));
}

// Puts an M_SPR record of one sprite with its image parameters.
inline void putSprite(const TestDb& t, const std::string& name, int w, int h, int colour,
                      int transparent = 0) {
  // Parameter words 0 and 1 are width and height, and word 4 is the transparent colour.
  t.put(M_SPR, name, sprite(w, h, colour), Params{w, h, 0, 0, transparent, 0});
}

// Record layouts.
inline Bytes ssprRecord(const std::string& prefix, int digits, int first, int count) {
  // A 49-byte record: a 32-byte name prefix at 0, the digit count at byte 32, the first number as
  // i16 at 33 and the count as i16 at 35. The remaining bytes stay zero.
  Bytes b(49);
  putName(b, 0, prefix);
  b[32] = static_cast<uint8_t>(digits);
  putI16(b, 33, first);
  putI16(b, 35, count);
  return b;
}

inline Bytes imtRecord(const std::string& prefix, int digits, int first, int count, int type) {
  // The same fields as the sequence record, in 52 bytes, with the item type in byte 43.
  Bytes b(52);
  putName(b, 0, prefix);
  b[32] = static_cast<uint8_t>(digits);
  putI16(b, 33, first);
  putI16(b, 35, count);
  b[43] = static_cast<uint8_t>(type);
  return b;
}

struct MsprEntry {
  int a, b, c;
  std::string sprite;
};
// frames x n entries, entry [f][d] at (f x n + d) x 44.
inline Bytes msprRecord(const std::vector<std::vector<MsprEntry>>& frames) {
  // Entries are written frame by frame. Each is 44 bytes: three i32 values, then a 32-byte sprite
  // name at byte 12.
  Bytes b;
  for (const auto& f : frames) {
    for (const auto& e : f) {
      // A fresh zeroed entry, so a shorter name is zero-padded to fill its field.
      Bytes x(44);
      putI32(x, 0, e.a);
      putI32(x, 4, e.b);
      putI32(x, 8, e.c);
      putName(x, 12, e.sprite);
      b.insert(b.end(), x.begin(), x.end());
    }
  }
  return b;
}

struct UsprElem {
  int type;
  std::string name;
  int32_t value;
};
inline Bytes usprRecord(const std::vector<UsprElem>& elems) {
  Bytes b;
  for (const auto& e : elems) {
    // A 37-byte element: type byte at 0, a 32-byte name at 1 and an i32 value at 33.
    Bytes x(37);
    x[0] = static_cast<uint8_t>(e.type);
    putName(x, 1, e.name);
    putI32(x, 33, e.value);
    b.insert(b.end(), x.begin(), x.end());
  }
  return b;
}

struct TsprElem {
  std::string frame;
  int32_t value;
  std::string mask;
};
inline Bytes tsprRecord(const std::vector<TsprElem>& elems, int a, int b) {
  Bytes out;
  for (const auto& e : elems) {
    // A 68-byte entry: frame name at 0, i32 value at 32, and a 32-byte mask name at 36.
    Bytes x(68);
    putName(x, 0, e.frame);
    putI32(x, 32, e.value);
    putName(x, 36, e.mask);
    out.insert(out.end(), x.begin(), x.end());
  }
  // A terminating 68-byte entry carrying a and b as u16 values in its first four bytes.
  Bytes t(68);
  kv::putU16(t.data(), static_cast<uint16_t>(a));
  kv::putU16(t.data() + 2, static_cast<uint16_t>(b));
  out.insert(out.end(), t.begin(), t.end());
  return out;
}

struct RsprElem {
  int32_t frame, mask, value;
};
inline Bytes rsprRecord(const std::string& sprites, const std::string& masks, int a, int b,
                        int def, const std::vector<RsprElem>& elems) {
  // An 80-byte head, then 12 bytes per element, then 12 trailing zero bytes.
  Bytes out(80 + 12 * elems.size() + 12);
  putName(out, 0, sprites);
  putName(out, 32, masks);
  putI32(out, 64, a);
  putI32(out, 68, b);
  putI32(out, 72, def);
  // The element count at byte 76 follows the sprite and mask ribbon names and the a, b and default
  // values.
  putI32(out, 76, static_cast<int32_t>(elems.size()));
  for (size_t i = 0; i < elems.size(); ++i) {
    putI32(out, 80 + 12 * i, elems[i].frame);
    putI32(out, 84 + 12 * i, elems[i].mask);
    putI32(out, 88 + 12 * i, elems[i].value);
  }
  return out;
}

}  // namespace mctest
