// The briefing command sheet: the wizard of a new command, the wave page over the sample game's
// sound catalogue and the mission's sounds, the text page's lines and checks, and the animation
// page's tree of templates, faces and sprites with what each choice writes.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include "editor/doc/media.h"
#include "editor/tools/tools.h"
#include "kvedit/dlg_brief.h"
#include "lib/tbl/sarr.h"
#include "tests/editor/support/mediafiles.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/sheettest.h"
#include "tests/support/testutil.h"

namespace {

using namespace kvedtest;

constexpr int kKind = 26481, kTime = 26479, kTree = 27017, kChosen = 26510;

// Over a mission with one sound ("BUBBLES") and one compiled sprite ("TANK").
class BriefSheetTest : public EditorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(mission.db);
    const std::string wav = dir.file("bubbles.wav");
    kvtest::writeFile(wav, kvtest::wav8(64));
    ASSERT_NE(mission.media.Import(M_WAV, wav.c_str(), "BUBBLES"), nullptr);
    ASSERT_NE(mission.media.Import(M_SPR, nullptr, "TANK"), nullptr);
    const uint8_t frame[4] = {1, 2, 3, 4};
    mission.db->RecPut(M_SPR, "TANK", frame, sizeof frame, nullptr, 0);
  }
  void giveLines(int n) {
    SArrPtr list(sarrCreate(nullptr, 20, 20));
    for (int i = 0; i < n; ++i) sarrAppend(list.get(), ("Line " + std::to_string(i)).c_str());
    mission.texts.SetTextList(std::move(list));
  }
  static std::string chosen(CCmdSheet& s) {
    return SheetControl<wxStaticText>(s, kChosen)->GetLabel().utf8_string();
  }
  // The first item, depth first, whose text is `text`.
  static wxTreeItemId findText(wxTreeCtrl* tree, const wxTreeItemId& parent, const wxString& text) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk();
         c = tree->GetNextChild(parent, cookie)) {
      if (tree->GetItemText(c) == text) return c;
      if (wxTreeItemId below = findText(tree, c, text); below.IsOk()) return below;
    }
    return wxTreeItemId();
  }
  static std::vector<std::string> roots(wxTreeCtrl* tree) {
    std::vector<std::string> out;
    wxTreeItemIdValue cookie;
    const wxTreeItemId root = tree->GetRootItem();
    for (wxTreeItemId c = tree->GetFirstChild(root, cookie); c.IsOk();
         c = tree->GetNextChild(root, cookie))
      out.push_back(tree->GetItemText(c).utf8_string());
    return out;
  }
  static wxString selectedText(wxTreeCtrl* tree) {
    const wxTreeItemId at = tree->GetSelection();
    return at.IsOk() ? tree->GetItemText(at) : wxString();
  }
  // The tests answer every box; the catalogue of the sample game has no slot lists, so
  // each wave page shows that message first.
  GuiModalAnswers boxes{[](wxDialog*) { return wxID_OK; }};
  kvtest::TempDir dir;
  WorkMission mission;
};

TEST_F(BriefSheetTest, ANewCommandStartsOnTheWavePageAndStopFinishesOnTheFirstPage) {
  CBriefSheet sheet(&Frame(), nullptr, &mission);
  EXPECT_EQ(sheet.GetTitle(), "New command");
  EXPECT_EQ(SheetTabs(sheet), (std::vector<std::string>{"Command", "Wave"}));
  sheet.Show();
  EXPECT_EQ(SheetControl<wxChoice>(sheet, kKind)->GetStringSelection(), "Wave");
  EXPECT_TRUE(SheetOffers(sheet, SHEET_NEXT));
  EXPECT_FALSE(SheetOffers(sheet, SHEET_BACK));
  EXPECT_FALSE(SheetOffers(sheet, SHEET_FINISHED));
  SheetSnapshot(&sheet, "kvedit_sheet_brief_new");
  SheetChoose(sheet, kKind, 3);  // stop
  EXPECT_TRUE(SheetOffers(sheet, SHEET_FINISHED));
  EXPECT_FALSE(SheetOffers(sheet, SHEET_NEXT));
  SheetControl<wxTextCtrl>(sheet, kTime)->SetValue("1200");
  sheet.Press(SHEET_FINISHED);
  EXPECT_EQ(sheet.GetReturnCode(), SHEET_FINISHED);
  BriefCmd want;
  want.setU8(BC_KIND, BRIEF_STOP).setU32(BC_TIME, 1200);
  const BriefCmd got = sheet.Result();
  EXPECT_EQ(std::vector<uint8_t>(got.b, got.b + BRIEF_CMD_SIZE),
            std::vector<uint8_t>(want.b, want.b + BRIEF_CMD_SIZE));
}

