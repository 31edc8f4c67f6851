// Every record of a media database pair, unpacked: "<type> <name>" -> its bytes. For comparing
// what two saves wrote. Header-only, so that fuzz targets and benchmarks can use it too.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lib/rdb/rdb.h"

namespace edtest {

using DbRecords = std::map<std::string, std::vector<uint8_t>>;

inline DbRecords ReadDbRecords(const std::string& path) {
  DbRecords out;
  RdbPtr db = cRdb32::New(path.c_str(), RDB_READ);
  std::vector<std::pair<int, std::string>> keys;
  db->ToBeg(nullptr, nullptr);
  RdbRecKey key;
  while (const RdbRecKey* k = db->RecKeyGetNext(&key)) keys.emplace_back(k->section(), k->name());
  for (const auto& [type, name] : keys) {
    RdbData d = db->RecGet(type, name.c_str(), 1);
    out[std::to_string(type) + " " + name] = std::vector<uint8_t>(d.data(), d.data() + d.size());
  }
  return out;
}

}  // namespace edtest
