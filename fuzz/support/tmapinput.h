// The database a terrain-map fuzz input describes. Input: u8 flags (bit 0: no border textures
// are written; bits 1-2: their pack method), the M_TMAP record's 12 parameter bytes, u16 data
// length and the data (stored as "3D_MAP"), then texture and mesh records: u8 kind (bit 0: mesh,
// else texture; bit 1: a border texture; bits 2-3: pack method; bits 4-7: texture key colour),
// u16 number, u16 length, the data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support/fuzzdb.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"

namespace tmapinput {

inline std::string numbered(const char* prefix, unsigned n) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%03u", prefix, n);
  return b;
}

// Null when the database cannot be made.
inline RdbPtr database(const uint8_t* data, size_t size) {
  fuzzdb::Reader r{data, size};
  const int flags = r.u8();
  int32_t params[3];
  for (int32_t& v : params) v = static_cast<int32_t>(r.u32());
  std::string map = r.bytes(r.u16());
  RdbPtr db = fuzzdb::fresh("TMAP");
  if (!db) return db;
  if (!map.empty()) db->RecPut(M_TMAP, "3D_MAP", map.data(), map.size(), params, 0);
  if ((flags & 1) == 0) {
    unsigned char b[12];
    for (int i = 0; i < 3; ++i) kv::putI32(b + 4 * i, params[i]);
    const size_t side = 2 * size_t{b[7]};
    std::vector<unsigned char> tex(side * side + 1, 0x5A);
    for (unsigned k = 0; k < 16; ++k)
      db->RecPut(M_PIC, numbered("BRDTXTR", k).c_str(), tex.data(), tex.size(), nullptr,
                 (flags >> 1) & 3);
  }
  while (r.more() && !r.short_) {
    const int kind = r.u8();
    const unsigned number = r.u16() & 0x7FFF;
    std::string body = r.bytes(r.u16());
    if (body.empty()) continue;
    const char* prefix = (kind & 1) ? "MAPMESH" : (kind & 2) ? "BRDTXTR" : "MAPTXTR";
    const int32_t texParams[3] = {0, 0, kind >> 4};
    excRun([&] {
      db->RecPut((kind & 1) ? M_3DX : M_PIC, numbered(prefix, number).c_str(), body.data(),
                 body.size(), texParams, (kind >> 2) & 3);
    });
  }
  return db;
}

}  // namespace tmapinput
