// The text-list window: rows from the mission's list, edits by Return and Delete, written into
// the mission at once; its file commands going to the mission first.
#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include "kvedit/resources.h"
#include "kvedit/stringview.h"
#include "lib/tbl/sarr.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::App;

class StringViewTest : public kvedtest::EditorTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }
  void TearDown() override {
    App().DocManager()->CloseDocuments(true);
    kvedtest::EditorTest::TearDown();
  }

  // The mission's list holds `texts` (null entries missing).
  void Fill(std::initializer_list<const char*> texts) {
    SArrPtr list(sarrCreate(nullptr, 8, 8));
    uint32_t i = 0;
    for (const char* t : texts) {
      if (t) sarrPut(list.get(), i, t);
      ++i;
    }
    if (list->count < i) sarrPut(list.get(), i - 1, "");  // keep the length
    mission.texts.SetTextList(std::move(list));
  }
  CStringView* Open() {
    doc = OpenStringDoc(App().DocManager(), &mission, nullptr);
    EXPECT_NE(doc, nullptr);
    GuiPump();
    return doc ? static_cast<CStringView*>(doc->GetFirstView()) : nullptr;
  }
  static void Key(CStringView* view, long row, int key) {
    view->List()->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    wxKeyEvent press(wxEVT_KEY_DOWN);
    press.m_keyCode = key;
    press.SetEventObject(view->List());
    view->List()->GetEventHandler()->ProcessEvent(press);
  }
  std::string Cell(CStringView* view, long row) {
    return view->List()->GetItemText(row, 1).utf8_string();
  }
  const char* MissionText(uint32_t i) {
    SArr* list = mission.texts.TextList();
    return list && i < list->count ? list->items[i] : nullptr;
  }

  kvtest::FakeMission mission{"/game/CUSTOM/reef.nvd"};
  CStringDocument* doc = nullptr;
};

// Answers dialog 26098 with a text (or Cancel when empty) and keeps the number it showed.
struct EditAnswer {
  std::string text;
  std::string number;
  GuiModalAnswers hook{[this](wxDialog* d) {
    if (auto* n = dynamic_cast<wxStaticText*>(d->FindWindow(26504)))
      number = n->GetLabel().utf8_string();
    if (text.empty()) return wxID_CANCEL;
    if (auto* t = dynamic_cast<wxTextCtrl*>(d->FindWindow(26503)))
      t->ChangeValue(wxString::FromUTF8(text));
    GuiSnapshotDialog(d, "kvedit_text_edit_dialog");
    return wxID_OK;
  }};
};

TEST_F(StringViewTest, EmptyListShowsOneRowAndAnEnteredTextAddsTheNext) {
  CStringView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->List()->GetItemCount(), 1);
  EXPECT_EQ(view->List()->GetItemText(0, 0), "0");
  EXPECT_EQ(Cell(view, 0), "");
  EXPECT_FALSE(mission.modified);

  EditAnswer answer{"Attack at dawn", {}};
  Key(view, 0, WXK_RETURN);
  EXPECT_EQ(answer.number, "0");
  EXPECT_EQ(view->List()->GetItemCount(), 2);
  EXPECT_EQ(Cell(view, 0), "Attack at dawn");
  // Written into the mission at once, without the row for a new text.
  EXPECT_TRUE(mission.modified);
  ASSERT_NE(mission.texts.TextList(), nullptr);
  EXPECT_EQ(mission.texts.TextList()->count, 1u);
  EXPECT_STREQ(MissionText(0), "Attack at dawn");
  GuiSnapshot(view->GetFrame(), "kvedit_text_list");
}

TEST_F(StringViewTest, DeleteClearsATextAndLaterTextsKeepTheirNumbers) {
  Fill({"one", "two", "three", "four", "five"});
  CStringView* view = Open();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->List()->GetItemCount(), 6);
  Key(view, 3, WXK_DELETE);
  EXPECT_EQ(Cell(view, 3), kvres::Text(28133).utf8_string());
  EXPECT_TRUE(mission.modified);
  EXPECT_EQ(MissionText(3), nullptr);
  EXPECT_STREQ(MissionText(4), "five");
  EXPECT_EQ(mission.texts.TextList()->count, 5u);

  // Delete on the row for a new text, and a cancelled edit, change nothing.
  mission.modified = false;
  Key(view, 5, WXK_DELETE);
  {
    EditAnswer cancel{"", {}};
    Key(view, 1, WXK_RETURN);
  }
  EXPECT_FALSE(mission.modified);
  EXPECT_EQ(view->List()->GetItemCount(), 6);
  EXPECT_STREQ(MissionText(1), "two");

  // Editing a cleared text starts from nothing.
  EditAnswer answer{"four again", {}};
  Key(view, 3, WXK_RETURN);
  EXPECT_STREQ(MissionText(3), "four again");
}

TEST_F(StringViewTest, OneDocumentPerMissionAndFileCommandsGoToTheMissionFirst) {
  CStringView* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(OpenStringDoc(App().DocManager(), &mission, nullptr), doc);
  EXPECT_EQ(mission.texts.StringDoc(), &doc->Model());
  EXPECT_NE(doc->GetTitle().Find("Reef"), wxNOT_FOUND);

  wxEvtHandler owner;
  std::vector<int> got;
  owner.Bind(wxEVT_MENU, [&](wxCommandEvent& e) { got.push_back(e.GetId()); });
  doc->SetOwner(&owner);
  view->Activate(true);
  for (int id : {wxID_SAVE, wxID_SAVEAS, wxID_CLOSE}) {
    wxCommandEvent command(wxEVT_MENU, id);
    view->GetFrame()->GetEventHandler()->ProcessEvent(command);
  }
  EXPECT_EQ(got, (std::vector<int>{wxID_SAVE, wxID_SAVEAS, wxID_CLOSE}));
  EXPECT_EQ(mission.texts.StringDoc(), &doc->Model());  // the owner took the close

  // Closed by itself, the mission forgets it.
  doc->SetOwner(nullptr);
  ASSERT_TRUE(doc->Close());
  doc->DeleteAllViews();
  GuiPump();
  EXPECT_EQ(mission.texts.StringDoc(), nullptr);
}

}  // namespace
