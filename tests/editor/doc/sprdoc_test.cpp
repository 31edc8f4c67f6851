// The sprite-script document: the compile script, a real compile by the media compiler started
// through the spawn helper, the reports it can send, the start errors, and that no temporary
// file outlives a compile.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "editor/doc/media.h"
#include "editor/doc/sprdoc.h"
#include "editor/doc/tempdb.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "mediacache/rdbload.h"
#include "platform/bytes.h"
#include "platform/strtable.h"
#include "platform/tempdir.h"
#include "tests/editor/doc/docfixture.h"
#include "tests/editor/support/mediafiles.h"
#include "tests/support/postqueue.h"

namespace {

using doctest::DocTest;

// The message as the compiler writes it: id, size, then the report.
std::string message(uint32_t id, uint32_t size, int32_t code, int32_t line, const std::string& text) {
  std::string m(8 + size, '\0');
  auto* p = reinterpret_cast<uint8_t*>(m.data());
  kv::putU32(p, id);
  kv::putU32(p + 4, size);
  if (size >= 8) {
    kv::putI32(p + 8, code);
    kv::putI32(p + 12, line);
    std::memcpy(p + 16, text.data(), std::min<size_t>(text.size(), size - 8));
  }
  return m;
}

// The private folder's files of a compile (its script and pair).
int tempFiles(const std::string& base) {
  int n = 0;
  for (const char* ext : {".tmp", ".NVD", ".NVX", ".NVJ"}) n += kvtest::fileExists(base + ext);
  return n;
}

// Runs the test in a folder: the compiler the document starts writes its log where it runs.
struct InFolder {
  explicit InFolder(const std::string& path) : back(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~InFolder() {
    std::error_code ec;
    std::filesystem::current_path(back, ec);
  }
  std::filesystem::path back;
};

class SprDoc : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    inFolder = std::make_unique<InFolder>(dir.path());
    openWorkingDb();
    media.Load(&mission, nullptr);
    entry = media.Import(M_SPR, nullptr, "TANK");
    ASSERT_NE(entry, nullptr);
    // A 4 x 4 picture of 8 bits for the ribbon.
    kvtest::writeFile(dir.file("pic.bmp"), kvtest::bmp8(4, 4));
  }
  SprCompileEnv env(const std::string& program = std::string()) {
    SprCompileEnv e;
    e.program = program.empty() ? std::string(KV_BIN_DIR) + "/respak32" : program;
    e.mainPath = dir.path() + "/";
    e.instPath = dir.path() + "/";
    e.post = queue.poster();
    return e;
  }
  std::unique_ptr<InFolder> inFolder;
  // A compiler of our own that writes `bytes` to its report descriptor, then does `then`.
  std::string fakeCompiler(const std::string& bytes, const std::string& then = "") {
    const std::string data = dir.file("report.bin"), prog = dir.file("fakec");
    kvtest::writeFile(data, bytes);
    kvtest::writeFile(prog, "#!/bin/sh\ncat '" + data + "' > /proc/self/fd/${2#/H}\n" + then);
    ::chmod(prog.c_str(), 0755);
    return prog;
  }
  // Compiles with `program` and waits for the answer.
  void compile(CEditSprDoc& doc) {
    doc.OnCompile();
    ASSERT_TRUE(doc.CompileRunning()) << (ui.shown.empty() ? "" : ui.shown[0].text);
    base = doc.TempPath(nullptr);
    // The script while it runs (the compiler may have made its database by now: it runs on).
    EXPECT_TRUE(kvtest::fileExists(base + ".tmp"));
    ASSERT_TRUE(queue.runOne(60000));
    EXPECT_FALSE(doc.CompileRunning());
    EXPECT_EQ(tempFiles(base), 0);
  }

  kvtest::PostQueue queue;
  std::string base;
  CMediaManager media;
  SprMediaEntry* entry = nullptr;
};

