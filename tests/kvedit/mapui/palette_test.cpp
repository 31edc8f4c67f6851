// The resource palette in the workspace tree bar: under an open mission, a folder with the two
// kinds of resource field, texts and pictures as the palette's table gives them, each handing the
// placing tools its template's record at the level bar's level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/doc/wstree.h"
#include "editor/records/defobj.h"
#include "editor/view/respalette.h"
#include "kvedit/mainframe.h"
#include "kvedit/treebar.h"
#include "kvedit/wstreectrl.h"
#include "tests/kvedit/support/fakemission.h"
#include "tests/kvedit/support/wsitems.h"

namespace {

using kvedtest::FakeMissions;

class PaletteTest : public kvedtest::MissionTest {
 protected:
  CWorkspaceTree& Model() { return *Frame().TreeBar()->Model(); }
  CWorkspaceTreeCtrl& Ctrl() { return *Frame().TreeBar()->Tree(); }
};

TEST_F(PaletteTest, TheResourcePaletteShowsUnderAnOpenMission) {
  missions = std::make_unique<FakeMissions>();
  missions->Open("/game/CUSTOM/reef.nvd");
  Frame().TreeAddFile("/game/CUSTOM/reef.nvd");
  const std::vector<WsItem> items = kvedtest::FindAllItems(Model(), WS_OBJECT_T);
  const auto table = ResourcePalette();
  ASSERT_EQ(items.size(), table.size());
  // The folder, then its entries under it, in the table's order.
  const wxTreeItemId folder = Ctrl().ItemOf(items[0]);
  ASSERT_TRUE(folder.IsOk());
  EXPECT_EQ(Ctrl().GetChildrenCount(folder, false), table.size() - 1);
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    const wxTreeItemId id = Ctrl().ItemOf(items[i]);
    ASSERT_TRUE(id.IsOk());
    EXPECT_EQ(Ctrl().GetItemImage(id), table[i].image);
    const std::string text = Ctrl().GetItemText(id).utf8_string();
    ASSERT_FALSE(text.empty());
    // A capital first letter, the rest lower case, no line breaks.
    EXPECT_TRUE(text[0] < 'a' || text[0] > 'z') << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    for (size_t k = 1; k < text.size(); ++k) EXPECT_FALSE(text[k] >= 'A' && text[k] <= 'Z') << text;
    if (i == 0) {
      EXPECT_TRUE(Model().TemplateRecord(items[i]).Empty());
      continue;
    }
    EXPECT_EQ(Ctrl().GetItemParent(id), folder);
    const ObjRecord r = Model().TemplateRecord(items[i]);
    int cls = 0, sub = 0;
    const ObjRecord expected = GetPaletteRecord(table[i].key, Frame().GetLevel(), &cls, &sub);
    EXPECT_EQ(r.ClassCode(), OBJ_CLASS_RESOURCE);
    EXPECT_EQ(std::vector<uint8_t>(r.Data(), r.Data() + r.Size()),
              std::vector<uint8_t>(expected.Data(), expected.Data() + expected.Size()));
  }
  Ctrl().Expand(folder);
  Ctrl().EnsureVisible(Ctrl().ItemOf(items.back()));
  GuiPump(2);
  GuiSnapshot(Frame().TreeBar(), "kvedit_tree_resource_palette");
}

}  // namespace
