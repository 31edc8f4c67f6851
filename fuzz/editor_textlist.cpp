// Text-list files of arbitrary bytes through the import's reading: no list longer than the
// numbers allow, and what was read exports and reads back to the same entries.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "editor/doc/textlist.h"
#include "lib/exc/exc.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "text list fuzz: %s\n", what);
  std::abort();
}

bool same(const SArr* a, const SArr* b) {
  if (a->count != b->count) return false;
  for (uint32_t i = 0; i < a->count; ++i) {
    const char* x = a->items[i];
    const char* y = b->items[i];
    if ((x == nullptr) != (y == nullptr) || (x != nullptr && std::strcmp(x, y) != 0)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TextListImport in;
  if (excRun([&] { in = TextListParse(text); }) != 0) fail("the reading raised");
  if (in.list->count > TEXT_LIST_NUMBER_MAX + 1) fail("a list longer than its numbers");
  // A text read has no line break, no leading blank and something in it; such texts export and
  // read back as they are.
  for (uint32_t i = 0; i < in.list->count; ++i) {
    const char* t = in.list->items[i];
    if (t == nullptr) continue;
    if (t[0] == '\0' || t[0] == ' ' || t[0] == '\t' || std::strchr(t, '\n') != nullptr)
      fail("a text the export cannot write");
  }
  // A last line cut by the file's end (or a Ctrl-Z) may end in a carriage return, which the
  // export's line end would take: such texts are left out of the comparison.
  for (uint32_t i = 0; i < in.list->count; ++i) {
    const char* t = in.list->items[i];
    if (t != nullptr && t[std::strlen(t) - 1] == '\r') sarrFreeItem(in.list.get(), i);
  }
  TextListImport back = TextListParse(TextListExportText(in.list.get()));
  // Entries missing at the end are not exported: compare up to the last text.
  SArr* a = in.list.get();
  while (a->count > 0 && a->items[a->count - 1] == nullptr) sarrDelete(a, a->count - 1);
  if (back.bad || !same(a, back.list.get())) fail("the export does not read back");
  return 0;
}
