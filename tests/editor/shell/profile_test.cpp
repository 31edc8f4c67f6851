// The editor's profile: the configuration block and the window records byte for byte, the
// defaults of a first start, and the layout's save order and restore rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editor/shell/profile.h"
#include "platform/settings.h"
#include "tests/support/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Least significant byte first; going through uint32_t gives -1 as four bytes of 0xFF.
Bytes le32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}
void add(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

TEST(Profile, AppConfigGolden) {
  AppConfig c;
  c.SetDefaultTextFormat();
  c.DocsOpenAtExit = 1;
  Bytes want;
  // Tree bar width, undo depth and a reserved byte fill bytes 0 to 5, and a 32-bit word fills 6 to
  // 9. The 60-byte text format takes 10 to 69 and a last word 70 to 73, which makes 74 in all.
  add(want, le32(190));
  want.push_back(20);
  want.push_back(1);
  add(want, le32(1));
  // The text format: size, mask, effects, height, offset, colour, set, pitch, face, filler.
  add(want, le32(60));
  add(want, {0x1F, 0, 0, 0xF0});
  add(want, {0, 0, 0, 0x40});
  add(want, le32(200));
  add(want, le32(0));
  add(want, le32(0));
  add(want, {0, 0});
  const char face[32] = "System";
  want.insert(want.end(), face, face + 32);
  add(want, {0, 0});
  add(want, le32(1));
  ASSERT_EQ(want.size(), AppConfig::kSize);
  const auto got = c.Encode();
  EXPECT_EQ(Bytes(got.begin(), got.end()), want);

  AppConfig back;
  // Overlaying a whole block gives back a config equal to the encoded one.
  back.Overlay(want.data(), want.size());
  EXPECT_EQ(back, c);
  EXPECT_EQ(back.TextFace(), "System");
  // A shorter stored block replaces only its own bytes.
  AppConfig part;
  // Four bytes cover only the tree bar width, so the undo depth and ReopenLast keep their
  // defaults.
  const Bytes width = le32(230);
  part.Overlay(width.data(), width.size());
  EXPECT_EQ(part.TreeBarWidth, 230);
  EXPECT_EQ(part.UndoDepth, 20);
  EXPECT_EQ(part.ReopenLast, 1);
}

TEST(Profile, WindowRecordGolden) {
  WindowsConfigRec r;
  r.kind = WINDOW_KIND_MISSION;
  r.placement.showCmd = 3;
  r.placement.left = 10;
  r.placement.top = 20;
  r.placement.right = 300;
  r.placement.bottom = 400;
  r.path = "/g/CUSTOM/reef.nvd";
  Bytes want;
  // The kind, then the placement as 32-bit little-endian words, where the four -1 words are
  // placement fields this test leaves unset. After them comes the path, zero-padded to kSize.
  add(want, le32(1));
  add(want, le32(44));
  add(want, le32(0));
  add(want, le32(3));
  for (int i = 0; i < 4; ++i) add(want, le32(-1));
  for (int v : {10, 20, 300, 400}) add(want, le32(v));
  want.insert(want.end(), r.path.begin(), r.path.end());
  want.resize(WindowsConfigRec::kSize, 0);
  uint8_t got[WindowsConfigRec::kSize];
  ASSERT_TRUE(r.Encode(got));
  EXPECT_EQ(Bytes(got, got + sizeof got), want);
  const WindowsConfigRec back = WindowsConfigRec::Decode(got);
  EXPECT_EQ(back.kind, 1);
  EXPECT_EQ(back.placement, r.placement);
  EXPECT_EQ(back.path, r.path);

  r.path.assign(WindowsConfigRec::kPathSize, 'x');  // no room for its NUL
  EXPECT_FALSE(r.Encode(got));
}

TEST(Profile, FirstStartDefaultsAndWriteRead) {
  kvtest::TempDir dir;
  kv::SettingsStore store(dir.path(), "");
  EditorProfile p;
  // On a first start nothing is stored, so all three paths become the profile folder made from the
  // game folder.
  ReadEditorProfile(store, DefaultProfileFolder("/game/"), &p);
  EXPECT_EQ(p.openPath, "/game/CUSTOM");
  EXPECT_EQ(p.importAiPath, "/game/CUSTOM");
  EXPECT_EQ(p.mediaPath, "/game/CUSTOM");
  EXPECT_EQ(p.config, AppConfig());
  EXPECT_EQ(p.config.ReopenLast, 1);
  EXPECT_EQ(p.config.UndoDepth, 20);
  EXPECT_EQ(p.config.TextFace(), "");  // start-up fills it in
  std::vector<uint8_t> block;
  // With no window block stored the read reports false, and the game program defaults to KV.EXE
  // under the game folder.
  EXPECT_FALSE(ReadWindowsConfig(store, &block));
  EXPECT_EQ(ReadGameProgram(store, "/game/"), "/game/KV.EXE");

  p.openPath = "/maps";
  p.config.TreeBarWidth = 230;
  p.config.SetDefaultTextFormat();
  ASSERT_EQ(WriteEditorProfile(store, p), 0);
  // An empty layout is still written, and it reads back as present but empty, unlike the first
  // start.
  ASSERT_EQ(WriteWindowsConfig(store, {}), 0);
  EditorProfile again;
  ReadEditorProfile(store, DefaultProfileFolder("/elsewhere/"), &again);
  EXPECT_EQ(again.openPath, "/maps");
  // The media path comes back from the store and not from the new default folder, because the
  // first read's default was written with the profile.
  EXPECT_EQ(again.mediaPath, "/game/CUSTOM");
  EXPECT_EQ(again.config, p.config);
  EXPECT_TRUE(ReadWindowsConfig(store, &block));
  EXPECT_TRUE(block.empty());
  // A stored Game Program value overrides the default.
  ASSERT_EQ(store.setString("SOFTWARE\\Corvane\\KvEdit\\Settings", "Game Program", "/bin/kv"), 0);
  EXPECT_EQ(ReadGameProgram(store, "/game/"), "/bin/kv");
}

Bytes record(int32_t kind, const std::string& path, int left = 0) {
  WindowsConfigRec r;
  r.kind = kind;
  r.path = path;
  // `left` tags the record, so a Place call shows which record it came from.
  r.placement.left = left;
  Bytes b(WindowsConfigRec::kSize);
  EXPECT_TRUE(r.Encode(b.data()));
  return b;
}

TEST(Layout, SaveListsMissionAndTextWindowsBottomFirst) {
  std::vector<LayoutWindow> topFirst = {
      {WINDOW_KIND_MISSION, {}, "/g/CUSTOM/top.nvd"},
      {0, {}, "sprite script"},  // other documents leave no record
      {WINDOW_KIND_TEXT, {}, "/g/ai/boss.arb"},
      {WINDOW_KIND_MISSION, {}, "/g/CUSTOM/bottom.nvd"},
  };
  const Bytes block = SaveWindowsBlock(topFirst);
  // Four windows give three records, since the kind-0 document leaves none, and the records run
  // opposite to the top-first input.
  ASSERT_EQ(block.size(), 3 * WindowsConfigRec::kSize);
  const char* order[] = {"/g/CUSTOM/bottom.nvd", "/g/ai/boss.arb", "/g/CUSTOM/top.nvd"};
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(WindowsConfigRec::Decode(block.data() + i * WindowsConfigRec::kSize).path,
              order[i]);
  EXPECT_TRUE(SaveWindowsBlock({}).empty());
}

struct Restore : ILayoutRestore {
  std::vector<std::string> open;     // missions open already
  std::vector<std::string> listed;   // missions the workspace lists
  std::vector<std::string> texts;    // texts the tree can open
  std::vector<std::string> calls;
  std::vector<std::string> docs;     // keeps the documents' names alive

  // Callers only test the pointer for null; the name pushed is what Place reports as the document
  // placed.
  void* doc(const std::string& name) {
    docs.push_back(name);
    return &docs;  // any non-null pointer
  }
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  void* FindMission(const std::string& p) override { return has(open, p) ? doc(p) : nullptr; }
  void* FindText(const std::string&) override { return nullptr; }
  bool WorkspaceLists(const std::string& p) override { return has(listed, p); }
  void* OpenMission(const std::string& p) override {
    calls.push_back("open " + p);
    return doc(p);
  }
  void* OpenText(const std::string& p) override {
    calls.push_back("text " + p);
    return has(texts, p) ? doc(p) : nullptr;
  }
  void Place(void*, const WindowPlacement& w) override {
    // It reports the latest document found or opened, with the record's left edge.
    calls.push_back("place " + docs.back() + " " + std::to_string(w.left));
  }
};

TEST(Layout, RestoreFollowsTheRulesAndStopsAtAnUnknownKind) {
  Bytes block;
  // a.nvd is found open and placed without opening, while b.nvd is opened because the workspace
  // lists it. c.nvd gets no call, and kind 2 is skipped. s.stg is opened as a text and placed, and
  // gone.stg's failed open gives no Place. Kind 7 stops the walk, so the last record is never
  // read.
  add(block, record(1, "/g/CUSTOM/a.nvd", 1));  // open already
  add(block, record(1, "/g/CUSTOM/b.nvd", 2));  // listed by the workspace
  add(block, record(1, "/g/CUSTOM/c.nvd", 3));  // neither: not reopened
  add(block, record(2, "/g/x", 4));             // skipped
  add(block, record(3, "/g/ai/s.stg", 5));      // the tree opens it
  add(block, record(3, "/g/ai/gone.stg", 6));   // the tree cannot
  add(block, record(7, "/g/CUSTOM/a.nvd", 7));  // ends the restore
  add(block, record(1, "/g/CUSTOM/a.nvd", 8));
  Restore r;
  r.open = {"/g/CUSTOM/a.nvd"};
  r.listed = {"/g/CUSTOM/b.nvd"};
  r.texts = {"/g/ai/s.stg"};
  // Three windows were placed: a.nvd, b.nvd and s.stg.
  EXPECT_EQ(RestoreWindows(block.data(), block.size(), r), 3);
  EXPECT_EQ(r.calls, (std::vector<std::string>{
                         "place /g/CUSTOM/a.nvd 1", "open /g/CUSTOM/b.nvd",
                         "place /g/CUSTOM/b.nvd 2", "text /g/ai/s.stg", "place /g/ai/s.stg 5",
                         "text /g/ai/gone.stg"}));
}

TEST(Layout, ATrailingShortRecordIsLeft) {
  Bytes block = record(1, "/g/CUSTOM/a.nvd", 1);
  const Bytes second = record(1, "/g/CUSTOM/a.nvd", 2);
  // Only 200 bytes of the second record are appended.
  block.insert(block.end(), second.begin(), second.begin() + 200);
  Restore r;
  r.open = {"/g/CUSTOM/a.nvd"};
  // Only whole records are read: the trailing 200 bytes, a 100-byte block and a null block each
  // add nothing.
  EXPECT_EQ(RestoreWindows(block.data(), block.size(), r), 1);
  EXPECT_EQ(RestoreWindows(block.data(), 100, r), 0);
  EXPECT_EQ(RestoreWindows(nullptr, 0, r), 0);
}

}  // namespace
