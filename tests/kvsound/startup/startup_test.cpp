// The program's start and end: the sheet over a new or existing database, and the ways it ends
// before the sheet.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "kvsound/kvsbutton.h"
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kvsound/kvsound.h"
#include "tests/kvsound/support/kvstest.h"
#include "tests/support/testutil.h"

namespace {

namespace fs = std::filesystem;
using kvstest::Game;

// Counts the wave items (items without children) below a tree item.
int waveItems(wxTreeCtrl* tree, const wxTreeItemId& item) {
  int n = 0;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree->GetFirstChild(item, cookie); c.IsOk(); c = tree->GetNextChild(item, cookie)) {
    auto* d = static_cast<SlItemData*>(tree->GetItemData(c));
    if (d != nullptr && d->position >= 0) ++n;
    n += waveItems(tree, c);
  }
  return n;
}

class Startup : public Game {};

TEST_F(Startup, NoDatabaseMakesANewPairAndTheSheetShowsSlotsWithoutSounds) {
  bool sawSheet = false;
  GuiModalAnswers answers([&](wxDialog* dialog) {
    auto* sheet = dynamic_cast<KvsSheet*>(dialog);
    if (sheet == nullptr) return wxID_OK;
    sawSheet = true;
    EXPECT_EQ(sheet->GetTitle(), kvsText(30012));
    EXPECT_FALSE(sheet->ApplyButton()->IsEnabled());
    sheet->SetPosition(wxPoint(20, 20));
    sheet->Show();
    GuiPump();
    GuiSnapshot(sheet, "kvsound_page1");
    sheet->GetBookCtrl()->SetSelection(1);
    GuiPump();
    wxTreeCtrl* tree = sheet->SlotsPage()->Tree();
    // The four roots, texts from the string table in their case rule.
    wxTreeItemIdValue cookie;
    wxTreeItemId first = tree->GetFirstChild(tree->GetRootItem(), cookie);
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), false), 4u);
    EXPECT_EQ(tree->GetItemText(first), "Crew voices");
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), 1354u);
    EXPECT_EQ(waveItems(tree, tree->GetRootItem()), 0);
    EXPECT_EQ(sheet->SlotsPage()->Sounds()->GetCount(), 0u);
    tree->Expand(first);
    tree->Expand(tree->GetFirstChild(first, cookie));
    GuiSnapshot(sheet, "kvsound_page2_new_database");
    GuiClick(sheet->FindWindow(wxID_CANCEL));
    EXPECT_FALSE(sheet->IsShown());
    return wxID_CANCEL;
  });
  EXPECT_EQ(KvSoundRun(program()), 0);
  EXPECT_TRUE(sawSheet);
  EXPECT_TRUE(fs::exists(bin + "/SOUNDS.NVD"));
  EXPECT_TRUE(fs::exists(bin + "/SOUNDS.NVX"));
  // Closed: the journal is gone and the pair opens again.
  EXPECT_FALSE(fs::exists(bin + "/SOUNDS.NVJ"));
  EXPECT_TRUE(cRdb32::New(database().c_str(), RDB_WRITE));
}

TEST_F(Startup, ALockedDatabaseGivesItsMessageAndNoSheet) {
  RdbPtr other = cRdb32::New(database().c_str(), RDB_CREATE);
  ASSERT_TRUE(other);
  GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
  EXPECT_EQ(KvSoundRun(program()), 0);
  ASSERT_EQ(answers.titles.size(), 1u);
  EXPECT_EQ(answers.titles[0], kvsText(30002).utf8_string());
  EXPECT_EQ(answers.messages[0], kv::stringText(30016));
}

TEST_F(Startup, WithoutSettingsItEndsShowingNothing) {
  fs::remove(user + "/settings.conf");
  GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
  EXPECT_EQ(KvSoundRun(program()), 0);
  EXPECT_TRUE(answers.titles.empty());
  EXPECT_FALSE(fs::exists(bin + "/SOUNDS.NVD"));
}

TEST_F(Startup, AMissingStringTableGivesTheSystemsText) {
  // Started without $KV_STRING the program finds its table beside itself: the variable is put
  // back as it was, set or not.
  const char* before = std::getenv("KV_STRING");
  const std::optional<std::string> table =
      before != nullptr ? std::optional<std::string>(before) : std::nullopt;
  const std::string missing = tmp.file("no_such_table.txt");
  setenv("KV_STRING", missing.c_str(), 1);
  GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
  const int result = KvSoundRun(program());
  if (table) setenv("KV_STRING", table->c_str(), 1);
  else unsetenv("KV_STRING");
  EXPECT_EQ(result, 0);
  ASSERT_EQ(answers.titles.size(), 1u);
  EXPECT_EQ(answers.titles[0], "Error");
  EXPECT_EQ(answers.messages[0], missing + ": No such file or directory");
  EXPECT_FALSE(fs::exists(bin + "/SOUNDS.NVD"));
}

TEST_F(Startup, DamagedListsShowTheirError) {
  {
    RdbPtr db = cRdb32::New(database().c_str(), RDB_CREATE);
    ASSERT_NE(db->RecPut(M_SAR, "SOUNDLIST", "damaged", 7, nullptr, 0), nullptr);
  }
  GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
  EXPECT_EQ(KvSoundRun(program()), 0);
  ASSERT_EQ(answers.messages.size(), 1u);
  EXPECT_EQ(answers.messages[0], "Invalid data");
}

// One of the built window programs, started with `arg`, its output in a file; no settings.
class Program : public kvtest::ChildProcess {
 public:
  Program(const std::string& name, const std::string& arg, const kvtest::TempDir& dir)
      : out_(dir.file(name + ".out")) {
    const std::string program = std::string(KV_BIN_DIR) + "/" + name;
    const std::string config = dir.file("config");
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(121);
      ::setenv("KORVESSA_CONFIG", config.c_str(), 1);
      ::execl(program.c_str(), program.c_str(), arg.c_str(), static_cast<char*>(nullptr));
      ::_exit(123);
    }
  }
  std::string out() const { return kvtest::readFile(out_); }

 private:
  std::string out_;
};

// Asked for help, both window programs say how to start them and end at once, with status 0,
// without a window (and so without waiting for anyone to close one).
TEST(CommandLine, HelpPrintsTheUsageOfBothWindowProgramsAndEnds) {
  kvtest::TempDir dir;
  for (const char* name : {"kvedit", "kvsound"}) {
    for (const char* arg : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(name) + " " + arg);
      Program p(name, arg, dir);
      ASSERT_TRUE(p.endsSoon());
      const int status = p.wait();
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(p.out().rfind("usage: " + std::string(name), 0), 0u) << p.out();
      EXPECT_NE(p.out().find("--help"), std::string::npos) << p.out();
    }
  }
}

}  // namespace
