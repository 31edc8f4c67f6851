// What the tests of the record statements share: small 8-bit pictures and their stored forms
// built by hand (bitmaps at 8, 16 and 24 bits, packed pixels, bit masks) with BMP files of them
// for the scripts to read; records and their parameters built field by field at their offsets;
// scripts compiled into a fresh database and its records read back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "tests/respak/rptest.h"

namespace rprec {

using Bytes = std::vector<uint8_t>;
using rptest::q;

// ---- Pictures ----

// An 8-bit picture, top row first.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

template <class F>
Picture picture(int w, int h, F pixel) {
  Picture p{w, h, {}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.px.push_back(static_cast<uint8_t>(pixel(x, y)));
  return p;
}

// The part of a picture inside {x, y, w, h}.
inline Picture cut(const Picture& p, int x, int y, int w, int h) {
  return picture(w, h, [&](int i, int j) { return p.at(x + i, y + j); });
}

// Colour entry i of the test pictures, {blue, green, red}.
inline uint8_t blue(int i) { return static_cast<uint8_t>(i); }
inline uint8_t green(int i) { return static_cast<uint8_t>(255 - i); }
inline uint8_t red(int i) { return static_cast<uint8_t>((i * 7) & 255); }

inline size_t stride(int w, int bits) { return (static_cast<size_t>(w) * bits + 31) / 32 * 4; }

// The 40-byte header of a bottom-up picture.
inline Bytes header(int w, int h, int bits, uint32_t compression, uint32_t colours) {
  Bytes b(40, 0);
  kv::putU32(&b[0], 40);
  kv::putI32(&b[4], w);
  kv::putI32(&b[8], h);
  kv::putU16(&b[12], 1);
  kv::putU16(&b[14], static_cast<uint16_t>(bits));
  kv::putU32(&b[16], compression);
  kv::putU32(&b[20], static_cast<uint32_t>(stride(w, bits) * h));
  kv::putU32(&b[32], colours);
  return b;
}

// The stored bitmap of a picture: at 8 bits with `colours` entries of the test colours; at 16
// bits 5-6-5 with its three masks; at 24 bits blue, green, red. Rows bottom-up, padded to 4.
inline Bytes dib(const Picture& p, int bits = 8, uint32_t colours = 256) {
  Bytes b = header(p.w, p.h, bits, bits == 16 ? 3 : 0, bits == 8 ? colours : 0);
  if (bits == 8) {
    for (uint32_t i = 0; i < colours; ++i) b.insert(b.end(), {blue(i), green(i), red(i), 0});
  } else if (bits == 16) {
    for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) {
      uint8_t f[4];
      kv::putU32(f, m);
      b.insert(b.end(), f, f + 4);
    }
  }
  for (int y = p.h - 1; y >= 0; --y) {
    Bytes row;
    for (int x = 0; x < p.w; ++x) {
      const int i = p.at(x, y);
      if (bits == 8) {
        row.push_back(static_cast<uint8_t>(i));
      } else if (bits == 16) {
        uint16_t v = static_cast<uint16_t>(((red(i) >> 3) << 11) | ((green(i) >> 2) << 5) |
                                           (blue(i) >> 3));
        row.insert(row.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
      } else {
        row.insert(row.end(), {blue(i), green(i), red(i)});
      }
    }
    row.resize(stride(p.w, bits), 0);
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// The pixel rows of a stored bitmap (what follows header and table).
inline Bytes bits(const Picture& p, int depth) {
  Bytes d = dib(p, depth);
  size_t table = depth == 8 ? 1024 : depth == 16 ? 12 : 0;
  return Bytes(d.begin() + 40 + static_cast<std::ptrdiff_t>(table), d.end());
}

// The plain bit mask: a set bit (most significant first) for each pixel other than `transp`.
inline Bytes bitMask(const Picture& p, int transp) {
  const size_t row = (static_cast<size_t>(p.w) + 7) / 8;
  Bytes m(row * p.h, 0);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (p.at(x, y) != transp) m[y * row + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return m;
}

// A BMP file holding the stored bitmap `d` (header and table of `tableBytes`).
inline std::string bmpFile(const Bytes& d, size_t tableBytes) {
  std::string f(14, '\0');
  f[0] = 'B';
  f[1] = 'M';
  kv::putU32(reinterpret_cast<unsigned char*>(&f[2]), static_cast<uint32_t>(14 + d.size()));
  kv::putU32(reinterpret_cast<unsigned char*>(&f[10]), static_cast<uint32_t>(14 + 40 + tableBytes));
  f.append(d.begin(), d.end());
  return f;
}
inline std::string bmpFile(const Picture& p) { return bmpFile(dib(p), 1024); }

// ---- Records built by hand ----

// A record's data built by hand: zero-filled, fields written at their offsets.
struct RecBytes {
  Bytes b;
  explicit RecBytes(size_t n) : b(n, 0) {}
  RecBytes& u8(size_t at, int v) {
    b.at(at) = static_cast<uint8_t>(v);
    return *this;
  }
  RecBytes& u16(size_t at, int v) {
    check(at, 2);
    kv::putU16(b.data() + at, static_cast<uint16_t>(v));
    return *this;
  }
  RecBytes& i32(size_t at, int64_t v) {
    check(at, 4);
    kv::putU32(b.data() + at, static_cast<uint32_t>(v));
    return *this;
  }
  // A text and its NUL.
  RecBytes& text(size_t at, const std::string& s) {
    check(at, s.size() + 1);
    std::memcpy(b.data() + at, s.c_str(), s.size() + 1);
    return *this;
  }
  RecBytes& bytes(size_t at, const Bytes& x) {
    check(at, x.size());
    std::memcpy(b.data() + at, x.data(), x.size());
    return *this;
  }
  operator Bytes() const { return b; }
  void check(size_t at, size_t n) const {
    if (at + n > b.size()) throw std::out_of_range("field past the record");
  }
};

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The packed form of an array: its 28-byte head and the elements.
inline Bytes packedArray(uint32_t elemSize, uint32_t count, uint32_t capacity, uint32_t step,
                         const Bytes& elems) {
  return cat({RecBytes(28).i32(8, elemSize).i32(12, count).i32(16, capacity).i32(20, step), elems});
}

// The packed form of a string array: its 24-byte head, the presence bits and the texts.
inline Bytes packedStrings(uint32_t capacity, uint32_t step, const std::vector<const char*>& items) {
  const size_t n = items.size();
  Bytes out = RecBytes(24).i32(8, static_cast<int64_t>(n)).i32(12, capacity).i32(16, step);
  Bytes bits((n + 7) / 8, 0), texts;
  for (size_t i = 0; i < n; ++i) {
    if (items[i] == nullptr) continue;
    bits[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    texts.insert(texts.end(), items[i], items[i] + std::strlen(items[i]) + 1);
  }
  return cat({out, bits, texts});
}

// The three parameters of a record, set by their bytes.
struct RecParams {
  uint8_t b[12] = {};
  RecParams& u8(size_t at, int v) {
    b[at] = static_cast<uint8_t>(v);
    return *this;
  }
  RecParams& u16(size_t at, int v) {
    kv::putU16(b + at, static_cast<uint16_t>(v));
    return *this;
  }
  RecParams& word(int k, int v) { return u16(2 * static_cast<size_t>(k), v); }
  RecParams& i32(size_t at, int64_t v) {
    kv::putU32(b + at, static_cast<uint32_t>(v));
    return *this;
  }
  std::array<int32_t, 3> v() const {
    return {kv::getI32(b), kv::getI32(b + 4), kv::getI32(b + 8)};
  }
};

// ---- Records read back ----

// One record of a database (found is false when it is missing).
struct Rec {
  bool found = false;
  Bytes data;
  std::array<int32_t, 3> params{};
  // Parameter word k (0..5), as the layouts number them.
  uint16_t word(int k) const {
    uint8_t b[12];
    for (int i = 0; i < 3; ++i) kv::putI32(b + 4 * i, params[static_cast<size_t>(i)]);
    return kv::getU16(b + 2 * k);
  }
  std::vector<uint16_t> words() const {
    std::vector<uint16_t> w;
    for (int k = 0; k < 6; ++k) w.push_back(word(k));
    return w;
  }
};

inline Rec record(const std::string& db, int type, const std::string& name) {
  Rec r;
  RdbPtr d = cRdb32::New(db.c_str(), RDB_READ);
  if (!d || d->RecChk(type, name.c_str()) != 0) return r;
  RdbData data = d->RecGet(type, name.c_str(), 1);
  r.found = true;
  r.data.assign(data.data(), data.data() + data.size());
  d->RecGetParam(type, name.c_str(), r.params.data(), 1);
  return r;
}

// The names of the records of one type, in the index's order.
inline std::vector<std::string> names(const std::string& db, int type) {
  std::vector<std::string> out;
  RdbPtr d = cRdb32::New(db.c_str(), RDB_READ);
  if (!d) return out;
  std::string pattern = rdbKeyPattern(type, "");
  d->ToBeg(rdbKeyFilter, pattern.data());
  while (const char* n = d->RecNameGetNext()) out.push_back(n);
  return out;
}

inline std::vector<uint16_t> imageWords(int w, int h, int transp, int items = 0) {
  return {static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, 0, static_cast<uint16_t>(transp),
          static_cast<uint16_t>(items)};
}

inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
inline Bytes sizePrefixed(const Bytes& item) {
  Bytes b(4);
  kv::putU32(b.data(), static_cast<uint32_t>(item.size()));
  append(b, item);
  return b;
}

// ---- Compiles ----

class RecordTest : public rptest::RespakTest {
 protected:
  std::string db() const { return file("OUT"); }
  // Compiles the statements into a new database; the errors start afresh.
  int run(const std::string& body) {
    rpOptionsReset();
    rpSetQuietReport(true);
    return compile("create(" + q(db()) + ")\n" + body + "\nclose()\n");
  }
  // The statements after a name generator that names the records R1, R2, ...
  static std::string named(const std::string& body) { return "name(\"R\", 1, 1)\n" + body; }
  int build(const std::string& body) { return run(named(body)); }
  // A script that must fail with `code` and `text`.
  void fails(const std::string& body, int code, const std::string& text) {
    EXPECT_EQ(run(body), 0) << body;
    EXPECT_EQ(report().code, code) << body;
    EXPECT_EQ(reportText(), text) << body;
  }

  Rec rec(int type, const std::string& name) const { return record(db(), type, name); }
  std::vector<std::string> names(int type) const { return rprec::names(db(), type); }

  // The record the statements wrote, checked byte for byte with its parameters.
  void expectRecord(int type, const std::string& name, const Bytes& data, const RecParams& params,
                    const std::string& what) {
    Rec r = rec(type, name);
    ASSERT_TRUE(r.found) << what << ": no record " << name;
    EXPECT_EQ(r.data, data) << what;
    EXPECT_EQ(r.params, params.v()) << what;
  }

  // Statements that stop at once when no database is open.
  void expectNoDatabase(std::initializer_list<const char*> bodies) {
    for (const char* body : bodies) {
      EXPECT_EQ(compile(body), 0) << body;
      EXPECT_EQ(report().code, -149) << body;
    }
  }

  void writePicture(const std::string& name, const Picture& p) {
    kvtest::writeFile(file(name), bmpFile(p));
  }
  std::string src(const std::string& name) const { return q(file(name)); }
};

// Statements and the error that ends their compile.
struct ErrorCase {
  std::string body;
  int code;
  const char* text;
};

// One case of a table of statements: the statements, and the record they write with its
// parameters.
struct RecordCase {
  const char* what;
  std::string script;
  int type;
  std::string name;
  Bytes data;
  RecParams params;
};
inline void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.what; }

class RecordCases : public RecordTest, public ::testing::WithParamInterface<RecordCase> {
 protected:
  void checkCase() {
    const RecordCase& c = GetParam();
    ASSERT_EQ(build(c.script), 1) << report().code << " " << reportText();
    expectRecord(c.type, c.name, c.data, c.params, c.what);
  }
};

// A name of n characters.
inline std::string nameOf(size_t n) { return std::string(n, 'n'); }

}  // namespace rprec
