/*
 * Tests the listing streams, the message pump hook and the rule that names a listing after its
 * database. The source listing and the second listing each stay off until enabled and open lazily
 * beside the database with their own extension. An open stream is kept until it is closed.
 * lgsWrite returns the bytes written with the newline, or 0 when the listing is off or not open.
 * These streams and hooks are process-wide, so each test switches its listing off and restores any
 * hook it replaced.
 */
#include "lib/lgs/lgs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/path.h"
#include "tests/support/testutil.h"

namespace {

// Only the text after the last dot of the final component is replaced; a dot in a folder name, as
// in out/v1.2 or out.d, is not an extension, so the new one is appended.
TEST(LgsPath, ReplacesTheExtensionOfTheLastComponentOnly) {
  struct {
    const char *in, *ext, *out;
  } cases[] = {
      {"D:\\AI\\strat.NVD", ".LGS", "D:\\AI\\strat.LGS"},
      {"D:\\AI\\strat.NVD", ".LGD", "D:\\AI\\strat.LGD"},
      {"out/v1.2/media", ".LGM", "out/v1.2/media.LGM"},
      {"out.d\\media", ".LGS", "out.d\\media.LGS"},
      {"a.b.c", ".LGS", "a.b.LGS"},
      {"plain", ".LGS", "plain.LGS"},
  };
  for (const auto& c : cases) EXPECT_EQ(lgsPath(c.in, c.ext), c.out) << c.in;
}

TEST(Lgs, OffUntilEnabledThenOpenedLazilyBesideTheDatabase) {
  kvtest::TempDir dir;
  ::mkdir(dir.file("Out").c_str(), 0755);
  std::string db = dir.path() + "/out/Strat.NVD";  // the folder is found without case

  EXPECT_EQ(lgsOpen(db.c_str()), nullptr);
  EXPECT_EQ(lgsWrite("nothing"), 0);
  EXPECT_FALSE(kvtest::fileExists(dir.file("Out/Strat.LGS")));

  EXPECT_EQ(lgsEnable(1), 0);
  EXPECT_EQ(lgsWrite("not open yet"), 0);
  EXPECT_FALSE(kvtest::fileExists(dir.file("Out/Strat.LGS")));
  FILE* first = lgsOpen(db.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(lgsOpen((dir.path() + "/Out/Other.NVD").c_str()), first);  // the first stream stays
  std::string longLine(5000, 'L');
  EXPECT_EQ(lgsWrite("header"), 7);
  // 5000 characters plus the newline count 5001, so a long line is written whole.
  EXPECT_EQ(lgsWrite(longLine.c_str()), 5001);
  EXPECT_EQ(lgsClose(), 0);
  // lgsEnable returns the previous setting: 1 here, 0 at the first call.
  EXPECT_EQ(lgsEnable(0), 1);
  EXPECT_EQ(kvtest::readFile(dir.file("Out/Strat.LGS")), "header\n" + longLine + "\n");
  // Other.NVD was never opened, because lgsOpen returned the stream already open.
  EXPECT_FALSE(kvtest::fileExists(dir.file("Out/Other.LGS")));

  // The second listing is independent and takes the extension its compiler sets. It is written
  // (lgdWriting) only while on and open.
  EXPECT_EQ(lgdOpen(db.c_str()), nullptr);
  EXPECT_FALSE(lgdWriting());
  lgdEnable(1);
  EXPECT_FALSE(lgdWriting());
  lgdSetExtension(".LGM");
  ASSERT_NE(lgdOpen(db.c_str()), nullptr);
  EXPECT_TRUE(lgdWriting());
  // The source listing is closed and disabled, so it writes nothing while the second listing is
  // open.
  EXPECT_EQ(lgsWrite("source listing is off"), 0);
  lgdWrite("record");
  // Switched off after it was opened: closing still writes what it holds.
  lgdEnable(0);
  EXPECT_FALSE(lgdWriting());
  EXPECT_EQ(lgdClose(), 0);
  // The extension setting outlives this test, so it is put back.
  lgdSetExtension(".LGD");
  EXPECT_EQ(kvtest::readFile(dir.file("Out/Strat.LGM")), "record\n");
  EXPECT_FALSE(kvtest::fileExists(dir.file("Out/Strat.LGD")));
}

TEST(Lgs, ListingThatCannotBeCreatedIsNull) {
  lgsEnable(1);
  EXPECT_EQ(lgsOpen("/nonexistent-folder-for-kv/x.NVD"), nullptr);
  // With the drive-map hook removed, a drive-letter path cannot be mapped to a folder; the
  // program's hook is restored afterwards.
  kv::DriveMapHook programHook = kv::setDriveMapHook(nullptr);
  EXPECT_EQ(lgsOpen("Q:\\AI\\strat.NVD"), nullptr);  // no drive map
  kv::setDriveMapHook(programHook);
  // With no stream open, writing and closing both return 0.
  EXPECT_EQ(lgsWrite("x"), 0);
  EXPECT_EQ(lgsClose(), 0);
  lgsEnable(0);
}

// Set by the test's pump hook, to show that it ran and which dialog it was given.
int g_pumped = 0;
void* g_dialog = nullptr;

TEST(Pump, HookSetByTheProgramDefaultDoesNothing) {
  EXPECT_EQ(PumpMessages(nullptr), 0);
  PumpHook previous = PumpSetHook([](void* dialog) {
    ++g_pumped;
    g_dialog = dialog;
  });
  int dialog = 0;
  EXPECT_EQ(PumpMessages(&dialog), 0);
  EXPECT_EQ(g_pumped, 1);
  EXPECT_EQ(g_dialog, &dialog);
  PumpSetHook(previous);
  // The previous hook is back, so the test's lambda is not called and the count stays 1.
  PumpMessages(nullptr);
  EXPECT_EQ(g_pumped, 1);
}

}  // namespace
