// The AI database item's window: typing marks the database modified while loading and a font
// change do not, the typed text is kept with the item at its first save and comes back when it is
// opened again, and closing the database closes the window.
#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/filehistory.h>

#include <algorithm>

#include "editor/doc/aidbdoc.h"
#include "editor/doc/wstree.h"
#include "kvedit/aiitemdoc.h"
#include "kvedit/ids.h"
#include "kvedit/messages.h"
#include "kvedit/treebar.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/support/testutil.h"

namespace {

using kvedtest::App;

class AiItemTest : public kvedtest::EditorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    Command(kvid::kOpenAiDb);
    ASSERT_TRUE(App().IsAiDBOpen());
  }
  void TearDown() override {
    for (wxDocument* doc : App().DocManager()->GetDocumentsVector()) doc->Modify(false);
    App().DocManager()->CloseDocuments(true);
    if (App().IsAiDBOpen()) Model().Project()->SetModifiedFlag(false);
    // A selected line is offered as the primary selection; the toolkit keeps that copy until
    // the selection is cleared.
    wxTheClipboard->UsePrimarySelection(true);
    wxTheClipboard->Clear();
    wxTheClipboard->UsePrimarySelection(false);
    kvedtest::EditorTest::TearDown();
  }
  void Command(int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    Frame().GetEventHandler()->ProcessEvent(command);
    GuiPump(2);
  }
  CWorkspaceTree& Model() { return *Frame().TreeBar()->Model(); }
  WsItem FirstItem(WsItem from = WS_NONE) {
    for (WsItem c : Model().Children(from)) {
      if (Model().Type(c) == WS_AIDB_ITEM) return c;
      if (WsItem f = FirstItem(c)) return f;
    }
    return WS_NONE;
  }
  // Opens the item's window as the tree's command does.
  CAiItemDocument* Open(WsItem item) {
    Model().Execute(27266, item);
    GuiPump(2);
    for (wxDocument* d : App().DocManager()->GetDocumentsVector())
      if (auto* doc = dynamic_cast<CAiItemDocument*>(d)) return doc;
    return nullptr;
  }
  size_t OpenCount() {
    size_t n = 0;
    for (wxDocument* d : App().DocManager()->GetDocumentsVector())
      n += dynamic_cast<CAiItemDocument*>(d) != nullptr;
    return n;
  }
};

