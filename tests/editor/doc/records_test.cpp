// Task and briefing lists as records: the commands' bytes as the media compiler writes them, the
// lists read from and written back into a database byte for byte, which M_DAR records each
// manager takes, and the names a new list may not take.
#include <cstring>
#include <string>
#include <vector>

#include "editor/doc/namedlist.h"
#include "editor/doc/taskcmd.h"
#include "editor/doc/tempdb.h"
#include "editor/doc/textlist.h"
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

// Returns element i of the array as exactly elemSize raw bytes, so that commands compare byte for
// byte with the hand-written constants.
std::string element(const DArr* a, uint32_t i) {
  return std::string(static_cast<const char*>(darrAt(a, i)), a->elemSize);
}

class Records : public DocTest {
 protected:
  // The four statements compiled by the media compiler into `compiled`.
  void compile() {
    // inittask opens a task list whose first element is a header holding the two names. The
    // briefing list has no header, which is why TASKS holds three elements and BRIEF holds two.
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
    // runRespak answers 0 when the media compiler ran the script without error. Every test that
    // compiles checks this before opening the result.
    ASSERT_EQ(doctest::runRespak(dir, script), 0);
  }
};

TEST_F(Records, HandWrittenCommandsEqualWhatTheMediaCompilerWrites) {
  // The size checks come first, so that a wrongly sized constant fails here and not as a confusing
  // byte difference further down.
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
  // Decoding means copying the raw bytes into b. The accessors then read each field at its fixed
  // offset.
  std::memcpy(ani.b, kShowAni.data(), TASK_CMD_SIZE);
  EXPECT_EQ(ani.Kind(), TASK_ANI);
  EXPECT_EQ(ani.Time(), 500u);
  EXPECT_EQ(ani.text(TC_ANI_SPRITE), "TANKANI");
  EXPECT_EQ(ani.i32(TC_ANI_PARAMA), 7);
  EXPECT_EQ(ani.u8(TC_ANI_MODE), 1);
  TaskCmd made;
  // The setters chain. The built command equals kShowAni only if every field left unset is zero,
  // as x2, y2, param b and frame are in the constant.
  made.setU8(TC_KIND, TASK_ANI).setU32(TC_TIME, 500).setI32(TC_LEVEL, 2);
  // SetColor(1, 0, 1, 0) sets only the first and third colour bytes, at TC_COLOURS and TC_COLOURS
  // + 2.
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
  // The compiled script writes no TASKPLAY record, so the task manager has no play list.
  EXPECT_EQ(tasks.TaskPlay(), nullptr);
  ASSERT_EQ(tasks.Lists().size(), 1u);
  ASSERT_EQ(briefs.Lists().size(), 1u);

  std::string name;
  // CreateTempDB fills in the base name. Deleting by that name must remove both the .NVD and the
  // .NVX file.
  RdbPtr temp = CreateTempDB(name);
  ASSERT_TRUE(temp);
  EXPECT_EQ(tasks.Save(temp.get()), 1);
  EXPECT_EQ(briefs.Save(temp.get()), 1);
  // Both the record bytes and the three record parameters must equal the compiled source for the
  // round trip to count as exact.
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

// The list of `cmds` as a manager stores it: its M_DAR record and parameters.
template <class Manager, class Cmd>
std::string managerRecord(Manager& manager, doctest::FakeMission& mission, const char* name,
                          const std::vector<Cmd>& cmds, int32_t params[3]) {
  // The element size is sizeof(Cmd), and each command's raw bytes b are appended as one element.
  DArrPtr items(darrCreate(nullptr, 20, sizeof(Cmd), 20));
  for (const Cmd& c : cmds) darrAppend(items.get(), c.b);
  // Loading from null empties the manager first, so the temporary database holds only this one
  // list.
  manager.Load(&mission, nullptr);
  // The manager takes ownership of the array through the move.
  EXPECT_NE(manager.AddList(name, std::move(items)), nullptr);
  std::string temp;
  RdbPtr db = CreateTempDB(temp);
  EXPECT_EQ(manager.Save(db.get()), 1);
  const std::string bytes = doctest::recordBytes(db.get(), M_DAR, name);
  // The record parameters are passed out through params. The temporary database is closed and
  // deleted before the bytes are returned.
  db->RecGetParam(M_DAR, name, params, 1);
  CloseTempDB(db);
  DeleteTempDB(temp);
  return bytes;
}

// Every field of every task and briefing command kind, written through the editor's offsets and
// stored by the managers, against the same commands compiled by the media compiler. Each field
// holds its own value, so a field at another offset (or left out) shows.
TEST_F(Records, EveryCommandKindsFieldsLieWhereTheMediaCompilerPutsThem) {
  // Every argument in this script is a distinct number, so a field that lands at the wrong offset,
  // or is dropped, shows up as a byte difference in its command.
  const std::string script =
      "create(\"" + dir.file("kinds") + "\");\n"
      "name(\"ALL\"); inittask(\"PICTURE\", \"SOUND\");\n"
      "Time(100); SetLevel(3); SetColor(4, 5, 6, 7);\n"
      "ShowBut(11, 12, 13, 14, 15);\n"
      "Time(101); HideBut(16);\n"
      "Time(102); ShowSwitch(21, 22, 23, 24, 25, 26, 27, 28);\n"
      "Time(103); HideSwitch();\n"
      "Time(104); ShowObjectives(31, 32, 33, 34);\n"
      "Time(105); HideObjectives();\n"
      "Time(106); ShowTask(41, 42, 43, 44, 45, 46);\n"
      "Time(107); ScrollTask(47);\n"
      "Time(108); HideTask();\n"
      "Time(109); ShowATask(51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61);\n"
      "Time(110); ShowTTask(62, 63, 64, 65, 66, 67, 68, 69, 70, 71);\n"
      "Time(111); HideATask(72);\n"
      "Time(112); HideTTask(73);\n"
      "Time(113); StartWave(\"WAVE\");\n"
      "Time(114); ShowAni(81, \"ANI1\", 82, 83, 84, 85);\n"
      "Time(115); MoveAni(86, \"ANI2\", 87, 88, 89, 90, 91, 92, 93);\n"
      "Time(116); ShowAniFrame(94, \"ANI3\", 95, 96, 97);\n"
      "Time(117); HideAni(98);\n"
      "Time(118); SetDefControl();\n"
      "puttask();\n"
      "name(\"BRIEFS\"); initbriefing();\n"
      "Time(200); BriefingWave(7, \"BWAVE\");\n"
      "Time(201); BriefingText(8, 9, 10, 11);\n"
      "Time(202); BriefingAni(12, 13, \"BANI\");\n"
      "Time(203); BriefingAni(14, 15);\n"
      "Time(204); BriefingStop();\n"
      "putbriefing();\n"
      "close();\n";
  ASSERT_EQ(doctest::runRespak(dir, script), 0);
  RdbPtr compiled = cRdb32::New(dir.file("kinds").c_str(), RDB_READ);
  ASSERT_TRUE(compiled);

  // Every task command carries the stamp from Time, SetLevel(3) and SetColor(4, 5, 6, 7): level 3
  // and colour bytes 4 to 7.
  auto task = [](uint8_t kind, uint32_t time) {
    TaskCmd c;
    c.setU8(TC_KIND, kind).setU32(TC_TIME, time).setI32(TC_LEVEL, 3);
    for (uint32_t k = 0; k < 4; ++k) c.setU8(TC_COLOURS + k, 4 + k);
    return c;
  };
  // The header element written by inittask holds only the picture and sound names. It has no kind
  // stamp or time of its own.
  TaskCmd head;
  head.setU8(TC_KIND, TASK_HEAD).setText(TC_HEAD_PICTURE, "PICTURE");
  head.setText(TC_HEAD_SOUND, "SOUND");
  // ShowSwitch(21..28) puts the odd arguments in the A slots and the even ones in the B slots. For
  // k = 1, for example, A gets 23 and B gets 24.
  TaskCmd sw = task(TASK_SWITCH, 102).setU8(TC_SW_ACTION, CMD_SHOW);
  for (uint32_t k = 0; k < 4; ++k)
    sw.setI32(TC_SW_A + 4 * k, static_cast<int32_t>(21 + 2 * k))
        .setI32(TC_SW_B + 4 * k, static_cast<int32_t>(22 + 2 * k));
  // A task window: ShowATask (check 1 set) and ShowTTask share the fields; the sixth number is
  // not stored.
  auto window = [&](uint32_t time, uint8_t a, int32_t first) {
    TaskCmd c = task(TASK_WINDOW, time).setU8(TC_TW_ACTION, CMD_SHOW).setU8(TC_TW_CHECK1, a);
    c.setI32(TC_TW_ID, first).setI32(TC_TW_X, first + 1).setI32(TC_TW_Y, first + 2);
    c.setI32(TC_TW_W, first + 3).setI32(TC_TW_H, first + 4).setI32(TC_TW_LINE, first + 6);
    c.setU8(TC_TW_CHECK3, static_cast<uint32_t>(first + 7)).setI32(TC_TW_VALUE1, first + 8);
    c.setI32(TC_TW_VALUE2, first + 9);
    return c;
  };
  // Sets the animation id, then x1 = id + 1 and y1 = id + 2. For ShowAni(81, "ANI1", 82, 83, 84,
  // 85) that gives x1 82 and y1 83, with param a 84, flag 85 and mode 1.
  auto ani = [&](uint32_t time, uint8_t mode, int32_t id, const char* sprite) {
    return task(TASK_ANI, time).setU8(TC_ANI_ACTION, CMD_SHOW).setI32(TC_ANI_ID, id)
        .setText(TC_ANI_SPRITE, sprite).setI32(TC_ANI_X1, id + 1).setI32(TC_ANI_Y1, id + 2)
        .setU8(TC_ANI_MODE, mode);
  };
  // The element order must follow the script, with the header first. ScrollTask's one number is
  // stored in the window x field, and MoveAni also fills x2, y2, param a, param b and flag.
  const std::vector<TaskCmd> tasks = {
      head,
      task(TASK_BUTTON, 100).setU8(TC_BUT_BUTTON, 11).setU8(TC_BUT_ACTION, CMD_SHOW)
          .setI32(TC_BUT_X, 12).setI32(TC_BUT_Y, 13).setI32(TC_BUT_W, 14).setI32(TC_BUT_H, 15),
      task(TASK_BUTTON, 101).setU8(TC_BUT_BUTTON, 16).setU8(TC_BUT_ACTION, CMD_HIDE),
      sw,
      task(TASK_SWITCH, 103).setU8(TC_SW_ACTION, CMD_HIDE),
      task(TASK_OBJECTIVES, 104).setU8(TC_WIN_ACTION, CMD_SHOW).setI32(TC_WIN_X, 31)
          .setI32(TC_WIN_Y, 32).setI32(TC_WIN_W, 33).setI32(TC_WIN_H, 34),
      task(TASK_OBJECTIVES, 105).setU8(TC_WIN_ACTION, CMD_HIDE),
      task(TASK_TEXT, 106).setU8(TC_WIN_ACTION, CMD_SHOW).setI32(TC_WIN_X, 41)
          .setI32(TC_WIN_Y, 42).setI32(TC_WIN_W, 43).setI32(TC_WIN_H, 44)
          .setI32(TC_TXT_FIRST, 45).setI32(TC_TXT_COUNT, 46),
      task(TASK_TEXT, 107).setU8(TC_WIN_ACTION, CMD_SCROLL).setI32(TC_WIN_X, 47),
      task(TASK_TEXT, 108).setU8(TC_WIN_ACTION, CMD_HIDE),
      window(109, 1, 51).setU8(TC_TW_CHECK2, 61),
      window(110, 0, 62),
      task(TASK_WINDOW, 111).setU8(TC_TW_ACTION, CMD_HIDE).setU8(TC_TW_CHECK1, 1)
          .setI32(TC_TW_ID, 72),
      task(TASK_WINDOW, 112).setU8(TC_TW_ACTION, CMD_HIDE).setI32(TC_TW_ID, 73),
      task(TASK_WAVE, 113).setText(TC_WAVE_SOUND, "WAVE"),
      ani(114, 1, 81, "ANI1").setI32(TC_ANI_PARAMA, 84).setU8(TC_ANI_FLAG, 85),
      ani(115, 2, 86, "ANI2").setI32(TC_ANI_X2, 89).setI32(TC_ANI_Y2, 90)
          .setI32(TC_ANI_PARAMA, 91).setI32(TC_ANI_PARAMB, 92).setU8(TC_ANI_FLAG, 93),
      ani(116, 0, 94, "ANI3").setI32(TC_ANI_FRAME, 97),
      task(TASK_ANI, 117).setU8(TC_ANI_ACTION, CMD_HIDE).setI32(TC_ANI_ID, 98),
      task(TASK_DEFCONTROL, 118),
  };
  auto brief = [](uint8_t kind, uint32_t time) {
    BriefCmd c;
    c.setU8(BC_KIND, kind).setU32(BC_TIME, time);
    return c;
  };
  // BriefingAni(14, 15), given without a sprite, leaves the sprite field all zeros.
  const std::vector<BriefCmd> briefs = {
      brief(BRIEF_WAVE, 200).setU32(BC_WAVE_VALUE, 7).setText(BC_WAVE_SOUND, "BWAVE"),
      brief(BRIEF_TEXT, 201).setU32(BC_TXT_FIRST, 8).setU32(BC_TXT_COUNT, 9)
          .setU8(BC_TXT_CHECK1, 10).setU8(BC_TXT_CHECK2, 11),
      brief(BRIEF_ANI, 202).setU32(BC_ANI_CODE, 12).setU8(BC_ANI_SIDE, 13)
          .setText(BC_ANI_SPRITE, "BANI"),
      brief(BRIEF_ANI, 203).setU32(BC_ANI_CODE, 14).setU8(BC_ANI_SIDE, 15),
      brief(BRIEF_STOP, 204),
  };

  CManagerTask taskManager;
  CManagerBrief briefManager;
  int32_t mine[3] = {}, theirs[3] = {};
  const std::string taskBytes = managerRecord(taskManager, mission, "ALL", tasks, mine);
  compiled->RecGetParam(M_DAR, "ALL", theirs, 1);
  const std::string taskCompiled = doctest::recordBytes(compiled.get(), M_DAR, "ALL");
  // Equal sizes are checked before the substrings are taken. The loop treats the first 28 bytes of
  // a record as coming before the first element, and the whole-record comparison afterwards covers
  // those 28 bytes too.
  ASSERT_EQ(taskBytes.size(), taskCompiled.size());
  // Command by command, so that a difference names its kind.
  for (size_t i = 0; i < tasks.size(); ++i)
    EXPECT_EQ(taskBytes.substr(28 + i * TASK_CMD_SIZE, TASK_CMD_SIZE),
              taskCompiled.substr(28 + i * TASK_CMD_SIZE, TASK_CMD_SIZE))
        << "task command " << i << " of kind " << int{tasks[i].Kind()};
  EXPECT_EQ(taskBytes, taskCompiled);
  // The three parameters written by the manager must match those written by the compiler.
  EXPECT_EQ(std::memcmp(mine, theirs, sizeof mine), 0);

  const std::string briefBytes = managerRecord(briefManager, mission, "BRIEFS", briefs, mine);
  compiled->RecGetParam(M_DAR, "BRIEFS", theirs, 1);
  const std::string briefCompiled = doctest::recordBytes(compiled.get(), M_DAR, "BRIEFS");
  ASSERT_EQ(briefBytes.size(), briefCompiled.size());
  for (size_t i = 0; i < briefs.size(); ++i)
    EXPECT_EQ(briefBytes.substr(28 + i * BRIEF_CMD_SIZE, BRIEF_CMD_SIZE),
              briefCompiled.substr(28 + i * BRIEF_CMD_SIZE, BRIEF_CMD_SIZE))
        << "briefing command " << i << " of kind " << int{briefs[i].Kind()};
  EXPECT_EQ(briefBytes, briefCompiled);
  EXPECT_EQ(std::memcmp(mine, theirs, sizeof mine), 0);
}

// A briefing list written out as script compiles back into the list it came from, quotes and
// backslashes in its names included.
TEST_F(Records, AnExportedBriefingCompilesBackIntoTheSameList) {
  auto brief = [](uint8_t kind, uint32_t time) {
    BriefCmd c;
    c.setU8(BC_KIND, kind).setU32(BC_TIME, time);
    return c;
  };
  // The export writes no wave value and no object with a sprite: those stay 0.
  const std::vector<BriefCmd> cmds = {
      brief(BRIEF_WAVE, 10).setText(BC_WAVE_SOUND, "SAY \"HI\""),
      brief(BRIEF_TEXT, 20).setU32(BC_TXT_FIRST, 3).setU32(BC_TXT_COUNT, 2)
          .setU8(BC_TXT_CHECK1, 1).setU8(BC_TXT_CHECK2, 1),
      brief(BRIEF_ANI, 30).setText(BC_ANI_SPRITE, "A\\B\"C\\"),
      brief(BRIEF_ANI, 40).setU32(BC_ANI_CODE, 1021).setU8(BC_ANI_SIDE, 2),
      brief(BRIEF_STOP, 50),
  };
  CManagerBrief briefs;
  int32_t params[3] = {};
  // The quotes in the list name and in the sprite and sound names check that the exported script
  // escapes them, so the compiler reads back the same bytes.
  const std::string name = "INTRO \"1\"";
  const std::string stored = managerRecord(briefs, mission, name.c_str(), cmds, params);
  ASSERT_EQ(briefs.Lists().size(), 1u);
  // BriefingListText produces the statements for the whole list. The create and close lines around
  // them make a complete script for the compiler.
  const std::string script = "create(\"" + dir.file("back") + "\");\n" +
                             BriefingListText(*briefs.Lists().front()) + "close();\n";
  ASSERT_EQ(doctest::runRespak(dir, script), 0) << script;
  RdbPtr compiled = cRdb32::New(dir.file("back").c_str(), RDB_READ);
  ASSERT_TRUE(compiled);
  EXPECT_EQ(doctest::recordBytes(compiled.get(), M_DAR, name), stored) << script;
}

// Stores an M_DAR record of `count` elements of `size` bytes.
void putList(cRdb32* db, const char* name, uint32_t size, uint32_t count) {
  DArrPtr a(darrCreate(nullptr, 20, size, 20));
  std::string e(size, '\0');
  for (uint32_t i = 0; i < count; ++i) {
    // The first byte of each element is its index plus one, so no two elements are identical.
    e[0] = static_cast<char>(i + 1);
    darrAppend(a.get(), e.data());
  }
  ASSERT_EQ(rdbDArrSave(a.get(), db, name, 1), 1);
}

std::string names(const CManagerLists& m) {
  std::string out;
  // Renders each list as "name/count " so that one string shows both which records were taken and
  // how many elements each had.
  for (const auto& l : m.Lists()) out += l->name + "/" + std::to_string(l->items->count) + " ";
  return out;
}

TEST_F(Records, EachManagerTakesTheMdarRecordsOfItsElementSize) {
  // The first case shows the 80-byte lists going to the task manager, with TASKPLAY kept apart as
  // the play list, and the 42-byte list going to the briefing manager. The 4-byte and 12-byte
  // records go to neither. The later cases show that the two reserved names count only at their
  // own size.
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
    // The callback returns 0 for each record, and the test takes rdbEnum's result as the number of
    // M_DAR records in the output.
    int written = rdbEnum(out.get(), M_DAR, [](int, cRdb32*, const char*) { return 0; });
    // The expected count is one record per taken list plus one for the play list. The first case
    // gives 1 + 1 + 1 = 3, and the empty case gives 0.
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
  // Each manager is given the other as its peer, so a new name is checked against both managers'
  // lists.
  tasks.SetPeer(&briefs);
  briefs.SetPeer(&tasks);
  ASSERT_NE(tasks.SetTaskPlay(TASK_PLAY_NAME, nullptr), nullptr);
  ASSERT_NE(tasks.AddList("T1", nullptr), nullptr);
  ASSERT_NE(briefs.AddList("B1", nullptr), nullptr);
  // Clears any messages from the setup, so that each case sees only its own.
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
      // A new list's element size is the command size of the manager that made it.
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
  // The play list is announced first and with its own code, followed by the task lists and then
  // the briefing lists.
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
  // Each real deletion marks the mission once, which gives 2, and removing the play list leaves
  // TaskPlay() returning nullptr.
  tasks.DeleteList(t1);
  tasks.DeleteTaskPlay(play);
  EXPECT_EQ(mission.marks, 2);
  EXPECT_EQ(tasks.TaskPlay(), nullptr);
  // T2 shows 0 elements because AddList with a null array gives an empty list.
  EXPECT_EQ(names(tasks), "T2/0 ");
}

}  // namespace
