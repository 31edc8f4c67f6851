// The program: its options, the report it sends to the editor (read here from a pipe, as the
// editor does), exit statuses, messages, the log, and cancel by Ctrl-C.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "tests/respak/rptest.h"
#include "tests/support/childlimit.h"

namespace {

using rptest::q;

constexpr int kReportFd = 9;

// How a run's report descriptor is set up: none, a pipe the test reads, or a pipe already full
// that nobody reads (an editor that hangs).
enum class Report { None, Read, Full };

// One run of respak32 in a folder, with the report descriptor when asked for.
class Child : public kvtest::ChildProcess {
 public:
  // `permissions`: the program obeys permission bits even when the test runs as root.
  Child(const std::string& cwd, std::vector<std::string> args, Report report,
        const char* kvString = nullptr, bool permissions = false) {
    int fds[2] = {-1, -1};
    if (report == Report::Read && ::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (report == Report::Full && !kvtest::fullPipe(fds)) throw std::runtime_error("full pipe");
    std::string program = std::string(KV_BIN_DIR) + "/respak32";
    std::string table = kvString != nullptr ? kvString : std::string(KV_BIN_DIR) + "/kv_string.txt";
    std::string err = cwd + "/stderr.txt";
    args.insert(args.begin(), program);
    if (report != Report::None) args.push_back("/H" + std::to_string(kReportFd));
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(cwd.c_str()) != 0) ::_exit(120);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (e < 0 || ::dup2(e, 2) < 0) ::_exit(121);
      if (report != Report::None && ::dup2(fds[1], kReportFd) < 0) ::_exit(122);
      ::setenv("KV_STRING", table.c_str(), 1);
      if (permissions && !kvtest::childLimit(true)) ::_exit(124);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(123);
    }
    if (report != Report::None) {
      ::close(fds[1]);
      readFd_ = fds[0];
      reading_ = report == Report::Read;
    }
  }
  ~Child() {
    if (readFd_ >= 0) ::close(readFd_);
  }

