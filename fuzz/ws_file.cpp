// Any bytes as a workspace file: read, the tree rebuilt from the items, written and read again.
// The second read gives the items the tree wrote, and their tree holds each of them once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "editor/doc/wsfile.h"
#include "editor/doc/wstree.h"
#include "fuzz/support/wsfakes.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "workspace file fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<CSaveItem> items;
  const int code = WsFileRead({data, size}, items);
  if (code != 0) {
    if (code != -5 || !items.empty()) fail("a refused file left items");
    return 0;
  }
  FuzzShell shell;
  CWorkspaceTree tree(&shell);
  tree.LoadItems(items);
  if (tree.Mode() != WS_MODE_WORKSPACE || tree.Count() > items.size() + 1) fail("the rebuild");
  const std::vector<CSaveItem> saved = tree.SaveItems();
  std::vector<CSaveItem> again;
  if (WsFileRead(WsFileWrite(saved), again) != 0) fail("a written file does not read");
  if (again != saved) fail("the second read differs");
  for (size_t i = 0; i < saved.size(); ++i)
    if (saved[i].handle != i + 2 || saved[i].parent < 1 || saved[i].parent >= saved[i].handle)
      fail("handles out of order");
  CWorkspaceTree second(&shell);
  second.LoadItems(again);
  if (second.Count() != again.size() + 1) fail("the second tree lost items");
  return 0;
}
