// What a name typed in a dialog that writes a file becomes, and when the user is asked before a
// file is replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/shell/openroute.h"
#include "tests/editor/support/editortest.h"
#include "tests/support/testutil.h"

namespace {

class SaveNames : public kvtest::EditorTest<NullFrameSink> {
 protected:
  void SetUp() override {
    kvtest::EditorTest<NullFrameSink>::SetUp();
    std::filesystem::create_directory(dir.file("Maps"));
    for (const char* name : {"other.nvd", "other.nvx", "newone.NVD", "newone.NVX", "lone.NVX",
                             "notes.txt", "reef.v2", "Both.txt", "BOTH.TXT", "Maps/gmap0.bmp"})
      kvtest::writeFile(dir.file(name), name);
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

// A name as typed, beside the files of SetUp, for a mission (a pair) and for any other file: the
// path written, as on disk, and the file named in the question (none: no question). Every
// replaced file is found as the write finds it: the exact name first, then ignoring case.
TEST_F(SaveNames, TypedNamesBesideTheFilesOnDisk) {
  const struct {
    bool mission;
    const char* typed;
    const char* path;  // under the folder
    const char* replaces;
  } rows[] = {
      {true, "other", "other.nvd", "other.nvd"},
      {true, "OTHER.NVD", "other.nvd", "other.nvd"},
      // The index's name stands for its pair.
      {true, "OTHER.NVX", "other.nvd", "other.nvd"},
      {true, "NewOne", "newone.NVD", "newone.NVD"},
      // A pair whose data heap is gone still has an index to lose; the pair keeps its name.
      {true, "LONE", "lone.NVD", "lone.NVX"},
      // Names that only begin like a file there, or keep another extension.
      {true, "notes", "notes.NVD", ""},
      {true, "reef.v2", "reef.v2.NVD", ""},
      {true, "othe", "othe.NVD", ""},
      {true, "fresh.nvd", "fresh.NVD", ""},
      {true, "maps/new", "Maps/new.NVD", ""},
      {false, "notes.txt", "notes.txt", "notes.txt"},
      {false, "NOTES.TXT", "notes.txt", "notes.txt"},
      {false, "notes", "notes", ""},
      // Of two names in either case the exact one is the file written.
      {false, "BOTH.TXT", "BOTH.TXT", "BOTH.TXT"},
      {false, "Both.txt", "Both.txt", "Both.txt"},
      {false, "MAPS/GMAP0.BMP", "Maps/gmap0.bmp", "gmap0.bmp"},
      {false, "maps/gmap1.bmp", "Maps/gmap1.bmp", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.typed);
    const std::string typed = dir.file(r.typed);
    const SaveName got = r.mission ? MissionSaveNameOnDisk(typed) : PlainSaveNameOnDisk(typed);
    EXPECT_EQ(got.path, dir.file(r.path));
    EXPECT_EQ(got.replaces, r.replaces);
  }
  for (auto name : {MissionSaveNameOnDisk, PlainSaveNameOnDisk}) {
    EXPECT_EQ(name("").path, "");
    EXPECT_EQ(name("").replaces, "");
  }
}

// Typing a name that is there asks, naming the file as it is on disk; No shows the dialog again
// with the name typed, a free name is taken without a question, Yes takes the file on disk.
TEST_F(SaveNames, AFileThatIsThereIsAskedAboutAndNoShowsTheDialogAgain) {
  const struct {
    std::function<SaveName(std::string_view)> name;
    const char* typed;
    const char* free;
    const char* freePath;
    const char* onDisk;
  } rows[] = {
      {MissionSaveNameOnDisk, "OTHER", "fresh", "fresh.NVD", "other.nvd"},
      {PlainSaveNameOnDisk, "NOTES.TXT", "fresh.txt", "fresh.txt", "notes.txt"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.typed);
    given.clear();
    ui.asked.clear();
    ui.files = {dir.file(r.typed), dir.file(r.free)};
    ui.answers = {Ui::No};
    EXPECT_EQ(choose(r.name), dir.file(r.freePath));
    ASSERT_EQ(ui.asked.size(), 1u);
    EXPECT_EQ(ui.asked[0], std::string(r.onDisk) + " already exists. Replace it?");
    EXPECT_EQ(given, (std::vector<std::string>{"", dir.file(r.typed)}));

    ui.asked.clear();
    ui.files = {dir.file(r.typed)};
    ui.answers = {Ui::Yes};
    EXPECT_EQ(choose(r.name), dir.file(r.onDisk));
    EXPECT_EQ(ui.asked.size(), 1u);
    // Cancel in the dialog gives nothing.
    EXPECT_EQ(choose(r.name), "");
  }
}

}  // namespace
