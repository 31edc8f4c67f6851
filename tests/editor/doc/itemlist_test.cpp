// The item-list model: where a command goes by its time, editing and deleting on the private
// copy, the write-back on OK, and the three column texts of every kind.
#include <cstring>
#include <string>
#include <vector>

#include "editor/doc/itemlist.h"
#include "editor/doc/namedlist.h"
#include "tests/editor/doc/docfixture.h"

namespace {

using doctest::DocTest;

TaskCmd task(uint8_t kind, uint32_t time) {
  TaskCmd c;
  c.setU8(TC_KIND, kind).setU32(TC_TIME, time);
  return c;
}

class ItemList : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    tasks.Load(&mission, nullptr);
    list = tasks.AddList("T1", nullptr);
    // 10, 20, 20, 30; the commands tell themselves apart by their id byte.
    uint8_t id = 1;
    for (uint32_t t : {10u, 20u, 20u, 30u}) {
      TaskCmd c = task(TASK_DEFCONTROL, t);
      c.setU8(TC_TW_ID, id++);
      darrAppend(list->items.get(), c.b);
    }
    mission.marks = 0;
  }
  // The id bytes of the model's rows in order (0 for commands added by the test).
  static std::string order(const CItemListModel& m) {
    std::string out;
    for (size_t i = 0; i < m.Count(); ++i) out += std::to_string(m.Command(i)[TC_TW_ID]);
    return out;
  }
  CManagerTask tasks;
  NamedList* list = nullptr;
};

TEST_F(ItemList, CommandsGoInByTimeAHeaderBeforeItsTimeOthersAfter) {
  struct Case {
    uint8_t kind;
    uint32_t time;
    size_t row;
    std::string order;
  } cases[] = {
      {TASK_WAVE, 20, 3, "12304"},  // after both commands of time 20
      {TASK_HEAD, 20, 1, "10234"},  // before them
      {TASK_WAVE, 5, 0, "01234"},   // earlier than all: first
      {TASK_HEAD, 10, 0, "01234"},
      {TASK_WAVE, 0xFFFFFFFF, 4, "12340"},  // times compare unsigned
  };
  for (const Case& c : cases) {
    CItemListModel m(&mission, list, ITEMLIST_TASKS);
    EXPECT_EQ(m.New(task(c.kind, c.time).b), c.row) << int(c.kind) << " " << c.time;
    EXPECT_EQ(order(m), c.order) << int(c.kind) << " " << c.time;
  }
  // In a briefing list every kind goes after the commands of its time.
  CManagerBrief briefs;
  briefs.Load(&mission, nullptr);
  NamedList* b = briefs.AddList("B", nullptr);
  CItemListModel bm(&mission, b, ITEMLIST_BRIEF);
  BriefCmd first, second;
  first.setU8(BC_KIND, 9).setU32(BC_TIME, 20);
  second.setU8(BC_KIND, 9).setU32(BC_TIME, 20);
  EXPECT_EQ(bm.New(first.b), 0u);
  EXPECT_EQ(bm.New(second.b), 1u);
}

TEST_F(ItemList, EditKeepsTheRowForTheSameTimeAndOkWritesBack) {
  CItemListModel m(&mission, list, ITEMLIST_TASKS);
  TaskCmd c = task(TASK_WAVE, 20);
  c.setU8(TC_TW_ID, 7);
  EXPECT_EQ(m.Edit(1, c.b), 1u);  // same time: in place, even between equal times
  EXPECT_EQ(order(m), "1734");
  c.setU32(TC_TIME, 25);
  EXPECT_EQ(m.Edit(1, c.b), 2u);  // another time: where that time goes
  EXPECT_EQ(order(m), "1374");
  m.Delete(0);
  EXPECT_EQ(order(m), "374");
  // Nothing reaches the list before OK.
  EXPECT_EQ(list->items->count, 4u);
  EXPECT_EQ(mission.marks, 0);
  m.Ok();
  ASSERT_EQ(list->items->count, 3u);
  EXPECT_EQ(static_cast<const uint8_t*>(darrAt(list->items.get(), 1))[TC_TW_ID], 7);
  EXPECT_TRUE(mission.modified);
  // OK on an unchanged list still marks the mission modified.
  mission.marks = 0;
  CItemListModel(&mission, list, ITEMLIST_TASKS).Ok();
  EXPECT_EQ(mission.marks, 1);
  EXPECT_EQ(CItemListModel(&mission, list, ITEMLIST_TASKS).Title(), "Task list T1");
  EXPECT_EQ(CItemListModel(&mission, list, ITEMLIST_PLAY).Title(), "");
}

