// Writes the sample game's workspace: a folder of the sample AI scripts (copied beside it by the
// build) under the workspace root.
//
//   kv_sample_workspace <workspace path> <script path> ...
#include <cstdio>
#include <string>
#include <vector>

#include "editor/doc/wsfile.h"
#include "editor/doc/wstree.h"
#include "editor/tools/tools.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kv_sample_workspace <workspace> <script> ...\n");
    return 2;
  }
  // Handles: the root is 1, the folder 2, the scripts 3, 4, ...
  std::vector<CSaveItem> items;
  items.push_back({1, 2, WS_FOLDER, "AI scripts", {}});
  for (int i = 2; i < argc; ++i)
    items.push_back({2, static_cast<uint32_t>(i + 1), WS_SCRIPT, argv[i], {}});
  const std::vector<unsigned char> bytes = WsFileWrite(items);
  if (const int code = WriteWholeFile(argv[1], bytes.data(), bytes.size()); code != 0) {
    std::fprintf(stderr, "kv_sample_workspace: error %d writing %s\n", code, argv[1]);
    return 1;
  }
  return 0;
}
