// What the editor's document tests share: a mission document with a working database in a
// folder of the test's own, the main frame's messages recorded, and the editor's boxes scripted.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/doc/missiondoc.h"
#include "editor/doc/tempdb.h"
#include "editor/doc/namedlist.h"
#include "editor/seams/frame.h"
#include "editor/tools/texts.h"
#include "editor/tools/tools.h"
#include "lib/rdb/rdb.h"
#include "tests/editor/support/editortest.h"
#include "tests/support/testutil.h"

namespace doctest {

class FakeMission : public IMissionDoc {
 public:
  void SetModifiedFlag(bool modified) override {
    this->modified = modified;
    ++marks;
  }
  cRdb32* WorkingDb() override { return work; }
  std::string Title() const override { return "Reef"; }

  bool modified = false;
  int marks = 0;
  cRdb32* work = nullptr;
};

// The messages to the main frame, as "<message> <name>" lines.
class RecordingSink : public NullFrameSink {
 public:
  // The level bar, which these tests do not look at.
  int GetLevel() override { return 0; }
  int GetLayer() override { return 0; }
  void SetLevel(int, bool) override {}
  void SetLayer(int, bool) override {}
  void TreeAdd66(NamedList* l, IMissionDoc*) override { sent.push_back("ADD66 " + l->name); }
  void TreeAdd67(NamedList* l, IMissionDoc*) override { sent.push_back("ADD67 " + l->name); }
  void TreeAdd68(NamedList* l, IMissionDoc*) override { sent.push_back("ADD68 " + l->name); }
  void TreeMediaAdd(const MediaItemRef& r, IMissionDoc*) override {
    sent.push_back("MEDIAADD " + std::to_string(r.type) + " " + entryName(r));
  }
  void TreeMediaDel(const MediaItemRef& r, IMissionDoc*) override {
    sent.push_back("MEDIADEL " + std::to_string(r.type) + " " + entryName(r));
  }
  // Messages these tests do not look at.
  void TreeAiItem(const AiItemNote&, IMission*) override {}
  void TreeAiDbItem(const AiItemNote&, std::unique_ptr<PlrData>&) override {}
  void ProjectChanged(int) override {}
  void SelectTool(const ObjRecord&) override {}
  void PreviewObject(const PreviewRequest&) override {}
  void GotoPlayer(uint32_t) override {}
  void DocSelAdd(const std::string&) override {}
  void DocSelRemove(const std::string&) override {}
  void DocSelSelect(const std::string&) override {}
  void RegionMode(IMission*) override {}
  void ChangeTextureSet(IMission*) override {}
  void DelStartPoint(uint32_t) override {}
  std::vector<std::string> sent;

 private:
  static std::string entryName(const MediaItemRef& r);
};

class DocTest : public kvtest::EditorTest<RecordingSink> {
 protected:
  void TearDown() override {
    CloseTempDB(workDb);
    DeleteTempDB(workName);
    kvtest::EditorTest<RecordingSink>::TearDown();
  }
  // Gives the mission a working database (a temporary pair, gone after the test).
  void openWorkingDb() {
    workDb = CreateTempDB(workName);
    ASSERT_TRUE(workDb);
    mission.work = workDb.get();
  }
  // A new database pair in the test's folder.
  RdbPtr newDb(const std::string& name) {
    return cRdb32::New(dir.file(name).c_str(), RDB_CREATE);
  }

  kvtest::TempDir dir;
  FakeMission mission;
  std::string workName;
  RdbPtr workDb;
};

// Runs the media compiler on a script written into `dir` and waits for it: its exit status.
int runRespak(const kvtest::TempDir& dir, const std::string& script);

// The bytes of a record (empty when missing).
std::string recordBytes(cRdb32* db, int type, const std::string& name);
// Hex digits (blanks and line breaks between them ignored) as bytes.
std::string unhex(const std::string& hex);

}  // namespace doctest
