// A mission's objectives whose "OBJECTIVES" and "DESCRIPTION" records hold arbitrary bytes,
// through the load and the save: every objective loaded names a line of the text list, and the
// saved records give the same numbers and the texts of those lines.
// Input: u16 length and the bytes of "DESCRIPTION", then the bytes of "OBJECTIVES".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/doc/missiontexts.h"
#include "fuzz/support/fuzzdb.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "mediacache/rdbload.h"
#include "platform/bytes.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "objectives fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t n = std::min<size_t>(kv::getU16(data), size - 2);
  RdbPtr in, out;
  if (excRun([&] {
        in = fuzzdb::fresh("in");
        out = fuzzdb::fresh("out");
      }) != 0)
    fail("no database");
  if (n > 0) in->RecPut(M_SAR, "DESCRIPTION", data + 2, n, nullptr, 0);
  if (size - 2 - n > 0) in->RecPut(M_SAR, "OBJECTIVES", data + 2 + n, size - 2 - n, nullptr, 0);

  CMissionTexts texts;
  SArrPtr description;
  excRun([&] { description = rdbSArrLoad(in.get(), "DESCRIPTION", 0); });
  texts.SetTextList(std::move(description));
  if (texts.LoadObjectives(in.get()) != 1) fail("the load failed");
  const DArr* o = texts.Objectives();
  const SArr* l = texts.TextList();
  for (uint32_t i = 0; o != nullptr && i < o->count; ++i) {
    const int32_t index = kv::getI32(static_cast<const uint8_t*>(darrAt(o, i)));
    if (l == nullptr || index < 0 || static_cast<uint32_t>(index) >= l->count ||
        l->items[index] == nullptr)
      fail("an objective names no line");
  }
  if (texts.SaveObjectives(out.get()) != 1) fail("the save failed");
  if (o == nullptr) return 0;
  DArrPtr numbers;
  SArrPtr saved;
  if (excRun([&] {
        numbers = rdbDArrLoad(out.get(), "1OBJECTIVES", 1);
        saved = rdbSArrLoad(out.get(), "OBJECTIVES", 1);
      }) != 0)
    fail("the saved records do not read");
  if (numbers->count != o->count || saved->count != o->count) fail("counts differ");
  for (uint32_t i = 0; i < o->count; ++i) {
    const int32_t index = kv::getI32(static_cast<const uint8_t*>(darrAt(numbers.get(), i)));
    if (std::memcmp(darrAt(numbers.get(), i), darrAt(o, i), 4) != 0) fail("a number changed");
    if (saved->items[i] == nullptr || std::strcmp(saved->items[i], l->items[index]) != 0)
      fail("a text changed");
  }
  return 0;
}
