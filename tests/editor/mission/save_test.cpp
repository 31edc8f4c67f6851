// The mission's save and load: what a save writes, how a failed save leaves the target, and what a
// load reads or refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "editor/records/defobj.h"
#include "editor/records/descriptor.h"
#include "lib/db/db.h"
#include "lib/rdb/rdb.h"
#include "editor/doc/taskcmd.h"
#include "lib/tbl/darr.h"
#include "lib/tbl/sarr.h"
#include "platform/bytes.h"
#include "tests/editor/mission/missionfixture.h"

namespace mtest {
namespace {

class MissionSave : public MissionTest {};

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> recordNames(const std::map<std::string, std::vector<uint8_t>>& recs) {
  std::vector<std::string> out;
  for (const auto& [k, v] : recs) out.push_back(k.substr(k.find(' ') + 1));
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(MissionSave, ANewMissionSavedOpensAndSavesAgainToTheSameRecords) {
  auto doc = newMission(16, 12);
  doc->SetMissionTitle("Reef");
  doc->CreateTextList();
  for (const char* line : {"Find the wreck", "", "Keep the base"})
    sarrAppend(doc->MissionTexts().TextList(), line);
  doc->CreateObjectives();
  for (int32_t line : {2, 0}) {
    uint8_t index[4];
    kv::putI32(index, line);
    darrAppend(doc->MissionTexts().Objectives(), index);
  }
  for (uint32_t t : {10u, 30u}) {
    TaskCmd c;
    c.setU8(TC_KIND, TASK_WAVE).setU32(TC_TIME, t);
    darrAppend(doc->TaskManager()->SetTaskPlay("TASKPLAY", nullptr)->items.get(), c.b);
  }
  doc->TaskManager()->AddList("Part2", nullptr);
  BriefCmd brief;
  brief.setU8(BC_KIND, 9).setU32(BC_TIME, 20);
  darrAppend(doc->BriefManager()->AddList("Intro", nullptr)->items.get(), brief.b);
  doc->AiManager()->CreateArbitr("Boss");
  const std::string first = customPath("first");
  ASSERT_TRUE(doc->DoSave(first, true));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->PathName(), first);
  EXPECT_TRUE(takeShown().empty());

  auto again = open(first);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->MissionTitle(), "Reef");
  EXPECT_EQ(again->NewParams().width, 16);
  EXPECT_EQ(again->NewParams().height, 12);
  EXPECT_EQ(again->NewParams().textureSet, "TEXSET");
  EXPECT_FALSE(again->IsModified());
  const std::string second = customPath("second");
  ASSERT_TRUE(again->DoSave(second, true));
  const auto a = records(first), b = records(second);
  EXPECT_EQ(a, b);
  const auto n = recordNames(a);
  for (const char* want : {"TITLE_MISSION", "TEXTURE", "3D_MAP", "DESCRIPTOR", "DESCRIPTION",
                           "OBJECTIVES", "1OBJECTIVES", "TASKPLAY", "Part2", "Intro", "AIBOSS"})
    EXPECT_TRUE(std::count(n.begin(), n.end(), want)) << want;
}

// A computer player's current strategy is stored in the descriptor's AI block with the record
// name the same save gave it: the descriptor is written after the strategies are numbered.
TEST_F(MissionSave, TheDescriptorHoldsTheAiBlocksOfTheSameSave) {
  auto doc = newMission();
  ASSERT_NE(doc->Descriptor()->AddPlayer(2, 1, 4, 4, 0, 1, nullptr), nullptr);
  doc->AiManager()->CreateNewStrateg("Hunt", 2, 1, nullptr);
  const std::string path = customPath("ai");
  ASSERT_TRUE(doc->DoSave(path, true));

  RdbPtr db = cRdb32::New(path.c_str(), RDB_READ);
  CDescriptor stored;
  ASSERT_TRUE(stored.Load(db.get()));
  EXPECT_EQ(stored.AiBlockCount(), 1);
  ASSERT_NE(stored.GetPlayer(2), nullptr);
  EXPECT_EQ(stored.GetPlayer(2)->AiBlock(), 0);
  EXPECT_EQ(stored.GetPlayer(2)->Name(), CAiManager::GetStrategName(2, 0));
  EXPECT_EQ(stored.AiBlockSlot(0), 2);
}

TEST_F(MissionSave, ACopyWithoutTheFullSaveKeepsOnlyMapTitleTextureAndDescriptor) {
  auto doc = newMission();
  doc->CreateTextList();
  sarrAppend(doc->MissionTexts().TextList(), "Hold the reef");
  doc->CreateObjectives();
  ASSERT_NE(doc->Descriptor()->AddPlayer(1, 1, 4, 4, 0, 1, nullptr), nullptr);
  doc->AiManager()->CreateArbitr("Boss");
  doc->AiManager()->CreateNewStrateg("Hunt", 1, 1, nullptr);
  doc->TaskManager()->SetTaskPlay("TASKPLAY", nullptr);
  ObjRecord region = DefObjGetRecord(OBJ_CLASS_REGION);
  region.Set(OBJ_REGION_X1, 4);
  region.Set(OBJ_REGION_Y1, 4);
  region.SetText(OBJ_REGION_NAME, "Bay");
  ASSERT_NE(doc->CreateMapObject(region, nullptr, 0), nullptr);
  const std::string full = customPath("full"), part = customPath("part");
  ASSERT_TRUE(doc->DoSave(full, true));
  const std::vector<std::string> everything = recordNames(records(full));
  for (const char* want : {"REGION_00000050", "DESCRIPTION", "TASKPLAY", "AIBOSS"})
    EXPECT_TRUE(std::count(everything.begin(), everything.end(), want)) << want;
  EXPECT_TRUE(std::any_of(everything.begin(), everything.end(), [](const std::string& n) {
    return n.find("STRATEG") != std::string::npos;
  }));

  // An edit, then a partial copy: the copy leaves out every full-only record, the regions too.
  doc->SetMissionTitle("Changed");
  doc->SetModifiedFlag(true);
  shell.saveCopy = [&](std::string& p, int& f) {
    p = part;
    f = 0;
    return true;
  };
  ASSERT_TRUE(doc->OnSaveCopyAs());
  EXPECT_EQ(doc->PathName(), full);
  const std::vector<std::string> want = {"3D_MAP", "DESCRIPTOR", "SMALL_MAP", "TEXTURE",
                                         "TITLE_MISSION"};
  EXPECT_EQ(recordNames(records(part)), want);
  // The mission's own file was not written: its change is still to be saved.
  EXPECT_TRUE(doc->IsModified());

  // The save the test run offers writes the mission's own file whole.
  ui.answers.push_back(Ui::Yes);
  EXPECT_EQ(doc->SaveBeforeRun(), 1);
  EXPECT_EQ(recordNames(records(full)), everything);
  EXPECT_FALSE(doc->IsModified());
  // So does a plain save under another name.
  ASSERT_TRUE(doc->DoSave(part, false));
  EXPECT_EQ(recordNames(records(part)), everything);
}

// A save that cannot replace the target reports code 24 and leaves the target as it was.
TEST_F(MissionSave, AFailedReplacementLeavesTheTargetAsItWas) {
  auto doc = newMission();
  const std::string kept = customPath("kept");
  ASSERT_TRUE(doc->DoSave(kept, true));
  const std::string base = kept.substr(0, kept.size() - 4);
  // The index file's place is taken by a folder: the second rename fails.
  const std::string odd = customPath("odd");
  const std::string oddBase = odd.substr(0, odd.size() - 4);
  {
    std::ofstream out(oddBase + ".NVD", std::ios::binary);
    const std::vector<uint8_t> data = fileBytes(base + ".NVD");
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  ASSERT_EQ(::mkdir((oddBase + ".NVX").c_str(), 0755), 0);
  const std::vector<uint8_t> before = fileBytes(oddBase + ".NVD");
  doc->SetMissionTitle("changed");

  for (const std::string& target : {Game().mainPath + "NOFOLDER/reef.nvd", odd}) {
    SCOPED_TRACE(target);
    doc->SetModifiedFlag(true);
    EXPECT_FALSE(doc->DoSave(target, false));
    EXPECT_TRUE(doc->IsModified());
    const auto shown = takeShown();
    ASSERT_EQ(shown.size(), 1u);
    // The mission's message, the step's and the system's reason when it has a text.
    const std::string head = ErrorReportText({60, 0, 0, target.c_str(), 24});
    EXPECT_EQ(shown[0].rfind(head, 0), 0u) << shown[0];
  }
  EXPECT_EQ(fileBytes(oddBase + ".NVD"), before);
  ::rmdir((oddBase + ".NVX").c_str());
}

// A save that the database layer refuses with a text of its own (every temporary name beside the
// target taken) shows that text: the names in its way and what to do, not only a code.
TEST_F(MissionSave, ARefusedReplacementSaysWhatStandsInTheWay) {
  auto doc = newMission();
  const std::string path = customPath("crowded");
  ASSERT_TRUE(doc->DoSave(path, true));
  // The heap as the save named it on the disk.
  const std::string heap = path.substr(0, path.size() - 4) + ".NVD";
  struct stat st {};
  ASSERT_EQ(::stat(heap.c_str(), &st), 0) << heap;
  std::vector<std::string> taken;
  for (int slot = 0; slot < 16; ++slot) {
    char name[16];
    std::snprintf(name, sizeof name, ".kv~tmp~%02d", slot);
    taken.push_back(heap + name);
    ASSERT_EQ(::mkdir(taken.back().c_str(), 0755), 0) << taken.back();
  }
  doc->SetMissionTitle("changed");
  takeShown();
  EXPECT_FALSE(doc->DoSave(path, false));
  const auto shown = takeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind(ErrorReportText({60, 0, 0, path.c_str(), 0}), 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find(taken.front()), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("Move the files, folders or links"), std::string::npos) << shown[0];
  for (const std::string& t : taken) EXPECT_EQ(::rmdir(t.c_str()), 0) << t;
}

// ---- Load ----

class MissionLoad : public MissionTest {
 protected:
  // A saved new mission whose database `edit` changes before it is opened.
  std::string savedWith(const std::string& name, const std::function<void(cRdb32*)>& edit) {
    auto doc = newMission();
    doc->SetMissionTitle("Reef");
    const std::string path = customPath(name);
    EXPECT_TRUE(doc->DoSave(path, true));
    RdbPtr db = cRdb32::New(path.c_str(), RDB_WRITE);
    edit(db.get());
    db->Close();
    return path;
  }
  static void putObject(cRdb32* db, const char* name, int32_t classCode) {
    uint8_t rec[166] = {};
    kv::putI32(rec, classCode);
    db->RecPut(M_AOBJ, name, rec, sizeof rec, nullptr, 0);
  }
};

TEST_F(MissionLoad, ANewMissionHasTheAskedSizeAndNothingElse) {
  auto doc = newMission(20, 14);
  EXPECT_EQ(doc->NewParams().width, 20);
  EXPECT_EQ(doc->NewParams().height, 14);
  EXPECT_EQ(doc->EditMap()->GetGridSize().x, 20);
  EXPECT_EQ(doc->EditMap()->GetGridSize().y, 14);
  EXPECT_EQ(doc->ObjManager()->Count(), 0u);
  EXPECT_EQ(doc->Descriptor()->PlayerCount(), 0);
  EXPECT_TRUE(doc->MissionTitle().empty());
  EXPECT_TRUE(doc->PathName().empty());
  EXPECT_EQ(doc->FrameTitle(), kv::stringFormat(28413, kv::stringText(28414)));
}

TEST_F(MissionLoad, RecordsTheLoadSkipsOrRefuses) {
  struct Case {
    const char* name;
    std::function<void(cRdb32*)> edit;
    int code;  // 0: opens
  } cases[] = {
      {"notitle", [](cRdb32* db) { db->RecDel(M_AOBJ, "TITLE_MISSION"); }, 0},
      {"companion", [](cRdb32* db) { putObject(db, "OBJ_00000050", 60); }, 0},
      {"notexture", [](cRdb32* db) { db->RecDel(M_ANY, "TEXTURE"); }, 2},
      {"unknown", [](cRdb32* db) { putObject(db, "OBJ_00000050", 12345); }, 9},
      {"short", [](cRdb32* db) { db->RecPut(M_AOBJ, "OBJ_00000050", "\x0a", 1, nullptr, 0); }, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = savedWith(c.name, c.edit);
    takeShown();
    auto doc = open(path);
    const auto shown = takeShown();
    if (c.code == 0) {
      ASSERT_NE(doc, nullptr);
      EXPECT_TRUE(shown.empty());
      EXPECT_EQ(doc->ObjManager()->Count(), 0u);
      EXPECT_EQ(doc->MissionTitle(), std::string(c.name) == "notitle" ? "" : "Reef");
    } else {
      EXPECT_EQ(doc, nullptr);
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find(EditorErrorString(c.code)), std::string::npos) << shown[0];
    }
  }
}

// A mission whose database is damaged or missing: the box names the file and says what is wrong
// with it, not only that it did not open.
TEST_F(MissionLoad, AMissionThatDoesNotOpenSaysWhy) {
  const std::string damaged = savedWith("damaged", [](cRdb32*) {});
  std::string index = damaged.substr(0, damaged.size() - 4) + ".NVX";
  struct stat st {};
  ASSERT_EQ(::stat(index.c_str(), &st), 0) << index;
  ASSERT_EQ(::truncate(index.c_str(), st.st_size / 2), 0);
  const struct {
    std::string path;
    int code;
  } cases[] = {{damaged, ERR_INVDATA}, {customPath("nowhere"), ERR_FILE_NOT_FOUND}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    takeShown();
    EXPECT_EQ(open(c.path), nullptr);
    const auto shown = takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(excErrorText(c.code)), std::string::npos) << shown[0];
  }
}

// A mission held closed by an interrupted save of a version this build does not know: the box
// names the intent file and says what the modder can do, and nothing beside the pair goes.
TEST_F(MissionLoad, AMissionHeldByAnInterruptedSaveSaysWhichFileAndWhatToDo) {
  const std::string path = savedWith("held", [](cRdb32*) {});
  // Beside the index as it is named on the disk.
  std::string index = dbPath(path.c_str(), "NVX");
  struct stat st {};
  if (::stat(index.c_str(), &st) != 0) index = path.substr(0, path.size() - 4) + ".NVX";
  ASSERT_EQ(::stat(index.c_str(), &st), 0) << index;
  const std::string intent = dbPath(index.c_str(), "NVR");
  std::vector<uint8_t> bytes(64, 0);
  std::memcpy(bytes.data(), "NVRP", 4);
  kv::putU32(bytes.data() + 4, 9);
  {
    FILE* f = std::fopen(intent.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  takeShown();
  EXPECT_EQ(open(path), nullptr);
  const auto shown = takeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(EditorErrorString(1)), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find(intent), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("remove"), std::string::npos) << shown[0];
  EXPECT_EQ(::stat(intent.c_str(), &st), 0);
  ::unlink(intent.c_str());
}

TEST_F(MissionLoad, ADocumentsTitleFollowsItsPathAndModifiedFlag) {
  struct Case {
    std::string path;
    bool modified;
    std::string title;
  } cases[] = {
      {"", false, "[Unnamed] "},
      {"/games/kv/CUSTOM/Reef.nvd", false, "[Reef] "},
      {"/games/kv/CUSTOM/two.dots.nvd", true, "[two.dots*] "},
      {"C:\\KV\\MISSIONS\\Deep.NVD", true, "[Deep*] "},
  };
  for (const Case& c : cases) {
    CEditDoc doc;
    doc.SetPathName(c.path, false);
    doc.SetModifiedFlag(c.modified);
    EXPECT_EQ(doc.FrameTitle(), c.title) << c.path;
  }
  // While a workspace is open a document keeps the path it has.
  CEditDoc doc;
  doc.SetPathName("/a/CUSTOM/One.nvd");
  CEditDoc::SetWorkspaceOpen(true);
  EXPECT_FALSE(doc.SetPathName("/a/CUSTOM/Two.nvd"));
  EXPECT_EQ(doc.PathName(), "/a/CUSTOM/One.nvd");
}

}  // namespace
}  // namespace mtest