TEST_F(AiItemTest, TypingMarksTheDatabaseAndTheTextSurvivesCloseAndReopen) {
  const WsItem item = FirstItem();
  ASSERT_NE(item, WS_NONE);
  CAiItemDocument* doc = Open(item);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Open(item), doc);
  EXPECT_EQ(OpenCount(), 1u);
  // A loaded item has no text; loading and a font change change nothing.
  EXPECT_TRUE(doc->View()->TextUtf8().empty());
  KvMessage font(KV_FONTCHANGED);
  doc->View()->ProcessEvent(font);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(Model().Project()->IsModified());
  EXPECT_NE(doc->GetTitle().Find("Raid the harvesters"), wxNOT_FOUND);

  const std::string typed = "EVENTS\n  // hold the line\n" + std::string(5000, 'x') + "\n";
  doc->View()->Text()->AddText(wxString::FromUTF8(typed));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(Model().Project()->IsModified());
  EXPECT_TRUE(doc->GetTitle().EndsWith("*"));
  GuiSnapshot(doc->View()->GetFrame(), "kvedit_ai_item");

  ASSERT_TRUE(doc->Save());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(Model().Project()->IsModified());  // the database writes the item when it is saved
  App().DocManager()->CloseDocument(doc, true);
  GuiPump(2);
  EXPECT_EQ(OpenCount(), 0u);

  doc = Open(item);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->View()->TextUtf8(), typed);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(AiItemTest, CompileKeepsTheEventsOrSelectsTheErrorLineOrRefusesAnotherKind) {
  CAiItemDocument* doc = Open(FirstItem());
  ASSERT_NE(doc, nullptr);
  auto* object = const_cast<PlrData*>(static_cast<const PlrData*>(doc->Model()->Object()));
  const EventData* before = object->events.get();
  struct Case {
    const char* what;
    std::string text;
    bool newEvents;
    int selectedLine;  // -1: the selection stays at the start
    std::string named = {};  // a text the error box must hold
  };
  kvtest::TempDir dir;
  const std::string included = dir.file("bad.inc");
  kvtest::writeFile(included,
                    "OpenEvents(\"E\")\nEvent(1) { NoSuchAction(); }\nCloseEvents()\n");
  const Case cases[] = {
      {"events", "OpenEvents(\"E\")\nEvent(1) { ActNone(); }\nCloseEvents()\n", true, -1},
      {"error on line 2", "OpenEvents(\"E\")\nEvent(1) { NoSuchAction(); }\nCloseEvents()\n",
       false, 1},
      {"a strategy, not events", kvtest::StrategyScript("Other", 1), false, -1},
      // Line 2 of the included file is not line 2 of this text: the caret stays.
      {"error in an included file", "\n\ninclude \"" + included + "\"\n", false, -1, "bad.inc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    doc->View()->SetTextQuietly(c.text);
    doc->View()->Text()->SetSelection(0, 0);
    const EventData* old = object->events.get();
    GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
    wxCommandEvent compile(wxEVT_MENU, 27209);
    doc->View()->ProcessEvent(compile);
    GuiPump(2);
    EXPECT_EQ(object->events.get() != old, c.newEvents);
    EXPECT_EQ(answers.titles.empty(), c.newEvents);  // an error or a refusal is shown
    if (!c.named.empty()) {
      ASSERT_EQ(answers.messages.size(), 1u);
      EXPECT_NE(answers.messages[0].find(c.named), std::string::npos) << answers.messages[0];
    }
    if (c.selectedLine >= 0) {
      EXPECT_EQ(doc->View()->Text()->LineFromPosition(doc->View()->Text()->GetSelectionStart()),
                c.selectedLine);
    } else {
      EXPECT_EQ(doc->View()->Text()->GetSelectionStart(), 0);
    }
  }
  EXPECT_NE(object->events.get(), before);
  EXPECT_FALSE(doc->Compiling());
}

// The window's File > Save saves the database, and its caption loses the database's mark with it;
// the recent files name the database as it is on disk.
TEST_F(AiItemTest, SaveAndCloseCommandsActOnTheDatabase) {
  wxFileHistory* recent = App().DocManager()->GetFileHistory();
  ASSERT_TRUE(recent != nullptr && recent->GetCount() > 0);
  EXPECT_EQ(recent->GetHistoryFile(0).utf8_string(), sample.game + "/SYSTEM/STRATEGS.NVD");
  CAiItemDocument* doc = Open(FirstItem());
  ASSERT_NE(doc, nullptr);
  doc->View()->Text()->AddText("EVENTS\n");
  ASSERT_TRUE(Model().Project()->IsModified());
  EXPECT_NE(doc->GetTitle().Find("<<AI database*>>"), wxNOT_FOUND) << doc->GetTitle();
  wxCommandEvent save(wxEVT_MENU, wxID_SAVE);
  doc->View()->ProcessEvent(save);
  GuiPump(3);
  EXPECT_FALSE(Model().Project()->IsModified());
  EXPECT_FALSE(doc->IsModified());
  for (const wxString& caption : {doc->GetTitle(), doc->View()->GetFrame()->GetLabel()}) {
    EXPECT_NE(caption.Find("<<AI database>>"), wxNOT_FOUND) << caption;
    EXPECT_EQ(caption.Find('*'), wxNOT_FOUND) << caption;
  }

  GuiModalAnswers answers([](wxDialog*) { return wxID_NO; });
  wxCommandEvent close(wxEVT_MENU, wxID_CLOSE);
  doc->View()->ProcessEvent(close);
  GuiPump(3);
  EXPECT_FALSE(App().IsAiDBOpen());
  EXPECT_EQ(OpenCount(), 0u);
}

TEST_F(AiItemTest, ClosingTheDatabaseClosesTheItemWindow) {
  CAiItemDocument* doc = Open(FirstItem());
  ASSERT_NE(doc, nullptr);
  doc->View()->Text()->AddText("EVENTS\n");
  // The database's save question, naming it as the tree does, answered No: nothing is written,
  // the window goes with it.
  GuiModalAnswers answers([](wxDialog*) { return wxID_NO; });
  Command(kvid::kCloseAiDb);
  EXPECT_FALSE(App().IsAiDBOpen());
  EXPECT_EQ(OpenCount(), 0u);
  EXPECT_NE(std::find(answers.messages.begin(), answers.messages.end(),
                      "Save the changes to STRATEGS?"),
            answers.messages.end())
      << testing::PrintToString(answers.messages);
}

}  // namespace
