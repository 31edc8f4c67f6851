/*
 * Tests the exception and report library: guarded calls, raises that either return their code or
 * unwind to the nearest excRun, the first-raise record, the log's layout, length cap and file
 * rules, the message box path with its display and palette handling, fatal reports and processor
 * faults in forked children, and per-thread state. Before each test the ExcTest fixture turns
 * guard reports on, sets mode 1 and clears the first-raise record. After each test it closes the
 * log and unsets the presenter and display, so no test sees another's settings. Logs are written
 * to a temporary folder and compared after masked() removes what changes between runs.
 */
#include "lib/exc/exc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/strtable.h"
#include "tests/support/testutil.h"

#if defined(__SANITIZE_ADDRESS__)
// The dump test needs its own SIGSEGV handler to run under AddressSanitizer.
extern "C" const char* __asan_default_options() { return "allow_user_segv_handler=1"; }
#endif

namespace {

// Masks what changes from run to run: the opening date and time and code addresses.
std::string masked(const std::string& log) {
  // After two spaces, a dd.mm.yyyy date followed by a time with milliseconds (the hour may have
  // one digit) becomes "  DATE", so a header can be compared as a fixed string.
  std::string s = std::regex_replace(
      log, std::regex(R"(  \d\d\.\d\d\.\d{4}  \d{1,2}:\d\d:\d\d\.\d{3})"), "  DATE");
  // One or two groups of eight uppercase hex digits in parentheses become "(ADDR)"; this is the
  // address printed after each entry's file line.
  return std::regex_replace(s, std::regex(R"(\([0-9A-F]{8}( [0-9A-F]{8})?\))"), "(ADDR)");
}

// The raise names a file and line other than its guard's, so the log shows whether "ExcRaise:
// mod/raiser 7" is printed at this level only.
int level3() {
  return excGuard("mod/level3", 30, "level3", [] { return ExcRaise(-5, 0, "mod/raiser", 7); });
}
// Each outer guard gets the -5 back from the level it wraps and reports it again, adding one entry
// per level from the inside out.
int level2() {
  return excGuard("mod/level2", 20, "level2", [] { return level3(); });
}
int level1() {
  return excGuard("mod/level1", 10, "level1", [] { return level2(); });
}

class ExcTest : public ::testing::Test {
 protected:
  // The raise record and mode are process-wide, so every test starts with reports on, mode 1 and
  // no recorded raise.
  void SetUp() override {
    ExcSetGuardReports(true);
    ExcSetMode(1);
    ExcClearFirstRaise();
  }
  void TearDown() override {
    // The presenter and display are process-wide pointers; a test's FakeDisplay is a local, so
    // they are reset here before it goes out of scope.
    ExcLogClose();
    ExcSetGuardReports(false);
    ExcSetPresenter(nullptr);
    ExcSetDisplay(nullptr);
  }
  kvtest::TempDir dir;
};

TEST_F(ExcTest, NestedGuardsReportEachLevelAndOnlyTheInnermostNamesTheRaise) {
  std::string path = dir.file("t.log");
  // The first argument, 7, is printed at the start of the header line.
  ASSERT_EQ(ExcLogOpen(7, path.c_str(), 0), 0);
  EXPECT_EQ(level1(), -5);  // no outer frame: the code comes back
  ExcLogClose();
  EXPECT_EQ(masked(kvtest::readFile(path)),
            "\n7 ========================================  DATE\n"
            "\nFile: mod/level3  Line: 30 (ADDR)\n"
            "ExcRaise: mod/raiser 7\n"
            "Error Code: 0xFFFFFFFB (-5)\n"
            "level3\n"
            "\nFile: mod/level2  Line: 20 (ADDR)\n"
            "Error Code: 0xFFFFFFFB (-5)\n"
            "level2\n"
            "\nFile: mod/level1  Line: 10 (ADDR)\n"
            "Error Code: 0xFFFFFFFB (-5)\n"
            "level1\n");
}

TEST_F(ExcTest, RaiseWithoutFrameReturnsTheCodeAndWithAFrameUnwinds) {
  // With no enclosing excRun, a raise only returns its code; ExcRaiseCode does the same without a
  // place.
  EXPECT_EQ(ExcRaise(-4, 0, "a", 1), -4);
  EXPECT_EQ(ExcRaiseCode(-9), -9);
  // Inside excRun the raise does not return: control jumps back to excRun, which returns the
  // raised code. A body that finishes normally gives 0.
  int caught = excRun([] {
    ExcRaise(-12, 0, "b", 2);
    ADD_FAILURE() << "raise with a frame must not return";
  });
  EXPECT_EQ(caught, -12);
  EXPECT_EQ(excRun([] {}), 0);
}

TEST_F(ExcTest, FirstRaiseRecordKeepsTheEarlierPlaceUnlessForced) {
  // The record keeps the first raise since the fixture cleared it; -5 with a second argument of 0
  // does not replace it, while the 1 on the third call forces a replacement.
  ExcRaise(-4, 0, "first", 1);
  ExcRaise(-5, 0, "second", 2);
  EXPECT_STREQ(ExcGetFirstRaise().file, "first");
  EXPECT_EQ(ExcGetFirstRaise().code, -4);
  ExcRaise(-6, 1, "forced", 3);
  EXPECT_STREQ(ExcGetFirstRaise().file, "forced");
  EXPECT_EQ(ExcGetFirstRaise().line, 3);
}

TEST_F(ExcTest, ReportFormatting) {
  std::string path = dir.file("r.log");
  ASSERT_EQ(ExcLogOpen(1, path.c_str(), 0), 0);
  // 70 characters, the first nine being "123456789". The report drops those nine and shows "..."
  // plus the last 61, which is 64 characters in all.
  std::string longPath(70, 'p');
  longPath.replace(0, 9, "123456789");
  ExcReport(longPath.c_str(), 0, 0, 0, "no code");
  // A null file leaves out the file line entirely, so this entry has only its code line and empty
  // text.
  ExcReport(nullptr, 0, 0, 32, "%s", "");
  ExcRaise(-2, 0, "elsewhere", 5);
  ExcReport("f", 3, 0, -4, "code differs");  // clears the record without naming it
  // The code now matches the earlier raise's -2, yet no ExcRaise line appears, because the report
  // before cleared the record.
  ExcReport("f", 4, 0, -2, "after clear");
  ExcLogClose();
  std::string log = masked(kvtest::readFile(path));
  std::string expected =
      "\n1 ========================================  DATE\n"
      "\nFile: ..." + longPath.substr(9) + "   (ADDR)\n"
      "\n"
      "no code\n"
      "\nError Code: 0x00000020 (32)\n"
      "\nFile: f  Line: 3 (ADDR)\n"
      "Error Code: 0xFFFFFFFC (-4)\n"
      "code differs\n"
      "\nFile: f  Line: 4 (ADDR)\n"
      "Error Code: 0xFFFFFFFE (-2)\n"
      "after clear\n";
  EXPECT_EQ(log, expected);
}

TEST_F(ExcTest, UserTextIsCappedAt512Characters) {
  std::string path = dir.file("cap.log");
  ASSERT_EQ(ExcLogOpen(1, path.c_str(), 0), 0);
  // A text of exactly 512 characters passes unchanged. One of 600 is cut to 512, followed directly
  // by "User message too long".
  std::string exact(512, 'a'), over(600, 'b');
  ExcReport("f", 1, 0, 0, "%s", exact.c_str());
  ExcTrace("f", 2, 0, "%s", over.c_str());
  ExcLogClose();
  std::string log = kvtest::readFile(path);
  EXPECT_NE(log.find("\n" + exact + "\n"), std::string::npos);
  EXPECT_NE(log.find("\n" + std::string(512, 'b') + "User message too long\n"), std::string::npos);
  EXPECT_EQ(log.find(std::string(513, 'b')), std::string::npos);
}

TEST_F(ExcTest, ModeZeroSilencesReportsAndClearsTheRecord) {
  std::string path = dir.file("m.log");
  ASSERT_EQ(ExcLogOpen(1, path.c_str(), 0), 0);
  // ExcSetMode returns the mode it replaces.
  EXPECT_EQ(ExcSetMode(0), 1);
  ExcRaise(-5, 0, "x", 1);
  EXPECT_EQ(ExcReport("f", 1, 0, -5, "hidden"), 0);
  // In mode 0 a raise leaves no record, and the report returns 0 and writes nothing to the open
  // log.
  EXPECT_EQ(ExcGetFirstRaise().file, nullptr);
  EXPECT_EQ(ExcSetMode(1), 0);
  ExcLogClose();
  EXPECT_EQ(kvtest::readFile(path), "");
}

TEST_F(ExcTest, AppendModeKeepsEarlierEntriesAndWritesANewHeader) {
  std::string path = dir.file("a.log");
  ASSERT_EQ(ExcLogOpen(1, path.c_str(), 0), 0);
  ExcReport("f", 1, 0, -1, "one");
  // Reopening with append 1 while the first log is open keeps its entry and adds a second header
  // with the new number 2.
  ASSERT_EQ(ExcLogOpen(2, path.c_str(), 1), 0);
  ExcReport("f", 1, 0, -1, "two");
  ExcLogClose();
  std::string log = masked(kvtest::readFile(path));
  EXPECT_NE(log.find("\n1 ========"), std::string::npos);
  EXPECT_NE(log.find("\n2 ========"), std::string::npos);
  EXPECT_LT(log.find("one"), log.find("two"));
}

TEST_F(ExcTest, AnUnopenableLogFallsBackToStderr) {
  std::string path = dir.file("no/such/folder/x.log");
  // The open fails, but the following reports still go to stderr, with the header the log would
  // have had.
  EXPECT_NE(ExcLogOpen(1, path.c_str(), 0), 0);
  testing::internal::CaptureStderr();
  ExcReport("f", 9, 0, -13, "kept");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("File: f  Line: 9"), std::string::npos);
  EXPECT_NE(err.find("kept"), std::string::npos);
  // Dated with the attempt to open, as a log would be.
  EXPECT_EQ(masked(err).rfind("\n1 ========================================  DATE\n", 0), 0u) << err;
}

