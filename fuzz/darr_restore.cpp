// Restores arbitrary bytes as a packed DArr; what restores must pack back to the same bytes. The
// bytes after the packed form are a script of operations on the restored array, each checked
// against a plain model of the elements and followed by a check of the array's fields.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/tbl/darr.h"
#include "platform/bytes.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "darr fuzz: %s\n", what);
  std::abort();
}

using Elem = std::vector<unsigned char>;

// The fields hold together and the elements are the model's.
void check(const DArr* a, const std::vector<Elem>& model, uint32_t capacity) {
  if (a->count != model.size()) fail("count");
  if (a->count > a->alloc || a->alloc > a->capacity) fail("count, room and capacity out of order");
  if (a->capacity < capacity) fail("the capacity shrank");
  if (a->data == nullptr) fail("no data");
  for (uint32_t i = 0; i < a->count; ++i)
    if (std::memcmp(darrAt(a, i), model[i].data(), a->elemSize) != 0) fail("an element");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DArr* a = nullptr;
  if (excRun([&] { a = darrRestore(nullptr, data, size); }) != 0) return 0;
  DArrPtr owned(a);
  size_t len = 0;
  MemPtr<uint8_t> packed(static_cast<uint8_t*>(darrPack(a, &len)));
  const size_t form = DARR_PACKED_HEAD + static_cast<size_t>(a->count) * a->elemSize;
  // Flags (without the live array's own bits, which a form never gives), element size, count,
  // capacity, step and elements come back as stored; the cursor starts at 0 and the callback
  // slot is 0.
  if (len != form || std::memcmp(packed.get() + 8, data + 8, 16) != 0 ||
      std::memcmp(packed.get() + DARR_PACKED_HEAD, data + DARR_PACKED_HEAD, form - DARR_PACKED_HEAD) != 0 ||
      kv::getU32(packed.get() + 4) != 0 || kv::getU32(packed.get() + 24) != 0 ||
      kv::getU32(packed.get()) != (kv::getU32(data) & ~uint32_t{DARR_OWN_HEAD | DARR_CALLBACK}))
    fail("packing again gives other bytes");
  if (a->elemSize > 64) return 0;  // the script is about the array, not about copying big elements

  std::vector<Elem> model;
  for (uint32_t i = 0; i < a->count; ++i) {
    auto* e = static_cast<unsigned char*>(darrAt(a, i));
    model.emplace_back(e, e + a->elemSize);
  }
  uint32_t capacity = a->capacity;
  check(a, model, capacity);
  const uint8_t* p = data + form;
  size_t n = size - form;
  Elem e(a->elemSize), got(a->elemSize);
  for (int step = 0; n >= 2 && step < 200; ++step, p += 2, n -= 2) {
    const uint32_t index = p[1] % (model.size() + 8);
    std::memset(e.data(), p[1] ^ step, e.size());
    int r = 0;
    const int code = excRun([&] {
      switch (p[0] % 6) {
        case 0:
          r = darrAppend(a, e.data());
          break;
        case 1:
          r = darrInsert(a, index, e.data());
          break;
        case 2:
          r = darrPut(a, index, e.data());
          break;
        case 3:
          r = darrDelete(a, index);
          break;
        case 4:
          r = darrGet(a, index, got.data());
          break;
        case 5:
          r = darrSwap(a, index, p[0] % (static_cast<uint32_t>(model.size()) + 1));
          break;
      }
    });
    const uint32_t count = static_cast<uint32_t>(model.size());
    // Growth by the stored step may be refused (a step beyond what an array may hold): the
    // array stays as it was.
    const uint64_t needed = p[0] % 6 == 0   ? uint64_t{count} + 1
                            : p[0] % 6 == 1 ? std::max<uint64_t>(index, count) + 1
                            : p[0] % 6 == 2 ? uint64_t{index} + 1
                                            : 0;
    if (code == ERR_NOMEM && needed > a->capacity) {
      check(a, model, capacity);
      continue;
    }
    if (code != 0) fail("an operation raised");
    switch (p[0] % 6) {
      case 0:
        if (r != static_cast<int>(count)) fail("append");
        model.push_back(e);
        break;
      case 1:
        if (r != 0) fail("insert");
        if (index < count) model.insert(model.begin() + index, e);
        else model.resize(index, Elem(a->elemSize, 0)), model.push_back(e);
        break;
      case 2:
        if (r != static_cast<int>(index)) fail("put");
        if (index >= count) model.resize(index + 1, Elem(a->elemSize, 0));
        model[index] = e;
        break;
      case 3:
        if (index >= count ? r != ERR_NOTFOUND : r != 0) fail("delete");
        if (index < count) model.erase(model.begin() + index);
        break;
      case 4:
        if (index >= count ? r != ERR_NOTFOUND : (r != static_cast<int>(index) || got != model[index]))
          fail("get");
        break;
      case 5: {
        const uint32_t j = p[0] % (count + 1);
        if (index >= count || j >= count ? r != ERR_NOTFOUND : r != 0) fail("swap");
        if (index < count && j < count) std::swap(model[index], model[j]);
        break;
      }
    }
    if (capacity < model.size()) capacity = static_cast<uint32_t>(model.size());
    check(a, model, capacity);
  }
  // What the script left packs and restores to the same elements and numbers.
  packed.reset(static_cast<uint8_t*>(darrPack(a, &len)));
  DArrPtr again(darrRestore(nullptr, packed.get(), len));
  if (again->capacity != a->capacity || again->step != a->step) fail("restored numbers");
  check(again.get(), model, a->capacity);
  return 0;
}
