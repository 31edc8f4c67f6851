// The text-choice dialog and the objectives dialog over a mission's text list: what the rows
// show, the commands by button, key and activation, and what OK and Cancel leave in the mission.
#include <gtest/gtest.h>

#include <wx/listctrl.h>

#include "kvedit/dlg_objectives.h"
#include "lib/tbl/darr.h"
#include "lib/tbl/sarr.h"
#include "tests/editor/support/missionfake.h"
#include "kvedit/treebar.h"
#include "kvedit/treeshell.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::EditorTest;

SArrPtr lines(std::initializer_list<const char*> texts) {
  SArrPtr list(sarrCreate(nullptr, 20, 20));
  for (const char* t : texts) sarrAppend(list.get(), t);
  return list;
}

long selectedRow(wxListCtrl* list) {
  return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void selectRow(wxListCtrl* list, long row) {
  list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

std::vector<std::vector<std::string>> rows(wxListCtrl* list) {
  std::vector<std::vector<std::string>> out;
  for (long r = 0; r < list->GetItemCount(); ++r) {
    out.emplace_back();
    for (int c = 0; c < list->GetColumnCount(); ++c)
      out.back().push_back(list->GetItemText(r, c).utf8_string());
  }
  return out;
}

std::vector<int32_t> objectives(kvtest::FakeMission& m) {
  std::vector<int32_t> out;
  if (const DArr* a = m.texts.Objectives())
    for (uint32_t i = 0; i < a->count; ++i) {
      int32_t v = 0;
      darrGet(a, i, &v);
      out.push_back(v);
    }
  return out;
}

// Answers each text-choice dialog by picking `row` (none: -1) and pressing OK.
int pickRow(wxDialog* d, long row, std::vector<long>* preselected = nullptr) {
  auto* pick = dynamic_cast<CTextPickDlg*>(d);
  if (pick == nullptr) return wxID_CANCEL;
  if (preselected) preselected->push_back(selectedRow(pick->List()));
  if (row >= 0) selectRow(pick->List(), row);
  pick->SetReturnCode(0);
  GuiClick(pick->FindWindow(wxID_OK));
  return pick->GetReturnCode() == wxID_OK ? wxID_OK : wxID_CANCEL;
}

void sendKey(wxListCtrl* list, int key) {
  wxListEvent e(wxEVT_LIST_KEY_DOWN, list->GetId());
  e.SetEventObject(list);
  e.m_code = key;
  list->GetEventHandler()->ProcessEvent(e);
}

void activate(wxListCtrl* list, long row) {
  wxListEvent e(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
  e.SetEventObject(list);
  e.m_itemIndex = row;
  list->GetEventHandler()->ProcessEvent(e);
}

TEST_F(EditorTest, TheTextChoiceDialogPicksOneLine) {
  ASSERT_TRUE(Start());
  SArrPtr three = lines({"Find the wreck", "Hold the vent", "Escort the sub"});
  struct Case {
    int initial;
    long shown;  // the row selected at the start, -1 none
  } cases[] = {{-1, 0}, {2, 2}, {5, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial);
    CTextPickDlg d(&Frame(), c.initial, three.get(), "Text", "Texts");
    EXPECT_EQ(d.GetTitle(), "Texts");
    EXPECT_EQ(selectedRow(d.List()), c.shown);
    d.Show();
    if (c.shown < 0) {
      // OK without a picked row keeps the dialog open.
      d.SetReturnCode(0);
      GuiClick(d.FindWindow(wxID_OK));
      EXPECT_TRUE(d.IsShown());
      EXPECT_EQ(d.GetReturnCode(), 0);
      GuiSnapshot(&d, "kvedit_dialog_26104_none");
    }
    selectRow(d.List(), 1);
    GuiClick(d.FindWindow(wxID_OK));
    EXPECT_EQ(d.GetReturnCode(), wxID_OK);
    EXPECT_EQ(d.Chosen(), 1);
  }
  // A double click on a row takes it at once.
  CTextPickDlg clicked(&Frame(), 0, three.get(), "Text", "Texts");
  EXPECT_EQ(rows(clicked.List()),
            (std::vector<std::vector<std::string>>{
                {"0", "Find the wreck"}, {"1", "Hold the vent"}, {"2", "Escort the sub"}}));
  GuiSnapshotDialog(&clicked, "kvedit_dialog_26104");
  clicked.Show();
  activate(clicked.List(), 2);
  EXPECT_EQ(clicked.GetReturnCode(), wxID_OK);
  EXPECT_EQ(clicked.Chosen(), 2);
  // Without a text list nothing can be confirmed.
  CTextPickDlg empty(&Frame(), -1, nullptr, "Text", "Texts");
  EXPECT_EQ(empty.List()->GetItemCount(), 0);
  empty.Show();
  empty.SetReturnCode(0);
  GuiClick(empty.FindWindow(wxID_OK));
  EXPECT_TRUE(empty.IsShown());
}

class ObjectivesTest : public EditorTest {
 protected:
  void SetUp() override {
    mission.texts.SetTextList(lines({"Find the wreck", "Hold the vent", "Escort the sub"}));
    mission.texts.CreateObjectives();
    for (int32_t line : {0, 2, 7}) darrAppend(mission.texts.Objectives(), &line);
  }
  kvtest::FakeMission mission{"/game/CUSTOM/reef.nvd"};
};

TEST_F(ObjectivesTest, RowsShowTheLinesAndTheCommandsEditTheList) {
  ASSERT_TRUE(Start());
  CObjectivesDlg d(&Frame(), &mission);
  wxListCtrl* list = d.List();
  ASSERT_NE(list, nullptr);
  // A line outside the text list shows that it has no text.
  EXPECT_EQ(rows(list), (std::vector<std::vector<std::string>>{{"0", "0", "Find the wreck"},
                                                                {"1", "2", "Escort the sub"},
                                                                {"2", "7", "(no text)"}}));
  GuiSnapshotDialog(&d, "kvedit_dialog_26103");

  // Without a selected row Insert, Change and Delete do nothing and ask nothing.
  {
    GuiModalAnswers none([](wxDialog*) { return wxID_OK; });
    sendKey(list, WXK_INSERT);
    sendKey(list, WXK_DELETE);
    d.Change();
    EXPECT_TRUE(none.titles.empty());
  }
  std::vector<long> preselected;
  // Add (numeric-keypad plus) offers the first line and appends the pick.
  {
    GuiModalAnswers answer([&](wxDialog* dlg) { return pickRow(dlg, 1, &preselected); });
    sendKey(list, WXK_NUMPAD_ADD);
    EXPECT_EQ(answer.titles, std::vector<std::string>{"Texts"});
  }
  EXPECT_EQ(objectives(mission), (std::vector<int32_t>{0, 2, 7, 1}));
  // Insert (button) goes before the selected row, offering its line; rows after it renumber.
  selectRow(list, 1);
  {
    GuiModalAnswers answer([&](wxDialog* dlg) { return pickRow(dlg, 0, &preselected); });
    GuiClick(d.FindWindow(26506));
  }
  EXPECT_EQ(objectives(mission), (std::vector<int32_t>{0, 0, 2, 7, 1}));
  EXPECT_EQ(list->GetItemText(4, 0), "4");
  EXPECT_EQ(list->GetItemText(4, 2), "Hold the vent");
  // Activation (Enter or a double click) changes the row's line.
  {
    GuiModalAnswers answer([&](wxDialog* dlg) { return pickRow(dlg, 1, &preselected); });
    activate(list, 3);
  }
  EXPECT_EQ(objectives(mission), (std::vector<int32_t>{0, 0, 2, 1, 1}));
  EXPECT_EQ(list->GetItemText(3, 2), "Hold the vent");
  // Line 7 lies past the list, so the dialog starts without a selection there.
  EXPECT_EQ(preselected, (std::vector<long>{0, 2, -1}));
  // A cancelled choice changes nothing.
  {
    GuiModalAnswers answer([](wxDialog*) { return wxID_CANCEL; });
    GuiClick(d.FindWindow(26508));
  }
  EXPECT_EQ(objectives(mission).size(), 5u);
}

TEST_F(ObjectivesTest, DeletingTheFirstOfThreeRenumbersTheRest) {
  ASSERT_TRUE(Start());
  CObjectivesDlg d(&Frame(), &mission);
  selectRow(d.List(), 0);
  GuiClick(d.FindWindow(26507));
  EXPECT_EQ(objectives(mission), (std::vector<int32_t>{2, 7}));
  EXPECT_EQ(rows(d.List()), (std::vector<std::vector<std::string>>{{"0", "2", "Escort the sub"},
                                                                    {"1", "7", "(no text)"}}));
}

// The list is edited in place, so Cancel cannot undo a change: it marks the mission modified too,
// or closing would lose the change unasked. OK marks it even unchanged.
TEST_F(ObjectivesTest, OkOrAChangedListMarksTheMission) {
  ASSERT_TRUE(Start());
  struct Case {
    bool add;
    int button;
    bool modified;
  } cases[] = {{false, wxID_CANCEL, false}, {false, wxID_OK, true}, {true, wxID_CANCEL, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.add) + " " + std::to_string(c.button));
    mission.modified = false;
    const size_t before = objectives(mission).size();
    CObjectivesDlg d(&Frame(), &mission);
    d.Show();
    if (c.add) {
      GuiModalAnswers answer([](wxDialog* dlg) { return pickRow(dlg, 2); });
      d.Add();
    }
    GuiClick(d.FindWindow(c.button));
    EXPECT_EQ(d.GetReturnCode(), c.button);
    EXPECT_EQ(mission.modified, c.modified);
    EXPECT_EQ(objectives(mission).size(), before + (c.add ? 1 : 0));
  }
}

// The tree's command opens the dialog through the shell.
TEST_F(ObjectivesTest, TheTreeShellOpensIt) {
  ASSERT_TRUE(Start());
  ASSERT_NE(Frame().TreeBar(), nullptr);
  GuiModalAnswers answer([](wxDialog* dlg) {
    GuiClick(dlg->FindWindow(wxID_OK));
    return dlg->GetReturnCode();
  });
  Frame().TreeBar()->Shell()->ObjectivesDialog(&mission);
  EXPECT_EQ(answer.titles, std::vector<std::string>{"Objectives"});
  EXPECT_TRUE(mission.modified);
}

}  // namespace