// A log is a regular file of its own in both modes: a pipe or a device under its name is refused
// and stays as it was; a link is replaced by a new file and what it points to is left alone.
TEST_F(ExcTest, ALogNeverReplacesOrWritesIntoAPipeOrADevice) {
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = dir.file("link.log");
  ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
  struct Case {
    std::string path;
    int append;
    bool opens;
  } cases[] = {{fifo, 0, false}, {fifo, 1, false}, {link, 0, true}, {link, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.append != 0 ? " appended" : " rewritten"));
    // A successful open replaces the link with a regular file, so the link to the pipe is made
    // again before each case that expects to open.
    if (c.opens) {
      ::unlink(link.c_str());
      ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    }
    // Only the link path opens; the pipe is refused whether it would be rewritten or appended to.
    EXPECT_EQ(ExcLogOpen(4, c.path.c_str(), c.append) == 0, c.opens);
    // A refused log falls back to stderr, so the entry is captured to keep it out of the test
    // output.
    testing::internal::CaptureStderr();
    ExcReport("f", 1, 0, -5, "entry");
    testing::internal::GetCapturedStderr();
    ExcLogClose();
    struct stat st {};
    // In every case the pipe itself is still a pipe afterwards.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (c.opens) {
      ASSERT_EQ(::lstat(link.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_NE(kvtest::readFile(link).find("entry"), std::string::npos);
    }
  }
}

