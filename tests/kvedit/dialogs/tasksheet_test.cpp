// The task command sheet: the wizard of a new command, the tabs of an existing one, what each
// page shows of a stored command and what it writes back.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/textctrl.h>

#include "editor/tools/tools.h"
#include "kvedit/dlg_sheet.h"
#include "lib/tbl/sarr.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/sheettest.h"

namespace {

using namespace kvedtest;

class TaskSheetTest : public EditorTest {
 protected:
  kvtest::FakeMission mission{"/game/CUSTOM/reef.nvd"};

  void giveLines(int n) {
    SArrPtr list(sarrCreate(nullptr, 20, 20));
    for (int i = 0; i < n; ++i) sarrAppend(list.get(), ("Line " + std::to_string(i)).c_str());
    mission.texts.SetTextList(std::move(list));
  }
  static wxChoice* choice(CCmdSheet& s, int id) { return SheetControl<wxChoice>(s, id); }
  static wxTextCtrl* edit(CCmdSheet& s, int id) { return SheetControl<wxTextCtrl>(s, id); }
};

TEST_F(TaskSheetTest, ANewDefaultControlFinishesOnTheFirstPage) {
  ASSERT_TRUE(Start());
  CTaskSheet sheet(&Frame(), nullptr, &mission);
  EXPECT_EQ(sheet.GetTitle(), "New command");
  EXPECT_TRUE(sheet.IsWizard());
  // A zeroed command holds the first page and the wave page; the first kind is offered.
  EXPECT_EQ(SheetTabs(sheet), (std::vector<std::string>{"Command", "Wave"}));
  sheet.Show();
  EXPECT_TRUE(SheetOffers(sheet, SHEET_NEXT));
  EXPECT_FALSE(SheetOffers(sheet, SHEET_BACK));
  EXPECT_FALSE(SheetOffers(sheet, SHEET_FINISHED));
  SheetChoose(sheet, 26481, 7);  // default control
  EXPECT_TRUE(SheetOffers(sheet, SHEET_FINISHED));
  EXPECT_FALSE(SheetOffers(sheet, SHEET_NEXT));
  edit(sheet, 26479)->SetValue("250");
  SheetChoose(sheet, 26432, 1);
  SheetSnapshot(&sheet, "kvedit_sheet_task_new_kind8");
  sheet.Press(SHEET_FINISHED);
  EXPECT_EQ(sheet.GetReturnCode(), SHEET_FINISHED);
  TaskCmd want;
  want.setU8(TC_KIND, 8).setU32(TC_TIME, 250).setU8(TC_COLOURS + 1, 1);
  const TaskCmd got = sheet.Result();
  EXPECT_EQ(std::vector<uint8_t>(got.b, got.b + TASK_CMD_SIZE),
            std::vector<uint8_t>(want.b, want.b + TASK_CMD_SIZE));
}

// Escape cancels the wizard of a new command as it cancels the sheet of a stored one.
TEST_F(TaskSheetTest, EscapeCancelsTheWizardAndTheSheet) {
  ASSERT_TRUE(Start());
  TaskCmd stored;
  stored.setU8(TC_KIND, 8);
  const TaskCmd* sources[] = {nullptr, &stored};
  for (const TaskCmd* source : sources) {
    CTaskSheet sheet(&Frame(), source, &mission);
    EXPECT_EQ(SheetEscape(sheet), wxID_CANCEL) << (source ? "sheet" : "wizard");
  }
  // On the wizard's last page, reached with a click on Next, which then turns disabled under
  // the focus.
  CTaskSheet wizard(&Frame(), nullptr, &mission);
  EXPECT_EQ(SheetEscape(wizard, [&] {
              wizard.FindWindow(SHEET_NEXT)->SetFocus();
              wizard.Press(SHEET_NEXT);
              EXPECT_FALSE(SheetOffers(wizard, SHEET_NEXT));
            }),
            wxID_CANCEL);
}

TEST_F(TaskSheetTest, TheWizardGoesToThePageOfTheKindChosen) {
  ASSERT_TRUE(Start());
  giveLines(4);
  CTaskSheet sheet(&Frame(), nullptr, &mission);
  sheet.Show();
  SheetChoose(sheet, 26481, 3);  // task-text window: the lines come first
  sheet.Press(SHEET_NEXT);
  EXPECT_EQ(SheetTabs(sheet), (std::vector<std::string>{"Command", "Text lines", "Text"}));
  EXPECT_EQ(sheet.Current()->Title(), "Text lines");
  EXPECT_TRUE(SheetOffers(sheet, SHEET_NEXT));
  EXPECT_TRUE(SheetOffers(sheet, SHEET_BACK));
  sheet.Press(SHEET_NEXT);
  EXPECT_TRUE(SheetOffers(sheet, SHEET_FINISHED));
  // Back keeps what the kind page shows; another kind replaces both pages.
  sheet.Press(SHEET_BACK);
  sheet.Press(SHEET_BACK);
  SheetChoose(sheet, 26481, 0);
  sheet.Press(SHEET_NEXT);
  EXPECT_EQ(SheetTabs(sheet), (std::vector<std::string>{"Command", "Button"}));
  edit(sheet, 26496)->SetValue("300");
  sheet.Press(SHEET_FINISHED);
  EXPECT_EQ(sheet.GetReturnCode(), SHEET_FINISHED);
  const TaskCmd got = sheet.Result();
  EXPECT_EQ(got.Kind(), TASK_BUTTON);
  EXPECT_EQ(got.i32(TC_BUT_X), 300);
  EXPECT_EQ(got.i32(TC_BUT_W), 145);  // a zero width opens raised
  EXPECT_EQ(got.u8(TC_BUT_ACTION), CMD_SHOW);  // a zero key selects the first entry
  // What the lines page wrote went with its kind.
  EXPECT_EQ(got.u32(TC_TXT_COUNT), 0u);
}

// Every kind's page of a stored command, on tabs; the kind fixed.
TEST_F(TaskSheetTest, EachKindOpensOnItsTabs) {
  ASSERT_TRUE(Start());
  giveLines(3);
  struct Case {
    int kind;
    std::vector<std::string> tabs;
  } cases[] = {{1, {"Command", "Button"}},      {2, {"Command", "Switch"}},
               {3, {"Command", "Objectives window"}},
               {4, {"Command", "Text lines", "Text"}},
               {5, {"Command", "Task window"}}, {6, {"Command", "Wave"}},
               {7, {"Command", "Animation"}},   {8, {"Command"}},
               {9, {"Command", "List header"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TaskCmd cmd;
    cmd.setU8(TC_KIND, c.kind).setU32(TC_TIME, 40);
    CTaskSheet sheet(&Frame(), &cmd, &mission);
    EXPECT_EQ(sheet.GetTitle(), "Command");
    EXPECT_EQ(SheetTabs(sheet), c.tabs);
    EXPECT_FALSE(choice(sheet, 26481)->IsEnabled());
    EXPECT_FALSE(sheet.FindWindow(wxID_APPLY)->IsEnabled());
    sheet.Show();
    for (size_t i = 0; i < c.tabs.size(); ++i) {
      sheet.SelectPage(i);
      if (i > 0 || c.kind == 1)
        SheetSnapshot(&sheet, "kvedit_sheet_task_" + std::to_string(c.kind) + "_" + std::to_string(i));
    }
    sheet.Press(wxID_OK);
    EXPECT_EQ(sheet.GetReturnCode(), SHEET_OK);
    EXPECT_EQ(sheet.Result().Kind(), c.kind);
  }
}

TEST_F(TaskSheetTest, ButtonSizesOpenRaisedAndNumbersAreChecked) {
  ASSERT_TRUE(Start());
  TaskCmd cmd;
  cmd.setU8(TC_KIND, 1).setI32(TC_BUT_X, 20).setI32(TC_BUT_W, 100).setI32(TC_BUT_H, 30)
      .setU8(TC_BUT_BUTTON, 4).setU8(TC_BUT_ACTION, 9);
  {
    CTaskSheet sheet(&Frame(), &cmd, &mission);
    sheet.SelectPage(1);
    EXPECT_EQ(edit(sheet, 26498)->GetValue(), "145");
    EXPECT_EQ(edit(sheet, 26499)->GetValue(), "40");
    EXPECT_EQ(choice(sheet, 26429)->GetStringSelection(), "Button 4");  // 0 is a key here
    EXPECT_EQ(choice(sheet, 26430)->GetSelection(), wxNOT_FOUND);     // an unknown key: none
    sheet.Show();
    sheet.Press(wxID_OK);
    EXPECT_EQ(sheet.Result().i32(TC_BUT_W), 145);
    EXPECT_EQ(sheet.Result().i32(TC_BUT_H), 40);
  }
  // A refused number keeps the page with its message; nothing is written.
  struct Case {
    int control;
    const char* text;
    const char* message;
  } cases[] = {{26496, "20000", "Please enter a whole number from 0 to 10000."},
               {26498, "801", "Please enter a whole number from 145 to 800."},
               {26497, "1x", "Please enter a whole number."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CTaskSheet sheet(&Frame(), &cmd, &mission);
    sheet.Show();
    sheet.SelectPage(1);
    edit(sheet, c.control)->SetValue(c.text);
    EXPECT_TRUE(sheet.FindWindow(wxID_APPLY)->IsEnabled());  // a change enables Apply
    sheet.SetReturnCode(0);
    GuiModalAnswers boxes([](wxDialog*) { return wxID_OK; });
    sheet.Press(wxID_OK);
    EXPECT_EQ(boxes.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(sheet.GetReturnCode(), 0);
    EXPECT_EQ(sheet.Current()->Title(), "Button");
    EXPECT_EQ(sheet.Result().i32(TC_BUT_X), 20);
  }
}

TEST_F(TaskSheetTest, TextLinesOfferTheCountsThatFit) {
  ASSERT_TRUE(Start());
  giveLines(10);
  TaskCmd cmd;
  cmd.setU8(TC_KIND, 4).setU32(TC_TXT_FIRST, 7).setU32(TC_TXT_COUNT, 5);
  CTaskSheet sheet(&Frame(), &cmd, &mission);
  sheet.SelectPage(1);
  wxChoice* counts = choice(sheet, 26430);
  EXPECT_EQ(counts->GetCount(), 3u);
  EXPECT_EQ(counts->GetString(0), "1");
  EXPECT_EQ(counts->GetSelection(), 2);
  const wxString preview = edit(sheet, 26505)->GetValue();
  EXPECT_TRUE(preview.Contains("Line 7") && preview.Contains("Line 9"));
  EXPECT_FALSE(preview.Contains("Line 6"));
  // A first line of 8 leaves counts 1 and 2, and the remembered 3 gives way to the last.
  SheetChoose(sheet, 26429, 8);
  EXPECT_EQ(counts->GetCount(), 2u);
  EXPECT_EQ(counts->GetSelection(), 1);
  sheet.Show();
  sheet.Press(wxID_OK);
  EXPECT_EQ(sheet.Result().u32(TC_TXT_FIRST), 8u);
  EXPECT_EQ(sheet.Result().u32(TC_TXT_COUNT), 2u);
}

TEST_F(TaskSheetTest, AMissingSoundIsReportedAndReplaced) {
  ASSERT_TRUE(Start());
  TaskCmd cmd;
  cmd.setU8(TC_KIND, 6).setText(TC_WAVE_SOUND, "GONE_WAVE");
  GuiModalAnswers boxes([](wxDialog*) { return wxID_OK; });
  CTaskSheet sheet(&Frame(), &cmd, &mission);
  EXPECT_EQ(boxes.messages,
            std::vector<std::string>{ErrorReportText({46, 0, 0, "GONE_WAVE", 0})});
  sheet.SelectPage(1);
  EXPECT_EQ(choice(sheet, 26429)->GetStringSelection(), "DEFAULT_BIP");
  EXPECT_TRUE(sheet.FindWindow(wxID_APPLY)->IsEnabled());
  sheet.Show();
  sheet.Press(wxID_OK);
  EXPECT_EQ(sheet.Result().text(TC_WAVE_SOUND), "DEFAULT_BIP");
}

TEST_F(TaskSheetTest, TheTaskWindowWithoutTextsWritesNoLine) {
  ASSERT_TRUE(Start());
  TaskCmd cmd;
  cmd.setU8(TC_KIND, 5).setI32(TC_TW_LINE, 3).setU8(TC_TW_CHECK2, 1).setI32(TC_TW_W, 50);
  CTaskSheet sheet(&Frame(), &cmd, &mission);
  sheet.SelectPage(1);
  EXPECT_EQ(choice(sheet, 26430)->GetCount(), 0u);
  // Check 2 follows check 1, which is clear.
  EXPECT_FALSE(sheet.Current()->FindWindow(26458)->IsEnabled());
  EXPECT_EQ(edit(sheet, 26498)->GetValue(), "100");
  sheet.Show();
  sheet.Press(wxID_OK);
  EXPECT_EQ(sheet.Result().i32(TC_TW_LINE), -1);
  EXPECT_EQ(sheet.Result().u8(TC_TW_CHECK2), 0);
  EXPECT_EQ(sheet.Result().i32(TC_TW_W), 100);
}

}  // namespace