TEST_F(BriefSheetTest, EscapeCancelsTheWizard) {
  CBriefSheet sheet(&Frame(), nullptr, &mission);
  boxes.Unregister();  // the sheet is shown for real
  EXPECT_EQ(SheetEscape(sheet), wxID_CANCEL);
  boxes.Register();
}

TEST_F(BriefSheetTest, TheWavePageChoosesASoundOfTheMissionOrTheCatalogue) {
  CBriefSheet sheet(&Frame(), nullptr, &mission);
  sheet.Show();
  sheet.Press(SHEET_NEXT);
  ASSERT_EQ(sheet.Current()->Title(), "Wave");
  auto* tree = SheetControl<wxTreeCtrl>(sheet, kTree);
  ASSERT_NE(tree, nullptr);
  // The mission's folder first, then the catalogue's groups; folders and slots are no sounds.
  const std::vector<std::string> top = roots(tree);
  ASSERT_GT(top.size(), 1u);
  EXPECT_EQ(top[0], "Mission sounds");
  EXPECT_FALSE(SheetOffers(sheet, SHEET_FINISHED));
  tree->SelectItem(findText(tree, tree->GetRootItem(), "Mission sounds"));
  EXPECT_EQ(chosen(sheet), "");
  EXPECT_FALSE(SheetOffers(sheet, SHEET_FINISHED));
  const wxTreeItemId sound = findText(tree, tree->GetRootItem(), "BUBBLES");
  ASSERT_TRUE(sound.IsOk());
  tree->SelectItem(sound);
  EXPECT_EQ(chosen(sheet), "BUBBLES");
  EXPECT_TRUE(SheetOffers(sheet, SHEET_BACK));
  EXPECT_TRUE(SheetOffers(sheet, SHEET_FINISHED));
  wxTreeItemIdValue cookie;
  tree->Expand(tree->GetNextSibling(tree->GetFirstChild(tree->GetRootItem(), cookie)));
  SheetSnapshot(&sheet, "kvedit_sheet_brief_wave");
  sheet.Press(SHEET_FINISHED);
  EXPECT_EQ(sheet.Result().Kind(), BRIEF_WAVE);
  EXPECT_EQ(sheet.Result().text(BC_WAVE_SOUND), "BUBBLES");
}

// A stored sound is selected; one the tree does not hold is reported, marks the page, and stays
// the command's sound unless the user chooses another.
TEST_F(BriefSheetTest, AStoredSoundIsSelectedOrReportedAndKept) {
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"BUBBLES", true}, {"GONE_WAVE", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BriefCmd cmd;
    cmd.setU8(BC_KIND, BRIEF_WAVE).setU32(BC_TIME, 30).setU32(BC_WAVE_VALUE, 7)
        .setText(BC_WAVE_SOUND, c.name);
    boxes.messages.clear();
    CBriefSheet sheet(&Frame(), &cmd, &mission);
    const std::string missing = ErrorReportText({46, 0, 0, c.name, 0});
    EXPECT_EQ(!boxes.messages.empty() && boxes.messages.back() == missing, !c.found);
    EXPECT_EQ(sheet.FindWindow(wxID_APPLY)->IsEnabled(), !c.found);
    sheet.SelectPage(1);
    EXPECT_EQ(selectedText(SheetControl<wxTreeCtrl>(sheet, kTree)), c.found ? c.name : "");
    EXPECT_EQ(chosen(sheet), c.name);
    sheet.Show();
    sheet.Press(wxID_OK);
    EXPECT_EQ(sheet.GetReturnCode(), SHEET_OK);
    EXPECT_EQ(sheet.Result().text(BC_WAVE_SOUND), c.name);
    EXPECT_EQ(sheet.Result().u32(BC_WAVE_VALUE), 7u);  // no control: passes through
  }
}

