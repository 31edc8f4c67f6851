// What the mission document's tests share: one game folder for the program, the main frame's
// messages recorded as lines, the document's dialogs scripted, and helpers that make, save and
// read back missions.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/doc/docview.h"
#include "editor/doc/editdoc.h"
#include "editor/seams/clock.h"
#include "tests/editor/support/dbrecords.h"
#include "tests/editor/support/editortest.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/editor/support/startpoint.h"
#include "tests/editor/support/viewhost_fake.h"
#include "tests/support/testutil.h"

namespace mtest {

// A map view that only names the selected object.
class SelectionView : public IDocView {
 public:
  CMapObj* selected = nullptr;
  IObjView* ObjView() override { return nullptr; }
  CMapObj* Selection() override { return selected; }
  void SetFocus() override {}
  void ReleaseDrag() override {}
  void CancelTool() override {}
  void UpdateCells(int, int, int, int) override {}
  bool ShowHint(const ObjHintInfo&) override { return false; }
  void HideHint() override {}
  int DisplayMode() const override { return MAP_MODE_2D; }
  void ResetDisplay(int, int) override {}
  void DestroyDisplay() override {}
  void CreateDisplay(int) override {}
  void ClearSurface() override {}
  void Redraw() override {}
  void BroadcastMode() override {}
  void RenewCoverGrid() override {}
};

// The template record of a terrain tool with its kind and variant, as the workspace tree gives it.
ObjRecord BrushRecord(int classCode, int kind, int variant);

// A map window over a mission, as the window program opens one: the view's controller over the
// document on a window of 320 x 240 pixels (terrain squares 0..7 x 0..5 in sight), driven by the
// mouse and the commands as the user drives it. It is the document's view while it lives; a
// pending tool is put away when it closes.
class MissionView {
 public:
  explicit MissionView(CEditDoc& doc);
  ~MissionView();
  MissionView(const MissionView&) = delete;
  MissionView& operator=(const MissionView&) = delete;

  CEditorView& view() { return link_->Controller(); }
  CDocMapView& link() { return *link_; }
  // The client point in the middle of the terrain square, or of the map cell.
  DdPoint square(int x, int y) const;
  DdPoint cell(int x, int y) const;
  // Picks the tool of the template record, as the workspace tree does; the eraser by its command.
  void tool(const ObjRecord& record);
  void eraser();
  // The left button pressed at `from`, held while the pointer goes to `to`, and released there.
  void drag(DdPoint from, DdPoint to);
  void click(DdPoint at) { drag(at, at); }
  // The pointer moved, and a tick that processes it.
  void move(DdPoint to, int flags = 0);
  // Runs the events the view posted to itself.
  void deliver();

 private:
  CEditDoc& doc_;
  std::shared_ptr<kv::DevScreen> screen_;
  edtest::FakeViewHost host_;
  std::unique_ptr<CDocMapView> link_;
  uint32_t ticks_ = 0;
};

// The main frame: every message a line ("SETLEVEL 2 1", "TREE_PLAYERADD 65538 1"), the level bar
// as two values.
class DocSink : public NullFrameSink {
 public:
  std::vector<std::string> sent;
  int level = 0, layer = 0;
  int steps = 0;
  // Each progress step moves this clock on by `stepMs` (the generator's time budget runs on it).
  FakeClock* clock = nullptr;
  uint32_t stepMs = 0;

