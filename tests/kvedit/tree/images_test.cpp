// The workspace tree's icon list: built from the Editor database, failing without a series, and
// the decoration pictures of the open mission replaced by the next mission's.
#include <gtest/gtest.h>

#include "editor/records/defobj.h"
#include "kvedit/images.h"
#include "lib/rdb/rdb.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/mediacache/records.h"

namespace {

using kvedtest::App;
using kvedtest::EditorTest;

// A mission database holding `frames` decoration pictures.
std::string missionWithDecoration(const kvtest::TempDir& dir, const char* name, int frames) {
  // Builds a mission database file in the temporary folder: one sequence record, "ED_ALGA_IMG00",
  // and one 16 by 16 sprite per frame.
  const std::string path = dir.file(name);
  RdbPtr db = cRdb32::New(path.c_str(), RDB_CREATE);
  const mctest::Bytes seq = mctest::ssprRecord("ALGA", 2, 1, frames);
  db->RecPut(M_SSPR, "ED_ALGA_IMG00", seq.data(), seq.size(), nullptr, 0);
  // Frames count from 1, named "ALGA0" plus the number: three frames give ALGA01, ALGA02 and
  // ALGA03.
  for (int f = 1; f <= frames; ++f) {
    const mctest::Bytes s = mctest::sprite(16, 16, 20 + f);
    const mctest::Params p{16, 16, 0, 0, 0, 0};
    const std::string frame = "ALGA0" + std::to_string(f);
    db->RecPut(M_SPR, frame.c_str(), s.data(), s.size(), p.v, 0);
  }
  // The database is closed before its path is handed back, to be opened again for reading.
  db->Close();
  return path;
}

TEST_F(EditorTest, TheIconListHoldsTheFixedPicturesThenOneMissionsDecoration) {
  ASSERT_TRUE(Start());
  CEditorImageList* images = App().Images();
  ASSERT_NE(images, nullptr);
  // With no mission loaded, the list holds only the fixed pictures.
  EXPECT_EQ(images->Count(), CEditorImageList::kFixedImages);
  kvtest::TempDir dir;
  RdbPtr first = cRdb32::New(missionWithDecoration(dir, "first", 3).c_str(), RDB_READ);
  RdbPtr second = cRdb32::New(missionWithDecoration(dir, "second", 2).c_str(), RDB_READ);
  // Each load replaces the previous mission's decoration rather than adding to it. Three frames
  // give fixed plus 3, and the next mission's two give fixed plus 2, not plus 5.
  EXPECT_TRUE(images->LoadAlgaImages(first.get()));
  EXPECT_EQ(images->Count(), CEditorImageList::kFixedImages + 3);
  EXPECT_TRUE(images->LoadAlgaImages(second.get()));
  EXPECT_EQ(images->Count(), CEditorImageList::kFixedImages + 2);
  // A database without decoration leaves none.
  EXPECT_FALSE(images->LoadAlgaImages(App().DbInter()));
  EXPECT_EQ(images->Count(), CEditorImageList::kFixedImages);
  // Sprites keep their colours, white is see-through: a player's flag shows its player's red.
  const wxBitmap flag = images->List()->GetBitmap(4);
  ASSERT_TRUE(flag.IsOk());
  const wxImage picture = flag.ConvertToImage();
  // Picture 4's pixel at (8, 4) reads full red with no green.
  EXPECT_EQ(picture.GetRed(8, 4), 255);
  EXPECT_EQ(picture.GetGreen(8, 4), 0);
  // The see-through white shows up as a mask or as alpha.
  EXPECT_TRUE(picture.HasMask() || picture.HasAlpha());
}

TEST_F(EditorTest, ASpriteAsABitmapOverTheEditorsPalette) {
  ASSERT_TRUE(Start());
  // The editor database is passed for both arguments. The sprite comes back as a 16 by 16 picture
  // of 8-bit palette indices.
  DibPtr flag = LoadSpriteDib("LIST_PLAYER", App().DbEditor(), App().DbEditor());
  ASSERT_TRUE(flag);
  EXPECT_EQ(dibWidth(flag.get()), 16);
  EXPECT_EQ(dibRows(flag.get()), 16);
  EXPECT_EQ(imgGetPixel8(flag.get(), 0, 0), 0);  // the background
  EXPECT_NE(imgGetPixel8(flag.get(), 6, 4), 0);  // the flag
  // Palette entries are 4 bytes each. Entry 255's first three bytes sum to 765, so each is 255.
  const unsigned char* white = dibColors(flag.get()) + 4 * 255;
  EXPECT_EQ(white[0] + white[1] + white[2], 3 * 255);
  // An unknown sprite name gives an empty pointer.
  EXPECT_FALSE(LoadSpriteDib("NO_SUCH", App().DbEditor(), App().DbEditor()));
}

TEST_F(EditorTest, AnEditorDatabaseWithoutSpecialObjectsCannotStart) {
  {
    RdbPtr db = cRdb32::New((sample.game + "/DATA/Editor").c_str(), RDB_WRITE);
    ASSERT_TRUE(db);
    db->RecDel(M_SSPR, "SPOBJ");
    db->Close();
  }
  // The start's one error box is answered OK, and its text and title are kept.
  GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
  EXPECT_FALSE(App().Start({}));
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0], "The icons of the workspace tree cannot be loaded.");
  EXPECT_EQ(answers.titles[0], "KvEdit error");
}

}  // namespace
