// Restores arbitrary bytes as a packed SArr; what restores must pack back to the same bytes and
// restore again unchanged. The bytes after the packed form are a script of operations on the
// restored array, each checked against a plain model of the items and followed by a check of the
// array's fields.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/tbl/sarr.h"
#include "platform/bytes.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "sarr fuzz: %s\n", what);
  std::abort();
}

using Item = std::optional<std::string>;

// The fields hold together, the items are the model's and the slots past the count are null.
void check(const SArr* a, const std::vector<Item>& model, uint32_t capacity) {
  if (a->count != model.size()) fail("count");
  if (a->count > a->alloc || a->alloc > a->capacity) fail("count, slots and capacity out of order");
  if (a->capacity < capacity) fail("the capacity shrank");
  if (a->items == nullptr) fail("no slots");
  for (uint32_t i = 0; i < a->count; ++i) {
    if (model[i].has_value() != (a->items[i] != nullptr)) fail("an item's presence");
    if (model[i] && *model[i] != a->items[i]) fail("an item");
  }
  for (uint32_t i = a->count; i < a->alloc; ++i)
    if (a->items[i] != nullptr) fail("a slot past the count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SArr* a = nullptr;
  if (excRun([&] { a = sarrRestore(nullptr, data, size); }) != 0) return 0;
  SArrPtr owned(a);
  size_t len = 0;
  MemPtr<uint8_t> packed(static_cast<uint8_t*>(sarrPack(a, &len)));
  // The form as stored, but for the live array's own flag bit, the cursor (0 after a restore),
  // the items slot (0) and the bitmap's bits past the count (0).
  const size_t bitmap = (size_t{a->count} + 7) / 8;
  if (len < SARR_PACKED_HEAD + bitmap || len > size ||
      kv::getU32(packed.get()) != (kv::getU32(data) & ~uint32_t{SARR_OWN_HEAD}) ||
      kv::getU32(packed.get() + 4) != 0 || std::memcmp(packed.get() + 8, data + 8, 12) != 0 ||
      kv::getU32(packed.get() + 20) != 0 ||
      std::memcmp(packed.get() + SARR_PACKED_HEAD + bitmap, data + SARR_PACKED_HEAD + bitmap,
                  len - SARR_PACKED_HEAD - bitmap) != 0)
    fail("packing again gives other bytes");
  for (uint32_t i = 0; i < a->count; ++i)
    if (((packed.get()[SARR_PACKED_HEAD + i / 8] ^ data[SARR_PACKED_HEAD + i / 8]) & (0x80u >> (i % 8))) != 0)
      fail("another bitmap");

  std::vector<Item> model;
  for (uint32_t i = 0; i < a->count; ++i)
    model.push_back(a->items[i] != nullptr ? Item(a->items[i]) : std::nullopt);
  uint32_t capacity = a->capacity;
  check(a, model, capacity);
  const uint8_t* p = data + len;
  size_t n = size - len;
  for (int step = 0; n >= 2 && step < 200; ++step, p += 2, n -= 2) {
    const int op = p[0] % 5;
    const uint32_t index = p[1] % (static_cast<uint32_t>(model.size()) + 8);
    // A text of 0 to 7 letters, or none.
    const Item text = (p[0] & 0x80) != 0 ? std::nullopt : Item(std::string(p[1] % 8, 'a' + step % 26));
    const char* t = text ? text->c_str() : nullptr;
    int r = 0;
    const int code = excRun([&] {
      switch (op) {
        case 0:
          r = sarrAppend(a, t);
          break;
        case 1:
          r = sarrPut(a, index, t);
          break;
        case 2:
          r = sarrDelete(a, index);
          break;
        case 3:
          r = sarrFreeItem(a, index);
          break;
        case 4:  // an item of the array itself, appended again
          r = model.empty() ? sarrAppend(a, nullptr) : sarrAppend(a, a->items[index % model.size()]);
          break;
      }
    });
    const uint32_t count = static_cast<uint32_t>(model.size());
    const uint64_t needed = op == 0 || op == 4 ? uint64_t{count} + 1 : op == 1 ? uint64_t{index} + 1 : 0;
    if (code == ERR_NOMEM && needed > a->capacity) {  // growth by the stored step refused
      check(a, model, capacity);
      continue;
    }
    if (code != 0) fail("an operation raised");
    switch (op) {
      case 0:
        if (r != static_cast<int>(count)) fail("append");
        model.push_back(text);
        break;
      case 1:
        if (r != static_cast<int>(index)) fail("put");
        if (index >= count) model.resize(index + 1);
        model[index] = text;
        break;
      case 2:
        if (index >= count ? r != ERR_NOTFOUND : r != 0) fail("delete");
        if (index < count) model.erase(model.begin() + index);
        break;
      case 3:
        if (index >= count ? r != ERR_NOTFOUND : r != 0) fail("free item");
        if (index < count) model[index].reset();
        break;
      case 4:
        if (r != static_cast<int>(count)) fail("append of an own item");
        model.push_back(model.empty() ? std::nullopt : model[index % count]);
        break;
    }
    capacity = std::max(capacity, count);
    check(a, model, capacity);
  }
  packed.reset(static_cast<uint8_t*>(sarrPack(a, &len)));
  SArrPtr again(sarrRestore(nullptr, packed.get(), len));
  if (again->capacity != a->capacity || again->step != a->step) fail("restored numbers");
  check(again.get(), model, a->capacity);
  return 0;
}