  // Reads the report to the end of the pipe, then waits for the program.
  int finish() {
    if (reading_) {
      char buf[512];
      for (;;) {
        ssize_t n = ::read(readFd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        report_.append(buf, static_cast<size_t>(n));
      }
    }
    return wait();
  }
  const std::string& reportBytes() const { return report_; }

 private:
  int readFd_ = -1;
  bool reading_ = false;
  std::string report_;
};

struct Block {
  uint32_t id = 0, size = 0;
  int32_t code = 0, line = 0;
  std::string text;
  bool zeroTail = false;  // every byte after the text is 0
};

Block decode(const std::string& bytes) {
  Block b;
  if (bytes.size() != RP_REPORT_MESSAGE) return b;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  b.id = kv::getU32(p);
  b.size = kv::getU32(p + 4);
  b.code = kv::getI32(p + 8);
  b.line = kv::getI32(p + 12);
  b.text = std::string(reinterpret_cast<const char*>(p + 16));
  b.zeroTail = true;
  for (size_t i = 16 + b.text.size(); i < bytes.size(); ++i) b.zeroTail = b.zeroTail && p[i] == 0;
  return b;
}

int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

class Program : public rptest::RespakTest {
 protected:
  Block run(const std::string& script, std::vector<std::string> options, int* status,
            const char* kvString = nullptr) {
    kvtest::writeFile(file("s.rps"), script);
    options.insert(options.begin(), "s.rps");
    Child c(dir_.path(), options, Report::Read, kvString);
    *status = c.finish();
    EXPECT_EQ(c.reportBytes().size(), RP_REPORT_MESSAGE);
    return decode(c.reportBytes());
  }
  int runPlain(const std::string& script, std::vector<std::string> options) {
    kvtest::writeFile(file("s.rps"), script);
    options.insert(options.begin(), "s.rps");
    Child c(dir_.path(), options, Report::None);
    return exitCode(c.finish());
  }
  std::string err() { return kvtest::readFile(file("stderr.txt")); }
  std::string log() { return kvtest::fileExists(file("respak32.log")) ? kvtest::readFile(file("respak32.log")) : ""; }
};

struct OptCase {
  std::vector<const char*> argv;
  bool lgs, lgd, write, settings, report;
  long target;
  size_t notes;
};

TEST_F(Program, OptionsAreReadBySecondCharacter) {
  const OptCase cases[] = {
      {{"r", "s"}, false, false, true, false, false, 0, 0},
      {{"r", "s", "/D"}, false, true, true, false, false, 0, 0},
      {{"r", "s", "-d"}, false, true, true, false, false, 0, 0},
      {{"r", "s", "xD"}, false, true, true, false, false, 0, 1},
      {{"r", "s", "/E"}, false, false, false, false, false, 0, 0},
      {{"r", "s", "/L"}, true, false, true, false, false, 0, 0},
      {{"r", "s", "/Lx"}, true, false, true, false, false, 0, 0},
      {{"r", "s", "/LT"}, true, false, true, true, false, 0, 0},
      {{"r", "s", "/lt"}, true, false, true, true, false, 0, 0},
      {{"r", "s", "/h0"}, false, false, true, false, false, 0, 0},
      {{"r", "s", "/H"}, false, false, true, false, false, 0, 1},
      {{"r", "s", "/H999"}, false, false, true, false, true, 999, 1},  // not an open descriptor
      {{"r", "s", "/H12x"}, false, false, true, false, true, 12, 2},
      {{"r", "s", "/H999", "/H0"}, false, false, true, false, false, 0, 1},
      {{"r", "s", "/Q"}, false, false, true, false, false, 0, 1},
      {{"r", "s", "/"}, false, false, true, false, false, 0, 1},
      {{"r", "s", "/D", "/E", "/LT"}, true, true, false, true, false, 0, 0},
  };
  for (const OptCase& c : cases) {
    rpOptionsReset();
    rpParseOptions(static_cast<int>(c.argv.size()), c.argv.data());
    std::string what = c.argv.back();
    int lgs = lgsEnable(0), lgd = lgdEnable(0);
    EXPECT_EQ(lgs != 0, c.lgs) << what;
    EXPECT_EQ(lgd != 0, c.lgd) << what;
    EXPECT_EQ(rpWriteEnabled(), c.write) << what;
    EXPECT_EQ(rpListSettingsEnabled(), c.settings) << what;
    EXPECT_EQ(rpReportMode(), c.report) << what;
    EXPECT_EQ(rpReportTarget(), c.target) << what;
    EXPECT_EQ(rpOptionNotes().size(), c.notes) << what;
  }
}

TEST_F(Program, ASuccessfulRunReportsZeros) {
  int status = 0;
  Block b = run("create(\"OUT\")\ntransp(1)\n", {}, &status);
  EXPECT_EQ(exitCode(status), 0);
  EXPECT_EQ(b.id, 0x142Du);
  EXPECT_EQ(b.size, 268u);
  EXPECT_EQ(b.code, 0);
  EXPECT_EQ(b.line, 0);
  EXPECT_EQ(b.text, "");
  EXPECT_TRUE(b.zeroTail);
  EXPECT_EQ(err(), "");  // nothing is shown under /H
  EXPECT_TRUE(kvtest::fileExists(file("OUT.NVD")));
}

TEST_F(Program, AScriptErrorReportsCodeLineAndText) {
  int status = 0;
  Block b = run("x = 1;\n\npack(1, 2)\ntransp(1)\n", {}, &status);
  EXPECT_EQ(exitCode(status), 255);
  EXPECT_EQ(b.code, -125);
  EXPECT_EQ(b.line, 3);
  EXPECT_EQ(b.text, "pack");
  EXPECT_TRUE(b.zeroTail);
  EXPECT_EQ(err(), "");

  // A detail text longer than 259 characters arrives cut, and the block stays 268 bytes.
  b = run("inittmap(" + std::string(300, 'v') + ")", {}, &status);
  EXPECT_EQ(b.code, -115);
  EXPECT_EQ(b.text, std::string(259, 'v'));

  // An error that lets the run go on is still reported, with a successful exit.
  b = run("#else\ntransp(1)\n", {}, &status);
  EXPECT_EQ(exitCode(status), 0);
  EXPECT_EQ(b.code, -109);
  EXPECT_EQ(b.line, 1);
  EXPECT_EQ(b.text, "#else");
}

TEST_F(Program, ARaiseBeforeTheReportIsStillReported) {
  int status = 0;
  Block b = run("transp(1)\n", {}, &status, "/nonexistent/kv_string.txt");
  EXPECT_EQ(exitCode(status), 255);
  EXPECT_EQ(b.code, -10);
  EXPECT_NE(b.text, "");
  EXPECT_NE(err().find("cannot load the string table"), std::string::npos);
  EXPECT_NE(log().find("Error Code"), std::string::npos);
}

TEST_F(Program, AFailedRunNeverReportsSuccess) {
  rpOptionsReset();
  rpSetQuietReport(true);
  const char* argv[] = {"r", "s", "/H0"};
  rpParseOptions(3, argv);
  rpReportFinish(true);
  EXPECT_EQ(rpReportGet().code, 0);
  rpReportFinish(false);
  EXPECT_EQ(rpReportGet().code, -1);
  rpError(-125, 0, "pack");
  rpReportFinish(false);
  EXPECT_EQ(rpReportGet().code, -125);
}

TEST_F(Program, ExitStatusesMessagesAndTheLog) {
  EXPECT_EQ(runPlain("transp(1)\n", {}), 0);
  EXPECT_EQ(err(), "");
  EXPECT_EQ(runPlain("transp(1)\nsprclust(200, 56)\n", {"/Q"}), 255);
  EXPECT_EQ(err(), " ERROR \nCompilated file : s.rps\nLine : 0002\nIncorrect parameter(s) in operator sprclust \n");
  EXPECT_NE(log().find("Option ignored : /Q"), std::string::npos);
  EXPECT_EQ(runPlain("#endif\n", {}), 0);
  EXPECT_NE(err().find("Unexpected #endif"), std::string::npos);

  Child none(dir_.path(), {"missing.rps"}, Report::None);
  EXPECT_EQ(exitCode(none.finish()), 255);
  EXPECT_EQ(err(), "missing.rps: cannot be read: No such file or directory\n");
  // Without a script, or asked for help: that error, and how to call the program.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-h"}, {"--help", "/D"}}) {
    Child help(dir_.path(), args, Report::None);
    EXPECT_EQ(exitCode(help.finish()), 255);
    EXPECT_EQ(err(), " ERROR \nError open file \nusage: respak32 game.rps [/D] [/E] [/L] [/LT] [/H<fd>]\n");
  }