TEST_F(ExcTest, WithoutAnyLogNothingIsShown) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExcReport("f", 1, 0, -1, "silent"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Records the arguments of the presenter's latest call and how many calls there were; answer is
// what the box reports as pressed.
struct Box {
  std::string text, caption;
  unsigned type = 0;
  int answer = IDIGNORE;
  int calls = 0;
};
Box g_box;
int boxPresenter(const char* text, const char* caption, unsigned type) {
  g_box.text = text;
  g_box.caption = caption;
  g_box.type = type;
  ++g_box.calls;
  return g_box.answer;
}

// Counts each display call and keeps a 256-entry, four-byte palette, so a test can read what the
// library saved, changed and put back.
class FakeDisplay : public ExcDisplay {
 public:
  unsigned modeBits = 0;
  bool dc = false;
  int released = 0, retaken = 0, coop = 0, restored = 0, paletteSets = 0;
  unsigned char pal[256][4]{};
  unsigned mode() const override { return modeBits; }
  void clearMode(unsigned bits) override { modeBits &= ~bits; }
  void setCooperativeLevel(unsigned level) override { coop = static_cast<int>(level); }
  void restoreDisplayMode() override { ++restored; }
  bool holdsDc() const override { return dc; }
  void releaseDc() override {
    ++released;
    dc = false;
  }
  void retakeDc() override {
    ++retaken;
    dc = true;
  }
  void palGetEntries(unsigned char (*e)[4], int first, int count) override {
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < 4; ++k) e[i][k] = pal[first + i][k];
  }
  void palSetEntries(const unsigned char (*e)[4], int first, int count) override {
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < 4; ++k) pal[first + i][k] = e[i][k];
  }
  void setPalette(const unsigned char (*)[4], int, int) override { ++paletteSets; }
};