  int GetLevel() override { return level; }
  int GetLayer() override { return layer; }
  void SetLevel(int v, bool n) override { put("SETLEVEL", v, n); }
  void SetLayer(int v, bool n) override { put("SETLAYER", v, n); }
  void ResetTool() override { sent.push_back("RESETTOOL"); }
  void EraserOff() override { sent.push_back("ERASEROFF"); }
  void ShowGridMode(int m) override { put("GRIDMODE", m); }
  void ShowFollow(int v) override { put("FOLLOW", v); }
  void ShowLevelOnly(int v) override { put("LEVELONLY", v); }
  void EnableLevelBar(int v) override { put("LEVELBAR", v); }
  void ShowPreview(const PreviewRequest* r) override {
    sent.push_back(r == nullptr ? std::string("PREVIEW none")
                                : "PREVIEW " + std::to_string(r->classCode) + " " +
                                      std::to_string(r->sticky));
  }
  void MapPanes() override { sent.push_back("MAPPANES"); }
  void SetStatusText(const std::string& t) override { sent.push_back("STATUS " + t); }
  void BeginProgress(const std::string& t, int range, int step, uint32_t ms, bool r) override {
    sent.push_back("PROGRESS " + t + " " + std::to_string(range) + " " + std::to_string(step) +
                   " " + std::to_string(ms) + " " + std::to_string(r ? 1 : 0));
  }
  void StepProgress() override {
    ++steps;
    if (clock != nullptr) clock->Advance(stepMs);
  }
  void EndProgress() override { sent.push_back("ENDPROGRESS"); }
  void SetPaletteEntries(const PaletteEntries&) override { sent.push_back("PALETTE"); }
  void TreeSetPath(const char* p) override { sent.push_back(std::string("TREE_SETPATH ") + p); }
  void TreeAddFile(const std::string& p) override { sent.push_back("TREE_ADDFILE " + p); }
  void TreeDocClosed(IMission*) override { sent.push_back("TREE_DOCCLOSED"); }
  void TreeDocRenamed(IMission*, const std::string& p) override {
    sent.push_back("TREE_DOCRENAMED " + p);
  }
  void TreeRebuild(IMission*) override { sent.push_back("TREE_REBUILD"); }
  void TreePalette(IMission*) override { sent.push_back("TREE_PALETTE"); }
  void TreeTextAdd(IMission*) override { sent.push_back("TREE_TEXTADD"); }
  void TreeAdd73(IMission*) override { sent.push_back("TREE_ADD73"); }
  void TreePlayerAdd(uint32_t v, bool sel, IMission*) override { put("TREE_PLAYERADD", v, sel); }
  void TreePlayerDel(uint32_t v, IMission*) override { put("TREE_PLAYERDEL", v); }
  void TreePlayerShow(int v, IMission*) override { put("TREE_PLAYERSHOW", v); }
  void TreePlayerChanged(IMission*, uint32_t sides, uint32_t slots) override {
    sent.push_back("TREE_PLAYERCHANGED " + std::to_string(sides) + " " + std::to_string(slots));
  }
  void TreeRegionAdd(void*, const std::string& n, bool sel, IMission*) override {
    sent.push_back("TREE_REGIONADD " + n + " " + std::to_string(sel ? 1 : 0));
  }
  void TreeAdd66(NamedList*, IMissionDoc*) override { sent.push_back("TREE_ADD66"); }
  void TreeAdd67(NamedList*, IMissionDoc*) override { sent.push_back("TREE_ADD67"); }
  void TreeAdd68(NamedList*, IMissionDoc*) override { sent.push_back("TREE_ADD68"); }
  void TreeAiItem(const AiItemNote&, IMission*) override { sent.push_back("TREE_AIITEM"); }

  // The lines beginning with `prefix`.
  std::vector<std::string> with(const std::string& prefix) const;

 private:
  void put(const char* what, long long a) { sent.push_back(std::string(what) + " " + std::to_string(a)); }
  void put(const char* what, long long a, bool b) {
    sent.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b ? 1 : 0));
  }
};

// The document's dialogs, answered from what a test sets (unset: cancelled).
class ScriptedShell : public IDocShell {
 public:
  std::function<bool(std::string&, int&)> saveCopy;
  std::function<bool(CEditDoc&, TestRunOptions&, bool)> testRun;
  std::function<bool(int&, int&)> generate;
  std::function<bool(std::string&)> textureSet;
  std::function<bool(int&, int&, int&, std::string&)> player;
  std::function<bool(CMapObj*)> properties;
  std::vector<std::string> calls;

  bool SaveCopy(std::string& p, int& f) override { return ask("savecopy", saveCopy, p, f); }
  bool TestRun(CEditDoc& d, TestRunOptions& o, bool only) override {
    return ask(only ? "testplayer" : "testrun", testRun, d, o, only);
  }
  bool Generate(int& n, int& o) override { return ask("generate", generate, n, o); }
  bool NewTextureSet(std::string& n) override { return ask("textureset", textureSet, n); }
  bool Player(int& s, int& d, int& k, std::string& n) override {
    return ask("player", player, s, d, k, n);
  }
  bool ObjectProperties(CMapObj* o) override { return ask("properties", properties, o); }
  bool ImportFile(std::string&, bool&) override { return false; }
  void CloseStringDoc(CEditStringDoc*) override { calls.push_back("closestring"); }

 private:
  template <class Fn, class... A>
  bool ask(const char* what, Fn& fn, A&&... args) {
    calls.push_back(what);
    return fn ? fn(std::forward<A>(args)...) : false;
  }
};

// The game folder of the test program (made on first use, removed at exit).
edtest::GameFolder& Game();

class MissionTest : public kvtest::EditorTest<DocSink> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new mission of w x h cells on the texture set, built (the load's progress and messages
  // forgotten).
  std::unique_ptr<CEditDoc> newMission(int w = 16, int h = 16, const char* set = "TEXSET");
  // The mission at the path, opened.
  std::unique_ptr<CEditDoc> open(const std::string& path);
  // A fresh path in the game's CUSTOM folder.
  std::string customPath(const std::string& name);

  // Every record of a database pair: "<type> <name>" -> its unpacked bytes.
  static std::map<std::string, std::vector<uint8_t>> records(const std::string& path);
  static std::vector<std::string> names(const std::string& path);

  ScriptedShell shell;
  FakeClock clock{1000};

 private:
  IDocShell* oldShell_ = nullptr;
  IClock* oldClock_ = nullptr;
  std::vector<std::string> made_;
};

}  // namespace mtest