TEST_F(BriefSheetTest, TheTextPageOffersTheCountsThatFitAndTheChecks) {
  giveLines(10);
  BriefCmd cmd;
  cmd.setU8(BC_KIND, BRIEF_TEXT).setU32(BC_TIME, 40).setU32(BC_TXT_FIRST, 7)
      .setU32(BC_TXT_COUNT, 5).setU8(BC_TXT_CHECK2, 1);
  CBriefSheet sheet(&Frame(), &cmd, &mission);
  EXPECT_EQ(SheetTabs(sheet), (std::vector<std::string>{"Command", "Text"}));
  sheet.SelectPage(1);
  auto* counts = SheetControl<wxChoice>(sheet, 26430);
  EXPECT_EQ(counts->GetCount(), 3u);
  EXPECT_EQ(counts->GetSelection(), 0);  // a count past the lines gives way to 1
  EXPECT_EQ(SheetControl<wxTextCtrl>(sheet, 26505)->GetValue(), "Line 7\n");
  // Check 2 follows check 1, which is clear.
  EXPECT_FALSE(SheetControl<wxCheckBox>(sheet, 26458)->IsEnabled());
  EXPECT_FALSE(SheetControl<wxCheckBox>(sheet, 26458)->GetValue());
  SheetTick(sheet, 26466, true);
  EXPECT_TRUE(SheetControl<wxCheckBox>(sheet, 26458)->IsEnabled());
  SheetTick(sheet, 26458, true);
  SheetChoose(sheet, 26429, 4);
  SheetChoose(sheet, 26430, 2);
  sheet.Show();
  SheetSnapshot(&sheet, "kvedit_sheet_brief_text");
  sheet.Press(wxID_OK);
  const BriefCmd got = sheet.Result();
  EXPECT_EQ(got.u32(BC_TXT_FIRST), 4u);
  EXPECT_EQ(got.u32(BC_TXT_COUNT), 3u);
  EXPECT_EQ(got.u8(BC_TXT_CHECK1), 1);
  EXPECT_EQ(got.u8(BC_TXT_CHECK2), 1);
}

// A new text finishes on a first line: without a text list there is none to choose.
TEST_F(BriefSheetTest, ANewTextFinishesOnlyWithAFirstLine) {
  for (int lines : {0, 3}) {
    SCOPED_TRACE(lines);
    giveLines(lines);
    CBriefSheet sheet(&Frame(), nullptr, &mission);
    sheet.Show();
    SheetChoose(sheet, kKind, 1);
    sheet.Press(SHEET_NEXT);
    ASSERT_EQ(sheet.Current()->Title(), "Text");
    EXPECT_EQ(SheetOffers(sheet, SHEET_FINISHED), lines > 0);
    if (lines == 0) continue;
    SheetChoose(sheet, 26429, 1);
    EXPECT_EQ(SheetControl<wxChoice>(sheet, 26430)->GetCount(), 2u);
    sheet.Press(SHEET_FINISHED);
    EXPECT_EQ(sheet.Result().Kind(), BRIEF_TEXT);
    EXPECT_EQ(sheet.Result().u32(BC_TXT_FIRST), 1u);
    EXPECT_EQ(sheet.Result().u32(BC_TXT_COUNT), 1u);
  }
}

// What the animation tree selects for a stored command: templates by code and side, faces and
// sprites by name.
TEST_F(BriefSheetTest, TheAnimationPageSelectsTheStoredTemplateOrName) {
  struct Case {
    uint32_t code;
    uint8_t side;
    const char* sprite;
    std::string item;  // the selected item's text
  } cases[] = {{0, 0, "BOFACE2", "BOFACE2"},
               {0, 0, "TANK", "TANK"},
               {1, 1, "", BriefObjectName(1, 1)},                 // a boat of side 1
               {52, 2, "", BriefObjectName(52, 2)},               // a building of side 2
               {420, 254, "", BriefObjectName(254, 1)},    // the container (first side's)
               {370, 2, "", ""},                                  // the second artefact
               {90, 0, "", ""}};                                  // the first resource field
  std::string artefact, resource;
  GetObjectKindText(370, 370, 2, artefact);
  GetObjectKindText(90, 221, 0, resource);
  cases[5].item = artefact;
  cases[6].item = resource;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    BriefCmd cmd;
    cmd.setU8(BC_KIND, BRIEF_ANI).setU32(BC_ANI_CODE, c.code).setU8(BC_ANI_SIDE, c.side)
        .setText(BC_ANI_SPRITE, c.sprite);
    boxes.messages.clear();
    CBriefSheet sheet(&Frame(), &cmd, &mission);
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_FALSE(sheet.FindWindow(wxID_APPLY)->IsEnabled());
    sheet.SelectPage(1);
    auto* tree = SheetControl<wxTreeCtrl>(sheet, kTree);
    EXPECT_EQ(selectedText(tree), wxString::FromUTF8(c.item));
    EXPECT_EQ(chosen(sheet), c.item);
    if (c.code == 1) {
      // From the top: the sprites, the faces, the sides, the object templates, the specials.
      std::vector<std::string> top = roots(tree);
      ASSERT_EQ(top.size(), 7u);
      top.resize(5);
      EXPECT_EQ(top, (std::vector<std::string>{"Mission sprites", "Faces", "First side templates",
                                               "Second side templates", "Third side templates"}));
      sheet.Show();
      SheetSnapshot(&sheet, "kvedit_sheet_brief_animation");
    }
    sheet.Show();
    sheet.Press(wxID_OK);
    EXPECT_EQ(sheet.Result().u32(BC_ANI_CODE), c.code);
    EXPECT_EQ(sheet.Result().u8(BC_ANI_SIDE), c.side);
    EXPECT_EQ(sheet.Result().text(BC_ANI_SPRITE), c.sprite);
  }
}