namespace mtest {
namespace {

// An AI item document that answers as told and writes what it was asked into a log.
class LoggedAiDoc : public IAiItemDoc {
 public:
  LoggedAiDoc(std::vector<std::string>& log, bool answer) : log_(log), answer_(answer) {}
  const void* Object() const override { return this; }
  int Player() const override { return 1; }
  void Rebind(void*, SArr*, int) override {}
  void RenumberPlayer(int, int) override {}
  void OnCloseDocument() override {}
  bool SaveModified() override {
    log_.push_back("ai asked");
    return answer_;
  }
  bool OnSaveDocument() override {
    log_.push_back("ai saved");
    return answer_;
  }
  void SetModifiedFlag(bool m) override { log_.push_back(m ? "ai modified" : "ai clean"); }

 private:
  std::vector<std::string>& log_;
  bool answer_;
};

TEST_F(MissionSave, SaveModifiedAsksTheItemDocumentsBeforeTheUser) {
  struct Case {
    bool ai, user, result;
    std::vector<std::string> log;
  } cases[] = {
      {false, true, false, {"ai asked"}},
      {true, false, false, {"ai asked", "user"}},
      {true, true, true, {"ai asked", "user", "ai clean"}},
  };
  for (const Case& c : cases) {
    auto doc = newMission();
    std::vector<std::string> log;
    LoggedAiDoc item(log, c.ai);
    doc->AiManager()->AddAiDoc(&item);
    EXPECT_EQ(doc->SaveModified([&] {
      log.push_back("user");
      return c.user;
    }),
              c.result);
    EXPECT_EQ(log, c.log);
    doc->AiManager()->RemoveAiDoc(&item);
  }
}

// An item document that refuses to write back stops the save before anything is written; the
// 3D map's masks are built again all the same.
TEST_F(MissionSave, ARefusingItemDocumentStopsTheSave) {
  auto doc = newMission();
  std::vector<std::string> log;
  LoggedAiDoc item(log, false);
  doc->AiManager()->AddAiDoc(&item);
  doc->RebuildObjectMasks();
  doc->SetMasksBuilt(1);
  ASSERT_NE(doc->EditMap()->Map()->maskCache, nullptr);
  const std::string path = customPath("refused");
  EXPECT_FALSE(doc->DoSave(path, true));
  EXPECT_EQ(log, std::vector<std::string>{"ai saved"});
  EXPECT_EQ(::access(path.c_str(), F_OK), -1);
  EXPECT_TRUE(doc->PathName().empty());
  EXPECT_NE(doc->EditMap()->Map()->maskCache, nullptr);
  doc->AiManager()->RemoveAiDoc(&item);
}

}  // namespace
}  // namespace mtest
