/*
 * Builds the shared setup for the mission tests: a game folder made once in a temporary directory,
 * a shell and clock swapped in for each test and restored after it, and helpers that create, open
 * and read missions. MissionView drives a document's map view on a default device screen with
 * tools, mouse moves, ticks and the events its fake host posts.
 */
#include "tests/editor/mission/missionfixture.h"

#include <unistd.h>

#include "editor/map/editmap.h"
#include "editor/records/defobj.h"
#include "platform/memdev.h"
#include "tests/editor/support/mapspots.h"

namespace mtest {

namespace {

constexpr int kCmdEraser = 27042;

}  // namespace

ObjRecord BrushRecord(int classCode, int kind, int variant) {
  ObjRecord r = DefObjGetRecord(classCode);
  r.Set(OBJ_TOOL_KIND, kind);
  r.Set(OBJ_TOOL_VARIANT, variant);
  return r;
}

// The device screen must be the default before the view is created and initialised; deliver() then
// handles whatever the initial update and focus posted.
MissionView::MissionView(CEditDoc& doc) : doc_(doc) {
  kv::DevScreenSpec spec;
  spec.mode = {800, 600, 8};
  screen_ = kv::DevScreen::create(spec);
  kv::devSetDefaultScreen(screen_);
  host_.client = {320, 240};
  link_ = std::make_unique<CDocMapView>(doc, &host_);
  view().OnInitialUpdate();
  view().OnSetFocus();
  deliver();
}

// Any placement in progress is ended while the view still exists, and the default screen is
// cleared only after the link is gone.
MissionView::~MissionView() {
  doc_.EndPlacement(link_.get(), 0);
  view().OnDestroy();
  link_.reset();
  kv::devSetDefaultScreen(nullptr);
}

// A square spans two cells each way, so square(3, 1) is the centre of cell (6, 2).
DdPoint MissionView::square(int x, int y) const { return cell(2 * x, 2 * y); }

DdPoint MissionView::cell(int x, int y) const { return edtest::CellCentre(*doc_.EditMap(), x, y); }

void MissionView::tool(const ObjRecord& record) {
  view().OnSetTool(record);
  deliver();
}

void MissionView::eraser() {
  view().Execute(kCmdEraser);
  deliver();
}

void MissionView::drag(DdPoint from, DdPoint to) {
  move(from);
  view().OnLButtonDown(MOUSE_LEFT, from);
  move(to, MOUSE_LEFT);
  view().OnLButtonUp(0, to);
  deliver();
  move(to);
}

void MissionView::move(DdPoint to, int flags) {
  view().OnMouseMove(flags, to.x, to.y);
  view().OnTick(++ticks_);
}

// Events posted while one is being handled join the queue and are delivered in the same loop.
void MissionView::deliver() {
  while (!host_.posted.empty()) {
    ViewEvent e = std::move(host_.posted.front());
    host_.posted.pop_front();
    view().OnEvent(e);
  }
}

std::vector<std::string> DocSink::with(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& s : sent)
    if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s);
  return out;
}

edtest::GameFolder& Game() {
  static kvtest::TempDir dir;
  static edtest::GameFolder game(dir.path());
  return game;
}

void MissionTest::SetUp() {
  kvtest::EditorTest<DocSink>::SetUp();
  Game();
  // The previous shell and clock are kept so that TearDown can put them back.
  oldShell_ = DocShellSet(&shell);
  oldClock_ = ClockSet(&clock);
  sink.clock = &clock;
}

void MissionTest::TearDown() {
  DocShellSet(oldShell_);
  ClockSet(oldClock_);
  for (const std::string& p : made_)
    for (const char* ext : {".NVD", ".NVX", ".nvd", ".nvx"}) ::unlink((p + ext).c_str());
  CEditDoc::SetWorkspaceOpen(false);
  kvtest::EditorTest<DocSink>::TearDown();
}

std::unique_ptr<CEditDoc> MissionTest::newMission(int w, int h, const char* set) {
  auto doc = std::make_unique<CEditDoc>();
  EXPECT_TRUE(doc->OnNewDocument(edtest::NewMission(w, h, set)));
  // Messages sent while the mission is created are dropped, so a test sees only what its own
  // actions send.
  sink.sent.clear();
  return doc;
}

std::unique_ptr<CEditDoc> MissionTest::open(const std::string& path) {
  auto doc = std::make_unique<CEditDoc>();
  if (!doc->OnOpenDocument(path)) return nullptr;
  return doc;
}

// The base name is remembered so that TearDown removes its files under all four extensions.
std::string MissionTest::customPath(const std::string& name) {
  const std::string base = Game().custom(name);
  made_.push_back(base);
  return base + ".nvd";
}

std::vector<std::string> MissionTest::names(const std::string& path) {
  std::vector<std::string> out;
  for (const auto& [k, v] : records(path)) out.push_back(k);
  return out;
}

std::map<std::string, std::vector<uint8_t>> MissionTest::records(const std::string& path) {
  return edtest::ReadDbRecords(path);
}

}  // namespace mtest
