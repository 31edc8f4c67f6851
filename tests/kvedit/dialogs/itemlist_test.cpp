// The item-list dialog over a mission's task list: rows in time order through New and Edit, the
// buttons that need a selection, and what OK and Cancel leave in the mission.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "kvedit/dlg_brief.h"
#include "kvedit/dlg_itemlist.h"
#include "kvedit/dlg_sheet.h"
#include "lib/tbl/darr.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::EditorTest;

// Buttons told apart by their X.
TaskCmd button(uint32_t time, int32_t x) {
  TaskCmd c;
  c.setU8(TC_KIND, TASK_BUTTON).setU32(TC_TIME, time).setU8(TC_BUT_ACTION, 1)
      .setI32(TC_BUT_X, x).setI32(TC_BUT_W, 200).setI32(TC_BUT_H, 50);
  return c;
}

class ItemListTest : public EditorTest {
 protected:
  void SetUp() override {
    DArrPtr items(darrCreate(nullptr, 20, TASK_CMD_SIZE, 20));
    for (const TaskCmd& c : {button(10, 1), button(20, 2), button(20, 3), button(30, 4)})
      darrAppend(items.get(), c.b);
    list = mission.tasks.AddList("Patrol", std::move(items));
    mission.modified = false;
  }
  std::vector<std::string> descriptions(CItemListDlg& d) {
    std::vector<std::string> out;
    for (long r = 0; r < d.List()->GetItemCount(); ++r)
      out.push_back(d.List()->GetItemText(r, 0).utf8_string() + " " +
                    std::to_string(kv::getI32(d.Model().Command(r).data() + TC_BUT_X)));
    return out;
  }
  std::vector<uint32_t> storedTimes() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < list->items->count; ++i) {
      TaskCmd c;
      darrGet(list->items.get(), i, c.b);
      out.push_back(c.Time());
    }
    return out;
  }
  // Answers a new command's wizard: the kind at `kindAt`, time `time`, then Next and Finish.
  static int newCommand(wxDialog* d, int kindAt, const char* time) {
    auto* sheet = dynamic_cast<CTaskSheet*>(d);
    if (sheet == nullptr) return wxID_OK;  // a message of a page
    auto* kind = dynamic_cast<wxChoice*>(sheet->Current()->FindWindow(26481));
    kind->SetSelection(kindAt);
    dynamic_cast<wxTextCtrl*>(sheet->Current()->FindWindow(26479))->SetValue(time);
    if (kindAt != 7) sheet->Press(SHEET_NEXT);  // a default control ends on the first page
    sheet->Press(SHEET_FINISHED);
    return sheet->GetReturnCode();
  }

  kvtest::FakeMission mission{"/game/CUSTOM/reef.nvd"};
  NamedList* list = nullptr;
};

TEST_F(ItemListTest, NewCommandsGoInByTheirTime) {
  ASSERT_TRUE(Start());
  CItemListDlg d(&Frame(), &mission, list, ITEMLIST_TASKS);
  EXPECT_EQ(d.GetTitle(), "Task list Patrol");
  EXPECT_EQ(descriptions(d), (std::vector<std::string>{"000010 1", "000020 2", "000020 3",
                                                       "000030 4"}));
  struct Case {
    int kindAt;
    const char* time;
    long row;  // where the new command lands
  } cases[] = {{7, "20", 3},   // a default control after both commands of its time
               {8, "20", 1},   // a list header before them
               {7, "5", 0}};   // a time before every other first
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    GuiModalAnswers answer([&](wxDialog* dlg) { return newCommand(dlg, c.kindAt, c.time); });
    GuiClick(d.FindWindow(26476));
    ASSERT_EQ(answer.titles, std::vector<std::string>{"New command"});
    EXPECT_EQ(d.List()->GetItemText(c.row, 0), wxString::Format("%06d", atoi(c.time)));
    EXPECT_EQ(d.List()->GetItemText(c.row, 1), c.kindAt == 8 ? "List header" : "Default control");
  }
  EXPECT_EQ(d.List()->GetItemCount(), 7);
  GuiSnapshotDialog(&d, "kvedit_dialog_26079");
  // Cancel leaves the mission's list as it was.
  GuiClick(d.FindWindow(wxID_CANCEL));
  EXPECT_EQ(storedTimes(), (std::vector<uint32_t>{10, 20, 20, 30}));
  EXPECT_FALSE(mission.modified);
}