  // A report descriptor that is not open is noted, and the run goes on.
  EXPECT_EQ(runPlain("transp(1)\n", {"/H200"}), 0);
  EXPECT_NE(log().find("Report to descriptor 200 not delivered"), std::string::npos);
}

// A script that cannot be read is one line with the system's reason, even where the log cannot
// be written (the error frames would go to the terminal); a comment left open at the end, a NUL
// byte, a literal left open and a number out of range are errors at their file and line, told with
// the lexer's own text. The editor's report names the file with the code.
TEST_F(Program, ScriptsThatCannotBeReadOrEndBadlyAreNamed) {
  ::mkdir(file("respak32.log").c_str(), 0755);
  ::mkdir(file("folder.rps").c_str(), 0755);
  kvtest::writeFile(file("comment.rps"), "transp(1)\n/* never closed\ntransp(2)\n");
  kvtest::writeFile(file("nul.rps"), std::string("transp(1)\ntransp(2)\0\n", 21));
  kvtest::writeFile(file("literal.rps"), "transp(1)\ns = \"open\n");
  kvtest::writeFile(file("range.rps"), "transp(1)\nx = 1e999;\n");
  struct Case {
    const char* script;
    std::string said;
    bool whole;  // the message is all of stderr
  } cases[] = {
      {"folder.rps", "folder.rps: cannot be read: Is a directory\n", true},
      {"comment.rps", "Compilated file : comment.rps\nLine : 0002\nComment is not closed (-211)", false},
      {"nul.rps", "Compilated file : nul.rps\nLine : 0002\nNUL byte in the script (-212)", false},
      {"literal.rps", "Compilated file : literal.rps\nLine : 0002\nLiteral is not closed (-210)", false},
      {"range.rps", "Compilated file : range.rps\nLine : 0002\nNumber out of range (-60)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Child plain(dir_.path(), {c.script}, Report::None);
    EXPECT_EQ(exitCode(plain.finish()), 255);
    if (c.whole) EXPECT_EQ(err(), c.said);
    else EXPECT_NE(err().find(c.said), std::string::npos) << err();
  }
  Child reported(dir_.path(), {"folder.rps"}, Report::Read);
  EXPECT_EQ(exitCode(reported.finish()), 255);
  Block b = decode(reported.reportBytes());
  EXPECT_EQ(b.code, ERR_OPEN);
  EXPECT_EQ(b.text, "folder.rps");
}

// What stands in the way of the output is named, with the system's reason, on the message's last
// line and nowhere else (no error frames): a working folder that cannot be written (not an
// unfinished replacement's intent in it), a folder where a listing asked for goes, a file at the
// journal's name that is no journal.
TEST_F(Program, WhatStandsInTheWayOfTheOutputIsNamed) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::function<void()> make;
    std::string said;  // the message's last line, after "Error create file "
    bool readOnly = false;
  } cases[] = {
      {"read-only folder", {}, [&] { kvtest::writeFile(file("OUT.NVR"), "intent"); },
       dir_.path() + ": Permission denied", true},
      {"/L and a folder at the listing's name", {"/L"},
       [&] { ::mkdir(file("OUT.LGS").c_str(), 0755); }, "OUT.LGS: Is a directory"},
      {"/D and a folder at the listing's name", {"/D"},
       [&] { ::mkdir(file("OUT.LGM").c_str(), 0755); }, "OUT.LGM: Is a directory"},
      {"a file at the journal's name", {}, [&] { kvtest::writeFile(file("OUT.NVJ"), "notes of mine\n"); },
       "OUT.NVJ: not a journal of this database"},
      {"a folder at the journal's name", {}, [&] { ::mkdir(file("OUT.NVJ").c_str(), 0755); },
       "OUT.NVJ: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.readOnly && !kvtest::canLimitPermissions()) {
      std::printf("skipped: %s (permission bits cannot be enforced here)\n", c.what);
      continue;
    }
    for (const char* f : {"OUT.NVR", "OUT.LGS", "OUT.LGM", "OUT.NVJ"}) std::filesystem::remove_all(file(f));
    c.make();
    kvtest::writeFile(file("s.rps"), "create(\"OUT\") name(\"R\") transp(1)\n");
    std::vector<std::string> args{"s.rps"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (c.readOnly) ::chmod(dir_.path().c_str(), 0555);
    Child child(dir_.path(), args, Report::None, nullptr, c.readOnly);
    const int status = exitCode(child.finish());
    ::chmod(dir_.path().c_str(), 0755);
    EXPECT_EQ(status, 255);
    EXPECT_EQ(err(), " ERROR \nCompilated file : s.rps\nLine : 0001\nError create file " + c.said + " \n");
  }
}

