// A mission's own AI items in their windows, opened from the tree: typing marks the mission
// modified while loading and a font change do not, the typed text survives a close and reopen,
// the constants form fills and writes the object, a compile error in the item's own text selects
// its line, and the close command acts on the mission, which stays open when the item refuses.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/textctrl.h>

#include "editor/doc/aimanager.h"
#include "editor/doc/editdoc.h"
#include "editor/doc/wstree.h"
#include "editor/records/descriptor.h"
#include "kvedit/aiitemdoc.h"
#include "kvedit/dlg_constants.h"
#include "kvedit/messages.h"
#include "kvedit/missiondoc.h"
#include "kvedit/treebar.h"
#include "kvedit/treeshell.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::App;

class MissionAiTest : public kvedtest::EditorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    edtest::WriteMissionTextureSet(sample.game + "/SYSTEM", "TEXSET");
    // Sides of the AI definitions: slot 1 is a player of the mission, slot 2 is not.
    kvtest::writeFile(sample.game + "/EDITOR/AiScript.dfn",
                      "//@SIDES\nBlue = 1;\nRed = 2;\n//@END\n");
    reef = sample.game + "/CUSTOM/reef.nvd";
    CEditDoc core;
    core.SetAutoDelete(false);
    ASSERT_TRUE(core.OnNewDocument(edtest::NewMission(16, 16)));
    ASSERT_NE(core.Descriptor()->AddPlayer(1, 1, 0, 0, 0, 1, nullptr), nullptr);
    ASSERT_NE(core.AiManager()->CreateNewStrateg("Hold the reef", 1, 1, "Hold"), nullptr);
    ASSERT_NE(core.AiManager()->CreateArbitr("Judge"), nullptr);
    ASSERT_TRUE(core.OnSaveDocument(reef));
    mission = dynamic_cast<CMissionDocument*>(App().OpenDocumentFile(reef));
    ASSERT_NE(mission, nullptr);
    GuiPump(3);
    // The mission's map view asks the document to fill the tree; until that view is there, the
    // test asks it.
    if (Tree().FindDocItem(mission->Model()) == WS_NONE) {
      mission->Model()->FillTree();
      GuiPump(2);
    }
  }
  void TearDown() override {
    if (auto* manager = static_cast<CEditorDocManager*>(App().DocManager())) {
      for (wxDocument* doc : manager->GetDocumentsVector()) doc->Modify(false);
      manager->CloseAll(true);
    }
    wxTheClipboard->UsePrimarySelection(true);
    wxTheClipboard->Clear();
    wxTheClipboard->UsePrimarySelection(false);
    kvedtest::EditorTest::TearDown();
  }
  CWorkspaceTree& Tree() { return *Frame().TreeBar()->Model(); }
  CAiManager& Ai() { return *mission->Model()->AiManager(); }
  std::vector<WsItem> ItemsOf(int type, WsItem from = WS_NONE) {
    std::vector<WsItem> out;
    for (WsItem c : Tree().Children(from)) {
      if (Tree().Type(c) == type) out.push_back(c);
      for (WsItem d : ItemsOf(type, c)) out.push_back(d);
    }
    return out;
  }
  // Opens the item's window through the tree's command (27073 a strategy, 27151 the arbiter).
  CAiItemDocument* Open(int command, int type) {
    const std::vector<WsItem> items = ItemsOf(type);
    if (items.size() != 1) return nullptr;
    Tree().Execute(command, items[0]);
    GuiPump(2);
    return Find();
  }
  CAiItemDocument* Find() {
    for (wxDocument* d : App().DocManager()->GetDocumentsVector())
      if (auto* doc = dynamic_cast<CAiItemDocument*>(d)) return doc;
    return nullptr;
  }
  bool MissionOpen() {
    for (wxDocument* d : App().DocManager()->GetDocumentsVector())
      if (d == mission) return true;
    return false;
  }
  void Send(wxView* view, int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    view->ProcessEvent(command);
    GuiPump(3);
  }

  std::string reef;
  CMissionDocument* mission = nullptr;
};

