// One expression item: 5 packed bytes, a tag then a little-endian 4-byte value. Expression lists
// are postfix sequences of these; the compiler builds them and event lists store them as they are.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/bytes.h"

enum : uint8_t {
  ERC_INT = 1,        // i32
  ERC_FLOAT = 2,      // 32-bit IEEE float
  ERC_STR = 3,        // i16 index of a string
  ERC_NINT = 4,       // i16 index into the integer constants
  ERC_NFLOAT = 5,     // i16 index into the float constants
  ERC_NSTR = 6,       // i16 index of a named string
  ERC_OP = 7,         // i16 operator or function token, i16 operand count
  ERC_EV_INT = 8,     // event-code constants, as tags 1-3
  ERC_EV_FLOAT = 9,
  ERC_EV_STR = 10,
  ERC_EV_STMT = 11,   // i16 statement token, i16 argument count
};

constexpr int kErcItemSize = 5;

// Held as its stored bytes, so copying an item never changes what reaches a record.
struct ErcItem {
  unsigned char b[kErcItemSize] = {};

  uint8_t tag() const { return b[0]; }
  int32_t i32() const { return kv::getI32(b + 1); }
  float f32() const {
    uint32_t u = kv::getU32(b + 1);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
  }
  int16_t lo16() const { return kv::getI16(b + 1); }
  int16_t hi16() const { return kv::getI16(b + 3); }

  static ErcItem ofInt(uint8_t tag, int32_t v) {
    ErcItem it;
    it.b[0] = tag;
    kv::putI32(it.b + 1, v);
    return it;
  }
  static ErcItem ofFloat(uint8_t tag, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    ErcItem it;
    it.b[0] = tag;
    kv::putU32(it.b + 1, u);
    return it;
  }
  static ErcItem ofPair(uint8_t tag, int16_t lo, int16_t hi) {
    ErcItem it;
    it.b[0] = tag;
    kv::putI16(it.b + 1, lo);
    kv::putI16(it.b + 3, hi);
    return it;
  }
};
static_assert(sizeof(ErcItem) == kErcItemSize);