TEST_F(SprDoc, TheCompileScriptPutsTheUsersFirstLineOnLine9) {
  SprCompileEnv e;
  e.instPath = "C:\\Games\\Korvessa\\";
  e.mainPath = "/home/ann/kor \"vessa\"/";
  std::string s;
  ASSERT_TRUE(SprScriptText(e, "/tmp/kv-a/_kv3", "TANK", "source(\"x.bmp\")\r\nputspr(1)\r\n", s));
  EXPECT_EQ(s,
            "install_path = \"C:\\\\Games\\\\Korvessa\\\\\";\r\n"
            "main_path = \"/home/ann/kor \\\"vessa\\\"/\";\r\n"
            "custom_path = \"/home/ann/kor \\\"vessa\\\"/CUSTOM/\";\r\n"
            "mission_path = \"/home/ann/kor \\\"vessa\\\"/MISSIONS/\";\r\n"
            "editor_path = \"/home/ann/kor \\\"vessa\\\"/EDITOR/\";\r\n"
            "_M_SPR  = 6;\r\n"
            "create(\"/tmp/kv-a/_kv3\");\r\n"
            "name(\"TANK\");\r\n"
            "initribb(_M_SPR);source(\"x.bmp\")\r\nputspr(1)\r\n"
            "putribb();\r\n");
  // A name that would break the script, or a path with a line break, writes nothing.
  for (const char* bad : {"TA\"NK", "TA\\NK", "TA\nNK", ""})
    EXPECT_FALSE(SprScriptText(e, "/tmp/x", bad, "", s)) << bad;
  e.mainPath = "/home/a\nb/";
  EXPECT_FALSE(SprScriptText(e, "/tmp/x", "TANK", "", s));
}

TEST_F(SprDoc, TheMediaCompilerCompilesTheSpriteIntoTheWorkingDatabase) {
  CEditSprDoc doc(entry, &mission, env());
  EXPECT_EQ(entry->doc, &doc);
  EXPECT_EQ(doc.Title(), "Reef - TANK");
  EXPECT_FALSE(doc.CanPreview());
  doc.SetText("source(\"" + dir.file("pic.bmp") + "\")\r\nsetribb(4, 0, 0, 2, 2, 0, 0, 2)\r\n");
  compile(doc);
  EXPECT_TRUE(ui.shown.empty()) << ui.shown[0].text;
  EXPECT_TRUE(doc.CanPreview());
  RdbData spr = rdbGetSpr(workDb.get(), "TANK", 0, 1);
  EXPECT_TRUE(spr);
  media.ResetSprites();
  EXPECT_STREQ(media.NextSprite(), "TANK");

  // An error on the user's first line (line 9 of the script) selects line 0.
  doc.SetText("bogus(1)\r\nmore()\r\n");
  compile(doc);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].icon, Ui::Error);
  EXPECT_EQ(doc.SelectedLine(), 0);
}

TEST_F(SprDoc, ReportsAreReadToTheEndOfThePipe) {
  ExcLogOpen(1, dir.file("KvEdit.log").c_str(), 0);
  struct Case {
    std::string bytes, then, shown;
    int line;
  } cases[] = {
      // Clamped to -300: string 7800, then the report's text; line 20 is the user's line 11.
      {message(0x142D, 268, -1000, 20, "near x"), "", std::string(kv::stringText(7800)) + "near x",
       11},
      {message(0x1111, 268, -5, 30, "other") + message(0x142D, 268, -5, 12, "ok"), "",
       std::string(kv::stringText(7505)) + "ok", 3},
      // Messages of another size are logged; without a report the exit status is the error.
      {message(0x142D, 267, -5, 9, "") + message(0x142D, 269, -5, 9, ""), "exit 3\n",
       "The compiled sprite could not be copied into the mission.\nError code: 3", -1},
      // A report cut short is none; an exit status of 0 adds no code.
      {message(0x142D, 268, -5, 9, "").substr(0, 100), "",
       "The compiled sprite could not be copied into the mission.", -1},
      // Killed before it reported.
      {"", "kill -KILL $$\n",
       "The compiled sprite could not be copied into the mission.\nError code: 137", -1},
  };
  for (const Case& c : cases) {
    CEditSprDoc doc(entry, &mission, env(fakeCompiler(c.bytes, c.then)));
    doc.SetText("x");
    compile(doc);
    const auto shown = takeShown();
    ASSERT_EQ(shown.size(), 1u) << c.shown;
    EXPECT_EQ(shown[0], c.shown);
    EXPECT_EQ(doc.SelectedLine(), c.line) << c.shown;
  }
  ExcLogClose();
  const std::string log = kvtest::readFile(dir.file("KvEdit.log"));
  size_t n = 0;
  for (size_t at = log.find("Uncorrect size of COPYDATASTRUCT"); at != std::string::npos;
       at = log.find("Uncorrect size of COPYDATASTRUCT", at + 1))
    ++n;
  EXPECT_EQ(n, 2u);

  // A report while no compile runs is ignored.
  CEditSprDoc idle(entry, &mission, env());
  kv::SpawnExit e;
  e.collected = message(0x142D, 268, -5, 9, "");
  idle.OnCompileDone(e);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(idle.SelectedLine(), -1);
}

