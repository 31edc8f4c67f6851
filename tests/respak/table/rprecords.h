// What the tests of the media compiler's table records share: scripts compiled into a fresh
// database, its records read back, and expected records and parameters built by hand, field by
// field at their offsets.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "tests/respak/rptest.h"

namespace rprec {

using Bytes = std::vector<uint8_t>;
using rptest::q;

// A record's data built by hand: zero-filled, fields written at their offsets.
struct B {
  Bytes b;
  explicit B(size_t n) : b(n, 0) {}
  B& u8(size_t at, int v) {
    b.at(at) = static_cast<uint8_t>(v);
    return *this;
  }
  B& u16(size_t at, int v) {
    check(at, 2);
    kv::putU16(b.data() + at, static_cast<uint16_t>(v));
    return *this;
  }
  B& i32(size_t at, int64_t v) {
    check(at, 4);
    kv::putU32(b.data() + at, static_cast<uint32_t>(v));
    return *this;
  }
  // A text and its NUL.
  B& text(size_t at, const std::string& s) {
    check(at, s.size() + 1);
    std::memcpy(b.data() + at, s.c_str(), s.size() + 1);
    return *this;
  }
  B& bytes(size_t at, const Bytes& x) {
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
  return cat({B(28).i32(8, elemSize).i32(12, count).i32(16, capacity).i32(20, step), elems});
}

// The packed form of a string array: its 24-byte head, the presence bits and the texts.
inline Bytes packedStrings(uint32_t capacity, uint32_t step, const std::vector<const char*>& items) {
  const size_t n = items.size();
  Bytes out = B(24).i32(8, static_cast<int64_t>(n)).i32(12, capacity).i32(16, step);
  Bytes bits((n + 7) / 8, 0), texts;
  for (size_t i = 0; i < n; ++i) {
    if (items[i] == nullptr) continue;
    bits[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    texts.insert(texts.end(), items[i], items[i] + std::strlen(items[i]) + 1);
  }
  return cat({out, bits, texts});
}

// The three parameters of a record, set by their bytes.
struct P {
  uint8_t b[12] = {};
  P& u8(size_t at, int v) {
    b[at] = static_cast<uint8_t>(v);
    return *this;
  }
  P& u16(size_t at, int v) {
    kv::putU16(b + at, static_cast<uint16_t>(v));
    return *this;
  }
  P& word(int k, int v) { return u16(2 * static_cast<size_t>(k), v); }
  P& i32(size_t at, int64_t v) {
    kv::putU32(b + at, static_cast<uint32_t>(v));
    return *this;
  }
  std::array<int32_t, 3> v() const {
    return {kv::getI32(b), kv::getI32(b + 4), kv::getI32(b + 8)};
  }
};

struct Rec {
  bool found = false;
  Bytes data;
  std::array<int32_t, 3> params{};
};

class RecordTest : public rptest::RespakTest {
 protected:
  // Compiles the statements into a new database, whose records that name nothing are R1, R2, ...
  int build(const std::string& body) {
    return compile("create(" + q(db()) + ")\nname(\"R\", 1, 1)\n" + body + "\nclose()\n");
  }
  std::string db() const { return file("OUT"); }

  Rec rec(int type, const std::string& name) const {
    Rec r;
    RdbPtr d = cRdb32::New(db().c_str(), RDB_READ);
    if (!d || d->RecChk(type, name.c_str()) != 0) return r;
    RdbData data = d->RecGet(type, name.c_str(), 1);
    r.found = true;
    r.data.assign(data.data(), data.data() + data.size());
    d->RecGetParam(type, name.c_str(), r.params.data(), 1);
    return r;
  }

  // Every record name of a type, in the index's order.
  std::vector<std::string> names(int type) const {
    std::vector<std::string> out;
    RdbPtr d = cRdb32::New(db().c_str(), RDB_READ);
    if (!d) return out;
    std::string pattern = rdbKeyPattern(type, "");
    d->ToBeg(rdbKeyFilter, pattern.data());
    while (const char* n = d->RecNameGetNext()) out.push_back(n);
    return out;
  }

  // The record the statements wrote, checked byte for byte with its parameters.
  void expectRecord(int type, const std::string& name, const Bytes& data, const P& params,
                    const std::string& what) {
    Rec r = rec(type, name);
    ASSERT_TRUE(r.found) << what << ": no record " << name;
    EXPECT_EQ(r.data, data) << what;
    EXPECT_EQ(r.params, params.v()) << what;
  }

  // The error that ended the compile.
  void expectError(const std::string& body, int code, const std::string& text) {
    EXPECT_EQ(build(body), 0) << body;
    EXPECT_EQ(report().code, code) << body;
    EXPECT_EQ(reportText(), text) << body;
  }

  // Statements that stop at once when no database is open.
  void expectNoDatabase(std::initializer_list<const char*> bodies) {
    for (const char* body : bodies) {
      EXPECT_EQ(compile(body), 0) << body;
      EXPECT_EQ(report().code, -149) << body;
    }
  }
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
  P params;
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
