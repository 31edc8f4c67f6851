// Task and briefing lists as records: the commands' bytes as the media compiler writes them, the
// lists read from and written back into a database byte for byte, which M_DAR records each
// manager takes, and the names a new list may not take.
#include <cstring>
#include <string>

#include "editor/doc/namedlist.h"
#include "editor/doc/taskcmd.h"
#include "editor/doc/tempdb.h"
#include "mediacache/rdbload.h"
#include "tests/editor/doc/docfixture.h"

namespace {

using doctest::DocTest;
using doctest::unhex;

// ShowAni(3, "TANKANI", 10, 20, 7, 1) after Time(500), SetLevel(2), SetColor(1, 0, 1, 0).
const std::string kShowAni = unhex(
    "07 F4010000 02000000 01000100"  // kind, time, level, colours
    "01 03000000"                    // action, id
    "54414E4B414E4900 0000000000000000 0000000000000000 0000000000000000"  // sprite name
    "0A000000 14000000 00000000 00000000"  // x1, y1, x2, y2
    "00000000 07000000 00000000 01 01");   // param b, param a, frame, flag, mode
// ShowSwitch(1, 2, 3, 4, 5, 6, 7, 8) with the same stamp.
const std::string kShowSwitch = unhex(
    "02 F4010000 02000000 01000100 01"
    "01000000 03000000 05000000 07000000"  // a0..a3: the odd arguments
    "02000000 04000000 06000000 08000000"  // b0..b3: the even ones
    "0000000000000000 0000000000000000 0000000000000000 0000000000000000 0000");
// BriefingText(2, 3, 1, 0) after Time(1200).
const std::string kBriefingText = unhex(
    "02 B0040000 01 02000000 03000000 00"
    "000000000000000000000000000000000000000000000000000000");
// BriefingAni(0, 0, "SIFACE1") at the same time.
const std::string kBriefingAni = unhex(
    "03 B0040000 00000000 00"
    "5349464143453100 0000000000000000 0000000000000000 0000000000000000");

std::string element(const DArr* a, uint32_t i) {
  return std::string(static_cast<const char*>(darrAt(a, i)), a->elemSize);
}

class Records : public DocTest {
 protected:
  // The four statements compiled by the media compiler into `compiled`.
  void compile() {
    const std::string script =
        "create(\"" + dir.file("compiled") + "\");\n"
        "name(\"TASKS\"); inittask(\"DEFAULT_WS\", \"DEFAULT_WS\");\n"
        "Time(500); SetLevel(2); SetColor(1, 0, 1, 0);\n"
        "ShowAni(3, \"TANKANI\", 10, 20, 7, 1);\n"
        "ShowSwitch(1, 2, 3, 4, 5, 6, 7, 8);\n"
        "puttask();\n"
        "name(\"BRIEF\"); initbriefing();\n"
        "Time(1200); BriefingText(2, 3, 1, 0); BriefingAni(0, 0, \"SIFACE1\");\n"
        "putbriefing();\n"
        "close();\n";
    ASSERT_EQ(doctest::runRespak(dir, script), 0);
  }
};

TEST_F(Records, HandWrittenCommandsEqualWhatTheMediaCompilerWrites) {
  ASSERT_EQ(kShowAni.size(), TASK_CMD_SIZE);
  ASSERT_EQ(kShowSwitch.size(), TASK_CMD_SIZE);
  ASSERT_EQ(kBriefingText.size(), BRIEF_CMD_SIZE);
  ASSERT_EQ(kBriefingAni.size(), BRIEF_CMD_SIZE);
  compile();
  RdbPtr db = cRdb32::New(dir.file("compiled").c_str(), RDB_READ);
  ASSERT_TRUE(db);
  DArrPtr tasks = rdbDArrLoad(db.get(), "TASKS", 1);
  ASSERT_EQ(tasks->count, 3u);  // the list header first
  EXPECT_EQ(element(tasks.get(), 1), kShowAni);
  EXPECT_EQ(element(tasks.get(), 2), kShowSwitch);
  DArrPtr brief = rdbDArrLoad(db.get(), "BRIEF", 1);
  ASSERT_EQ(brief->count, 2u);
  EXPECT_EQ(element(brief.get(), 0), kBriefingText);
  EXPECT_EQ(element(brief.get(), 1), kBriefingAni);

  // The codecs read the fields where the compiler put them.
  TaskCmd ani;
  std::memcpy(ani.b, kShowAni.data(), TASK_CMD_SIZE);
  EXPECT_EQ(ani.Kind(), TASK_ANI);
  EXPECT_EQ(ani.Time(), 500u);
  EXPECT_EQ(ani.text(TC_ANI_SPRITE), "TANKANI");
  EXPECT_EQ(ani.i32(TC_ANI_PARAMA), 7);
  EXPECT_EQ(ani.u8(TC_ANI_MODE), 1);
  TaskCmd made;
  made.setU8(TC_KIND, TASK_ANI).setU32(TC_TIME, 500).setI32(TC_LEVEL, 2);
  made.setU8(TC_COLOURS, 1).setU8(TC_COLOURS + 2, 1).setU8(TC_ANI_ACTION, CMD_SHOW);
  made.setU32(TC_ANI_ID, 3).setText(TC_ANI_SPRITE, "TANKANI").setI32(TC_ANI_X1, 10);
  made.setI32(TC_ANI_Y1, 20).setI32(TC_ANI_PARAMA, 7).setU8(TC_ANI_FLAG, 1).setU8(TC_ANI_MODE, 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(made.b), TASK_CMD_SIZE), kShowAni);
  // Names are cut to 31 characters and a NUL.
  made.setText(TC_ANI_SPRITE, std::string(40, 'w'));
  EXPECT_EQ(made.text(TC_ANI_SPRITE), std::string(31, 'w'));
  EXPECT_EQ(made.u8(TC_ANI_SPRITE + 31), 0);
}

