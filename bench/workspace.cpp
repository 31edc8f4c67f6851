// The workspace file of 20,000 items (200 folders, each with a subfolder, 40 AI scripts of which
// every other one holds a compile target, and 59 mission entries):
// - read from its file and rebuilt into the workspace tree (parents found by their saved handles,
//   file entries placed before the other children) beside reading the same file and appending
//   the same items to a plain array, their parents known from their positions;
//   with a floor row: the records and nodes any tree that shares its records with its copies
//   must make, beside the same plain array;
// - the tree's items gathered and written whole and synced beside writing the same bytes whole
//   and synced.
// Every pass reads the file written and closed before the run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/besttime.h"
#include "bench/runfolder.h"
#include "editor/doc/aitargets.h"
#include "editor/doc/wsfile.h"
#include "editor/doc/wstree.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "media/src/mediasrc.h"
#include "platform/strtable.h"

namespace {

constexpr int kFolders = 200;
constexpr int kPerFolder = 100;  // the folder, its subfolder, 40 scripts, 58 entries
constexpr int kItems = kFolders * kPerFolder;

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "bench: %s\n", what);
  std::exit(1);
}

benchfs::Folder& folder() {
  static benchfs::Folder f("ws");
  return f;
}
std::string path() { return folder().file("big.wrs"); }

// The stored items, in the order a tree writes them.
std::vector<CSaveItem> makeItems() {
  AiTargetRec t;
  t.key = 1;
  t.itemType = 54;
  t.path = "/home/modder/korvessa/CUSTOM/reef.nvd";
  const std::vector<unsigned char> targets = AiTargetsPack({t});
  std::vector<CSaveItem> items;
  items.reserve(kItems);
  uint32_t handle = 2;
  for (int f = 0; f < kFolders; ++f) {
    const uint32_t fh = handle++;
    items.push_back({1, fh, 2, "Campaign " + std::to_string(f), {}});
    for (int e = 0; e < 58; ++e)
      items.push_back({fh, handle++, 4,
                       "/home/modder/korvessa/CUSTOM/c" + std::to_string(f) + "/m" +
                           std::to_string(e) + ".nvd",
                       {}});
    for (int s = 0; s < 40; ++s)
      items.push_back({fh, handle++, 3,
                       "/home/modder/korvessa/AI/c" + std::to_string(f) + "/s" +
                           std::to_string(s) + ".stg",
                       s % 2 == 0 ? targets : std::vector<unsigned char>()});
    items.push_back({fh, handle++, 2, "Drafts", {}});
  }
  return items;
}

void writeFile() {
  const std::vector<unsigned char> b = WsFileWrite(makeItems());
  if (WriteWholeFile(path().c_str(), b.data(), b.size()) != 0) die("write");
}

std::vector<CSaveItem> readItems() {
  std::vector<CSaveItem> items;
  const int code = excRun([&] {
    MediaFile f(path().c_str());
    if (WsFileRead({f.data(), static_cast<size_t>(f.size())}, items) != 0) die("read");
  });
  if (code != 0) die("open");
  return items;
}

// Reading and rebuilding the tree.
size_t rebuildPass() {
  CWorkspaceTree tree(nullptr);
  tree.LoadItems(readItems());
  return tree.Count();
}

// The plain side: the same items appended with their parents known.
struct Plain {
  size_t parent;
  uint32_t type;
  std::string name;
  std::vector<unsigned char> data;
};
size_t appendPass() {
  const std::vector<CSaveItem> items = readItems();
  std::vector<Plain> out;
  out.reserve(items.size());
  for (const CSaveItem& it : items)
    out.push_back({it.parent >= 2 ? it.parent - 2 : SIZE_MAX, it.type, it.name, it.data});
  return out.size();
}