TEST_F(ItemList, ColumnTextsOfEveryKind) {
  std::vector<std::pair<TaskCmd, std::string>> tasks;
  TaskCmd c = task(TASK_BUTTON, 7);
  c.setU8(TC_BUT_BUTTON, 4).setU8(TC_BUT_ACTION, 1).setI32(TC_BUT_X, 10).setI32(TC_BUT_Y, 20);
  c.setI32(TC_BUT_W, 145).setI32(TC_BUT_H, 40);
  tasks.push_back({c, "Button 4 Show  x 10  y 20  width 145  height 40"});
  c = task(TASK_SWITCH, 7);
  c.setU8(TC_SW_ACTION, 2);
  for (int k = 0; k < 4; ++k) c.setI32(TC_SW_A + 4 * k, 2 * k + 1).setI32(TC_SW_B + 4 * k, 2 * k + 2);
  tasks.push_back({c, "Hide  1,2  3,4  5,6  7,8"});
  c = task(TASK_OBJECTIVES, 7);
  c.setU8(TC_WIN_ACTION, 1).setI32(TC_WIN_X, 1).setI32(TC_WIN_Y, 2).setI32(TC_WIN_W, 300);
  c.setI32(TC_WIN_H, -4);
  tasks.push_back({c, "Show  x 1  y 2  width 300  height -4"});
  c = task(TASK_TEXT, 7);
  c.setU8(TC_WIN_ACTION, 3).setI32(TC_WIN_X, 5);
  tasks.push_back({c, "Scroll  x 5  y 0  width 0  height 0"});
  c = task(TASK_WINDOW, 7);
  c.setU8(TC_TW_ACTION, 1).setU8(TC_TW_CHECK1, 1).setU32(TC_TW_ID, 12).setU8(TC_TW_TOGGLE, 1);
  c.setU32(TC_TW_LINE, 4).setU8(TC_TW_CHECK3, 1).setI32(TC_TW_X, 1).setI32(TC_TW_Y, 2);
  c.setI32(TC_TW_W, 100).setI32(TC_TW_H, 200);
  tasks.push_back({c, "on window 12 Show Sprite[3] line 4  x 1  y 2  width 100  height 200"});
  c = task(TASK_WAVE, 7);
  c.setText(TC_WAVE_SOUND, "DEFAULT_BIP");
  tasks.push_back({c, "DEFAULT_BIP"});
  c = task(TASK_ANI, 7);
  c.setU8(TC_ANI_ACTION, 1).setU32(TC_ANI_ID, 3).setU8(TC_ANI_MODE, 2).setU8(TC_ANI_FLAG, 1);
  c.setI32(TC_ANI_PARAMA, 7).setI32(TC_ANI_PARAMB, 8).setI32(TC_ANI_X1, 10).setI32(TC_ANI_Y2, 40);
  tasks.push_back({c, "animation 3 Show Move flag  a 7  b 8  frame 0  10,0 -> 0,40"});
  tasks.push_back({task(TASK_DEFCONTROL, 7), ""});
  c = task(TASK_HEAD, 7);
  c.setText(TC_HEAD_PICTURE, "DEFAULT_SI").setText(TC_HEAD_SOUND, "DEFAULT_BO");
  tasks.push_back({c, "picture DEFAULT_SI  sound DEFAULT_BO"});
  // Bytes outside every table still make texts.
  c = task(200, 7);
  tasks.push_back({c, ""});
  const char* kinds[] = {"Button", "Switch", "Objectives window", "Text", "Task window", "Wave",
                         "Animation", "Default control", "List header", ""};
  for (size_t i = 0; i < tasks.size(); ++i) {
    EXPECT_EQ(TaskCmdText(tasks[i].first, 0), "000007");
    EXPECT_EQ(TaskCmdText(tasks[i].first, 1), kinds[i]);
    EXPECT_EQ(TaskCmdText(tasks[i].first, 2), tasks[i].second) << kinds[i];
  }

  BriefCmd wave, text, sprite, stop;
  wave.setU8(BC_KIND, BRIEF_WAVE).setU32(BC_TIME, 1234567).setText(BC_WAVE_SOUND, "WS_INTRO");
  text.setU8(BC_KIND, BRIEF_TEXT).setU32(BC_TXT_FIRST, 12).setU32(BC_TXT_COUNT, 3);
  text.setU8(BC_TXT_CHECK2, 1);
  sprite.setU8(BC_KIND, BRIEF_ANI).setText(BC_ANI_SPRITE, "SIFACE1");
  stop.setU8(BC_KIND, BRIEF_STOP);
  EXPECT_EQ(BriefCmdText(wave, 0), "1234567");
  EXPECT_EQ(BriefCmdText(wave, 1), "Wave");
  EXPECT_EQ(BriefCmdText(wave, 2), "WS_INTRO");
  EXPECT_EQ(BriefCmdText(text, 1), "Text");
  EXPECT_EQ(BriefCmdText(text, 2), "lines 12, 3 [2]");
  EXPECT_EQ(BriefCmdText(sprite, 1), "Animation");
  EXPECT_EQ(BriefCmdText(sprite, 2), "SIFACE1");
  EXPECT_EQ(BriefCmdText(stop, 1), "Stop");
  EXPECT_EQ(BriefCmdText(stop, 2), "");
}

}  // namespace
