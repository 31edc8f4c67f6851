// What a name typed in a save dialog becomes, and when the user is asked before a file is
// replaced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/shell/openroute.h"
#include "tests/editor/support/editortest.h"
#include "tests/support/testutil.h"

namespace {

// A mission's name as typed, in a folder holding these files: the pair written, and the file
// named in the question (none: no question).
TEST(SaveName, MissionNamesAndTheFileTheyReplace) {
  const std::vector<std::string> folder = {"other.nvd", "other.nvx", "newone.NVD", "newone.NVX",
                                           "lone.NVX", "notes.txt", "reef.v2"};
  const struct {
    const char* typed;
    const char* path;
    const char* replaces;
  } rows[] = {
      {"/g/CUSTOM/other", "/g/CUSTOM/other.NVD", "other.nvd"},
      {"/g/CUSTOM/other.nvd", "/g/CUSTOM/other.nvd", "other.nvd"},
      {"/g/CUSTOM/OTHER.NVD", "/g/CUSTOM/OTHER.NVD", "other.nvd"},
      {"/g/CUSTOM/newone", "/g/CUSTOM/newone.NVD", "newone.NVD"},
      {"/g/CUSTOM/NewOne", "/g/CUSTOM/NewOne.NVD", "newone.NVD"},
      // The index's name stands for its pair.
      {"/g/CUSTOM/other.nvx", "/g/CUSTOM/other.NVD", "other.nvd"},
      {"/g/CUSTOM/x.NvX", "/g/CUSTOM/x.NVD", ""},
      // A pair whose data heap is gone still has an index to lose.
      {"/g/CUSTOM/lone", "/g/CUSTOM/lone.NVD", "lone.NVX"},
      // Names that only begin like a file there, or keep another extension.
      {"/g/CUSTOM/notes", "/g/CUSTOM/notes.NVD", ""},
      {"/g/CUSTOM/reef.v2", "/g/CUSTOM/reef.v2.NVD", ""},
      {"/g/CUSTOM/othe", "/g/CUSTOM/othe.NVD", ""},
      {"", "", ""},
  };
  for (const auto& r : rows) {
    const SaveName got = MissionSaveName(r.typed, folder);
    EXPECT_EQ(got.path, r.path) << r.typed;
    EXPECT_EQ(got.replaces, r.replaces) << r.typed;
  }
}

class ChooseSave : public kvtest::EditorTest<NullFrameSink> {
 protected:
  void SetUp() override {
    kvtest::EditorTest<NullFrameSink>::SetUp();
    kvtest::writeFile(dir.file("other.nvd"), "d");
    kvtest::writeFile(dir.file("other.nvx"), "x");
  }

  // The dialog as the user fills it in: the names in `ui.files`, one a showing; what it was
  // given each time.
  std::string choose(const std::function<SaveName(std::string_view)>& name) {
    return ChooseSavePath(
        [&](const std::string& before) {
          given.push_back(before);
          return ui.ChooseFile(true, "", "", before);
        },
        name);
  }

  kvtest::TempDir dir;
  std::vector<std::string> given;
};

// Typing a name that is there without its extension asks, naming the file as it is on disk; No
// shows the dialog again with that name, and a free name is taken without a question.
TEST_F(ChooseSave, AMissionThatIsThereIsAskedAboutAndNoShowsTheDialogAgain) {
  ui.files = {dir.file("OTHER"), dir.file("fresh")};
  ui.answers = {Ui::No};
  EXPECT_EQ(choose(MissionSaveNameOnDisk), dir.file("fresh.NVD"));
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_NE(ui.asked[0].find("other.nvd"), std::string::npos) << ui.asked[0];
  EXPECT_EQ(ui.asked[0].find(dir.path()), std::string::npos) << ui.asked[0];
  EXPECT_EQ(given, (std::vector<std::string>{"", dir.file("OTHER")}));

  // Yes takes the name the pair really gets; Cancel in the dialog gives nothing.
  ui.asked.clear();
  ui.files = {dir.file("other.NVX")};
  ui.answers = {Ui::Yes};
  EXPECT_EQ(choose(MissionSaveNameOnDisk), dir.file("other.NVD"));
  EXPECT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(choose(MissionSaveNameOnDisk), "");
}

// A plain file (a text export) is asked about only under its own name: nothing is added to it.
TEST_F(ChooseSave, APlainFileIsAskedAboutUnderTheNameTyped) {
  kvtest::writeFile(dir.file("notes.txt"), "t");
  ui.files = {dir.file("notes"), dir.file("notes.txt")};
  ui.answers = {Ui::Yes};
  EXPECT_EQ(choose(PlainSaveNameOnDisk), dir.file("notes"));
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_EQ(choose(PlainSaveNameOnDisk), dir.file("notes.txt"));
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_NE(ui.asked[0].find("notes.txt"), std::string::npos);
}

}  // namespace
