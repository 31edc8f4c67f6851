// The editor's two profile values from any bytes: byte 0 splits the input into the configuration
// block (the first byte0 bytes after it) and the layout block (the rest). Both are stored in a
// settings store as they are and read back through the profile's readers; the configuration
// must come back as what its 74 bytes say, and the layout goes through the restore.
//
// The restore places at most one window per whole 308-byte record, only documents it was given,
// and a record read and written again reads the same (one whose path fills its field is never
// written).
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/shell/profile.h"
#include "fuzz/support/fuzzdb.h"
#include "platform/settings.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "profile fuzz: %s\n", what);
  std::abort();
}

// Answers with a document for every other path and counts what it placed.
class Restore : public ILayoutRestore {
 public:
  int placed = 0;
  void* FindMission(const std::string& p) override { return pick(p); }
  void* FindText(const std::string& p) override { return pick(p); }
  bool WorkspaceLists(const std::string& p) override { return p.size() % 3 == 0; }
  void* OpenMission(const std::string& p) override { return pick(p + "x"); }
  void* OpenText(const std::string& p) override { return pick(p + "y"); }
  void Place(void* document, const WindowPlacement&) override {
    if (document != &doc_) fail("a window placed on no document");
    ++placed;
  }

 private:
  void* pick(const std::string& p) { return p.size() % 2 == 0 ? &doc_ : nullptr; }
  int doc_ = 0;
};

struct Setup {
  fuzzdb::Folder folder;
  kv::SettingsStore store{folder.file("user"), folder.file("machine")};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup s;
  if (size == 0) return 0;
  const size_t split = std::min<size_t>(data[0], size - 1);
  const uint8_t* config = data + 1;
  const uint8_t* layout = data + 1 + split;
  const size_t layoutSize = size - 1 - split;

  const std::string key = std::string(EDITOR_PROFILE_KEY) + "\\" + EDITOR_SECTION_SETTINGS;
  if (s.store.setBinary(key, "App Configuration", config, split) != 0) fail("storing the block");
  if (WriteWindowsConfig(s.store, std::vector<uint8_t>(layout, layout + layoutSize)) != 0)
    fail("storing the layout");

  EditorProfile profile;
  ReadEditorProfile(s.store, "/games/kv/CUSTOM", &profile);
  AppConfig want;
  want.Overlay(config, split);
  if (!(profile.config == want)) fail("the block did not read back");
  AppConfig again;
  const auto bytes = profile.config.Encode();
  again.Overlay(bytes.data(), bytes.size());
  if (!(again == profile.config)) fail("the block's bytes do not read back");

  std::vector<uint8_t> block;
  if (!ReadWindowsConfig(s.store, &block) && layoutSize != 0) fail("the layout is missing");
  if (block != std::vector<uint8_t>(layout, layout + layoutSize)) fail("the layout changed");
  Restore restore;
  const int placed = RestoreWindows(block.data(), block.size(), restore);
  if (placed != restore.placed || placed < 0 ||
      static_cast<size_t>(placed) > block.size() / WindowsConfigRec::kSize)
    fail("the restore's count");
  for (size_t at = 0; at + WindowsConfigRec::kSize <= block.size(); at += WindowsConfigRec::kSize) {
    const WindowsConfigRec r = WindowsConfigRec::Decode(block.data() + at);
    uint8_t out[WindowsConfigRec::kSize];
    // A path filling the whole field has no room for its NUL: such a record is never written.
    if (!r.Encode(out)) {
      if (r.path.size() < WindowsConfigRec::kPathSize) fail("a read record does not write");
      continue;
    }
    const WindowsConfigRec back = WindowsConfigRec::Decode(out);
    if (back.kind != r.kind || !(back.placement == r.placement) || back.path != r.path)
      fail("a record does not read back");
  }
  return 0;
}