TEST_F(Records, ListsGoThroughATemporaryDatabaseByteForByte) {
  compile();
  RdbPtr src = cRdb32::New(dir.file("compiled").c_str(), RDB_READ);
  CManagerTask tasks;
  CManagerBrief briefs;
  ASSERT_EQ(tasks.Load(&mission, src.get()), 1);
  ASSERT_EQ(briefs.Load(&mission, src.get()), 1);
  EXPECT_EQ(tasks.TaskPlay(), nullptr);
  ASSERT_EQ(tasks.Lists().size(), 1u);
  ASSERT_EQ(briefs.Lists().size(), 1u);

  std::string name;
  RdbPtr temp = CreateTempDB(name);
  ASSERT_TRUE(temp);
  EXPECT_EQ(tasks.Save(temp.get()), 1);
  EXPECT_EQ(briefs.Save(temp.get()), 1);
  for (const char* record : {"TASKS", "BRIEF"}) {
    EXPECT_EQ(doctest::recordBytes(temp.get(), M_DAR, record),
              doctest::recordBytes(src.get(), M_DAR, record))
        << record;
    int32_t a[3], b[3];
    temp->RecGetParam(M_DAR, record, a, 1);
    src->RecGetParam(M_DAR, record, b, 1);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << record;
  }
  EXPECT_EQ(CloseTempDB(temp), 1);
  DeleteTempDB(name);
  EXPECT_FALSE(kvtest::fileExists(name + ".NVD"));
  EXPECT_FALSE(kvtest::fileExists(name + ".NVX"));
}

// Stores an M_DAR record of `count` elements of `size` bytes.
void putList(cRdb32* db, const char* name, uint32_t size, uint32_t count) {
  DArrPtr a(darrCreate(nullptr, 20, size, 20));
  std::string e(size, '\0');
  for (uint32_t i = 0; i < count; ++i) {
    e[0] = static_cast<char>(i + 1);
    darrAppend(a.get(), e.data());
  }
  ASSERT_EQ(rdbDArrSave(a.get(), db, name, 1), 1);
}

std::string names(const CManagerLists& m) {
  std::string out;
  for (const auto& l : m.Lists()) out += l->name + "/" + std::to_string(l->items->count) + " ";
  return out;
}

