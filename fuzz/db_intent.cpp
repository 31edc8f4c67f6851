// Reads arbitrary bytes as the intent file of a pair's replacement, beside a pair and two copies
// of known contents, and lets the open's step that finishes a replacement act on it. Nothing may
// crash; each of the pair's files ends as it was or as its copy; an intent that does not read
// whole changes nothing and stays; a stale one is removed (its copies only as leftovers are) and
// leaves the pair alone; one refused (a version not known, a pair that cannot be finished)
// changes nothing and stays; one acted on is gone afterwards. A parsed intent writes back to the
// same bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/support/scratch.h"
#include "lib/db/dbreplace.h"
#include "lib/exc/exc.h"

namespace {

// The copies' names are those of the seed corpus: as the previous build named them (version 2
// intents) and as this one does.
const char* const kFiles[][2] = {{"P.NVD", "NVFM old heap"},
                                 {"P.NVX", "NVBT old index"},
                                 {"P.NVD.kvaaaaaa", "NVFM new heap bytes"},
                                 {"P.NVX.kvbbbbbb", "NVBT new index bytes"},
                                 {"P.NVD.kv~tmp~00", "NVFM newer heap"},
                                 {"P.NVX.kv~tmp~01", "NVBT newer index"}};
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "intent fuzz: %s\n", what);
  std::abort();
}

void put(const std::string& path, const void* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!f) fail("cannot write the scratch files");
}

std::string get(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "<none>";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = fuzzScratchPath("intent");
  ExcSetGuardReports(false);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  for (const auto& f : kFiles) put(dir + "/" + f[0], f[1], std::strlen(f[1]));
  put(dir + "/P.NVR", data, size);

  db_internal::ReplaceIntent intent;
  const bool whole = db_internal::intentParse(data, size, "P.NVD", "P.NVX", &intent);
  if (whole && db_internal::intentBytes(intent) != std::string(reinterpret_cast<const char*>(data), size))
    fail("a parsed intent does not write back to its bytes");

  const std::string ix = dir + "/P.NVX", hp = dir + "/P.NVD";
  db_internal::Settle result = db_internal::Settle::Left;
  const int code = excRun([&] { result = db_internal::settleReplace(ix, hp); });
  const std::string heap = get(hp), index = get(ix);
  if (heap != kFiles[0][1] && heap != kFiles[2][1] && heap != kFiles[4][1])
    fail("the heap is neither the old nor a copy");
  if (index != kFiles[1][1] && index != kFiles[3][1] && index != kFiles[5][1])
    fail("the index is neither the old nor a copy");
  const bool changed = heap != kFiles[0][1] || index != kFiles[1][1];
  const bool intentLeft = std::filesystem::exists(dir + "/P.NVR");
  bool copiesLeft = true;
  for (size_t i = 2; i < kFileCount; ++i)
    copiesLeft = copiesLeft && std::filesystem::exists(dir + "/" + kFiles[i][0]);
  using db_internal::Settle;
  if (code == 0 && (result == Settle::Done || result == Settle::Stale)) {
    if (!whole) fail("an intent that does not read whole was acted on");
    if (intentLeft) fail("an intent acted on is still there");
    if (result == Settle::Stale && changed) fail("a stale intent changed the pair");
  } else {
    if (changed) fail("an intent left alone changed the pair");
    if (!intentLeft) fail("an intent left alone is gone");
    if (!copiesLeft) fail("a copy of an intent left alone is gone");
  }
  if (std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()) >
      static_cast<std::ptrdiff_t>(kFileCount + 1))
    fail("a file appeared");
  std::filesystem::remove_all(dir, ec);
  return 0;
}