TEST_F(ExcTest, MessageBoxModeShowsTheReportThroughThePresenter) {
  ExcSetPresenter(boxPresenter);
  // With a presenter set, an empty name opens no log file; reports are shown through the box
  // instead.
  ASSERT_EQ(ExcLogOpen(1, "", 0), 0);
  g_box = Box{};
  EXPECT_EQ(ExcReport("src/x", 12, 0, -5, "detail"), 0);
  EXPECT_EQ(g_box.calls, 1);
  EXPECT_EQ(g_box.caption, "Debug Message");
  EXPECT_EQ(g_box.type, MB_ABORTRETRYIGNORE | MB_SYSTEMMODAL | MB_ICONHAND | MB_SETFOREGROUND);
  EXPECT_EQ(g_box.text.rfind("Program: ", 0), 0u);
  EXPECT_NE(g_box.text.find("\nFile: src/x\nLine: 12\nError Code: 0xFFFFFFFB (-5)\n\ndetail\n"
                            "\n(Press Retry to debug the application)"),
            std::string::npos);
  // Ignore makes ExcReport return 0, while Retry makes it return 1.
  g_box.answer = IDRETRY;
  EXPECT_EQ(ExcReport("src/x", 12, 0, -5, "again"), 1);
}

TEST_F(ExcTest, MessageBoxLeavesFullScreenAndKeepsThePaletteLegible) {
  ExcSetPresenter(boxPresenter);
  ASSERT_EQ(ExcLogOpen(1, nullptr, 0), 0);
  FakeDisplay d;
  // A full-screen flip display is left for the box: the DC is released and taken back, the level
  // set to normal, the display mode restored and the mode bits cleared, and the caption is marked
  // "(UNSAFE)".
  d.modeBits = DDSCL_FULLSCREEN | DD_MODE_FLIP;
  d.dc = true;
  // Each entry's first byte holds its own index, so a replaced entry can be told from the saved
  // one.
  for (int i = 0; i < 256; ++i) d.pal[i][0] = static_cast<unsigned char>(i);
  ExcSetDisplay(&d);
  g_box = Box{};
  g_box.answer = IDIGNORE;
  EXPECT_EQ(ExcReport("f", 1, 0, -1, "x"), 0);
  EXPECT_EQ(g_box.caption, "Debug Message (UNSAFE)");
  EXPECT_EQ(d.released, 1);
  EXPECT_EQ(d.retaken, 1);
  EXPECT_EQ(d.coop, static_cast<int>(DDSCL_NORMAL));
  EXPECT_EQ(d.restored, 1);
  EXPECT_EQ(d.modeBits, 0u);

  // A full-screen display without a flip chain keeps its mode; the palette is saved, made
  // legible for the box, and put back.
  d.modeBits = DDSCL_FULLSCREEN;
  // A lambda passed as a plain function pointer cannot capture, so it reaches the buffer and the
  // display through statics.
  unsigned char seen[4] = {};
  static unsigned char* s_seen;
  s_seen = seen;
  static FakeDisplay* s_d;
  s_d = &d;
  ExcSetPresenter([](const char*, const char*, unsigned) {
    s_seen[0] = s_d->pal[0][0];
    s_seen[1] = s_d->pal[4][2];
    s_seen[2] = s_d->pal[7][0];
    s_seen[3] = s_d->pal[255][1];
    return IDRETRY;
  });
  EXPECT_EQ(ExcReport("f", 1, 0, -1, "y"), 1);
  // While the box was up, entry 7's first byte read 192 rather than 7, so the palette had been
  // changed; afterwards it is back to 7.
  EXPECT_EQ(seen[0], 0);
  EXPECT_EQ(seen[1], 128);
  EXPECT_EQ(seen[2], 192);
  EXPECT_EQ(seen[3], 255);
  EXPECT_EQ(d.pal[7][0], 7);  // restored after the box
  EXPECT_EQ(d.paletteSets, 1);  // Retry sets the saved palette again
  EXPECT_EQ(d.modeBits & DDSCL_FULLSCREEN, 0u);
}

