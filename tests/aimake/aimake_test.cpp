// The kvaimake program: its switches, its message for a failed compile, exit statuses, Ctrl-C,
// and the records it writes from the sample scripts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "aimake/aimake.h"
#include "lib/rdb/rdb.h"
#include "platform/strtable.h"
#include "tests/support/childlimit.h"
#include "tests/support/testutil.h"

namespace {

void loadStrings() {
  static const bool loaded = [] {
    std::string err;
    return kv::loadStringTable(&err);
  }();
  ASSERT_TRUE(loaded);
}

AiMakeArgs parse(std::vector<const char*> argv) {
  argv.insert(argv.begin(), "kvaimake");
  AiMakeArgs a;
  AiMakeParseArgs(static_cast<int>(argv.size()), argv.data(), a);
  return a;
}

TEST(Options, Table) {
  AiMakeArgs a = parse({"s.arb", "-D", "/l", "-Gmain dir", "/IC:\\inc", "-mmaps", "-V0=12abc",
                        "-v1=5", "/V2=-7", "-Q", "x"});
  EXPECT_EQ(a.script, "s.arb");
  EXPECT_TRUE(a.lgd);
  EXPECT_TRUE(a.lgs);
  EXPECT_EQ(a.options.mainPath, "main dir");
  EXPECT_EQ(a.options.incPath, "C:\\inc");
  EXPECT_EQ(a.options.mapsPath, "maps");
  EXPECT_EQ(a.options.env0, 12);
  EXPECT_EQ(a.options.env1, 5);
  EXPECT_EQ(a.options.env2, -7);
  // A fourth variable, a missing '=', and a value that is no number.
  a = parse({"s.arb", "-V3=5", "-V1:5", "-V2=x", "-V0=99999999999"});
  EXPECT_EQ(a.options.env1, 0);
  EXPECT_EQ(a.options.env2, 0);
  EXPECT_EQ(a.options.env0, INT32_MAX);
  EXPECT_FALSE(a.lgd || a.lgs);
  EXPECT_TRUE(parse({}).script.empty());
}

TEST(Options, ErrorMessage) {
  loadStrings();
  AiCompileError e;
  e.code = -113;
  e.file = "ai/s.arb";
  e.line = 3;
  e.column = 14;
  e.lineText = "OpenFleet(\"F\" 1, 2)";
  e.name = "1";
  EXPECT_EQ(AiMakeErrorText(e), "ai/s.arb:3:15: error -113: Expected , or ) 1\n  OpenFleet(\"F\" 1, 2)");
  // Codes outside -300..300 take the texts at the ends.
  e.code = -1000;
  EXPECT_NE(AiMakeErrorText(e).find("error -1000: Unknown error code "), std::string::npos);
  e.code = 1000;
  EXPECT_NE(AiMakeErrorText(e).find("error 1000: System error "), std::string::npos);
}

// One run of kvaimake in a folder; its stderr goes to a file, or to `errFd` when given.
class Child : public kvtest::ChildProcess {
 public:
  // `permissions`: the program obeys permission bits even when the test runs as root.
  Child(const std::string& cwd, std::vector<std::string> args, int errFd = -1,
        bool permissions = false)
      : err_(cwd + "/stderr.txt") {
    std::string program = std::string(KV_BIN_DIR) + "/kvaimake";
    std::string table = std::string(KV_BIN_DIR) + "/kv_string.txt";
    std::string config = cwd + "/config";
    args.insert(args.begin(), program);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(cwd.c_str()) != 0) ::_exit(120);
      int e = errFd >= 0 ? errFd : ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (e < 0 || ::dup2(e, 2) < 0) ::_exit(121);
      ::setenv("KV_STRING", table.c_str(), 1);
      ::setenv("KORVESSA_CONFIG", config.c_str(), 1);  // no installation: empty default paths
      if (permissions && !kvtest::childLimit(true)) ::_exit(124);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(123);
    }
  }
  int finish() {
    const int status = wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string err() const { return kvtest::readFile(err_); }

 private:
  std::string err_;
};

