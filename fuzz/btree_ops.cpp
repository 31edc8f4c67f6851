// Opens arbitrary bytes as an index and runs a script of puts, deletes, lookups and cursor steps.
// Input: u16 length of the index image, the image, then the script (at most kMaxSteps steps, so
// that a run stays short and the fuzzer tries many). Nothing may crash or hang; on an index that
// passes the checker at the start, every step must agree with a std::map, and the checker and a
// walk against the map end the run.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz/support/scratch.h"
#include "lib/db/bt.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"

namespace {

// The media database's key shape: section, then a signed name length at 22, the name at 24.
int keyCmp(void* search, const void* stored) {
  auto* a = static_cast<unsigned char*>(search);
  auto* b = static_cast<const unsigned char*>(stored);
  if (a[0] != b[0]) return a[0] - b[0];
  int la = kv::getI16(a + 22), lb = kv::getI16(b + 22);
  if (la != lb) return la - lb;
  return std::memcmp(a + 24, b + 24, static_cast<size_t>(la));
}
int keyLen(const void* k) { return 24 + kv::getI16(static_cast<const unsigned char*>(k) + 22); }
const BtKeyType kKey{255, keyCmp, keyLen, 0, 24, 24 + 512};

using ModelKey = std::tuple<int, int, std::string>;

// Enough steps to split pages into a tree of three or four levels with the long keys below.
constexpr int kMaxSteps = 400;

// Section and length class, then a seed for the name's bytes: names from 1 to 509 bytes.
void makeKey(const uint8_t* spec, std::vector<unsigned char>* k) {
  size_t len = (spec[0] & 0x7F) * 4U + 1;
  k->assign(24 + len, 0);
  (*k)[0] = spec[0] >> 7;
  kv::putI16(k->data() + 22, static_cast<int16_t>(len));
  for (size_t i = 0; i < len; ++i) (*k)[24 + i] = static_cast<unsigned char>('A' + (spec[1] + i * 7) % 26);
}
void keyOf(const ModelKey& m, std::vector<unsigned char>* k) {
  const std::string& name = std::get<2>(m);
  k->assign(24 + name.size(), 0);
  (*k)[0] = static_cast<unsigned char>(std::get<0>(m));
  kv::putI16(k->data() + 22, static_cast<int16_t>(name.size()));
  std::memcpy(k->data() + 24, name.data(), name.size());
}
ModelKey modelOf(const unsigned char* k) {
  int len = kv::getI16(k + 22);
  return {k[0], len, std::string(reinterpret_cast<const char*>(k) + 24, static_cast<size_t>(len))};
}

std::string indexPath() {
  return fuzzScratchPath("bt") + ".NVX";
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "index fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t imageLen = std::min<size_t>(kv::getU16(data), size - 2);
  static const std::string path = indexPath();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 2, 1, imageLen, f);
    std::fclose(f);
  } else {
    return 0;
  }
  const uint8_t* p = data + 2 + imageLen;
  size_t n = size - 2 - imageLen;
  BtTree* t = nullptr;
  excRun([&] { t = btOpen(path.c_str(), &kKey, BT_WRITE, 0); });
  if (t == nullptr) {
    unlink(path.c_str());
    return 0;
  }
  // A whole index is checked against a model loaded from it; any other may only raise. The
  // model keeps unique keys, so an index allowing duplicates only has to survive too.
  bool whole = btCheck(t) == 0 && kv::getU16(t->desc.disk + 14) == 0;
  std::map<ModelKey, uint32_t> model;
  std::vector<unsigned char> buf(BT_MAX_KEY + 8);
  uint32_t v = 0;
  if (whole) {
    btToBeg(t, nullptr, nullptr);
    while (btKeyGetNext(t, buf.data(), &v) == 0) model[modelOf(buf.data())] = v;
  }
  // Where the cursor stands, in model terms.
  // Loading the model walked the cursor to the end; an index just opened stands at the start.
  enum class Pos { Unknown, At, AfterKey, Begin, End } pos = whole ? Pos::End : Pos::Begin;
  auto at = model.end();
  ModelKey after;
  int step = 0;
  std::vector<unsigned char> k;
  while (n >= 3 && step < kMaxSteps) {
    uint8_t op = p[0] % 8;
    makeKey(p + 1, &k);
    ModelKey mk = modelOf(k.data());
    // Half of the deletes and lookups name a key the index holds, so that trees shrink as often
    // as they grow.
    if (whole && (op == 2 || op == 3) && !model.empty() && (p[1] & 1) == 0) {
      mk = std::next(model.begin(), static_cast<ptrdiff_t>(p[2] % model.size()))->first;
      keyOf(mk, &k);
    }
    p += 3;
    n -= 3;
    // A put of a key the index holds raises, which costs more than the rest of a step: only one
    // in eight of them is tried (and must raise), the others are left out.
    if (whole && op <= 1 && (step & 7) != 0 && model.count(mk) != 0) {
      ++step;
      continue;
    }
    int r = 0;
    int code = excRun([&] {
      switch (op) {
        case 0:
        case 1:
          r = btKeyPut(t, k.data(), static_cast<uint32_t>(step));
          break;
        case 2:
          r = btKeyDel(t, k.data(), &v);
          break;
        case 3:
          r = btKeyGet(t, k.data(), &v);
          break;
        case 4:
          r = btKeyGetNext(t, buf.data(), &v);
          break;
        case 5:
          r = btKeyGetPrev(t, buf.data(), &v);
          break;
        case 6:
          r = btToBeg(t, nullptr, nullptr);
          break;
        case 7:
          r = btToEnd(t, nullptr, nullptr);
          break;
      }
    });
    ++step;
    if (!whole) {
      if (step > kMaxSteps / 4) break;  // on a damaged index most steps raise; enough was tried
      if (code != 0 && code != ERR_INVDATA && code != ERR_DUPKEY && code != ERR_NOMEM &&
          code != ERR_TOOLONG)
        fail("unexpected code on a damaged index");
      continue;
    }
    auto it = model.find(mk);
    switch (op) {
      case 0:
      case 1:
        if (it != model.end() ? code != ERR_DUPKEY : code != 0) fail("put");
        if (code == 0) model[mk] = static_cast<uint32_t>(step - 1);
        pos = Pos::At;
        at = model.find(mk);
        break;
      case 2:
      case 3:
        if (code != 0) fail("delete or get raised");
        if (it == model.end() ? r != ERR_NOTFOUND : (r != 0 || v != it->second)) fail("lookup");
        if (op == 3 && it != model.end()) {
          pos = Pos::At;
          at = it;
          break;
        }
        if (op == 2 && it != model.end()) model.erase(it);
        // Where a key is not (any more), the cursor goes on with the next greater key.
        pos = Pos::AfterKey;
        after = mk;
        break;
      case 4:
      case 5: {
        if (code != 0) fail("step raised");
        bool fwd = op == 4;
        auto want = model.end();
        bool known = true;
        if (fwd) {
          if (pos == Pos::At) want = std::next(at);
          else if (pos == Pos::AfterKey) want = model.upper_bound(after);
          else if (pos == Pos::Begin) want = model.begin();
          else if (pos == Pos::End) want = model.end();
          else known = false;
        } else {
          if (pos == Pos::At) want = at == model.begin() ? model.end() : std::prev(at);
          else if (pos == Pos::End) want = model.empty() ? model.end() : std::prev(model.end());
          else if (pos == Pos::Begin) want = model.end();
          else known = false;
        }
        if (!known) {
          // From a place the model cannot name, the step must still land on a real key.
          if (r == 0) {
            at = model.find(modelOf(buf.data()));
            if (at == model.end() || at->second != v) fail("step to an unknown key");
            pos = Pos::At;
          } else {
            pos = fwd ? Pos::End : Pos::Begin;
          }
          break;
        }
        if (want == model.end()) {
          if (r != ERR_NOTFOUND) fail("step past the end");
          pos = fwd ? Pos::End : Pos::Begin;
          break;
        }
        if (r != 0 || modelOf(buf.data()) != want->first || v != want->second) fail("step");
        pos = Pos::At;
        at = want;
        break;
      }
      case 6:
        pos = Pos::Begin;
        break;
      case 7:
        pos = Pos::End;
        break;
    }
  }
  if (whole) {
    std::string why;
    if (btCheck(t, &why) != 0) fail(why.c_str());
    size_t count = 0;
    btToBeg(t, nullptr, nullptr);
    while (btKeyGetNext(t, buf.data(), &v) == 0) {
      auto it = model.find(modelOf(buf.data()));
      if (it == model.end() || it->second != v) fail("walk");
      ++count;
    }
    if (count != model.size()) fail("count");
  }
  btClose(t);
  unlink(path.c_str());
  return 0;
}