TEST_F(MissionAiTest, TypingMarksTheMissionAndTheTextSurvivesCloseAndReopen) {
  const struct {
    const char* what;
    int command;
    int type;
    bool strategy;
  } cases[] = {{"strategy", 27073, WS_STRATEGY, true}, {"arbiter", 27151, WS_ARBITER, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CAiItemDocument* doc = Open(c.command, c.type);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Open(c.command, c.type), doc);  // the open window is brought forward
    // The tree's shell knows the open mission (its compile commands and pick tree need it).
    EXPECT_EQ(Frame().TreeBar()->Shell()->OpenMissions(),
              std::vector<IMission*>{mission->Model()});
    CAiConstForm* form = doc->View()->Form();
    ASSERT_NE(form, nullptr);
    // An arbiter's form has only the name.
    EXPECT_EQ(form->ShortNameBox() != nullptr, c.strategy);
    EXPECT_EQ(form->NameBox()->GetValue(), c.strategy ? "Hold the reef" : "Judge");
    EXPECT_NE(doc->GetTitle().Find(c.strategy ? "Hold the reef" : "Judge"), wxNOT_FOUND);

    // Loading and a font change leave the mission as it was.
    KvMessage font(KV_FONTCHANGED);
    doc->View()->ProcessEvent(font);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(mission->IsModified());

    const std::string typed = std::string("OpenEvents(\"") + c.what + "\")\n" +
                              std::string(5000, ' ') + "\nCloseEvents()\n";
    doc->View()->Text()->AddText(wxString::FromUTF8(typed));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(mission->IsModified());
    EXPECT_EQ(mission->GetTitle(), "[reef*] ");
    GuiSnapshot(doc->View()->GetFrame(), std::string("kvedit_mission_ai_") + c.what);

    Send(doc->View(), wxID_SAVE);  // acts on the mission: it is saved with the item
    EXPECT_FALSE(mission->IsModified());
    EXPECT_FALSE(doc->IsModified());
    App().DocManager()->CloseDocument(doc, true);
    GuiPump(2);
    ASSERT_EQ(Find(), nullptr);

    doc = Open(c.command, c.type);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->View()->TextUtf8(), typed);
    EXPECT_FALSE(mission->IsModified());
    App().DocManager()->CloseDocument(doc, true);
    GuiPump(2);
  }
}

TEST_F(MissionAiTest, TheFormShowsTheSidesAndWritesTheConstantsTheTreeRenamesItsItem) {
  CAiItemDocument* doc = Open(27073, WS_STRATEGY);
  ASSERT_NE(doc, nullptr);
  CAiConstForm* form = doc->View()->Form();
  ASSERT_NE(form, nullptr);
  // The player slot of the first side is used in the mission; a new strategy's side (255) is
  // none of them, so the first is chosen.
  ASSERT_EQ(form->SideBox()->GetCount(), 2u);
  EXPECT_EQ(form->SideBox()->GetString(0), "Blue (used)");
  EXPECT_EQ(form->SideBox()->GetString(1), "Red");
  EXPECT_EQ(form->SideBox()->GetSelection(), 0);
  EXPECT_TRUE(form->FlagBox()->GetValue());

  // The boxes hold no more than the object's fields.
  form->ShortNameBox()->SetValue("Shortnamelonger");
  form->NameBox()->SetValue(std::string(80, 'n'));
  EXPECT_EQ(form->ShortNameBox()->GetValue().size(), 11u);
  EXPECT_EQ(form->NameBox()->GetValue().size(), 63u);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(mission->IsModified());
  form->NameBox()->SetValue("Guard the vents");
  form->SideBox()->SetSelection(1);
  form->FlagBox()->SetValue(false);
  GuiSnapshot(doc->View()->GetFrame(), "kvedit_mission_ai_form");
  ASSERT_TRUE(doc->Save());

  const PlrData* strategy = Ai().GetStrategAt(1, 0);
  ASSERT_NE(strategy, nullptr);
  EXPECT_EQ(strategy->name(), "Guard the vents");
  EXPECT_EQ(strategy->shortName(), "Shortnamelo");
  EXPECT_EQ(strategy->sideValue(), 2);
  EXPECT_EQ(strategy->flagByte(), 0);
  // Saved twice, the strategy is still one item of the tree, under its new name.
  ASSERT_TRUE(doc->Save());
  const std::vector<WsItem> items = ItemsOf(WS_STRATEGY);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(Tree().Text(items[0]), "Guard the vents");
  EXPECT_NE(doc->GetTitle().Find("Guard the vents"), wxNOT_FOUND);
}