TEST_F(SprDoc, StartErrorsAreShownAndLeaveNoScriptFile) {
  const std::string plain = dir.file("plain");
  kvtest::writeFile(plain, "#!/bin/sh\n");
  ::chmod(plain.c_str(), 0644);
  struct Case {
    std::string program, shown;
  } cases[] = {
      {dir.file("respak32"), "The program was not found: " + dir.file("respak32")},
      {plain, "The program could not be started: it is not a program this system can run."},
  };
  const std::string folder = kv::privateTempDir();
  for (const Case& c : cases) {
    CEditSprDoc doc(entry, &mission, env(c.program));
    doc.SetText("x");
    doc.OnCompile();
    EXPECT_FALSE(doc.CompileRunning());
    EXPECT_EQ(takeShown(), std::vector<std::string>{c.shown});
    for (const auto& f : std::filesystem::directory_iterator(folder))
      EXPECT_NE(f.path().extension(), ".tmp") << f.path();
  }
  // A sprite name the script cannot hold is refused before anything starts.
  SprMediaEntry odd{"A\"B", nullptr};
  CEditSprDoc doc(&odd, &mission, env());
  doc.OnCompile();
  EXPECT_EQ(takeShown(), std::vector<std::string>{"The sprite script could not be written."});
  EXPECT_FALSE(doc.CompileRunning());
}

TEST_F(SprDoc, ADocumentClosedDuringACompileStillLeavesNoTemporaries) {
  {
    CEditSprDoc doc(entry, &mission, env(fakeCompiler(message(0x142D, 268, 0, 0, ""), "sleep 0.2\n")));
    doc.SetText("x");
    doc.OnCompile();
    ASSERT_TRUE(doc.CompileRunning());
    base = doc.TempPath(nullptr);
  }
  EXPECT_EQ(entry->doc, nullptr);
  ASSERT_TRUE(queue.runOne(60000));
  EXPECT_EQ(tempFiles(base), 0);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(SprDoc, TheScriptIsSavedAsPiecesAndAnEmptyTextKeepsTheOldOne) {
  CEditSprDoc doc(entry, &mission, env());
  doc.SetText(std::string(5000, 'a') + "\r\n");
  ASSERT_EQ(doc.SaveScript(), 1);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(mission.modified);
  SArrPtr pieces = rdbSArrLoad(workDb.get(), "SPR_TANK", 1);
  EXPECT_EQ(pieces->count, 2u);
  doc.SetText("");
  ASSERT_EQ(doc.SaveScript(), 1);
  doc.LoadScript();
  EXPECT_EQ(doc.Text(), std::string(5000, 'a') + "\r\n");
  // Without a working database the save fails with message 39.
  doc.SetText("putspr(1)\r\n");
  mission.work = nullptr;
  EXPECT_EQ(doc.SaveScript(), 0);
  EXPECT_EQ(takeShown(), std::vector<std::string>{
                             "The script of Reef - TANK could not be saved.\nError code: -52"});
  mission.work = workDb.get();
  // The media manager saves and closes its open documents.
  EXPECT_EQ(media.SaveDocs(), 1);
  EXPECT_EQ(media.CanClose(), 1);
  media.CloseDocs();
  EXPECT_EQ(entry->doc, nullptr);
}

// A save or close that finds the text as stored neither stores nor marks the mission modified:
// opening a script and closing it asks nothing.
TEST_F(SprDoc, AnUnchangedScriptLeavesTheMissionUnmodified) {
  SArrPtr pieces(sarrCreate(nullptr, 100, 20));
  StreamOutLines(pieces.get(), "putspr(1)\r\n");
  rdbSArrSave(pieces.get(), workDb.get(), "SPR_TANK", 1);
  CEditSprDoc doc(entry, &mission, env());
  doc.LoadScript();
  mission.modified = false;  // the import marked it
  ASSERT_EQ(media.CanClose(), 1);
  EXPECT_FALSE(mission.modified);
  // Typed and taken back: still the stored text.
  doc.SetText("putspr(1)\r\n", true);
  ASSERT_EQ(doc.SaveScript(), 1);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_FALSE(mission.modified);
  doc.SetText("putspr(2)\r\n", true);
  ASSERT_EQ(media.SaveDocs(), 1);
  EXPECT_TRUE(mission.modified);
  mission.modified = false;
  ASSERT_EQ(media.CanClose(), 1);
  EXPECT_FALSE(mission.modified);
}

}  // namespace
