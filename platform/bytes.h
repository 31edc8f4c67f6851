// Little-endian field access for stored formats. Every stored layout is read and written field by
// field through these, at explicit offsets; no struct is ever copied into or out of a record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

inline uint8_t getU8(const unsigned char* p) { return p[0]; }
inline uint16_t getU16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t getU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t getU64(const unsigned char* p) {
  return static_cast<uint64_t>(getU32(p)) | (static_cast<uint64_t>(getU32(p + 4)) << 32);
}
inline int8_t getI8(const unsigned char* p) { return static_cast<int8_t>(p[0]); }
inline int16_t getI16(const unsigned char* p) { return static_cast<int16_t>(getU16(p)); }
inline int32_t getI32(const unsigned char* p) { return static_cast<int32_t>(getU32(p)); }

inline void putU8(unsigned char* p, uint8_t v) { p[0] = v; }
inline void putU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void putU32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
inline void putU64(unsigned char* p, uint64_t v) {
  putU32(p, static_cast<uint32_t>(v));
  putU32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void putI16(unsigned char* p, int16_t v) { putU16(p, static_cast<uint16_t>(v)); }
inline void putI32(unsigned char* p, int32_t v) { putU32(p, static_cast<uint32_t>(v)); }

// True when [offset, offset + length) lies inside a buffer of `size` bytes; never overflows.
inline bool rangeInside(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace kv
