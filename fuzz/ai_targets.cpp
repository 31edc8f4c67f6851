// Any bytes as the compile targets of a script item, through the load: every target kept names
// the open mission, a player it has (or none) and, for a strategy, one of its strategies; stored
// again and loaded again they are the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "editor/doc/aitargets.h"
#include "fuzz/support/wsfakes.h"
#include "lib/exc/exc.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "targets fuzz: %s\n", what);
  std::abort();
}

struct World {
  FuzzShell shell;
  kvtest::FakeMission reef{"/m/reef.nvd"};
  CWorkspaceTree tree{&shell};
  WsItem item = WS_NONE;
  World() {
    shell.open = {&reef};
    reef.desc.AddPlayer(0, 1, 0, 0, 0, 1, nullptr);
    reef.desc.AddPlayer(3, 2, 0, 0, 0, 1, nullptr);
    excRun([&] {
      reef.ai.CreateNewStrateg("A", 0, 1, nullptr);
      reef.ai.CreateNewStrateg("B", 0, 1, nullptr);
      reef.ai.CreateNewStrateg("C", 3, 2, nullptr);
    });
    tree.InsertWorkspaceRoot();
    item = tree.InsertScript(tree.Root(), "/m/a.stg", 0, 0, nullptr, 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  WsItemData* d = w.tree.GetItemData(w.item);
  d->targets.assign(data, data + size);
  CEditTxtDoc doc("/m/a.stg", &w.tree);
  doc.Bind(d, &w.tree);
  const std::vector<AiTarget> t = doc.LoadTargets();
  if (t.size() > AiTargetsUnpack(data, size).size()) fail("more targets than records");
  for (const AiTarget& a : t) {
    if (a.mission != &w.reef) fail("a target of no open mission");
    if (a.player != 255 && w.reef.desc.GetPlayer(a.player) == nullptr) fail("a missing player");
    if (a.itemType == 54 && (a.object == nullptr ||
                             w.reef.ai.FindEntry(a.player, a.object, nullptr) == nullptr))
      fail("a strategy target without its strategy");
  }
  doc.StoreTargets(t);
  if (doc.LoadTargets() != t) fail("stored and loaded again, the targets differ");
  return 0;
}
