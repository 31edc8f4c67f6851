// Folders made the way a downloaded mod, a restored backup or a sync tool makes them, opened
// through every real path that opens a pair: a reader, a writer, the replacement of a pair, and
// both compilers (their entry points, each run in a child process in the folder). Nothing
// outside the folder is ever written through a link, no stale intent rolls a pair back, no
// huge copy is read, a pair that cannot be finished is refused by all with the intent kept, and
// no user's file is removed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "aimake/aimake.h"
#include "lib/db/db.h"
#include "lib/db/dbreplace.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "respak/rp_program.h"
#include "tests/support/testutil.h"

namespace {

namespace fs = std::filesystem;
using db_internal::IntentSum;
using db_internal::ReplaceIntent;

enum class Opener { Reader, Writer, Replace, RespakCreate, RespakAppend, AiCreate, AiAppend };

const char* nameOf(Opener o) {
  switch (o) {
    case Opener::Reader: return "reader";
    case Opener::Writer: return "writer";
    case Opener::Replace: return "replacement";
    case Opener::RespakCreate: return "respak32 create";
    case Opener::RespakAppend: return "respak32 append";
    case Opener::AiCreate: return "kvaimake create";
    case Opener::AiAppend: return "kvaimake append";
  }
  return "?";
}

// Bytes read by this process so far (whatever the file system, sparse files included).
uint64_t bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

uint64_t sumOf(const std::string& bytes) {
  IntentSum s;
  s.add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return s.value();
}

// The two files of a pair, as bytes.
struct PairBytes {
  std::string heap, index;
};

int failRename(const char*, const char*) {
  errno = EROFS;
  return -1;
}

class Crafted : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("KV_STRING") == nullptr)
      ::setenv("KV_STRING", (std::string(KV_BIN_DIR) + "/kv_string.txt").c_str(), 1);
    ExcSetGuardReports(false);
    // Three versions of the pair OUT, each holding the record V.
    for (int v = 1; v <= 3; ++v) {
      const std::string base = versions.file("v" + std::to_string(v));
      RdbPtr db = cRdb32::New(base.c_str(), RDB_CREATE);
      ASSERT_TRUE(db);
      const std::string text = "version " + std::to_string(v) + std::string(50 * v, '.');
      db->RecPut(M_ANY, "V", text.data(), text.size(), nullptr, 0);
      ASSERT_EQ(db->Close(), 0);
      pairs[v] = {kvtest::readFile(base + ".NVD"), kvtest::readFile(base + ".NVX")};
    }
    kvtest::writeFile(versions.file("a.bin"), "record bytes");
  }
  void TearDown() override { db_internal::setSettleRename(nullptr); }

  std::string at(const std::string& name) const { return dir->file(name); }
  void putPair(int v) {
    kvtest::writeFile(at("OUT.NVD"), pairs[v].heap);
    kvtest::writeFile(at("OUT.NVX"), pairs[v].index);
  }
  // The intent of a replacement of pair `from` (0: none) by pair `to`, with both copies beside.
  void putIntent(int from, int to, bool heapCopy = true, bool indexCopy = true) {
    ReplaceIntent in;
    const std::string news[2] = {pairs[to].heap, pairs[to].index};
    const std::string olds[2] = {from ? pairs[from].heap : "", from ? pairs[from].index : ""};
    const char* copies[2] = {"OUT.NVD.kvaaaaaa", "OUT.NVX.kvbbbbbb"};
    for (int i = 0; i < 2; ++i)
      in.file[i] = {news[i].size(), sumOf(news[i]), olds[i].size(), olds[i].empty() ? 0 : sumOf(olds[i]),
                    copies[i]};
    kvtest::writeFile(at("OUT.NVR"), db_internal::intentBytes(in));
    if (heapCopy) kvtest::writeFile(at(copies[0]), news[0]);
    if (indexCopy) kvtest::writeFile(at(copies[1]), news[1]);
  }
  // An intent naming a sparse heap copy of `length` bytes (beginning with zeros).
  void putSparseIntent(uint64_t length) {
    ReplaceIntent in;
    in.file[0] = {length, 12345, pairs[1].heap.size(), sumOf(pairs[1].heap), "OUT.NVD.kvaaaaaa"};
    in.file[1] = {pairs[2].index.size(), sumOf(pairs[2].index), pairs[1].index.size(),
                  sumOf(pairs[1].index), "OUT.NVX.kvbbbbbb"};
    kvtest::writeFile(at("OUT.NVR"), db_internal::intentBytes(in));
    int fd = ::open(at("OUT.NVD.kvaaaaaa").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
    ::close(fd);
    kvtest::writeFile(at("OUT.NVX.kvbbbbbb"), pairs[2].index);
  }
  // Links (symbolic or hard) named `names`, each to a victim file of its own outside the folder.
  void putLinks(const std::vector<std::string>& names, bool hard) {
    for (const std::string& n : names) {
      const std::string victim = outside->file("victim-" + n);
      // Behind a hard link, a journal's name holds zeros: a file no writer left (any other
      // bytes would be a damaged journal, which keeps the pair closed).
      const std::string text = hard && n == "OUT.NVJ" ? std::string(64, '\0') : "the user's " + n;
      kvtest::writeFile(victim, text);
      victims[victim] = text;
      if (hard) fs::create_hard_link(victim, at(n));
      else fs::create_symlink(victim, at(n));
    }
  }

  struct Result {
    int status = 0;       // the raised code of an open in this process, or a program's exit status
    std::string said;     // a program's stderr
    uint64_t read = 0;    // bytes this process read (openers run in this process)
  };

  Result open(Opener o) {
    Result r;
    const uint64_t before = bytesRead();
    switch (o) {
      case Opener::Reader:
        r.status = excRun([&] {
          RdbPtr db = cRdb32::New(at("OUT").c_str(), RDB_READ);
          if (!db) EXC_THROW(ERR_OPEN);
        });
        break;
      case Opener::Writer:
        r.status = excRun([&] {
          RdbPtr db = cRdb32::New(at("OUT").c_str(), RDB_WRITE);
          if (!db) EXC_THROW(ERR_OPEN);
          db->RecPut(M_ANY, "W", "w", 1, nullptr, 0);
          if (db->Close() != 0) EXC_THROW(ERR_WRITE);
        });
        break;
      case Opener::Replace: {
        const std::string from = versions.file("v2");
        r.status = dbReplacePair((from + ".NVX").c_str(), (from + ".NVD").c_str(),
                                 at("OUT.NVX").c_str(), at("OUT.NVD").c_str());
        break;
      }
      default:
        runProgram(o, r);
        break;
    }
    r.read = bytesRead() - before;
    return r;
  }

  // One compile in a child process, in the folder, through the program's entry point.
  void runProgram(Opener o, Result& r) {
    const bool respak = o == Opener::RespakCreate || o == Opener::RespakAppend;
    const bool create = o == Opener::RespakCreate || o == Opener::AiCreate;
    const std::string bin = versions.file("a.bin");
    std::string script;
    if (respak)
      script = std::string(create ? "create(\"OUT.NVD\", 1)\n" : "append(\"OUT\")\n") +
               "name(\"R\", 1, 1) source(\"" + bin + "\") putbin(2)\nclose()\n";
    else
      script = std::string(create ? "create(\"OUT\", 1)\n" : "append(\"OUT\")\n") +
               "name(\"FLT\", 3, 1)\nOpenFleet(\"F\", 1, 2) CloseFleet()\nclose()\n";
    const std::string scriptPath = versions.file(respak ? "s.rps" : "s.ai");
    kvtest::writeFile(scriptPath, script);
    const std::string err = versions.file("stderr.txt");
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir->path().c_str()) != 0) ::_exit(120);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (e < 0 || ::dup2(e, 2) < 0) ::_exit(121);
      ::setenv("KORVESSA_CONFIG", versions.file("config").c_str(), 1);
      std::vector<std::string> args = {respak ? "respak32" : "kvaimake", scriptPath,
                                       respak ? "/L" : "-L", respak ? "/D" : "-D"};
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      const int argc = static_cast<int>(args.size());
      ::_exit(respak ? rpMain(argc, argv.data()) : AiMakeMain(argc, argv.data()));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
    r.said = kvtest::readFile(err);
  }

  // The record V of the pair as a reader sees it afterwards ("" when it does not open).
  std::string version() {
    std::string out;
    excRun([&] {
      RdbPtr db = cRdb32::New(at("OUT").c_str(), RDB_READ);
      if (!db) return;
      RdbData d = db->RecGet(M_ANY, "V", 0);
      out.assign(reinterpret_cast<const char*>(d.data()), std::min<size_t>(d.size(), 9));
    });
    return out;
  }
  void expectVictimsUntouched() {
    for (const auto& [path, text] : victims) EXPECT_EQ(kvtest::readFile(path), text) << path;
  }
  bool exists(const std::string& name) const {
    struct stat st {};
    return ::lstat(at(name).c_str(), &st) == 0;
  }
  bool isOwnFile(const std::string& name) const {
    struct stat st {};
    return ::lstat(at(name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  }

  kvtest::TempDir versions;
  std::unique_ptr<kvtest::TempDir> dir, outside;
  PairBytes pairs[4];
  std::map<std::string, std::string> victims;
};

// Every file a compiler or an open makes beside the pair, and the old fixed name of the
// compaction's temporary.
const std::vector<std::string> kBesideNames = {"OUT.NVJ", "OUT.NVR", "OUT.$$X", "OUT.LGS",
                                               "OUT.LGM", "OUT.LGD", "respak32.log", "KvAiMake.log"};

TEST_F(Crafted, FoldersOpenSafelyThroughEveryPath) {
  const std::vector<Opener> creators = {Opener::RespakCreate, Opener::AiCreate};
  const std::vector<Opener> openers = {Opener::Reader, Opener::Writer, Opener::RespakAppend,
                                       Opener::AiAppend};
  const std::vector<Opener> writers = {Opener::Writer, Opener::Replace, Opener::RespakAppend,
                                       Opener::AiAppend};
  struct Case {
    const char* what;
    std::vector<Opener> by;
    std::function<void()> craft;
    std::function<void(Opener, const Result&)> check;
  };
  auto linksCase = [&](bool hard, bool newPair) {
    return [this, hard, newPair] {
      std::vector<std::string> names = kBesideNames;
      if (newPair) {
        names.push_back("OUT.NVD");
        names.push_back("OUT.NVX");
      } else {
        putPair(1);
      }
      putLinks(names, hard);
    };
  };
  auto linksCheck = [&](bool newPair) {
    return [this, newPair](Opener o, const Result& r) {
      EXPECT_EQ(r.status, 0) << r.said;
      expectVictimsUntouched();
      // Each name an opener wrote is now a file of its own; the others are left as they were.
      for (const char* own : {"OUT.NVD", "OUT.NVX"}) EXPECT_TRUE(isOwnFile(own)) << own;
      if (o == Opener::RespakCreate || o == Opener::RespakAppend) {
        EXPECT_TRUE(isOwnFile("respak32.log"));
        EXPECT_TRUE(isOwnFile("OUT.LGS"));
        EXPECT_TRUE(isOwnFile("OUT.LGM"));
      }
      if (o == Opener::AiCreate || o == Opener::AiAppend) {
        EXPECT_TRUE(isOwnFile("KvAiMake.log"));
        EXPECT_TRUE(isOwnFile("OUT.LGS"));
        EXPECT_TRUE(isOwnFile("OUT.LGD"));
      }
      EXPECT_EQ(version(), newPair ? "" : o == Opener::Replace ? "version 2" : "version 1");
    };
  };
  const Case cases[] = {
      {"symbolic links in place of a new pair and of every file beside it", creators,
       linksCase(false, true), linksCheck(true)},
      {"hard links in place of a new pair and of every file beside it", creators,
       linksCase(true, true), linksCheck(true)},
      {"symbolic links beside a pair", writers, linksCase(false, false), linksCheck(false)},
      {"hard links beside a pair", writers, linksCase(true, false), linksCheck(false)},
      {"an intent naming a 16 GiB sparse copy", openers,
       [&] {
         putPair(1);
         putSparseIntent(16ULL << 30);
       },
       [&](Opener o, const Result& r) {
         EXPECT_EQ(r.status, 0) << r.said;
         EXPECT_LT(r.read, 64u << 20) << "bytes read by the open";
         EXPECT_FALSE(exists("OUT.NVR"));
         EXPECT_EQ(version(), "version 1") << nameOf(o);
       }},
      {"an intent naming a sparse copy of a length a heap may have", openers,
       [&] {
         putPair(1);
         putSparseIntent(512ULL << 20);
       },
       [&](Opener, const Result& r) {
         EXPECT_EQ(r.status, 0) << r.said;
         EXPECT_LT(r.read, 64u << 20) << "bytes read by the open";
         EXPECT_FALSE(exists("OUT.NVR"));
         EXPECT_FALSE(exists("OUT.NVD.kvaaaaaa"));  // named by the stale intent
         EXPECT_EQ(version(), "version 1");
       }},
      {"a stale intent with its copies brought back after a newer write", openers,
       [&] {
         putPair(3);
         putIntent(1, 2);
       },
       [&](Opener, const Result& r) {
         EXPECT_EQ(r.status, 0) << r.said;
         for (const char* gone : {"OUT.NVR", "OUT.NVD.kvaaaaaa", "OUT.NVX.kvbbbbbb"})
           EXPECT_FALSE(exists(gone)) << gone;
         EXPECT_EQ(version(), "version 3");
       }},
      {"a half-done replacement whose index copy is lost", openers,
       [&] {
         kvtest::writeFile(at("OUT.NVD"), pairs[2].heap);
         kvtest::writeFile(at("OUT.NVX"), pairs[1].index);
         putIntent(1, 2, false, false);
       },
       [&](Opener o, const Result& r) {
         EXPECT_NE(r.status, 0) << nameOf(o);
         if (o != Opener::Reader && o != Opener::Writer) {
           EXPECT_NE(r.said.find("OUT.NVR"), std::string::npos) << r.said;
         }
         EXPECT_EQ(kvtest::readFile(at("OUT.NVD")), pairs[2].heap);
         EXPECT_EQ(kvtest::readFile(at("OUT.NVX")), pairs[1].index);
         EXPECT_TRUE(exists("OUT.NVR"));
         EXPECT_FALSE(exists("OUT.NVJ"));
       }},
      {"an intent of a version not known", openers,
       [&] {
         putPair(1);
         putIntent(1, 2);
         std::string bytes = kvtest::readFile(at("OUT.NVR"));
         bytes[4] = 3;
         kvtest::writeFile(at("OUT.NVR"), bytes);
       },
       [&](Opener o, const Result& r) {
         EXPECT_NE(r.status, 0) << nameOf(o);
         if (o != Opener::Reader && o != Opener::Writer) {
           EXPECT_NE(r.said.find("OUT.NVR"), std::string::npos) << r.said;
         }
         for (const char* kept : {"OUT.NVR", "OUT.NVD.kvaaaaaa", "OUT.NVX.kvbbbbbb"})
           EXPECT_TRUE(exists(kept)) << kept;
         EXPECT_EQ(kvtest::readFile(at("OUT.NVD")), pairs[1].heap);
         EXPECT_EQ(kvtest::readFile(at("OUT.NVX")), pairs[1].index);
       }},
      {"a user's files named like copies", openers,
       [&] {
         putPair(1);
         kvtest::writeFile(at("OUT.NVD.kvbackup"), "the user's notes");
         putLinks({"OUT.NVX.kvlinked"}, false);
         // The link leads to an index: it is still no file of ours.
         const std::string victim = outside->file("victim-OUT.NVX.kvlinked");
         kvtest::writeFile(victim, pairs[1].index);
         victims[victim] = pairs[1].index;
         // What a compaction that died left: it begins as an index does.
         kvtest::writeFile(at("OUT.NVX.kvAb12Cd"), pairs[1].index);
       },
       [&](Opener, const Result& r) {
         EXPECT_EQ(r.status, 0) << r.said;
         EXPECT_EQ(kvtest::readFile(at("OUT.NVD.kvbackup")), "the user's notes");
         EXPECT_TRUE(exists("OUT.NVX.kvlinked"));
         expectVictimsUntouched();
         EXPECT_FALSE(exists("OUT.NVX.kvAb12Cd"));
         EXPECT_EQ(version(), "version 1");
       }},
      // A folder where nothing can be renamed (the seam fails every rename of the roll
      // forward, as a read-only mount does).
      {"a read-only folder with a replacement not yet begun", {Opener::Reader},
       [&] {
         putPair(1);
         putIntent(1, 2);
         db_internal::setSettleRename(failRename);
       },
       [&](Opener, const Result& r) {
         EXPECT_EQ(r.status, 0);
         for (const char* kept : {"OUT.NVR", "OUT.NVD.kvaaaaaa", "OUT.NVX.kvbbbbbb"})
           EXPECT_TRUE(exists(kept)) << kept;
         EXPECT_EQ(version(), "version 1");
         db_internal::setSettleRename(nullptr);
         EXPECT_EQ(version(), "version 2");  // once renames work, the save is finished
       }},
      {"a read-only folder with the heap already renamed", {Opener::Reader},
       [&] {
         kvtest::writeFile(at("OUT.NVD"), pairs[2].heap);
         kvtest::writeFile(at("OUT.NVX"), pairs[1].index);
         putIntent(1, 2, false, true);
         db_internal::setSettleRename(failRename);
       },
       [&](Opener, const Result& r) {
         EXPECT_EQ(r.status, 5);  // access denied: the system's reason
         EXPECT_TRUE(exists("OUT.NVR"));
         db_internal::setSettleRename(nullptr);
         EXPECT_EQ(version(), "version 2");
       }},
  };
  for (const Case& c : cases) {
    for (Opener o : c.by) {
      SCOPED_TRACE(std::string(c.what) + ", opened by the " + nameOf(o));
      dir = std::make_unique<kvtest::TempDir>();
      outside = std::make_unique<kvtest::TempDir>();
      victims.clear();
      c.craft();
      Result r = open(o);
      c.check(o, r);
      db_internal::setSettleRename(nullptr);
    }
  }
}

}  // namespace