class Program : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir.file(name); }
  int run(std::vector<std::string> args, std::string* err = nullptr, const std::string& cwd = "") {
    Child c(cwd.empty() ? dir.path() : cwd, std::move(args));
    int status = c.finish();
    if (err) *err = c.err();
    return status;
  }
  // Every record of the database: key header and data.
  std::vector<std::string> records(const std::string& db) {
    std::vector<std::string> out;
    RdbPtr d = cRdb32::New(db.c_str(), RDB_READ);
    EXPECT_TRUE(d);
    if (!d) return out;
    d->ToBeg(nullptr, nullptr);
    std::vector<std::pair<int, std::string>> keys;
    while (RdbRecKey* k = d->RecKeyGetNext(nullptr)) keys.emplace_back(k->section(), k->name());
    for (auto& [type, name] : keys) {
      RdbRecKey key;
      d->KeyRecGet(type, name.c_str(), &key);
      RdbData data = d->RecGet(type, name.c_str(), 1);
      out.push_back(std::string(reinterpret_cast<const char*>(key.b), RDB_KEY_HEAD) + name +
                    std::string(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    return out;
  }

  kvtest::TempDir dir;
};

TEST_F(Program, TheSamplesCompileAndTwoRunsWriteTheSameRecords) {
  std::string samples = kvtest::sourcePath("samples/ai");
  for (const char* sub : {"one", "two"}) {
    std::filesystem::create_directories(file(sub));
    std::string err;
    EXPECT_EQ(run({samples + "/ai.arb", "-L", "-D"}, &err, file(sub)), 0) << err;
    EXPECT_TRUE(kvtest::fileExists(file(std::string(sub) + "/AI.LGD")));
  }
  std::vector<std::string> one = records(file("one/AI")), two = records(file("two/AI"));
  EXPECT_EQ(one.size(), 7u);
  EXPECT_EQ(one, two);
  EXPECT_EQ(kvtest::readBytes(file("one/AI.NVD")), kvtest::readBytes(file("two/AI.NVD")));
  // The other samples compile on their own, handing their first section back.
  for (const char* s : {"fleets.flt", "tactics.tct", "videos.vid", "updates.upd", "strings.str"})
    EXPECT_EQ(run({samples + "/" + s}), 0) << s;
}

TEST_F(Program, SwitchesReachTheScript) {
  kvtest::writeFile(file("s.ai"),
                    "create(\"DB\") name(_main_path + _inc_path + _maps_path, _env_var2, 1)\n"
                    "OpenFleet(\"F\", 1, 2) CloseFleet()");
  EXPECT_EQ(run({"s.ai", "-GM", "/Ii", "-mx", "-V2=42"}), 0);
  RdbPtr d = cRdb32::New(file("DB").c_str(), RDB_READ);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->RecChk(M_AOBJ, "Mix42"), 0);
  // No listing without -L or -D.
  EXPECT_FALSE(kvtest::fileExists(file("DB.LGS")));
  EXPECT_FALSE(kvtest::fileExists(file("DB.LGD")));
}

TEST_F(Program, AFailedCompileSaysWhereAndExitsNonZero) {
  kvtest::writeFile(file("bad.flt"), "// a fleet\nOpenFleet(\"F\" 1, 2)\nCloseFleet()\n");
  std::string err;
  EXPECT_EQ(run({"bad.flt"}, &err), 1);
  EXPECT_EQ(err,
            "KvAiMake: the script did not compile\n"
            "bad.flt:2:15: error -113: Expected , or ) 1\n  OpenFleet(\"F\" 1, 2)\n");
  EXPECT_NE(kvtest::readFile(file("KvAiMake.log")).find("bad.flt:2:15: error -113"), std::string::npos);
  EXPECT_EQ(run({"missing.arb"}, &err), 1);
  EXPECT_EQ(err, "missing.arb: cannot be read: No such file or directory\n");
  // Without a script, or asked for help, there is nothing to do: how to call the program, and a
  // status that says so.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-h"}, {"--help", "-D"}}) {
    EXPECT_EQ(run(args, &err), 2);
    EXPECT_EQ(err, "usage: kvaimake ai.arb [-D] [-L] [-G<path>] [-I<path>] [-M<path>] [-V0=<n>] [-V1=<n>] [-V2=<n>]\n");
  }
}

