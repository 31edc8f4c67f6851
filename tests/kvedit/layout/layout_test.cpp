// The window layout between runs: the mission and script windows open at exit with a workspace
// come back at the next start in their stacking order, the last active one on top.
#include <gtest/gtest.h>

#include <wx/docmdi.h>

#include <filesystem>

#include "editor/doc/editdoc.h"
#include "editor/doc/wsfile.h"
#include "editor/doc/wstree.h"
#include "editor/shell/profile.h"
#include "kvedit/missiondoc.h"
#include "kvedit/treebar.h"
#include "kvedit/txtdoc.h"
#include "platform/settings.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::App;

class LayoutTest : public kvedtest::EditorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    edtest::WriteMissionTextureSet(sample.game + "/SYSTEM", "TEXSET");
    const std::string custom = sample.game + "/CUSTOM/";
    std::vector<CSaveItem> items;
    for (const char* name : {"north", "east", "south"}) {
      const std::string path = custom + name + ".nvd";
      CEditDoc core;
      core.SetAutoDelete(false);
      ASSERT_TRUE(core.OnNewDocument(edtest::NewMission(16, 16)));
      ASSERT_TRUE(core.OnSaveDocument(path));
      missions.push_back(path);
      items.push_back({1, static_cast<uint32_t>(items.size() + 2), WS_FILE, path, {}});
    }
    script = custom + "raid.stg";
    kvtest::writeFile(script, kvtest::StrategyScript("Raid", 1));
    items.push_back({1, static_cast<uint32_t>(items.size() + 2), WS_SCRIPT, script, {}});
    workspace = custom + "layout.wrs";
    const std::vector<unsigned char> bytes = WsFileWrite(items);
    ASSERT_EQ(WriteWholeFile(workspace.c_str(), bytes.data(), bytes.size()), 0);
  }
  void TearDown() override {
    if (App().DocManager() != nullptr) {
      for (wxDocument* doc : App().DocManager()->GetDocumentsVector()) doc->Modify(false);
      App().DocManager()->CloseDocuments(true);
    }
    kvedtest::EditorTest::TearDown();
  }
  CWorkspaceTree& Tree() { return *Frame().TreeBar()->Model(); }
  // Runs the tree's command on its item named `path`.
  void TreeCommand(int id, const std::string& path) {
    const WsItem item = Tree().FindItemByName(path);
    ASSERT_NE(item, WS_NONE) << path;
    Tree().Execute(id, item);
    GuiPump(2);
  }
  static std::string PathOf(wxMDIChildFrame* child) {
    auto* frame = dynamic_cast<wxDocMDIChildFrame*>(child);
    wxDocument* doc = frame ? frame->GetDocument() : nullptr;
    if (auto* m = dynamic_cast<CMissionDocument*>(doc)) return m->Model()->PathName();
    if (auto* t = dynamic_cast<CTxtDocument*>(doc)) return t->GetFilename().utf8_string();
    return "?";
  }
  wxMDIChildFrame* ChildOf(const std::string& path) {
    for (wxMDIChildFrame* child : Frame().WindowStack().TopFirst())
      if (PathOf(child) == path) return child;
    return nullptr;
  }
  std::vector<std::string> StackTopFirst() {
    std::vector<std::string> out;
    for (wxMDIChildFrame* child : Frame().WindowStack().TopFirst()) out.push_back(PathOf(child));
    return out;
  }
  // The document windows in the order they were made (the tabs' order).
  std::vector<std::string> Children() {
    std::vector<std::string> out;
    for (wxWindow* w : Frame().GetClientWindow()->GetChildren())
      if (auto* child = dynamic_cast<wxMDIChildFrame*>(w)) out.push_back(PathOf(child));
    return out;
  }

  std::vector<std::string> missions;
  std::string script;
  std::string workspace;
};

TEST_F(LayoutTest, WindowsOpenAtExitWithAWorkspaceComeBackInOrderTheLastActiveOnTop) {
  bool opened = false;
  App().OpenDocumentFile(workspace, &opened);
  ASSERT_TRUE(opened);
  GuiPump(2);
  for (const std::string& m : missions) TreeCommand(27104, m);
  TreeCommand(27181, script);
  ASSERT_EQ(Children().size(), 4u);
  // Brought forward in this order: the first mission, the script, the last mission.
  for (const std::string& path : {missions[0], script, missions[2]}) {
    wxMDIChildFrame* child = ChildOf(path);
    ASSERT_NE(child, nullptr) << path;
    child->Activate();
    GuiPump(2);
  }
  const std::vector<std::string> before = StackTopFirst();
  ASSERT_EQ(before, (std::vector<std::string>{missions[2], script, missions[0], missions[1]}));

  // Exit through the main window, as the user does; the program's exit writes the profile.
  Frame().Close(true);
  EXPECT_EQ(App().Config().DocsOpenAtExit, 1);
  ASSERT_EQ(App().WriteProfile(), 0);
  App().Stop();
  GuiPump(3);
  std::vector<uint8_t> block;
  ASSERT_TRUE(ReadWindowsConfig(kv::settingsStore(), &block));
  EXPECT_EQ(block.size(), 4 * WindowsConfigRec::kSize);

  // The next start reopens the workspace (the last file) and the windows from the bottom up.
  ASSERT_TRUE(Start());
  EXPECT_TRUE(App().IsWorkspaceOpen());
  GuiPump(3);
  EXPECT_EQ(StackTopFirst(), before);
  EXPECT_EQ(Children(), (std::vector<std::string>{missions[1], missions[0], script, missions[2]}));
  ASSERT_NE(Frame().GetActiveChild(), nullptr);
  EXPECT_EQ(PathOf(Frame().GetActiveChild()), missions[2]);
  for (wxWindow* w : Frame().GetClientWindow()->GetChildren()) {
    if (auto* child = dynamic_cast<wxMDIChildFrame*>(w)) {
      EXPECT_TRUE(child->IsMaximized());
    }
  }
  GuiSnapshot(&Frame(), "kvedit_layout_restored");
}

}  // namespace