// The status line, as it stands at each transp: the script and line, the lines compiled over
// every file (a line number that did not grow means that another file has started), the
// database as its data file, the records and bytes written and the source file last named.
TEST_F(Program, TheStatusLine) {
  struct Case {
    const char* what;
    std::string script;
    std::string want;  // after the script's path
  };
  // Its line 5 counts as growth from the script's line 2; the script's line 3 after it, as a new
  // file.
  kvtest::writeFile(file("inc.rps"), "\n\n\n\ntransp(9)\n");
  kvtest::writeFile(file("a.bin"), "abc");
  const Case cases[] = {
      {"lines of one file", "\n\ntransp(1)\n", ":3  (3 lines)    0 records  0 bytes  "},
      {"an include", "transp(0)\ninclude \"" + file("inc.rps") + "\"\ntransp(1)\n",
       ":3  (8 lines)    0 records  0 bytes  "},
      {"a data file", "create(\"w.nvd\")\ntransp(1)\n", ":2  (2 lines)  w.NVD  0 records  0 bytes  "},
      {"an index file", "create(\"w.Nvx\")\ntransp(1)\n", ":2  (2 lines)  w.NVD  0 records  0 bytes  "},
      {"another extension", "create(\"w.dat\")\ntransp(1)\n",
       ":2  (2 lines)  w.dat.NVD  0 records  0 bytes  "},
      {"a dot in a folder", "create(\"d.x/w\")\ntransp(1)\n",
       ":2  (2 lines)  d.x/w.NVD  0 records  0 bytes  "},
      {"records and the source",
       "create(\"w\") name(\"R\", 1, 1) source(" + q(file("a.bin")) + ") putbin(2)\ntransp(1)\n",
       ":2  (2 lines)  w.NVD  2 records  0 bytes  " + file("a.bin")},
  };
  static std::vector<std::string> shown;
  rpSetDispatchHook([](const RpArgs& a) {
    if (std::string(a.keyword) == "transp") shown.push_back(rpProgressText());
  });
  for (const Case& c : cases) {
    shown.clear();
    rpOptionsReset();  // the status line is kept outside report mode
    rpWriteEnable(false);
    ASSERT_EQ(compile(c.script), 1) << c.what;
    ASSERT_FALSE(shown.empty()) << c.what;
    EXPECT_EQ(shown.back(), file("s.rps") + c.want) << c.what;
  }
}