TEST_F(Records, EachManagerTakesTheMdarRecordsOfItsElementSize) {
  struct Case {
    const char* what;
    std::vector<std::tuple<const char*, uint32_t>> records;  // name, element size
    bool play;
    std::string tasks, briefs;
  } cases[] = {
      {"a mission's usual records",
       {{"TASKPLAY", 80}, {"T1", 80}, {"B1", 42}, {"1OBJECTIVES", 4}, {"ODD", 12}},
       true, "T1/2 ", "B1/2 "},
      // Another size under the play list's name is no play list, and no briefing list either.
      {"TASKPLAY of 42-byte elements", {{"TASKPLAY", 42}, {"B1", 42}}, false, "", "B1/2 "},
      {"1OBJECTIVES of 80-byte elements", {{"1OBJECTIVES", 80}}, false, "", ""},
      {"nothing", {}, false, "", ""},
  };
  for (const Case& c : cases) {
    RdbPtr db = newDb("classify");
    for (const auto& [n, size] : c.records) putList(db.get(), n, size, 2);
    CManagerTask tasks;
    CManagerBrief briefs;
    EXPECT_EQ(tasks.Load(&mission, db.get()), 1) << c.what;
    EXPECT_EQ(briefs.Load(&mission, db.get()), 1) << c.what;
    EXPECT_EQ(tasks.TaskPlay() != nullptr, c.play) << c.what;
    EXPECT_EQ(names(tasks), c.tasks) << c.what;
    EXPECT_EQ(names(briefs), c.briefs) << c.what;
    // What was taken is what a save writes; an empty mission writes no list.
    RdbPtr out = newDb("saved");
    ASSERT_EQ(tasks.Save(out.get()), 1);
    ASSERT_EQ(briefs.Save(out.get()), 1);
    int written = rdbEnum(out.get(), M_DAR, [](int, cRdb32*, const char*) { return 0; });
    EXPECT_EQ(written, static_cast<int>(c.play + tasks.Lists().size() + briefs.Lists().size()))
        << c.what;
  }
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(Records, ANewListMayNotTakeANameASaveWritesAlready) {
  CManagerTask tasks;
  CManagerBrief briefs;
  tasks.Load(&mission, nullptr);
  briefs.Load(&mission, nullptr);
  tasks.SetPeer(&briefs);
  briefs.SetPeer(&tasks);
  ASSERT_NE(tasks.SetTaskPlay(TASK_PLAY_NAME, nullptr), nullptr);
  ASSERT_NE(tasks.AddList("T1", nullptr), nullptr);
  ASSERT_NE(briefs.AddList("B1", nullptr), nullptr);
  takeShown();

  struct Case {
    bool task;
    const char* name;
    bool made;
  } cases[] = {
      {true, "T1", false},  {true, "TASKPLAY", false},  {true, "1OBJECTIVES", false},
      {true, "B1", false},  {true, "T2", true},         {true, "t1", true},
      {false, "B1", false}, {false, "TASKPLAY", false}, {false, "1OBJECTIVES", false},
      {false, "T1", false}, {false, "B2", true},
  };
  for (const Case& c : cases) {
    const size_t before = tasks.Lists().size() + briefs.Lists().size();
    NamedList* l = c.task ? tasks.AddList(c.name, nullptr) : briefs.AddList(c.name, nullptr);
    EXPECT_EQ(l != nullptr, c.made) << c.name;
    EXPECT_EQ(tasks.Lists().size() + briefs.Lists().size(), before + (c.made ? 1 : 0));
    const std::vector<std::string> shown = takeShown();
    if (c.made) {
      EXPECT_TRUE(shown.empty()) << c.name;
      EXPECT_EQ(l->items->elemSize, c.task ? TASK_CMD_SIZE : BRIEF_CMD_SIZE);
    } else {
      ASSERT_EQ(shown.size(), 1u) << c.name;
      EXPECT_EQ(shown[0], std::string(c.task ? "Task list" : "Briefing list") +
                              ": this name exists already.");
    }
  }
}

TEST_F(Records, DeletingAndAnnouncingLists) {
  CManagerTask tasks;
  CManagerBrief briefs;
  tasks.Load(&mission, nullptr);
  briefs.Load(&mission, nullptr);
  NamedList* t1 = tasks.AddList("T1", nullptr);
  tasks.AddList("T2", nullptr);
  NamedList* play = tasks.SetTaskPlay(TASK_PLAY_NAME, nullptr);
  briefs.AddList("B1", nullptr);
  tasks.AnnounceItems();
  briefs.AnnounceItems();
  EXPECT_EQ(sink.sent, (std::vector<std::string>{"ADD67 TASKPLAY", "ADD66 T1", "ADD66 T2",
                                                 "ADD68 B1"}));
  // Only a list of the manager's own goes, and only then is the mission modified.
  mission.marks = 0;
  NamedList stranger;
  tasks.DeleteList(&stranger);
  tasks.DeleteList(play);
  tasks.DeleteTaskPlay(t1);
  briefs.DeleteList(t1);
  EXPECT_EQ(mission.marks, 0);
  EXPECT_EQ(tasks.Lists().size(), 2u);
  tasks.DeleteList(t1);
  tasks.DeleteTaskPlay(play);
  EXPECT_EQ(mission.marks, 2);
  EXPECT_EQ(tasks.TaskPlay(), nullptr);
  EXPECT_EQ(names(tasks), "T2/0 ");
}

}  // namespace
