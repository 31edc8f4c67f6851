// Shared controls: the picture list's items keep their values, the picture menu's items their
// pictures, and file filters come from document strings.
#include <gtest/gtest.h>

#include "kvedit/controls.h"
#include "kvedit/images.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::App;
using kvedtest::EditorTest;

// The combo hands back each added item's index in turn. An index past its items, here 2 after two,
// reads as value 0. The item with picture index 4 and the image flag has a bitmap.
TEST_F(EditorTest, PictureListsAndMenusKeepTheirItems) {
  ASSERT_TRUE(Start());
  CImageCombo combo(&Frame(), wxID_ANY, App().Images()->List());
  // A picture index of -1 goes with the text-only flag.
  EXPECT_EQ(combo.AddItem({CImageCombo::kText | CImageCombo::kImage, "Red flag", 4, 1001}), 0);
  EXPECT_EQ(combo.AddItem({CImageCombo::kText, "No picture", -1, 1002}), 1);
  EXPECT_EQ(combo.GetItemValue(0), 1001);
  EXPECT_EQ(combo.GetItemValue(1), 1002);
  EXPECT_EQ(combo.GetItemValue(2), 0);
  EXPECT_TRUE(combo.GetItemBitmap(0).IsOk());

  // An item given a bitmap shows it, one given null has none, and both count as menu items.
  CImageMenu menu;
  menu.CreateImageList(16, 16);
  const wxBitmap flag = App().Images()->List()->GetBitmap(5);
  EXPECT_TRUE(menu.AddItem("Player 2", 2001, &flag, *wxWHITE)->GetBitmap().IsOk());
  EXPECT_FALSE(menu.AddItem("None", 2002, nullptr, *wxWHITE)->GetBitmap().IsOk());
  EXPECT_EQ(menu.GetMenuItemCount(), 2u);
}

// A document string is split at newlines. The fourth field becomes the description and the fifth
// the pattern, with each ';'-separated extension given a leading '*': ".arb;.stg" becomes
// "*.arb;*.stg". A string already holding '|' passes unchanged, and one field alone gives an empty
// filter.
TEST(FileFilters, DocumentStringsAndWrittenFilters) {
  EXPECT_EQ(MakeFileFilterOf("\nMission\nMission\nMissions (*.nvd)\n.nvd\n"),
            "Missions (*.nvd)|*.nvd");
  EXPECT_EQ(MakeFileFilterOf("\nScript\nScript\nAI scripts\n.arb;.stg\n"), "AI scripts|*.arb;*.stg");
  EXPECT_EQ(MakeFileFilterOf("Text files|*.txt"), "Text files|*.txt");
  EXPECT_EQ(MakeFileFilterOf("Mission"), "");
}

}  // namespace
