// Opens arbitrary bytes as a heap and runs a script of allocations, writes and frees on it.
// Input: u16 length of the heap image, the image, then the script. Nothing may crash or hang;
// on a heap that passes the checker at the start, every step must keep it whole and every block
// must keep its data; the heap is checked right after every free it accepts. Allocations whose
// length word has its top bit set gather their bytes in memory, as a run of database stores does.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz/support/scratch.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmem.h"
#include "platform/bytes.h"

namespace {

std::string heapPath() {
  return fuzzScratchPath("fmem") + ".NVD";
}

struct Script {
  const uint8_t* p;
  size_t n;
  bool take(size_t k, const uint8_t** out) {
    if (n < k) return false;
    *out = p;
    p += k;
    n -= k;
    return true;
  }
};

void checkOrDie(FMap* fm, const std::map<int32_t, std::string>& live) {
  std::string why;
  if (fmemCheck(fm, &why) != 0) {
    std::fprintf(stderr, "heap broken: %s\n", why.c_str());
    std::abort();
  }
  for (const auto& [at, data] : live) {
    std::string got(data.size(), '\0');
    if (fmapReadRaw(fm, static_cast<uint32_t>(at), got.data(), data.size()) != 0 || got != data)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t imageLen = std::min<size_t>(kv::getU16(data), size - 2);
  static const std::string path = heapPath();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 2, 1, imageLen, f);
    std::fclose(f);
  } else {
    return 0;
  }
  Script s{data + 2 + imageLen, size - 2 - imageLen};
  FMap* fm = nullptr;
  excRun([&] { fm = fmemOpenRW(nullptr, path.c_str(), 4096); });
  if (fm == nullptr) {
    unlink(path.c_str());
    return 0;
  }
  bool whole = fmemCheck(fm) == 0;
  std::map<int32_t, std::string> live;  // blocks this run allocated, with their data
  const uint8_t* a;
  int step = 0, reopens = 0;
  while (s.take(1, &a)) {
    uint8_t op = a[0] % 5;
    if (op == 0 && s.take(2, &a)) {  // allocate and fill
      uint32_t len = (kv::getU16(a) & 0x7FFF) % 3000 + 1;
      std::string d(len, static_cast<char>('a' + step % 26));
      int32_t at = -1;
      fm->behind = (a[1] & 0x80) != 0;
      int code = excRun([&] { at = fmRecPut(fm, 1, d.data(), len); });
      fm->behind = false;
      if (whole && code != 0 && code != ERR_NOMEM) std::abort();
      if (code == 0 && at > 0) live[at] = d;
    } else if (op == 1 && s.take(1, &a)) {  // free a block of this run
      if (live.empty()) continue;
      auto it = live.begin();
      std::advance(it, a[0] % live.size());
      int code = excRun([&] { fmemFree(fm, it->first); });
      if (whole && code != 0) std::abort();
      live.erase(it);
      if (whole) checkOrDie(fm, live);
    } else if (op == 2 && s.take(4, &a)) {  // free any offset: refused or valid, never harmful
      int32_t off = static_cast<int32_t>(kv::getU32(a) % (fm->used + 64));
      if (live.count(off) != 0) continue;
      int code = excRun([&] { fmemFree(fm, off); });
      if (whole && code != 0 && code != ERR_INVDATA) std::abort();
      // An accepted free gave back a block that was already there (the image's own): the heap
      // must still be whole and every block of this run untouched.
      if (whole && code == 0) checkOrDie(fm, live);
    } else if (op == 3 && ++reopens <= 8) {  // close and reopen
      fmemClose(fm);
      fm = nullptr;
      excRun([&] { fm = fmemOpenRW(nullptr, path.c_str(), 4096); });
      if (fm == nullptr) {
        if (whole) std::abort();
        break;
      }
    } else if (op == 4 && s.take(1, &a)) {  // rewrite a block of this run in place
      if (live.empty()) continue;
      auto it = live.begin();
      std::advance(it, a[0] % live.size());
      std::string d(it->second.size(), static_cast<char>('A' + step % 26));
      int code = excRun([&] { fmRecPut(fm, it->first, d.data(), static_cast<uint32_t>(d.size())); });
      if (whole && code != 0) std::abort();
      if (code == 0) it->second = d;
    }
    if (whole && ++step % 16 == 0) checkOrDie(fm, live);
  }
  if (fm != nullptr) {
    if (whole) checkOrDie(fm, live);
    fmemClose(fm);
  }
  unlink(path.c_str());
  return 0;
}
