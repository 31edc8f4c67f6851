// Opens arbitrary bytes as a media database pair, then enumerates it both ways and reads every
// record by every read path. Input: the open mode (byte 0: read mapped, read unmapped, read-write),
// u32 length of the index image, the index image, then the heap image. Nothing may crash, hang or
// read outside what it was given; the read paths must agree on every record, and when the index
// passes its checker, walking it must not fail, lookups must find what the enumeration met and both
// directions must agree.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/scratch.h"
#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "platform/bytes.h"

namespace {

// Records claiming more than this are looked at but not unpacked: the fuzzer's memory is not the
// database's limit.
constexpr uint32_t kReadLimit = 16u << 20;
constexpr int kMaxRecords = 20000;

std::string basePath() {
  return fuzzScratchPath("rdb");
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "rdb fuzz: %s\n", what);
  std::abort();
}

// Whether the index is whole, ordered and without duplicates: only then must a lookup find the
// very key an enumeration met.
bool g_whole = false;

// Reads one record every way there is; they must agree.
void readRecord(cRdb32& db, const RdbRecKey& k) {
  int section = k.section();
  // A stored name that is empty or holds a NUL cannot be named through a NUL-terminated name.
  if (k.nameLen() == 0 || std::memchr(k.name(), 0, static_cast<size_t>(k.nameLen())) != nullptr) return;
  std::string name = k.name();
  RdbRecKey again;
  bool same = db.KeyRecGet(section, name.c_str(), &again) != nullptr &&
              std::memcmp(again.b, k.b, RDB_KEY_HEAD + name.size()) == 0;
  if (!same) {
    if (g_whole) fail("a lookup found another key than the enumeration");
    return;
  }
  int method = -1;
  if (db.RecGetOrigLen(section, name.c_str(), &method, 1) != k.origLen() || method != k.method() ||
      db.RecGetLen(section, name.c_str(), 1) != k.storedLen())
    fail("lengths differ from the key");
  const int32_t* p = db.RecGetParam(section, name.c_str(), nullptr, 1);
  if (p == nullptr || p[0] != k.param(0) || p[2] != k.param(2)) fail("parameters differ");
  if (k.origLen() > kReadLimit) return;

  RdbData view;
  int c1 = excRun([&] { view = db.RecGet(section, name.c_str(), 1); });
  RdbData copy;
  int c2 = excRun([&] { copy = db.RecGet(section, name.c_str(), 1, RDB_GET_COPY); });
  std::vector<unsigned char> buf(k.origLen() + 1);
  int64_t got = 0;
  int c3 = excRun([&] { got = db.RecGet(section, name.c_str(), buf.data(), buf.size(), 1); });
  if (c1 != c2 || c1 != c3) fail("read paths disagree on failing");
  if (c1 != 0) {
    if (c1 != ERR_INVDATA && c1 != ERR_LENGTH && c1 != ERR_NOMEM) fail("unexpected code");
    return;
  }
  if (view.size() != k.origLen() || copy.size() != k.origLen() || got != k.origLen())
    fail("length differs from the header");
  if (std::memcmp(view.data(), copy.data(), view.size()) != 0 ||
      std::memcmp(buf.data(), view.data(), view.size()) != 0)
    fail("read paths disagree on the bytes");
  if (!copy.owned()) fail("a copy that is not one");
}

void walk(cRdb32& db) {
  std::vector<std::string> forward, backward;
  int code = excRun([&] {
    db.ToBeg(nullptr, nullptr);
    RdbRecKey k;
    while (db.RecKeyGetNext(&k) != nullptr && forward.size() < kMaxRecords) {
      if (k.nameLen() < 0 || k.nameLen() > static_cast<int>(RDB_NAME_MAX))
        fail("a stored name outside the rules came through");
      forward.emplace_back(reinterpret_cast<const char*>(k.b), RDB_KEY_HEAD + k.nameLen());
      // Reading between the steps must not disturb the walk.
      excRun([&] { readRecord(db, k); });
    }
  });
  // The heap may be damaged, but walking an index that passed its checker never fails.
  if (code != 0 && g_whole) fail("walking a whole index raised");
  if (code != 0 || forward.size() >= kMaxRecords) return;
  code = excRun([&] {
    db.ToEnd(nullptr, nullptr);
    RdbRecKey k;
    while (db.RecKeyGetPrev(&k) != nullptr && backward.size() <= forward.size())
      backward.emplace_back(reinterpret_cast<const char*>(k.b), RDB_KEY_HEAD + k.nameLen());
  });
  if (code != 0 && g_whole) fail("walking a whole index backwards raised");
  if (code != 0 || !g_whole) return;
  if (backward.size() != forward.size()) fail("the two directions differ in length");
  for (size_t i = 0; i < forward.size(); ++i)
    if (forward[i] != backward[forward.size() - 1 - i]) fail("the two directions differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  static const int modes[3] = {RDB_READ, RDB_READ_UNMAPPED, RDB_WRITE};
  int mode = modes[data[0] % 3];
  size_t indexLen = std::min<size_t>(kv::getU32(data + 1), size - 5);
  static const std::string base = basePath();
  std::string index = base + ".NVX", heap = base + ".NVD";
  if (!writeFile(index, data + 5, indexLen) ||
      !writeFile(heap, data + 5 + indexLen, size - 5 - indexLen))
    return 0;
  excRun([&] {
    RdbPtr db = cRdb32::New(base.c_str(), mode);
    if (!db) return;
    g_whole = excRun([&] {
                BtTree* t = db->File()->index;
                if (btCheck(t) != 0 || kv::getU16(t->desc.disk + 14) != 0) EXC_THROW(ERR_INVDATA);
              }) == 0;
    walk(*db);
  });
  unlink(index.c_str());
  unlink(heap.c_str());
  unlink((base + ".NVJ").c_str());
  return 0;
}
