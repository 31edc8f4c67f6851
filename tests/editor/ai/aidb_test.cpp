// The game's AI database as a document: its items by kind, the save that carries the reserved
// records over and numbers the items across the kinds, a save that must not start, and imports.
#include <algorithm>

#include "ai/ai_aiobj.h"
#include "editor/doc/aidbdoc.h"
#include "editor/doc/wstree.h"
#include "platform/bytes.h"
#include "platform/strtable.h"
#include "tests/editor/ai/aitest.h"

namespace {

using aitest::AiTest;
using Names = std::vector<std::string>;

// The database holds two reserved records (000, 050) and five items, 100..104. The third value is
// the kind the document files each item under, as the names(doc, kind) checks show.
class AiDb : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    RdbPtr db = newDb("STRATEGS");
    const struct {
      const char* record;
      const char* name;
      int key;
    } recs[] = {{"ASSISTANT000", "R0", 1},   {"ASSISTANT050", "R50", 2}, {"ASSISTANT100", "I100", 1},
                {"ASSISTANT101", "I101", 2}, {"ASSISTANT102", "I102", 1}, {"ASSISTANT103", "I103", 3},
                {"ASSISTANT104", "I104", 2}};
    for (const auto& r : recs) {
      std::unique_ptr<PlrData> s = PlrDataCreate(r.name, r.key, nullptr, -1);
      s->SetMainEnemy(3, 7);
      // A result of 0 means the record was written.
      ASSERT_EQ(SavePlrEdit(db.get(), r.record, s.get(), 1), 0);
    }
    db->Close();
    path = dir.file("STRATEGS.NVD");
  }
  // "record name" for every ASSISTANT record of the file.
  Names records() {
    RdbPtr db = openDb("STRATEGS");
    Names out;
    for (int kind = 1; kind <= 3; ++kind)
      for (const AiStgListItem& i : CreateAssistantList(db.get(), kind, -1))
        out.push_back(std::string(i.recordName) + " " + i.name);
    // Sorting keeps the comparisons independent of listing order.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string bytes(const char* record) {
    RdbPtr db = openDb("STRATEGS");
    RdbData d = db->RecGet(M_AOBJ, record, 0);
    // An empty string means the record is absent, which is why the test first checks that r0 is
    // not empty.
    return d ? std::string(reinterpret_cast<const char*>(d.data()), d.size()) : std::string();
  }
  static Names names(const CAiDBDoc& doc, int kind) {
    Names out;
    for (const AiStgEntry& e : doc.Items(kind)) out.push_back(e.object->name());
    return out;
  }

  std::string path;
};

TEST_F(AiDb, ReservedRecordsStayAndItemsAreNumberedAcrossKinds) {
  const std::string r0 = bytes("ASSISTANT000"), r50 = bytes("ASSISTANT050");
  ASSERT_FALSE(r0.empty());
  CAiDBDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(path));
  EXPECT_EQ(sink.sent, Names{"PROJECT 35"});
  EXPECT_EQ(names(doc, 1), (Names{"I100", "I102"}));
  EXPECT_EQ(names(doc, 2), (Names{"I101", "I104"}));
  EXPECT_EQ(names(doc, 3), (Names{"I103"}));

  // This deletes I102, the second item of kind 1.
  doc.DeleteItem(doc.Items(1)[1].object.get(), true);
  ASSERT_TRUE(doc.OnSaveDocument(path));
  EXPECT_TRUE(takeShown().empty());
  // The save numbers items from 100 in kind order: kind 1 gives I100 = 100, kind 2 gives I101 =
  // 101 and I104 = 102, and kind 3 gives I103 = 103.
  EXPECT_EQ(records(), (Names{"ASSISTANT000 R0", "ASSISTANT050 R50", "ASSISTANT100 I100",
                              "ASSISTANT101 I101", "ASSISTANT102 I104", "ASSISTANT103 I103"}));
  EXPECT_EQ(bytes("ASSISTANT000"), r0);
  EXPECT_EQ(bytes("ASSISTANT050"), r50);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.Title(), "<<" + std::string(kv::stringText(28470)) + ">>");
}

TEST_F(AiDb, AReservedRecordThatCannotBeReadStopsTheSaveBeforeTheFilesChange) {
  CAiDBDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(path));
  {
    // ASSISTANT050 still lists (its head is whole) but no longer unpacks.
    RdbPtr db = cRdb32::New(dir.file("STRATEGS").c_str(), RDB_WRITE);
    std::unique_ptr<PlrData> s = PlrDataCreate("R50", 2, nullptr, -1);
    AiBlock block = PlrDataPack(*s, EventDataPack(*s->events));
    // The events length now lies far beyond the block, so the head still lists but unpacking
    // fails.
    kv::putI32(block.data() + PlrData::kEventsLength, 0x7FFFFFF);
    db->RecPut(M_AOBJ, "ASSISTANT050", block.data(), block.size(), nullptr, 1);
    db->Close();
  }
  // Snapshots of both files prove that the refused save left every byte as it was.
  const std::string nvd = kvtest::readFile(dir.file("STRATEGS.NVD"));
  const std::string nvx = kvtest::readFile(dir.file("STRATEGS.NVX"));
  // The document must stay modified after the failed save.
  doc.SetModifiedFlag(true);
  EXPECT_FALSE(doc.SaveDB(path));
  EXPECT_EQ(takeShown(), Names{ErrorReportText({63, 0, 0, path.c_str(), 53})});
  EXPECT_EQ(kvtest::readFile(dir.file("STRATEGS.NVD")), nvd);
  EXPECT_EQ(kvtest::readFile(dir.file("STRATEGS.NVX")), nvx);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(AiDb, ImportsRefuseAnArbiterAndAnotherKeyAndTakeTheRest) {
  kvtest::FakeShell shell;
  CWorkspaceTree tree(&shell);
  CAiDBDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(path));
  doc.SetTree(&tree);
  // FillTree returns 1 here.
  ASSERT_EQ(doc.FillTree(), 1);
  const WsItem kind1 = tree.FindAiCategory(1);
  ASSERT_EQ(tree.Children(kind1).size(), 2u);
  shell.files.push_back({script("a.arb", kvtest::ArbiterScript("Boss")),
                         script("k2.stg", kvtest::StrategyScript("Other", 2)),
                         script("k1.stg", kvtest::StrategyScript("Fresh", 1))});
  doc.ImportFiles(1);
  // One message per refused file, in file order: first the arbiter, then the key 2 strategy
  // imported into kind 1.
  EXPECT_EQ(takeShown(), (Names{kv::stringFormat(28336, AiKindName(4).c_str(), AiKindName(3).c_str()),
                            kv::stringFormat(28351, AiSideName(2).c_str(), AiSideName(1).c_str())}));
  EXPECT_EQ(names(doc, 1), (Names{"I100", "I102", "Fresh"}));
  ASSERT_EQ(tree.Children(kind1).size(), 3u);
  EXPECT_EQ(tree.Text(tree.Children(kind1).back()), "Fresh");
  EXPECT_TRUE(doc.IsModified());
  // The root text gains "*" while the document is modified.
  EXPECT_EQ(tree.Text(tree.Root()), std::string(kv::stringText(28470)) + "*");
  // The import folder entry holds the path of k1.stg, the file that was taken.
  EXPECT_EQ(shell.folders[WS_FOLDER_IMPORT_AI], dir.file("k1.stg"));
}

}  // namespace