// The floor beneath the rebuild: every item gets a record of its own (as a tree whose copies share
// the records must give it) and a node with its parent, appended in order.
size_t recordsPass() {
  const std::vector<CSaveItem> items = readItems();
  struct Node {
    size_t parent;
    std::vector<size_t> children;
    std::unique_ptr<WsItemData> data;
  };
  std::vector<Node> nodes(1);
  nodes.reserve(items.size() + 1);
  for (const CSaveItem& it : items) {
    auto d = std::make_unique<WsItemData>();
    d->type = static_cast<int32_t>(it.type);
    d->name = it.name;
    d->targets = it.data;
    const size_t parent = it.parent >= 2 ? it.parent - 1 : 0;
    nodes[parent].children.push_back(nodes.size());
    nodes.push_back({parent, {}, std::move(d)});
  }
  return nodes.size();
}

void savePass(const CWorkspaceTree& tree) {
  const std::vector<unsigned char> b = WsFileWrite(tree);
  if (WriteWholeFile(folder().file("saved.wrs").c_str(), b.data(), b.size()) != 0) die("save");
}

void plainWritePass(const std::vector<unsigned char>& bytes) {
  if (WriteWholeFile(folder().file("plain.wrs").c_str(), bytes.data(), bytes.size()) != 0)
    die("plain write");
}

CWorkspaceTree& loadedTree() {
  static CWorkspaceTree tree(nullptr);
  static bool loaded = false;
  if (!loaded) {
    tree.LoadItems(readItems());
    loaded = true;
  }
  return tree;
}

void BM_readAndRebuildTree(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(rebuildPass());
  st.SetItemsProcessed(st.iterations() * kItems);
}

void BM_readAndAppendWithParentsKnown(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(appendPass());
  st.SetItemsProcessed(st.iterations() * kItems);
}

void BM_readAndAllocateRecordsFloor(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(recordsPass());
  st.SetItemsProcessed(st.iterations() * kItems);
}

void BM_gatherAndWriteSynced(benchmark::State& st) {
  CWorkspaceTree& tree = loadedTree();
  for (auto _ : st) savePass(tree);
  st.SetItemsProcessed(st.iterations() * kItems);
}

void BM_writeSameBytesSynced(benchmark::State& st) {
  const std::vector<unsigned char> bytes = WsFileWrite(loadedTree().SaveItems());
  for (auto _ : st) plainWritePass(bytes);
  st.SetItemsProcessed(st.iterations() * kItems);
}

BENCHMARK(BM_readAndRebuildTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readAndAppendWithParentsKnown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readAndAllocateRecordsFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gatherAndWriteSynced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_writeSameBytesSynced)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Every pass frees all it made: the allocator keeps that memory for the next pass instead of
  // giving it back to the system, so that no side pays for faulting its pages in again.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  std::string error;
  kv::loadStringTable(&error);
  writeFile();
  benchmark::RunSpecifiedBenchmarks();
  // The ratios, from best-of passes of each side in this run.
  const double rebuild = benchtime::bestOf(10, [] { rebuildPass(); });
  const double append = benchtime::bestOf(10, [] { appendPass(); });
  const double floor = benchtime::bestOf(10, [] { recordsPass(); });
  CWorkspaceTree& tree = loadedTree();
  const std::vector<unsigned char> bytes = WsFileWrite(tree.SaveItems());
  const double save = benchtime::bestOf(10, [&] { savePass(tree); });
  const double plain = benchtime::bestOf(10, [&] { plainWritePass(bytes); });
  std::printf("\nworkspace read and tree rebuilt / read and appended with parents known, %d "
              "items: %.2f  (%.1f ms vs %.1f ms; goal 1.5)\n",
              kItems, rebuild / append, rebuild * 1e3, append * 1e3);
  std::printf("  the floor beneath it, a record and a node of each item / the same: %.2f  (%.1f ms)\n",
              floor / append, floor * 1e3);
  std::printf("tree gathered and written synced / the same bytes written synced: %.2f  (%.1f ms "
              "vs %.1f ms; goal 1.5)\n",
              save / plain, save * 1e3, plain * 1e3);
  benchmark::Shutdown();
  return 0;
}