TEST_F(Program, ADryRunWritesListingsOnly) {
  EXPECT_EQ(runPlain("create(\"DRY\")\nname(\"R\")\ndelrec(0)\n", {"/E", "/D"}), 0);
  EXPECT_FALSE(kvtest::fileExists(file("DRY.NVD")));
  EXPECT_EQ(kvtest::readFile(file("DRY.LGM")),
            "====== Data Base: DRY \n====== Complete \nTotal records = 0   Total bytes = 0\n");
}

// The editor may stop reading: the report then waits for it, but only until the run is cancelled.
TEST_F(Program, AReportNobodyReadsWaitsOnlyUntilACancel) {
  kvtest::writeFile(file("s.rps"), "create(\"OUT\")\n");
  Child c(dir_.path(), {"s.rps"}, Report::Full);
  ASSERT_TRUE(kvtest::waitFor(file("OUT.NVD")));
  // Once the database is closed, the report is all that is left to write.
  for (int i = 0; i < 1000 && kvtest::fileExists(file("OUT.NVJ")); ++i) ::usleep(5000);
  ASSERT_TRUE(kvtest::waitAsleep(c.pid()));
  ::kill(c.pid(), SIGTERM);
  EXPECT_TRUE(c.endsSoon()) << "one SIGTERM left the program waiting";
  EXPECT_NE(log().find("Report to descriptor 9 not delivered"), std::string::npos);
}

// A run in the middle of a long script, stopped once it has DB open for writing: what the test
// sends it then arrives while the run is under way.
class Cancel : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    RdbPtr db = cRdb32::New(file("DB").c_str(), RDB_CREATE);
    ASSERT_TRUE(db);
    db->RecPut(M_ANY, "KEEP", "kept", 4, nullptr, 0);
    ASSERT_EQ(db->Close(), 0);
  }
  std::unique_ptr<Child> startStopped(std::vector<std::string> options) {
    // Far more lines than are read while the test sees the journal and stops the program.
    std::string script = "append(\"DB\")\n";
    for (int i = 0; i < 2000000; ++i) script += "x = 1;\n";
    kvtest::writeFile(file("s.rps"), script);
    options.insert(options.begin(), "s.rps");
    auto c = std::make_unique<Child>(dir_.path(), options, Report::Read);
    EXPECT_TRUE(kvtest::waitFor(file("DB.NVJ")));
    EXPECT_TRUE(c->stop()) << "the run ended before it could be stopped";
    return c;
  }
  void expectIntact() {
    RdbPtr db = cRdb32::New(file("DB").c_str(), RDB_READ);
    ASSERT_TRUE(db);
    EXPECT_EQ(db->RecGetLen(M_ANY, "KEEP", 1), 4);
  }
};

TEST_F(Cancel, CtrlCEndsTheRunCleanly) {
  auto c = startStopped({"/D"});
  ::kill(c->pid(), SIGINT);
  c->resume();
  int status = c->finish();
  EXPECT_EQ(exitCode(status), 255);
  Block b = decode(c->reportBytes());
  EXPECT_EQ(b.code, -1);
  EXPECT_GT(b.line, 0);
  EXPECT_FALSE(kvtest::fileExists(file("DB.NVJ")));  // closed, nothing left to undo
  EXPECT_EQ(kvtest::readFile(file("DB.LGM")), "====== Data Base: " + file("DB.NVD").substr(dir_.path().size() + 1) +
                                                 " \n====== Complete \nTotal records = 0   Total bytes = 0\n");
  expectIntact();
}

TEST_F(Cancel, ASecondCtrlCEndsTheProgramAtOnce) {
  auto c = startStopped({});
  // Both arrive before the run goes on: the first asks to cancel, the second ends the program.
  ::kill(c->pid(), SIGINT);
  ::kill(c->pid(), SIGTERM);
  c->resume();
  int status = c->finish();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_TRUE(WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM) << WTERMSIG(status);
  Block b = decode(c->reportBytes());
  EXPECT_EQ(b.id, 0x142Du);
  EXPECT_EQ(b.code, -1);
  expectIntact();  // the journal puts the pair back as it was
}

TEST_F(Cancel, AFaultStillSendsTheReport) {
  auto c = startStopped({});
  ::kill(c->pid(), SIGSEGV);
  c->resume();
  int status = c->finish();
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Block b = decode(c->reportBytes());
  EXPECT_EQ(b.id, 0x142Du);
  EXPECT_EQ(b.code, -1);
  expectIntact();
}

}  // namespace