// Choosing replaces the whole animation: a template clears the name, a name the template; a
// folder is no choice.
TEST_F(BriefSheetTest, ChoosingATemplateClearsTheSpriteName) {
  BriefCmd cmd;
  cmd.setU8(BC_KIND, BRIEF_ANI).setU32(BC_TIME, 8).setText(BC_ANI_SPRITE, "BOFACE2");
  CBriefSheet sheet(&Frame(), &cmd, &mission);
  sheet.SelectPage(1);
  auto* tree = SheetControl<wxTreeCtrl>(sheet, kTree);
  tree->SelectItem(findText(tree, tree->GetRootItem(), "Third side templates"));
  EXPECT_EQ(chosen(sheet), "BOFACE2");
  EXPECT_FALSE(sheet.FindWindow(wxID_APPLY)->IsEnabled());
  const std::string boat = BriefObjectName(25, 3);
  tree->SelectItem(findText(tree, findText(tree, tree->GetRootItem(), "Third side templates"),
                            wxString::FromUTF8(boat)));
  EXPECT_EQ(chosen(sheet), boat);
  EXPECT_TRUE(sheet.FindWindow(wxID_APPLY)->IsEnabled());
  sheet.Show();
  sheet.Press(wxID_OK);
  BriefCmd want;
  want.setU8(BC_KIND, BRIEF_ANI).setU32(BC_TIME, 8).setU32(BC_ANI_CODE, 25).setU8(BC_ANI_SIDE, 3);
  const BriefCmd got = sheet.Result();
  EXPECT_EQ(std::vector<uint8_t>(got.b, got.b + BRIEF_CMD_SIZE),
            std::vector<uint8_t>(want.b, want.b + BRIEF_CMD_SIZE));
}

// A stored animation the tree does not hold is reported and kept unless another is chosen.
TEST_F(BriefSheetTest, AMissingAnimationIsReportedAndKept) {
  BriefCmd cmd;
  cmd.setU8(BC_KIND, BRIEF_ANI).setText(BC_ANI_SPRITE, "OLD_SPRITE");
  CBriefSheet sheet(&Frame(), &cmd, &mission);
  EXPECT_EQ(boxes.messages.back(), ErrorReportText({47, 0, 0, "OLD_SPRITE", 0}));
  EXPECT_TRUE(sheet.FindWindow(wxID_APPLY)->IsEnabled());
  sheet.Show();
  SheetSnapshot(&sheet, "kvedit_sheet_brief_edit");
  sheet.Press(wxID_OK);
  EXPECT_EQ(sheet.Result().text(BC_ANI_SPRITE), "OLD_SPRITE");
}

TEST_F(BriefSheetTest, ANewAnimationFinishesOnceSomethingIsChosen) {
  CBriefSheet sheet(&Frame(), nullptr, &mission);
  sheet.Show();
  SheetChoose(sheet, kKind, 2);
  sheet.Press(SHEET_NEXT);
  ASSERT_EQ(sheet.Current()->Title(), "Animation");
  EXPECT_FALSE(SheetOffers(sheet, SHEET_FINISHED));
  auto* tree = SheetControl<wxTreeCtrl>(sheet, kTree);
  tree->SelectItem(findText(tree, tree->GetRootItem(), "TANK"));
  EXPECT_TRUE(SheetOffers(sheet, SHEET_FINISHED));
  sheet.Press(SHEET_FINISHED);
  EXPECT_EQ(sheet.Result().Kind(), BRIEF_ANI);
  EXPECT_EQ(sheet.Result().text(BC_ANI_SPRITE), "TANK");
  EXPECT_EQ(sheet.Result().u32(BC_ANI_CODE), 0u);
}

}  // namespace