TEST_F(ExcTest, ABoxWhileAnotherIsUpIsShownPlainly) {
  // The presenter opens a second box from inside the first; that inner call gets the "SECOND CALL"
  // caption.
  static int depth;
  static std::string inner;
  depth = 0;
  ExcSetPresenter([](const char*, const char* caption, unsigned) {
    if (depth++ == 0) ExcShowBox("inner", "c", MB_OK);
    else inner = caption;
    return IDOK;
  });
  ExcShowBox("outer", "c", MB_OK);
  EXPECT_EQ(inner, "Debug Message - SECOND CALL");
}

TEST_F(ExcTest, ErrorTextsComeFromTheStringTable) {
  std::string err;
  // excErrorText reads from the string table, so the table must be loaded first.
  ASSERT_TRUE(kv::loadStringTable(&err)) << err;
  EXPECT_STREQ(excErrorText(-5), "Invalid data ");
  EXPECT_STREQ(excErrorText(32), "Sharing violation ");
  EXPECT_STREQ(excErrorText(5), "Access denied");
  EXPECT_STREQ(excErrorText(-1000), "Unknown error code ");  // clamped to -300
}

TEST_F(ExcTest, FatalReportClosesTheLogAndExitsWith255) {
  std::string path = dir.file("fatal.log");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // ExcReport with the fatal flag ends the process, so it runs in a child. The child's _exit(0) is
  // reached only if the report returns, and the parent expects 255.
  if (pid == 0) {
    ExcLogOpen(1, path.c_str(), 0);
    ExcReport("f", 1, 1, -2, "fatal");
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_NE(kvtest::readFile(path).find("fatal\n"), std::string::npos);
}

TEST_F(ExcTest, AProcessorFaultWritesTheDumpAndEndsTheProgram) {
  std::string path = dir.file("crash.log");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ExcLogOpen(3, path.c_str(), 0);
    // The filter handles the fault and writes the dump into log 3; the child ends either by a
    // signal or by a nonzero exit.
    ExcInstallFilter();
    // A page with no access: a real fault, not undefined behaviour the sanitizers step in for.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0));
  std::string log = kvtest::readFile(path);
  EXPECT_NE(log.find("\n3 ===========================================  "), std::string::npos);
  EXPECT_NE(log.find("\n=============================== Exception B\n"), std::string::npos);
  // Counts the dashed separator lines; the dump is expected to have four of them.
  size_t sections = 0;
  for (size_t p = log.find("----------------\n"); p != std::string::npos;
       p = log.find("----------------\n", p + 1))
    ++sections;
  EXPECT_EQ(sections, 4u);
}

TEST_F(ExcTest, ThreadsKeepTheirOwnChainsAndReportsNeverInterleave) {
  std::string path = dir.file("threads.log");
  ASSERT_EQ(ExcLogOpen(1, path.c_str(), 0), 0);
  // Guard reports are off, so the guard writes nothing and the only entries are the 600 explicit
  // reports, 300 from each of two threads.
  ExcSetGuardReports(false);
  std::atomic<int> wrong{0};
  auto worker = [&](int code, const char* name) {
    for (int i = 0; i < 300; ++i) {
      int got = excRun([&] {
        // Each thread raises its own code inside its own excRun; if threads shared frames, a raise
        // could unwind into the other thread's run and return the wrong code.
        excGuard("mod/t", 1, name, [&] { return ExcRaise(code, 0, name, i + 1); });
      });
      if (got != code) ++wrong;
      ExcReport(name, i + 1, 0, code, "%s-%d", name, i);
    }
  };
  std::thread a(worker, -4, "alpha"), b(worker, -5, "beta");
  a.join();
  b.join();
  ExcLogClose();
  EXPECT_EQ(wrong.load(), 0);
  std::string log = kvtest::readFile(path);
  // Each entry is whole: its file line, code line and text belong to the same thread.
  std::regex entry(R"(\nFile: (alpha|beta)  Line: (\d+) \([0-9A-F ]+\)\n(ExcRaise: \w+ \d+\n)?Error Code: 0x[0-9A-F]{8} \((-\d)\)\n(\w+)-(\d+)\n)");
  int count = 0;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), entry); it != std::sregex_iterator();
       ++it) {
    const auto& m = *it;
    // The file name matches the text's name, and the line is the text's index plus one. An entry
    // pieced together from both threads would fail one of these checks.
    EXPECT_EQ(m[1].str(), m[5].str());
    EXPECT_EQ(m[4].str(), m[1].str() == "alpha" ? "-4" : "-5");
    EXPECT_EQ(std::stoi(m[2].str()), std::stoi(m[6].str()) + 1);
    ++count;
  }
  EXPECT_EQ(count, 600);
}

// A 70-character path cut to 64 keeps its last 61 characters behind "...", ending in the 'z'; a
// shorter path is copied unchanged.
TEST(ExcCutPath, KeepsTheLastCharactersBehindThreeDots) {
  std::string p70(70, 'a');
  p70.back() = 'z';
  char out[128];
  excCutPath(p70.c_str(), 64, out, sizeof out);
  EXPECT_EQ(std::string(out), "..." + p70.substr(9));
  EXPECT_EQ(std::string(out).size(), 64u);
  excCutPath("short", 64, out, sizeof out);
  EXPECT_STREQ(out, "short");
}

// Reads the page size and processor count, and checks that only the lowest three flag bits can be
// set.
TEST(ExcCpu, StaticInitReadsTheMachine) {
  ExcStaticInit();
  EXPECT_GT(ExcCpu().pageSize, 0);
  EXPECT_GT(ExcCpu().processors, 0);
  EXPECT_EQ(ExcCpu().flags & ~7u, 0u);
}

}  // namespace
