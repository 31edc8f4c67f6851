#include "tests/editor/mission/missionfixture.h"

#include <unistd.h>



namespace mtest {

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

std::unique_ptr<CEditDoc> MissionTest::newMission(int w, int h) {
  auto doc = std::make_unique<CEditDoc>();
  EXPECT_TRUE(doc->OnNewDocument(edtest::NewMission(w, h)));
  sink.sent.clear();
  return doc;
}

std::unique_ptr<CEditDoc> MissionTest::open(const std::string& path) {
  auto doc = std::make_unique<CEditDoc>();
  if (!doc->OnOpenDocument(path)) return nullptr;
  return doc;
}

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
