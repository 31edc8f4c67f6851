// A media database in a temporary folder of the fuzz process, emptied for every input, and a
// reader of the records an input describes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "media/dib/dib.h"
#include "platform/bytes.h"

namespace fuzzdb {

class Folder {
 public:
  Folder() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kvfuzz-media-" +
            std::to_string(getpid());
    std::filesystem::create_directories(path_);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A new, empty database of that name in the process's folder.
inline RdbPtr fresh(const char* name) {
  static Folder folder;
  return cRdb32::New(folder.file(name).c_str(), RDB_CREATE);
}

// Bytes of the input, read front to back; reads past the end give zeros and set `short_`.
struct Reader {
  const uint8_t* p;
  size_t n, at = 0;
  bool short_ = false;
  bool more() const { return at < n; }
  uint8_t u8() {
    if (at >= n) {
      short_ = true;
      return 0;
    }
    return p[at++];
  }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  uint32_t u32() { return u16() | (uint32_t{u16()} << 16); }
  // Up to `len` bytes (fewer at the end).
  std::string bytes(size_t len) {
    size_t k = len <= n - at ? len : n - at;
    std::string s(reinterpret_cast<const char*>(p + at), k);
    at += k;
    return s;
  }
};

// One record from the input: u8 type, u8 name length (1..16 used), the name, three i32
// parameters, u16 data length, the data, u8 pack method. Stored unless it is empty or cut.
inline bool putRecord(cRdb32* db, Reader& r, int* type = nullptr, std::string* name = nullptr) {
  const int t = r.u8();
  const size_t nameLen = 1 + r.u8() % 16;
  std::string nm = r.bytes(nameLen);
  int32_t params[3];
  for (int32_t& v : params) v = static_cast<int32_t>(r.u32());
  const size_t len = r.u16();
  std::string data = r.bytes(len);
  const int method = r.u8() % 3;
  if (r.short_ || nm.size() != nameLen || nm.find('\0') != std::string::npos || data.empty())
    return false;
  if (excRun([&] { db->RecPut(t, nm.c_str(), data.data(), data.size(), params, method); }) != 0)
    return false;
  if (type != nullptr) *type = t;
  if (name != nullptr) *name = nm;
  return true;
}

// A 1 x 1 8-bit bitmap record (M_BMP) whose 256 colours are i x `step`, for the records that
// only lend their palette.
inline void putPalette(cRdb32* db, const char* name, uint32_t step) {
  unsigned char entries[1024];
  for (int i = 0; i < 256; ++i) kv::putU32(entries + 4 * i, static_cast<uint32_t>(i) * step);
  DibPtr pal(dibCreatePal(1, 1, 8, 256, entries, 1));
  db->RecPut(M_BMP, name, pal.get(), dibSize(pal.get()), nullptr, 0);
}

}  // namespace fuzzdb
