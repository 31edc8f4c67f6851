/*
 * Tests a settings store with two layers. Values are read from a user folder first and then from a
 * machine folder, and only the user's settings.conf is ever written. Keys are paths separated by
 * '/' or '\\', and key and value names ignore case while keeping their first spelling. Each value
 * is a string, a number or binary. The store keeps nothing between calls, so every call rereads
 * the files, and SettingsTree parses and serializes their text format. Further tests cover
 * concurrent readers and writers, failed saves, symlinked files, folders chosen by environment
 * variables, and drive letters.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/testutil.h"

namespace {

using kv::SettingsStore;
using kv::SettingsTree;

// Written with backslashes, which the store accepts in the same way as '/'.
const char kDirs[] = "SOFTWARE\\Corvane\\Korvessa\\Directories";

// Members are initialized in declaration order, so tmp exists before the two folder paths are
// taken from it and the store is built on them. Neither folder exists until something is written
// into it.
struct Layers {
  kvtest::TempDir tmp;
  std::string user = tmp.file("user");
  std::string machine = tmp.file("machine");
  SettingsStore store{user, machine};
  std::string userFile() const { return user + "/settings.conf"; }
  std::string machineFile() const { return machine + "/settings.conf"; }
  // The store never writes the machine layer, so tests fill it directly through this helper.
  void writeMachine(const std::string& text) {
    std::filesystem::create_directories(machine);
    kvtest::writeFile(machineFile(), text);
  }
  void writeUser(const std::string& text) {
    std::filesystem::create_directories(user);
    kvtest::writeFile(userFile(), text);
  }
};

// Sets an environment variable for the life of the object.
class EnvVar {
 public:
  // The old value is recorded before any change so the destructor can put it back; a null value
  // unsets the variable.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  // Stays empty when the variable was unset at construction, so the destructor unsets it instead
  // of setting an empty string.
  std::optional<std::string> old_;
};

TEST(Settings, TypedValuesRoundTripThroughTheFile) {
  Layers l;
  // Holds a quote, a backslash, control characters, an embedded NUL, 0x1A, 0x7F and UTF-8 bytes,
  // all of which must survive being written and read back.
  std::string odd = "quote\" back\\ tab\t nl\n cr\r nul";
  odd.push_back('\0');
  odd += "\x1A\x7F caf\xC3\xA9";
  std::string allBytes;
  // allBytes contains every byte value from 0 to 255 once.
  for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
  ASSERT_EQ(l.store.setString(kDirs, "MainPath", "/home/ann/korvessa/"), 0);
  ASSERT_EQ(l.store.setString(kDirs, "Odd", odd), 0);
  ASSERT_EQ(l.store.setString(kDirs, "Empty", ""), 0);
  // 0xFFFFFFFF is the largest number accepted; the parser rejects 4294967296.
  ASSERT_EQ(l.store.setNumber("A/B", "Max", 0xFFFFFFFFu), 0);
  ASSERT_EQ(l.store.setNumber("A/B", "Zero", 0), 0);
  ASSERT_EQ(l.store.setBinary("A/B", "Bytes", allBytes.data(), allBytes.size()), 0);
  ASSERT_EQ(l.store.setBinary("A/B", "None", "", 0), 0);
  // An empty value name is a distinct, valid name.
  ASSERT_EQ(l.store.setString("A/B", "", "default value"), 0);
  // A name containing '=', spaces and quotes must still round-trip, so the file has to quote it.
  ASSERT_EQ(l.store.setString("A/B", "odd = name \"x\"", "n"), 0);

  // A second store built on the same folders can only see these values through the file.
  SettingsStore again(l.user, l.machine);  // nothing is held in memory between calls
  std::string s;
  uint32_t n = 1;
  // The third argument limits the value length: a string needs room for a terminator, so 260
  // allows up to 259 characters. 0 is passed below for values of any length.
  ASSERT_EQ(again.getString(kDirs, "MainPath", 260, &s), 0);
  EXPECT_EQ(s, "/home/ann/korvessa/");
  ASSERT_EQ(again.getString(kDirs, "Odd", 0, &s), 0);
  EXPECT_EQ(s, odd);
  ASSERT_EQ(again.getString(kDirs, "Empty", 1, &s), 0);
  EXPECT_EQ(s, "");
  ASSERT_EQ(again.getNumber("A/B", "Max", &n), 0);
  EXPECT_EQ(n, 0xFFFFFFFFu);
  ASSERT_EQ(again.getNumber("A/B", "Zero", &n), 0);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(again.getBinary("A/B", "Bytes", 256, &s), 0);
  EXPECT_EQ(s, allBytes);
  ASSERT_EQ(again.getBinary("A/B", "None", 0, &s), 0);
  EXPECT_EQ(s, "");
  ASSERT_EQ(again.getString("A/B", "", 0, &s), 0);
  EXPECT_EQ(s, "default value");
  ASSERT_EQ(again.getString("A/B", "odd = name \"x\"", 0, &s), 0);
  EXPECT_EQ(s, "n");
}

// Keys are written in sorted order, while values inside a key keep the order they were set in. A
// key created empty still gets its section.
TEST(Settings, FileIsPlainTextInKeyOrder) {
  Layers l;
  ASSERT_EQ(l.store.setNumber("Zeta", "N", 7), 0);
  ASSERT_EQ(l.store.setString(kDirs, "MainPath", "/g/"), 0);
  ASSERT_EQ(l.store.setBinary(kDirs, "Editor", "\x00\x1f\xff", 3), 0);
  ASSERT_EQ(l.store.createKey("SOFTWARE/Corvane/Empty"), 0);
  std::string text = kvtest::readFile(l.userFile());
  // Everything before the first blank line is skipped, so only the sections are compared.
  std::string body = text.substr(text.find("\n\n"));
  EXPECT_EQ(body,
            "\n\n[SOFTWARE/Corvane/Empty]\n"
            "\n[SOFTWARE/Corvane/Korvessa/Directories]\n"
            "MainPath = string \"/g/\"\n"
            "Editor = binary 00 1f ff\n"
            "\n[Zeta]\n"
            "N = number 7\n");
}

TEST(Settings, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  Layers l;
  ASSERT_EQ(l.store.setString(kDirs, "MainPath", "/a/"), 0);
  // A differently spelled key and name update the same value; the file keeps "MainPath" and never
  // contains "MAINPATH".
  ASSERT_EQ(l.store.setString("software/CORVANE/korvessa/directories", "MAINPATH", "/b/"), 0);
  std::string s;
  // A trailing separator in a lookup is ignored.
  ASSERT_EQ(l.store.getString("Software/Corvane/Korvessa/Directories/", "mainpath", 0, &s), 0);
  EXPECT_EQ(s, "/b/");
  EXPECT_EQ(l.store.keyExists("SOFTWARE/corvane"), 0);
  // 0 means the key exists and 2 means it does not; "corvan" is only a prefix of a component, not
  // a match for it.
  EXPECT_EQ(l.store.keyExists("SOFTWARE/corvan"), 2);
  std::string text = kvtest::readFile(l.userFile());
  EXPECT_NE(text.find("[SOFTWARE/Corvane/Korvessa/Directories]\nMainPath = string \"/b/\"\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("MAINPATH"), std::string::npos);
}

TEST(Settings, ValueLongerThanItsFieldOrOfAnotherTypeCountsAsMissing) {
  Layers l;
  ASSERT_EQ(l.store.setString("K", "S", std::string(259, 'x')), 0);
  ASSERT_EQ(l.store.setString("K", "Drive", "NONE"), 0);
  ASSERT_EQ(l.store.setBinary("K", "B", std::string(256, 'b').data(), 256), 0);
  std::string s;
  uint32_t n;
  // With a field size of 259, the limit is 258 characters, so the 259-character value counts as
  // missing (2) and lastError gives that limit.
  EXPECT_EQ(l.store.getString("K", "S", 260, &s), 0);
  EXPECT_EQ(l.store.getString("K", "S", 259, &s), 2);
  EXPECT_NE(l.store.lastError().find("longer than 258 characters"), std::string::npos);
  // "NONE" has 4 characters and fits in 5 but not in 4, while binary needs no terminator, so 256
  // bytes fit in exactly 256.
  EXPECT_EQ(l.store.getString("K", "Drive", 5, &s), 0);
  EXPECT_EQ(l.store.getString("K", "Drive", 4, &s), 2);
  EXPECT_EQ(l.store.getBinary("K", "B", 256, &s), 0);
  EXPECT_EQ(l.store.getBinary("K", "B", 255, &s), 2);
  // Asking for a number where a string is stored also gives 2, and lastError names the type
  // mismatch.
  EXPECT_EQ(l.store.getNumber("K", "S", &n), 2);
  EXPECT_NE(l.store.lastError().find("not a number"), std::string::npos);
  EXPECT_EQ(l.store.getString("K", "Missing", 0, &s), 2);
  EXPECT_EQ(l.store.getString("Nokey", "S", 0, &s), 2);
}

TEST(Settings, ReadsFallThroughToTheMachineLayerAndWritesGoToTheUser) {
  Layers l;
  l.writeMachine("[Product]\nA = number 1\nB = string \"machine\"\nC = number 3\n");
  std::string machineBefore = kvtest::readFile(l.machineFile());
  // The value is written to the user file even though the machine file holds "A", and the
  // lowercase "product" and "a" still find it.
  ASSERT_EQ(l.store.setNumber("product", "a", 10), 0);
  ASSERT_EQ(l.store.setString("Product", "C", "user text"), 0);
  uint32_t n = 0;
  std::string s;
  ASSERT_EQ(l.store.getNumber("Product", "A", &n), 0);
  EXPECT_EQ(n, 10u);
  ASSERT_EQ(l.store.getString("Product", "B", 0, &s), 0);
  EXPECT_EQ(s, "machine");
  // The user's value hides the machine's even when its type is not the one asked for.
  EXPECT_EQ(l.store.getNumber("Product", "C", &n), 2);
  EXPECT_EQ(kvtest::readFile(l.machineFile()), machineBefore);
  EXPECT_EQ(kvtest::readFile(l.userFile()).find("machine"), std::string::npos);

  // With no machine folder, B, which only the machine file holds, is missing.
  SettingsStore userOnly(l.user, "");
  EXPECT_EQ(userOnly.getString("Product", "B", 0, &s), 2);
}

// The user layer answers A, so the broken machine file is never read; B falls through to it and
// fails with -5, and lastError reports the file, line and message.
TEST(Settings, BrokenMachineFileMattersOnlyWhenALookupNeedsIt) {
  Layers l;
  l.writeMachine("[Product]\nA = number x\n");
  ASSERT_EQ(l.store.setNumber("Product", "A", 5), 0);
  uint32_t n = 0;
  EXPECT_EQ(l.store.getNumber("Product", "A", &n), 0);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(l.store.getNumber("Product", "B", &n), -5);
  EXPECT_EQ(l.store.lastError(), l.machineFile() +
                                     ":2: a number needs decimal digits or 0x and hexadecimal "
                                     "digits");
}

// deleteTree matches components without case and accepts backslashes. Siblings that only share a
// name prefix with the deleted key, and the parent key, must survive.
TEST(Settings, DeletesAWholeSubtreeAndNothingBeside) {
  Layers l;
  ASSERT_EQ(l.store.setNumber("SOFTWARE/Corvane/Korvessa", "V", 1), 0);
  ASSERT_EQ(l.store.setNumber("SOFTWARE/Corvane/Korvessa/Directories", "V", 1), 0);
  ASSERT_EQ(l.store.setNumber("SOFTWARE/Corvane/Korvessa/Version/Deep/Deeper", "V", 1), 0);
  ASSERT_EQ(l.store.setNumber("SOFTWARE/Corvane/Korvessa2", "V", 2), 0);
  ASSERT_EQ(l.store.setNumber("SOFTWARE/Corvane/Korvessa 2", "V", 3), 0);
  ASSERT_EQ(l.store.setNumber("SOFTWARE/Corvane", "V", 4), 0);
  ASSERT_EQ(l.store.deleteTree("software\\corvane\\KORVESSA"), 0);
  for (const char* gone : {"SOFTWARE/Corvane/Korvessa", "SOFTWARE/Corvane/Korvessa/Directories",
                           "SOFTWARE/Corvane/Korvessa/Version/Deep/Deeper"})
    EXPECT_EQ(l.store.keyExists(gone), 2) << gone;
  uint32_t n = 0;
  EXPECT_EQ(l.store.getNumber("SOFTWARE/Corvane/Korvessa2", "V", &n), 0);
  EXPECT_EQ(l.store.getNumber("SOFTWARE/Corvane/Korvessa 2", "V", &n), 0);
  EXPECT_EQ(l.store.getNumber("SOFTWARE/Corvane", "V", &n), 0);
  // Deleting again finds nothing (2), and an empty path is rejected as malformed (-52).
  EXPECT_EQ(l.store.deleteTree("SOFTWARE/Corvane/Korvessa"), 2);
  EXPECT_EQ(l.store.deleteTree(""), -52);
}

// A key that exists only in the machine file cannot be deleted (5) and stays in place. For a key
// held in both layers, only the user's copy and its user-only children go.
TEST(Settings, DeletingWhatOnlyTheMachineHoldsIsRefused) {
  Layers l;
  l.writeMachine("[Machine/Only]\nV = number 1\n[Both]\nV = number 1\n");
  ASSERT_EQ(l.store.setNumber("Both/Child", "V", 2), 0);
  EXPECT_EQ(l.store.deleteTree("Machine"), 5);
  EXPECT_EQ(l.store.keyExists("Machine/Only"), 0);
  // The user's copy goes; the machine's stays visible beneath it.
  EXPECT_EQ(l.store.deleteTree("Both"), 0);
  EXPECT_EQ(l.store.keyExists("Both/Child"), 2);
  EXPECT_EQ(l.store.keyExists("Both"), 0);
}

TEST(Settings, MalformedFilesAreReportedWithTheirLine) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"A = number 1\n", ":1: value outside a key"},
      {"# c\n[K\n", ":2: key not closed by ']'"},
      {"[K] x\n", ":1: unexpected characters after the key"},
      {"[K//L]\n", ":1: not a valid key path: [K//L]"},
      {"[ K]\n", ":1: not a valid key path"},
      {"[K]\n\nA number 1\n", ":3: expected '=' after the value name"},
      {"[K]\n= number 1\n", ":2: expected a value name"},
      {"[K]\nA = text \"x\"\n", ":2: expected the type string, number or binary"},
      {"[K]\nA = string x\n", ":2: a string needs a quoted text"},
      {"[K]\nA = string \"x\n", ":2: text not closed by a quote"},
      {"[K]\nA = string \"\\q\"\n", ":2: unknown escape \\q"},
      {"[K]\nA = string \"\\x4\"\n", ":2: \\x needs two hexadecimal digits"},
      {"[K]\nA = string \"a\x01\"\n", ":2: control character inside a quoted text"},
      {"[K]\nA = string \"x\" y\n", ":2: unexpected characters after the value"},
      {"[K]\nA = number 4294967296\n", ":2: number larger than 4294967295"},
      {"[K]\nA = number 0x100000000\n", ":2: number larger than 4294967295"},
      {"[K]\nA = number -1\n", ":2: a number needs decimal digits"},
      {"[K]\nA = number 0x\n", ":2: a number needs decimal digits"},
      {"[K]\nA = binary 0g\n", ":2: binary bytes are written as hexadecimal pairs"},
      {"[K]\nA = binary 0 1 2\n", ":2: odd number of hexadecimal digits"},
      {"[K]\nA = number 1\n[k]\na = number 2\n",
       ":4: value \"a\" of [K] is already set on line 2"},
  };
  for (const auto& c : cases) {
    SettingsTree t;
    std::string error;
    EXPECT_FALSE(t.parse(c.text, "f", &error)) << c.text;
    // rfind with position 0 checks that the error starts with "f" followed by the expected text,
    // so longer messages also pass.
    EXPECT_EQ(error.rfind(std::string("f") + c.error, 0), 0u) << c.text << " -> " << error;
  }
}

// A parse error in the user file makes reads fail with -5. A save is refused as well, so the
// unreadable file is left byte for byte as it was.
TEST(Settings, MalformedUserFileIsNeverOverwritten) {
  Layers l;
  const std::string broken = "[K]\nA = number 1\nB = nmber 2\n";
  l.writeUser(broken);
  uint32_t n;
  EXPECT_EQ(l.store.getNumber("K", "A", &n), -5);
  EXPECT_EQ(l.store.lastError().rfind(l.userFile() + ":3: ", 0), 0u) << l.store.lastError();
  EXPECT_EQ(l.store.setNumber("K", "C", 3), -5);
  EXPECT_NE(l.store.lastError().find("(settings not saved)"), std::string::npos);
  EXPECT_EQ(kvtest::readFile(l.userFile()), broken);
}

TEST(Settings, ReadsTheTextConventions) {
  SettingsTree t;
  std::string error;
  // The input has a UTF-8 byte order mark, CRLF line endings, spaces around a key written with a
  // backslash, no spaces around '=', a hexadecimal number, a quoted value name, and raw UTF-8 and
  // a tab inside quotes.
  ASSERT_TRUE(t.parse("\xEF\xBB\xBF# comment\r\n  [A\\B]  \r\n\tx=number 0x1F\r\n"
                      "\"q n\" = string \"v\"   \r\nraw = string \"caf\xC3\xA9\ttab\"\n"
                      "[C]\x1A[D]garbage",
                      "f", &error))
      << error;
  ASSERT_NE(t.find("a/b", "X"), nullptr);
  EXPECT_EQ(t.find("a/b", "X")->number, 31u);
  // Value names are matched without case, so "Q N" finds the name written as "q n".
  EXPECT_EQ(t.find("A/B", "Q N")->bytes, "v");
  EXPECT_EQ(t.find("A/B", "raw")->bytes, "caf\xC3\xA9\ttab");
  EXPECT_TRUE(t.hasKey("C"));
  // 0x1A ends the input, so "[D]garbage" after it is never parsed.
  EXPECT_FALSE(t.hasKey("D"));  // Ctrl-Z ends the file
  SettingsTree again;
  // Serializing and parsing again must give an equal tree.
  ASSERT_TRUE(again.parse(t.serialize(), "g", &error)) << error;
  EXPECT_TRUE(again == t);
}

TEST(Settings, KeyPathsAreChecked) {
  Layers l;
  // Rejected paths are empty, a lone separator, an empty component, a space at either end of a
  // component, ']', and a control character; all give -52.
  for (const char* bad : {"", "/", "A//B", "A/ B", "A/B ", "A/]", "A/\x01"})
    EXPECT_EQ(l.store.setNumber(bad, "V", 1), -52) << bad;
  // Separators at the start and end are dropped, and backslashes count as '/'.
  EXPECT_EQ(l.store.setNumber("\\A\\B\\", "V", 1), 0);
  EXPECT_EQ(l.store.keyExists("A/B"), 0);
  std::vector<std::string> parts;
  ASSERT_TRUE(kv::settingsSplitKey("/SOFTWARE\\Corvane/Korvessa/", &parts));
  EXPECT_EQ(parts, (std::vector<std::string>{"SOFTWARE", "Corvane", "Korvessa"}));
}

TEST(Settings, ReaderNeverSeesAHalfWrittenFile) {
  Layers l;
  const std::string a(20000, 'a'), b(30000, 'b');
  ASSERT_EQ(l.store.setString("K", "V", a), 0);
  std::atomic<bool> done{false};
  std::atomic<int> bad{0}, reads{0};
  // The reader uses its own store on the same user folder. The test fails if any read returns an
  // error or a value other than the whole a or the whole b.
  std::thread reader([&] {
    SettingsStore r(l.user, "");
    std::string s;
    while (!done.load()) {
      int code = r.getString("K", "V", 0, &s);
      if (code != 0 || (s != a && s != b)) ++bad;
      ++reads;
    }
  });
  // Sixty saves alternating between 20000 and 30000 characters give the reader many chances to
  // catch a partly written file.
  for (int i = 0; i < 60; ++i) ASSERT_EQ(l.store.setString("K", "V", (i % 2) ? a : b), 0);
  done = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(reads.load(), 0);
  // No temporary file is left behind.
  int files = 0;
  // After all the saves, settings.conf must be the only entry left in the folder.
  for (const auto& e : std::filesystem::directory_iterator(l.user)) {
    ++files;
    EXPECT_EQ(e.path().filename(), "settings.conf");
  }
  EXPECT_EQ(files, 1);
}

// Two stores on the same file each add 40 names in parallel, and all 80 must be present at the
// end, so no save may drop a value the other wrote.
TEST(Settings, ProgramsSavingAtOnceLoseNothing) {
  Layers l;
  std::thread other([&] {
    SettingsStore s(l.user, "");
    for (int i = 0; i < 40; ++i) s.setNumber("K", "other" + std::to_string(i), i);
  });
  SettingsStore mine(l.user, "");
  for (int i = 0; i < 40; ++i) mine.setNumber("K", "mine" + std::to_string(i), i);
  other.join();
  uint32_t n;
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(l.store.getNumber("K", "other" + std::to_string(i), &n), 0) << i;
    EXPECT_EQ(l.store.getNumber("K", "mine" + std::to_string(i), &n), 0) << i;
  }
}

TEST(Settings, ALinkedSettingsFileStaysALink) {
  Layers l;
  std::filesystem::create_directories(l.user);
  std::string real = l.tmp.file("dotfiles.conf");
  kvtest::writeFile(real, "[K]\nA = number 1\n");
  ::chmod(real.c_str(), 0640);
  // The settings file is a symlink; after a save it must still be a link, and the target must hold
  // the new value and keep its 0640 mode.
  std::filesystem::create_symlink(real, l.userFile());
  ASSERT_EQ(l.store.setNumber("K", "B", 2), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(l.userFile()));
  EXPECT_NE(kvtest::readFile(real).find("B = number 2"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Settings, FailedSaveLeavesTheOldFile) {
  Layers l;
  ASSERT_EQ(l.store.setNumber("K", "A", 1), 0);
  std::string before = kvtest::readFile(l.userFile());
  // A file size limit makes the write of the temporary file fail halfway, even for root.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ is ignored so the oversized write returns an error instead of killing the test
  // process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // 4096 bytes is less than the 10000-character value, so the save cannot complete.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  int code = l.store.setString("K", "Big", std::string(10000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_NE(code, 0);
  EXPECT_NE(l.store.lastError().find("cannot save"), std::string::npos) << l.store.lastError();
  // The old file is unchanged and, as the count below shows, no extra regular file is left next to
  // it.
  EXPECT_EQ(kvtest::readFile(l.userFile()), before);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(l.user)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(Settings, UserFolderComesFromTheEnvironment) {
  kvtest::TempDir tmp;
  SettingsStore env;
  // The machine folder is fixed, while the user folder is worked out from the environment each
  // time it is asked for.
  EXPECT_EQ(env.machineDir(), "/etc/korvessa");
  {
    EnvVar own("KORVESSA_CONFIG", tmp.file("own").c_str());
    EnvVar xdg("XDG_CONFIG_HOME", tmp.file("xdg").c_str());
    // The config variable wins over XDG_CONFIG_HOME, and saves go directly into that folder.
    EXPECT_EQ(env.userDir(), tmp.file("own"));
    ASSERT_EQ(env.setNumber("K", "V", 1), 0);
    EXPECT_TRUE(kvtest::fileExists(tmp.file("own/settings.conf")));
  }
  {
    EnvVar own("KORVESSA_CONFIG", nullptr);
    EnvVar xdg("XDG_CONFIG_HOME", tmp.file("xdg").c_str());
    EXPECT_EQ(env.userDir(), tmp.file("xdg") + "/korvessa");
  }
  {
    // An empty config variable and a relative XDG_CONFIG_HOME are both ignored, so the folder
    // falls back to .config under HOME.
    EnvVar own("KORVESSA_CONFIG", "");
    EnvVar xdg("XDG_CONFIG_HOME", "relative/ignored");
    EnvVar home("HOME", tmp.path().c_str());
    EXPECT_EQ(env.userDir(), tmp.path() + "/.config/korvessa");
  }
}

// Drive letters are value names under "Drives", looked up through both layers without case: 'D'
// finds the user's "d" and 'e' finds the machine's E. A missing letter, a digit, and an empty
// folder all give 3.
TEST(Settings, DriveLettersResolveThroughTheDriveMap) {
  Layers l;
  l.writeMachine("[Drives]\nE = string \"/media/cdrom/\"\n");
  ASSERT_EQ(l.store.setString("Drives", "d", "/srv/games/"), 0);
  std::string folder;
  ASSERT_EQ(kv::settingsDriveFolder(l.store, 'D', &folder), 0);
  EXPECT_EQ(folder, "/srv/games/");
  ASSERT_EQ(kv::settingsDriveFolder(l.store, 'e', &folder), 0);
  EXPECT_EQ(folder, "/media/cdrom/");
  EXPECT_EQ(kv::settingsDriveFolder(l.store, 'F', &folder), 3);
  EXPECT_EQ(kv::settingsDriveFolder(l.store, '1', &folder), 3);
  ASSERT_EQ(l.store.setString("Drives", "G", ""), 0);
  EXPECT_EQ(kv::settingsDriveFolder(l.store, 'G', &folder), 3);
}

}  // namespace