TEST_F(MissionAiTest, CompileSelectsTheErrorLineOnlyInItsOwnText) {
  CAiItemDocument* doc = Open(27073, WS_STRATEGY);
  ASSERT_NE(doc, nullptr);
  PlrData* strategy = Ai().GetStrategAt(1, 0);
  kvtest::TempDir dir;
  const std::string included = dir.file("bad.inc");
  kvtest::writeFile(included,
                    "OpenEvents(\"E\")\nEvent(1) { NoSuchAction(); }\nCloseEvents()\n");
  const struct {
    const char* what;
    std::string text;
    bool newEvents;
    int selectedLine;  // -1: the selection stays at the start
  } cases[] = {
      {"events", "OpenEvents(\"E\")\nEvent(1) { ActNone(); }\nCloseEvents()\n", true, -1},
      {"error on line 3", "\nOpenEvents(\"E\")\nEvent(1) { NoSuchAction(); }\nCloseEvents()\n",
       false, 2},
      {"error in an included file", "\n\ninclude \"" + included + "\"\n", false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    doc->View()->SetTextQuietly(c.text);
    doc->View()->Text()->SetSelection(0, 0);
    const EventData* old = strategy->events.get();
    GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
    Send(doc->View(), 27209);
    EXPECT_EQ(strategy->events.get() != old, c.newEvents);
    EXPECT_EQ(answers.titles.empty(), c.newEvents);
    if (c.selectedLine >= 0) {
      EXPECT_EQ(doc->View()->Text()->LineFromPosition(doc->View()->Text()->GetSelectionStart()),
                c.selectedLine);
    } else {
      EXPECT_EQ(doc->View()->Text()->GetSelectionStart(), 0);
    }
  }
  // The compiled events were kept: the mission has changed.
  EXPECT_TRUE(mission->IsModified());
}

TEST_F(MissionAiTest, TheCloseCommandActsOnTheMissionWhichStaysWhileTheItemRefuses) {
  CAiItemDocument* doc = Open(27073, WS_STRATEGY);
  ASSERT_NE(doc, nullptr);
  doc->View()->Text()->AddText("// the plan\n");
  // A name of 40 two-byte letters fits the box (63 letters) but not the object's field (63
  // bytes): the item refuses to save, and so the mission refuses to close.
  wxString wide;
  for (int i = 0; i < 40; ++i) wide += wxString::FromUTF8("\xc3\xa9");
  doc->View()->Form()->NameBox()->SetValue(wide);
  {
    GuiModalAnswers answers([](wxDialog*) { return wxID_NO; });
    Send(doc->View(), wxID_CLOSE);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_NE(answers.messages[0].find("63"), std::string::npos) << answers.messages[0];
  }
  EXPECT_TRUE(MissionOpen());
  EXPECT_EQ(Find(), doc);
  EXPECT_EQ(Ai().GetStrategAt(1, 0)->name(), "Hold the reef");

  // With a name that fits, the mission asks; No closes it with its item's window.
  doc->View()->Form()->NameBox()->SetValue("Fits");
  GuiModalAnswers answers([](wxDialog*) { return wxID_NO; });
  Send(doc->View(), wxID_CLOSE);
  EXPECT_EQ(answers.titles.size(), 1u);
  EXPECT_FALSE(MissionOpen());
  EXPECT_EQ(Find(), nullptr);
}

TEST_F(MissionAiTest, ExitWithAnItemWindowOpenClosesTheMissionAndTheWindowOnce) {
  CAiItemDocument* doc = Open(27073, WS_STRATEGY);
  ASSERT_NE(doc, nullptr);
  doc->View()->Text()->AddText("// the plan\n");
  GuiModalAnswers answers([](wxDialog*) { return wxID_NO; });
  Frame().Close(true);
  EXPECT_TRUE(App().DocManager()->GetDocumentsVector().empty());
  App().Stop();
}

TEST_F(MissionAiTest, AStrategyOrArbiterDeletedFromTheTreeTakesItsWindowAlong) {
  const struct {
    const char* what;
    int open, remove, type;
  } cases[] = {{"strategy", 27073, 27072, WS_STRATEGY}, {"arbiter", 27151, 27150, WS_ARBITER}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CAiItemDocument* doc = Open(c.open, c.type);
    ASSERT_NE(doc, nullptr);
    doc->View()->Text()->AddText("// gone with it\n");
    GuiModalAnswers answers([](wxDialog*) { return wxID_YES; });
    Tree().Execute(c.remove, ItemsOf(c.type).at(0));
    GuiPump(2);
    EXPECT_TRUE(ItemsOf(c.type).empty());
    EXPECT_EQ(Find(), nullptr);
  }
  EXPECT_EQ(Ai().Arbiter(), nullptr);
  EXPECT_EQ(Ai().StrategCount(1), 0);
}

}  // namespace
