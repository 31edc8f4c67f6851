// Sound databases whose list and wave records hold arbitrary bytes, through load, save and load:
// whatever loads saves, loads back to the same lists and names, and saves to the same bytes.
// Input: chunks of u16 length and bytes. The first chunk is the "SOUNDLIST" record; each later
// chunk begins with a u16 slot: below 0x8000 the rest is the record SND_<slot % 3000>, else a
// wave record "W<slot & 0xFF>" of form (slot >> 8) & 3.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "soundlist/sllists.h"
#include "tests/support/restrict_quiet.h"

namespace {

std::string dbPath() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kvfuzz-sl-" +
         std::to_string(getpid());
}

using Snapshot = std::vector<std::vector<std::string>>;  // per slot, then the names; "\x01" = null

Snapshot snapshot(const SlLists& l) {
  Snapshot s;
  auto add = [&](const SArr* a) {
    std::vector<std::string> v;
    for (uint32_t i = 0; a != nullptr && i < a->count; ++i)
      v.push_back(a->items[i] != nullptr ? a->items[i] : "\x01");
    s.push_back(v);
  };
  for (const SArrPtr& a : l.slots) add(a.get());
  add(l.names.get());
  return s;
}

std::vector<std::vector<unsigned char>> saved(cRdb32& db) {
  std::vector<std::vector<unsigned char>> out;
  std::string pattern = rdbKeyPattern(M_SAR, "");
  std::vector<std::string> names;
  db.ToBeg(rdbKeyFilter, pattern.data());
  for (const char* n = db.RecNameGetNext(); n != nullptr; n = db.RecNameGetNext()) names.push_back(n);
  for (const std::string& n : names) {
    RdbData d = db.RecGet(M_SAR, n.c_str(), 1, RDB_GET_COPY);
    out.emplace_back(d.data(), d.data() + d.size());
  }
  return out;
}

void fail(const char* what) {
  std::fprintf(stderr, "sound lists fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = dbPath();
  RdbPtr db;
  if (excRun([&] { db = cRdb32::New(path.c_str(), RDB_CREATE); }) != 0) fail("no database");
  size_t pos = 0;
  for (int chunk = 0; pos + 2 <= size; ++chunk) {
    const size_t n = std::min<size_t>(kv::getU16(data + pos), size - pos - 2);
    const uint8_t* c = data + pos + 2;
    pos += 2 + n;
    if (chunk == 0) {
      if (n > 0) db->RecPut(M_SAR, SL_DIRECTORY, c, n, nullptr, 0);
      continue;
    }
    if (n < 3) continue;
    const unsigned slot = kv::getU16(c);
    if (slot < 0x8000) {
      db->RecPut(M_SAR, slListName(slot % SL_SLOTS).c_str(), c + 2, n - 2, nullptr, 0);
    } else {
      const int32_t params[3] = {static_cast<int32_t>((slot >> 8) & 3), 0, 0};
      KV_RESTRICT_QUIET_BEGIN
      db->RecPut(M_WAV, ("W" + std::to_string(slot & 0xFF)).c_str(), c + 2, n - 2, params, 0);
      KV_RESTRICT_QUIET_END
    }
  }
  SlLists one;
  one.db = db.get();
  if (excRun([&] { slLoadLists(one); }) != 0) return 0;  // a damaged directory
  if (slAssign(one, 17, "fuzz") < 0) fail("assign");
  if (slSaveLists(one) != 0) fail("save");
  const auto first = saved(*db);
  SlLists two;
  two.db = db.get();
  if (excRun([&] { slLoadLists(two); }) != 0) fail("reload");
  if (snapshot(one) != snapshot(two)) fail("the lists changed through save and load");
  if (slSaveLists(two) != 0) fail("second save");
  if (saved(*db) != first) fail("the second save wrote other bytes");
  slFreeLists(one);
  slFreeLists(two);
  db.reset();
  for (const char* ext : {".NVD", ".NVX"}) std::remove((path + ext).c_str());
  return 0;
}
