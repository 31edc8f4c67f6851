// Writes the sample game's workspace: the sample mission, and a folder of the sample AI scripts
// (copied beside it by the build), under the workspace root.
//
//   kv_sample_workspace <workspace path> <mission path> <script path> ...
#include <cstdio>
#include <string>
#include <vector>

#include "editor/doc/wsfile.h"
#include "editor/doc/wstree.h"
#include "editor/tools/tools.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kv_sample_workspace <workspace> <mission> <script> ...\n");
    return 2;
  }
  // Handles: the root is 1, the mission 2, the folder 3, the scripts 4, 5, ...
  std::vector<CSaveItem> items;
  items.push_back({1, 2, WS_FILE, argv[2], {}});
  items.push_back({1, 3, WS_FOLDER, "AI scripts", {}});
  for (int i = 3; i < argc; ++i)
    items.push_back({3, static_cast<uint32_t>(i + 1), WS_SCRIPT, argv[i], {}});
  const std::vector<unsigned char> bytes = WsFileWrite(items);
  if (const int code = WriteWholeFile(argv[1], bytes.data(), bytes.size()); code != 0) {
    std::fprintf(stderr, "kv_sample_workspace: error %d writing %s\n", code, argv[1]);
    return 1;
  }
  return 0;
}