TEST_F(ItemListTest, EditsKeepOrMoveTheirRowAndOkWritesTheList) {
  ASSERT_TRUE(Start());
  CItemListDlg d(&Frame(), &mission, list, ITEMLIST_TASKS);
  // Without a selection Edit and Delete are disabled, and Enter or the buttons do nothing.
  EXPECT_FALSE(d.FindWindow(26477)->IsEnabled());
  EXPECT_FALSE(d.FindWindow(26478)->IsEnabled());
  {
    GuiModalAnswers none([](wxDialog*) { return wxID_OK; });
    d.Edit();
    d.Delete();
    EXPECT_TRUE(none.titles.empty());
  }
  // An edit keeping its time keeps its place between equal times.
  std::vector<std::string> edited;
  GuiModalAnswers answer([&](wxDialog* dlg) -> int {
    auto* sheet = dynamic_cast<CTaskSheet*>(dlg);
    if (sheet == nullptr) return wxID_OK;
    edited.push_back(sheet->GetTitle().utf8_string());
    sheet->Press(wxID_OK);
    return sheet->GetReturnCode();
  });
  wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, 26428);
  activate.m_itemIndex = 1;
  d.List()->GetEventHandler()->ProcessEvent(activate);
  EXPECT_EQ(edited, std::vector<std::string>{"Command"});
  EXPECT_EQ(descriptions(d), (std::vector<std::string>{"000010 1", "000020 2", "000020 3",
                                                       "000030 4"}));
  EXPECT_TRUE(d.FindWindow(26477)->IsEnabled());
  // Delete takes the selected row.
  GuiClick(d.FindWindow(26478));
  EXPECT_EQ(descriptions(d), (std::vector<std::string>{"000010 1", "000020 3", "000030 4"}));
  GuiClick(d.FindWindow(wxID_OK));
  EXPECT_EQ(storedTimes(), (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_TRUE(mission.modified);
}

TEST_F(ItemListTest, OkOnAnUnchangedListMarksTheMission) {
  ASSERT_TRUE(Start());
  CItemListDlg d(&Frame(), &mission, list, ITEMLIST_TASKS);
  d.Show();
  GuiClick(d.FindWindow(wxID_OK));
  EXPECT_EQ(d.GetReturnCode(), wxID_OK);
  EXPECT_TRUE(mission.modified);
  EXPECT_EQ(storedTimes(), (std::vector<uint32_t>{10, 20, 20, 30}));
}

// Briefing lists edit their commands with the briefing sheet: New through its wizard, Edit on
// its tabs; Delete needs no sheet.
TEST_F(ItemListTest, ABriefingListEditsThroughTheBriefingSheet) {
  ASSERT_TRUE(Start());
  DArrPtr items(darrCreate(nullptr, 20, BRIEF_CMD_SIZE, 20));
  for (uint32_t time : {5u, 9u}) {
    BriefCmd c;
    c.setU8(BC_KIND, BRIEF_STOP).setU32(BC_TIME, time);
    darrAppend(items.get(), c.b);
  }
  NamedList* brief = mission.briefs.AddList("Intro", std::move(items));
  CItemListDlg d(&Frame(), &mission, brief, ITEMLIST_BRIEF);
  EXPECT_EQ(d.GetTitle(), "Briefing Intro");
  EXPECT_EQ(d.List()->GetItemText(1, 1), "Stop");
  EXPECT_TRUE(d.FindWindow(26476)->IsEnabled());
  {
    // A new stop at 5 goes after the stop of its time (the wave page's catalogue message
    // answered on the way).
    GuiModalAnswers answer([](wxDialog* dlg) -> int {
      auto* sheet = dynamic_cast<CBriefSheet*>(dlg);
      if (sheet == nullptr) return wxID_OK;
      dynamic_cast<wxChoice*>(sheet->Current()->FindWindow(26481))->SetSelection(3);
      dynamic_cast<wxTextCtrl*>(sheet->Current()->FindWindow(26479))->SetValue("5");
      sheet->Press(SHEET_FINISHED);
      return sheet->GetReturnCode();
    });
    GuiClick(d.FindWindow(26476));
    EXPECT_EQ(answer.titles.back(), "New command");
  }
  ASSERT_EQ(d.List()->GetItemCount(), 3);
  EXPECT_EQ(d.List()->GetItemText(1, 0), "000005");
  EXPECT_EQ(d.Model().Command(2)[BC_TIME], 9);
  {
    // An edit moving the first stop to 7 puts it between the others.
    GuiModalAnswers answer([](wxDialog* dlg) -> int {
      auto* sheet = dynamic_cast<CBriefSheet*>(dlg);
      if (sheet == nullptr) return wxID_OK;
      dynamic_cast<wxTextCtrl*>(sheet->Current()->FindWindow(26479))->SetValue("7");
      sheet->Press(wxID_OK);
      return sheet->GetReturnCode();
    });
    d.List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EXPECT_TRUE(d.FindWindow(26477)->IsEnabled());
    d.Edit();
    EXPECT_EQ(answer.titles, std::vector<std::string>{"Command"});
  }
  EXPECT_EQ(d.List()->GetItemText(0, 0), "000005");
  EXPECT_EQ(d.List()->GetItemText(1, 0), "000007");
  GuiClick(d.FindWindow(26478));
  GuiClick(d.FindWindow(wxID_OK));
  EXPECT_EQ(brief->items->count, 2u);
  EXPECT_TRUE(mission.modified);
}

}  // namespace
