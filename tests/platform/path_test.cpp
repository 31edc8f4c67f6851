/*
 * Checks how pathResolve maps a path onto a file that exists on disk. The path may use
 * backslashes, any letter case or a drive letter, and the result is the spelling found on disk.
 * The fixture builds a small Maps tree, and each test starts with no drive map hook so drive
 * letters resolve only through the hook that test installs. pathResolveForCreate and fileOpen are
 * checked the same way for files that do not exist yet, where only the folders must be found.
 */
#include "platform/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/settings.h"
#include "tests/support/testutil.h"

namespace {

class PathResolve : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(dir.file("Maps").c_str(), 0755);
    ::mkdir(dir.file("Maps/Sub").c_str(), 0755);
    // Level.NVD is spelled in mixed case so a lower- or upper-case request must be matched
    // component by component.
    kvtest::writeFile(dir.file("Maps/Sub/Level.NVD"), "x");
    // A.TXT and a.txt differ only in case, which lets the tests observe which match wins when
    // several fit.
    kvtest::writeFile(dir.file("Maps/A.TXT"), "upper");
    kvtest::writeFile(dir.file("Maps/a.txt"), "lower");
    // The returned previous hook is kept and put back in TearDown; with the hook cleared, any
    // drive-letter path fails unless a test installs its own.
    programHook = kv::setDriveMapHook(nullptr);
  }
  void TearDown() override { kv::setDriveMapHook(programHook); }
  kvtest::TempDir dir;
  // Holds the hook that was installed before the test, which
  // TheProgramsDriveMapIsTheSettingsStores reinstalls on purpose.
  kv::DriveMapHook programHook = nullptr;
};

// For "maps/A.txt" no name matches exactly, but both A.TXT and a.txt match without case; 'A'
// (0x41) sorts before 'a' (0x61), so A.TXT is chosen. A missing last component gives
// PATH_FILE_NOT_FOUND, while a missing folder or an unmapped drive gives PATH_NOT_FOUND.
TEST_F(PathResolve, ExactFirstThenEachComponentWithoutCase) {
  const std::string root = dir.path();
  struct {
    std::string in;
    int code;
    std::string out;
  } cases[] = {
      {root + "/Maps/Sub/Level.NVD", kv::PATH_OK, root + "/Maps/Sub/Level.NVD"},
      {root + "\\maps\\SUB\\level.nvd", kv::PATH_OK, root + "/Maps/Sub/Level.NVD"},
      {root + "/maps/a.txt", kv::PATH_OK, root + "/Maps/a.txt"},  // the exact name wins
      {root + "/maps/A.txt", kv::PATH_OK, root + "/Maps/A.TXT"},  // else the first in byte order
      {root + "/maps/sub/", kv::PATH_OK, root + "/Maps/Sub/"},
      {root + "/Maps/Sub/none.nvd", kv::PATH_FILE_NOT_FOUND, ""},
      {root + "/Maps/None/Level.NVD", kv::PATH_NOT_FOUND, ""},
      {"Q:\\Maps\\Level.NVD", kv::PATH_NOT_FOUND, ""},  // no drive map
      {"", kv::PATH_FILE_NOT_FOUND, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(kv::pathResolve(c.in, out), c.code) << c.in;
    // out is compared only on success, since these cases set no expectation for it after a
    // failure.
    if (c.code == kv::PATH_OK) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
}

// The hook below is a lambda with no captures, so it reaches the test folder through this global.
std::string g_driveFolder;

TEST_F(PathResolve, DriveLettersGoThroughTheDriveMap) {
  g_driveFolder = dir.path();
  // The path below says "d:" but the hook only accepts 'D', so the letter reaches the hook in
  // upper case.
  kv::setDriveMapHook([](char drive, std::string& folder) {
    if (drive != 'D') return false;
    folder = g_driveFolder;
    return true;
  });
  std::string out;
  EXPECT_EQ(kv::pathResolve("d:\\MAPS\\sub\\level.nvd", out), kv::PATH_OK);
  EXPECT_EQ(out, dir.path() + "/Maps/Sub/Level.NVD");
  // A bare drive resolves to the mapped folder itself, with nothing appended.
  EXPECT_EQ(kv::pathResolve("D:", out), kv::PATH_OK);
  EXPECT_EQ(out, dir.path());
  // The hook refuses 'E', and that refusal is reported as PATH_NOT_FOUND.
  EXPECT_EQ(kv::pathResolve("E:\\maps", out), kv::PATH_NOT_FOUND);
}

TEST_F(PathResolve, TheProgramsDriveMapIsTheSettingsStores) {
  kvtest::TempDir config;
  // The previous value is saved so it can be restored at the end, or the variable unset if it had
  // none.
  const char* before = std::getenv("KORVESSA_CONFIG");
  std::string saved = before ? before : "";
  ::setenv("KORVESSA_CONFIG", config.path().c_str(), 1);
  // With the config variable set to an empty temporary folder, settingsStore() writes drive M
  // there, and not into a real settings file.
  ASSERT_EQ(kv::settingsStore().setString(kv::kSettingsDriveKey, "M", dir.file("Maps")), 0);
  // The program's own hook reads drive folders from the settings store, so M now maps to Maps and
  // "SUB\\level.nvd" is found inside it.
  kv::setDriveMapHook(programHook);
  std::string out;
  EXPECT_EQ(kv::pathResolve("m:\\SUB\\level.nvd", out), kv::PATH_OK);
  EXPECT_EQ(out, dir.path() + "/Maps/Sub/Level.NVD");
  EXPECT_EQ(kv::pathResolve("N:\\SUB", out), kv::PATH_NOT_FOUND);
  if (before) {
    ::setenv("KORVESSA_CONFIG", saved.c_str(), 1);
  } else {
    ::unsetenv("KORVESSA_CONFIG");
  }
}

// Folders are matched without case, but the new last component keeps the spelling it was given
// ("New.LGS"). A missing folder, or a component that is a regular file, gives PATH_NOT_FOUND.
TEST_F(PathResolve, NewFilesKeepTheirSpellingInTheFolderFound) {
  std::string out;
  EXPECT_EQ(kv::pathResolveForCreate(dir.path() + "/maps/SUB/New.LGS", out), kv::PATH_OK);
  EXPECT_EQ(out, dir.path() + "/Maps/Sub/New.LGS");
  EXPECT_EQ(kv::pathResolveForCreate(dir.path() + "/nothere/New.LGS", out), kv::PATH_NOT_FOUND);
  EXPECT_EQ(kv::pathResolveForCreate(dir.path() + "/Maps/a.txt/x", out), kv::PATH_NOT_FOUND);

  int code = -1;
  // Opening for writing creates the file under the resolved folder spelling and sets code to 0.
  FILE* f = kv::fileOpen((dir.path() + "\\MAPS\\sub\\New.LGS").c_str(), "w", &code);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(code, 0);
  std::fclose(f);
  EXPECT_TRUE(kvtest::fileExists(dir.file("Maps/Sub/New.LGS")));
  f = kv::fileOpen((dir.path() + "/MAPS/SUB/new.lgs").c_str(), "r", &code);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // A missing file gives a null FILE* and leaves the resolver's code in the out parameter.
  EXPECT_EQ(kv::fileOpen((dir.path() + "/maps/missing.txt").c_str(), "r", &code), nullptr);
  EXPECT_EQ(code, kv::PATH_FILE_NOT_FOUND);
}

}  // namespace