// A script that cannot be read is one line with the system's reason, even where the log cannot
// be written (the error frames would go to the terminal); a comment left open at the end, a NUL
// byte and a number out of range are errors at their file and line.
TEST_F(Program, ScriptsThatCannotBeReadOrEndBadlyAreNamed) {
  std::filesystem::create_directory(file("KvAiMake.log"));
  std::filesystem::create_directory(file("folder.arb"));
  kvtest::writeFile(file("comment.arb"), "create(\"DB\")\n/* never closed\nx = 1;\n");
  kvtest::writeFile(file("nul.arb"), std::string("create(\"DB\")\nx = 1;\0\n", 21));
  kvtest::writeFile(file("range.arb"), "create(\"DB\")\nx = 1e999;\n");
  struct Case {
    const char* script;
    std::string said;
    bool whole;  // the message is all of stderr
  } cases[] = {
      {"folder.arb", "folder.arb: cannot be read: Is a directory\n", true},
      {"nothere/s.arb", "nothere/s.arb: cannot be read: No such file or directory\n", true},
      {"comment.arb", "comment.arb:2:1: error -211: Comment is not closed", false},
      {"nul.arb", "nul.arb:2:7: error -212: NUL byte in the script", false},
      {"range.arb", "range.arb:2:5: error -60: Number out of range", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string err;
    EXPECT_EQ(run({c.script}, &err), 1);
    if (c.whole) EXPECT_EQ(err, c.said);
    else EXPECT_NE(err.find(c.said), std::string::npos) << err;
  }
}

// An output database that cannot be opened for a reason with no text of the table's own (a folder
// where the index goes, a loop of links where the heap of a pair to append to goes) is named with
// the system's words. (A new pair replaces a link under its names.)
TEST_F(Program, AnOutputDatabaseThatCannotBeOpenedIsNamedWithTheSystemsText) {
  struct Case {
    const char* statement;
    std::function<void()> make;
    std::string said;
  } cases[] = {
      {"create", [&] { std::filesystem::create_directory(file("DB.NVX")); },
       "s.ai:1:12: error -253: DB.NVX: Is a directory\n  create(\"DB\")"},
      {"append",
       [&] {
         std::filesystem::create_symlink("loop", file("DB.NVD"));
         std::filesystem::create_symlink("DB.NVD", file("loop"));
       },
       "s.ai:1:12: error -253: DB.NVD: Too many levels of symbolic links\n  append(\"DB\")"},
  };
  for (const Case& c : cases) {
    kvtest::writeFile(file("s.ai"),
                      std::string(c.statement) + "(\"DB\")\nOpenFleet(\"F\", 1, 2) CloseFleet()\n");
    for (const char* f : {"DB.NVD", "DB.NVX", "loop"}) std::filesystem::remove(file(f));
    c.make();
    std::string err;
    EXPECT_EQ(run({"s.ai"}, &err), 1);
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
  }
}

// What stands in the way of the output is named with the system's reason in the error's line, and
// nothing else is said (no error frames, no copy of the message): a working folder that cannot
// be written (not an unfinished replacement's intent in it), a folder where a listing asked for
// goes, a file at the journal's name that is no journal.
TEST_F(Program, WhatStandsInTheWayOfTheOutputIsNamed) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::function<void()> make;
    std::string said;  // the error's line from its code on
    bool readOnly = false;
  } cases[] = {
      {"read-only folder", {}, [&] { kvtest::writeFile(file("DB.NVR"), "intent"); },
       "error 5: Access denied " + dir.path() + ": Permission denied", true},
      {"-L and a folder at the listing's name", {"-L"},
       [&] { std::filesystem::create_directory(file("DB.LGS")); },
       "error -11: Error create file DB.LGS: Is a directory"},
      {"-D and a folder at the listing's name", {"-D"},
       [&] { std::filesystem::create_directory(file("DB.LGD")); },
       "error -11: Error create file DB.LGD: Is a directory"},
      {"a file at the journal's name", {}, [&] { kvtest::writeFile(file("DB.NVJ"), "notes of mine\n"); },
       "DB.NVJ: not a journal of this database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.readOnly && !kvtest::canLimitPermissions()) {
      std::printf("skipped: %s (permission bits cannot be enforced here)\n", c.what);
      continue;
    }
    for (const char* f : {"DB.NVR", "DB.LGS", "DB.LGD", "DB.NVJ"}) std::filesystem::remove_all(file(f));
    c.make();
    kvtest::writeFile(file("s.ai"), "create(\"DB\")\nOpenFleet(\"F\", 1, 2) CloseFleet()\n");
    std::vector<std::string> args{"s.ai"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (c.readOnly) ::chmod(dir.path().c_str(), 0555);
    Child child(dir.path(), args, -1, c.readOnly);
    const int status = child.finish();
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(status, 1);
    const std::string err = child.err();
    EXPECT_EQ(err.rfind("KvAiMake: the script did not compile\ns.ai:1:12: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.said + "\n  create(\"DB\")\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
  }
}

TEST_F(Program, CtrlCCancelsWithUserBreakAndLeavesTheDatabaseWhole) {
  // Far more lines than are read while the test sees the journal and stops the program.
  std::string script = "create(\"DB\") name(\"K\") OpenFleet(\"StoredBeforeTheBreak\", 1, 2) CloseFleet()\n";
  for (int i = 0; i < 2000000; ++i) script += "x = 1;\n";
  kvtest::writeFile(file("s.ai"), script);
  Child c(dir.path(), {"s.ai", "-D"});
  ASSERT_TRUE(kvtest::waitFor(file("DB.NVJ")));
  // The record is in the data file (unpacked) once it is stored.
  auto stored = [&] { return kvtest::readFile(file("DB.NVD")).find("StoredBeforeTheBreak") != std::string::npos; };
  for (int i = 0; i < 1000 && !stored(); ++i) ::usleep(5000);
  ASSERT_TRUE(stored());
  ASSERT_TRUE(c.stop()) << "the compile ended before it could be stopped";
  ::kill(c.pid(), SIGINT);
  c.resume();
  EXPECT_EQ(c.finish(), 1);
  EXPECT_NE(c.err().find("error -101: User`s break"), std::string::npos) << c.err();
  // The database was closed cleanly with the record stored before the break, and its listing
  // has its summary.
  EXPECT_FALSE(kvtest::fileExists(file("DB.NVJ")));
  RdbPtr d = cRdb32::New(file("DB").c_str(), RDB_READ);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->RecChk(M_AOBJ, "K"), 0);
  EXPECT_NE(kvtest::readFile(file("DB.LGD")).find("Total records = 1"), std::string::npos);
}

// A message that nobody reads waits, but only until the run is cancelled.
TEST_F(Program, AMessageNobodyReadsWaitsOnlyUntilACancel) {
  kvtest::writeFile(file("bad.flt"), "OpenFleet(\"F\" 1, 2)\n");
  int fds[2];
  ASSERT_TRUE(kvtest::fullPipe(fds));
  Child c(dir.path(), {"bad.flt"}, fds[1]);
  ::close(fds[1]);
  // The error is in the log before it is printed: then the message is all that is left.
  for (int i = 0; i < 1000 && kvtest::readFile(file("KvAiMake.log")).find("error -113") == std::string::npos; ++i)
    ::usleep(5000);
  ASSERT_TRUE(kvtest::waitAsleep(c.pid()));
  ::kill(c.pid(), SIGTERM);
  EXPECT_TRUE(c.endsSoon()) << "one SIGTERM left the program waiting";
  EXPECT_EQ(c.finish(), 1);
  ::close(fds[0]);
}

}  // namespace
