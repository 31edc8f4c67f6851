// Folders made the way a downloaded mod, a restored backup or a sync tool makes them, opened
// through every real path that opens a pair: a reader, a writer, the replacement of a pair, and
// both compilers (their entry points, each run in a child process in the folder). Nothing
// outside the folder is ever written through a link, no stale intent rolls a pair back, no
// huge copy is read, a pair that cannot be finished is refused by all with the intent kept, and
// no user's file is removed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
#include "lib/fmm/fmap.h"
#include "platform/filesync.h"
#include "lib/rdb/rdb.h"
#include "respak/rp_program.h"
#include "tests/support/testutil.h"

namespace {

namespace fs = std::filesystem;
using db_internal::IntentSum;
using db_internal::ReplaceIntent;

// The copies' names an interrupted save of this build leaves.
const std::string kHeapCopy = std::string("OUT.NVD") + db_internal::kCopyTag + "00";
const std::string kIndexCopy = std::string("OUT.NVX") + db_internal::kCopyTag + "01";

enum class Opener {
  Reader,
  Writer,
  Replace,
  RespakCreate,
  RespakAppend,
  RespakCompact,
  AiCreate,
  AiAppend,
  AiCompact
};

const char* nameOf(Opener o) {
  switch (o) {
    case Opener::Reader: return "reader";
    case Opener::Writer: return "writer";
    case Opener::Replace: return "replacement";
    case Opener::RespakCreate: return "respak32 create";
    case Opener::RespakAppend: return "respak32 append";
    case Opener::RespakCompact: return "respak32 append and compaction";
    case Opener::AiCreate: return "kvaimake create";
    case Opener::AiAppend: return "kvaimake append";
    case Opener::AiCompact: return "kvaimake append and compaction";
  }
  return "?";
}

const std::vector<Opener> kAll = {Opener::Reader,       Opener::Writer,       Opener::Replace,
                                  Opener::RespakCreate, Opener::RespakAppend, Opener::AiCreate,
                                  Opener::AiAppend};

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
 public:
  void SetUp() override {
    if (std::getenv("KV_STRING") == nullptr)
      ::setenv("KV_STRING", (std::string(KV_BIN_DIR) + "/kv_string.txt").c_str(), 1);
    ExcSetGuardReports(false);
    // Three versions of the pair OUT, each holding the record V.
    for (int v = 1; v <= 3; ++v) {
      const std::string base = versions.file("v" + std::to_string(v));
      RdbPtr db = cRdb32::New(base.c_str(), RDB_CREATE);
      ASSERT_TRUE(db);
      const std::string text = recordV(v);
      db->RecPut(M_ANY, "V", text.data(), text.size(), nullptr, 0);
      ASSERT_EQ(db->Close(), 0);
      pairs[v] = {kvtest::readFile(base + ".NVD"), kvtest::readFile(base + ".NVX")};
    }
    kvtest::writeFile(versions.file("a.bin"), "record bytes");
  }
  void TearDown() override {
    db_internal::setBeforeLeftoverLock(nullptr);
    db_internal::setBeforeCompaction(nullptr);
    db_internal::setSettleRename(nullptr);
    db_internal::setSettleFault(nullptr);
    db_internal::setReaderRelock(nullptr);
    fmap_internal::setUnnamedTemps(true);
  }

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
    const std::string copies[2] = {kHeapCopy, kIndexCopy};
    for (int i = 0; i < 2; ++i)
      in.file[i] = {news[i].size(), sumOf(news[i]), olds[i].size(), olds[i].empty() ? 0 : sumOf(olds[i]),
                    copies[i]};
    kvtest::writeFile(at("OUT.NVR"), db_internal::intentBytes(in));
    if (heapCopy) kvtest::writeFile(at(copies[0]), news[0]);
    if (indexCopy) kvtest::writeFile(at(copies[1]), news[1]);
  }
  // The intent the previous build wrote for a replacement of pair `from` by pair `to` (version 2,
  // its copies named with ".kv" and six letters or digits), field by field, with both copies
  // beside (or, with `copiesOf`, the files of that pair under the copies' names).
  void putPreviousBuildIntent(int from, int to, const std::string& heapCopy = "OUT.NVD.kvaaaaaa",
                              const std::string& indexCopy = "OUT.NVX.kvbbbbbb", int copiesOf = 0) {
    const std::string news[2] = {pairs[to].heap, pairs[to].index};
    const std::string olds[2] = {pairs[from].heap, pairs[from].index};
    const std::string copies[2] = {heapCopy, indexCopy};
    const std::string beside[2] = {copiesOf ? pairs[copiesOf].heap : news[0],
                                   copiesOf ? pairs[copiesOf].index : news[1]};
    std::string b = "NVRP";
    auto u32 = [&b](uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto u64 = [&u32](uint64_t v) {
      u32(static_cast<uint32_t>(v));
      u32(static_cast<uint32_t>(v >> 32));
    };
    u32(2);
    u32(2);
    u32(0);
    for (int i = 0; i < 2; ++i) {
      u64(news[i].size());
      u64(sumOf(news[i]));
      u64(olds[i].size());
      u64(sumOf(olds[i]));
      u32(static_cast<uint32_t>(copies[i].size()));
      b += copies[i];
      kvtest::writeFile(at(copies[i]), beside[i]);
    }
    u64(sumOf(b));
    kvtest::writeFile(at("OUT.NVR"), b);
  }
  // What a save of pair `from` by pair `to` killed before any rename leaves (the old pair, the
  // intent, both copies) or, with `heapRenamed`, after the heap's rename (the new heap, the old
  // index, the intent and the index's copy).
  void putInterrupted(int from, int to, bool heapRenamed) {
    if (!heapRenamed) {
      putPair(from);
      putIntent(from, to);
      return;
    }
    kvtest::writeFile(at("OUT.NVD"), pairs[to].heap);
    kvtest::writeFile(at("OUT.NVX"), pairs[from].index);
    putIntent(from, to, false, true);
  }
  // The files of the pair and of its replacement, each as its length and checksum, "-" when
  // absent, or the kind of what stands at its name when that is no file.
  std::map<std::string, std::string> pairFiles() const {
    std::map<std::string, std::string> files;
    for (const std::string& n : {std::string("OUT.NVD"), std::string("OUT.NVX"),
                                 std::string("OUT.NVR"), std::string("OUT.NVJ"), kHeapCopy,
                                 kIndexCopy}) {
      struct stat st {};
      if (::lstat(at(n).c_str(), &st) != 0) {
        files[n] = "-";
      } else if (S_ISREG(st.st_mode)) {
        const std::string bytes = kvtest::readFile(at(n));
        files[n] = std::to_string(bytes.size()) + " bytes, sum " + std::to_string(sumOf(bytes));
      } else {
        files[n] = "mode " + std::to_string(st.st_mode & S_IFMT);
      }
    }
    return files;
  }
  // An intent naming a sparse heap copy of `length` bytes (beginning with zeros).
  void putSparseIntent(uint64_t length) {
    ReplaceIntent in;
    in.file[0] = {length, 12345, pairs[1].heap.size(), sumOf(pairs[1].heap), kHeapCopy};
    in.file[1] = {pairs[2].index.size(), sumOf(pairs[2].index), pairs[1].index.size(),
                  sumOf(pairs[1].index), kIndexCopy};
    kvtest::writeFile(at("OUT.NVR"), db_internal::intentBytes(in));
    int fd = ::open(at(kHeapCopy).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
    ::close(fd);
    kvtest::writeFile(at(kIndexCopy), pairs[2].index);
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
    std::string said;     // a program's stderr, or the refusal an open in this process gave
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
    if (o == Opener::Reader || o == Opener::Writer || o == Opener::Replace) r.said = DbLastRefusal();
    return r;
  }

  // One compile in a child process, in the folder, through the program's entry point.
  void runProgram(Opener o, Result& r) {
    const bool respak =
        o == Opener::RespakCreate || o == Opener::RespakAppend || o == Opener::RespakCompact;
    const bool create = o == Opener::RespakCreate || o == Opener::AiCreate;
    const bool compact = o == Opener::RespakCompact || o == Opener::AiCompact;
    const std::string bin = versions.file("a.bin");
    const std::string open = create    ? (respak ? "create(\"OUT.NVD\", 1)\n" : "create(\"OUT\", 1)\n")
                             : compact ? "append(\"OUT\", 1)\n"
                                       : "append(\"OUT\")\n";
    const std::string script =
        open + (respak ? "name(\"R\", 1, 1) source(\"" + bin + "\") putbin(2)\nclose()\n"
                       : "name(\"FLT\", 3, 1)\nOpenFleet(\"F\", 1, 2) CloseFleet()\nclose()\n");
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

  // The version a reader finds in the pair afterwards: "version N" when, once it has opened, its
  // two files are those of version N, or (once a writer added to it or its index was compacted)
  // when the whole record V is that version's; "mixed" when the heap is of one version and the
  // index of another, or V reads as none; "without V" for a pair made anew; "" when it does not
  // open. V lies at the same place in
  // every version, so only the whole of it tells them apart.
  std::string version() {
    std::string out;
    excRun([&] {
      RdbPtr db = cRdb32::New(at("OUT").c_str(), RDB_READ);
      if (!db) return;
      out = "mixed";
      const std::string heap = kvtest::readFile(at("OUT.NVD")), index = kvtest::readFile(at("OUT.NVX"));
      int heapIs = 0, indexIs = 0;
      for (int v = 1; v <= 3; ++v) {
        if (heap == pairs[v].heap) heapIs = v;
        if (index == pairs[v].index) indexIs = v;
      }
      if (heapIs != 0 && heapIs == indexIs) {
        out = "version " + std::to_string(heapIs);
        return;
      }
      if (heapIs != 0 && indexIs != 0) return;
      RdbData d = db->RecGet(M_ANY, "V", 0);
      if (d.data() == nullptr) out = "without V";
      const std::string v(reinterpret_cast<const char*>(d.data()), d.size());
      for (int n = 1; n <= 3; ++n)
        if (v == recordV(n)) out = "version " + std::to_string(n);
    });
    return out;
  }
  static std::string recordV(int v) {
    return "version " + std::to_string(v) + std::string(50 * static_cast<size_t>(v), '.');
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
  int held = -1;  // a lock another program holds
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
      // A symbolic link at the intent's name keeps the pair closed (tested on its own below).
      if (!hard) names.erase(std::find(names.begin(), names.end(), "OUT.NVR"));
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
      EXPECT_EQ(version(), newPair ? "without V" : o == Opener::Replace ? "version 2" : "version 1");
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
         EXPECT_FALSE(exists(kHeapCopy));  // named by the stale intent
         EXPECT_EQ(version(), "version 1");
       }},
      {"a stale intent with its copies brought back after a newer write", openers,
       [&] {
         putPair(3);
         putIntent(1, 2);
       },
       [&](Opener, const Result& r) {
         EXPECT_EQ(r.status, 0) << r.said;
         for (const std::string& gone : {std::string("OUT.NVR"), kHeapCopy, kIndexCopy})
           EXPECT_FALSE(exists(gone)) << gone;
         EXPECT_EQ(version(), "version 3");
       }},
      {"a stale intent naming a user's file and a copy another program holds", openers,
       [&] {
         putPair(3);
         putIntent(1, 2);
         kvtest::writeFile(at(kIndexCopy), "the user's notes");
         held = ::open(at(kHeapCopy).c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(::flock(held, LOCK_EX), 0);
       },
       [&](Opener, const Result& r) {
         ::close(held);
         held = -1;
         EXPECT_EQ(r.status, 0) << r.said;
         EXPECT_FALSE(exists("OUT.NVR"));
         EXPECT_EQ(kvtest::readFile(at(kIndexCopy)), "the user's notes");
         EXPECT_EQ(kvtest::readFile(at(kHeapCopy)), pairs[2].heap);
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
         // What is wrong, and what to do: which files not to use, and the intent to remove.
         for (const char* words : {"OUT.NVR", "is lost", "back from a backup", "then remove"})
           EXPECT_NE(r.said.find(words), std::string::npos) << words << " in: " << r.said;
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
         bytes[4] = 9;
         kvtest::writeFile(at("OUT.NVR"), bytes);
       },
       [&](Opener o, const Result& r) {
         EXPECT_NE(r.status, 0) << nameOf(o);
         for (const char* words : {"OUT.NVR", "version (9)", "the program that made it", "then remove"})
           EXPECT_NE(r.said.find(words), std::string::npos) << words << " in: " << r.said;
         for (const std::string& kept : {std::string("OUT.NVR"), kHeapCopy, kIndexCopy})
           EXPECT_TRUE(exists(kept)) << kept;
         EXPECT_EQ(kvtest::readFile(at("OUT.NVD")), pairs[1].heap);
         EXPECT_EQ(kvtest::readFile(at("OUT.NVX")), pairs[1].index);
       }},
      {"an interrupted save of the previous build (a version 2 intent)", openers,
       [&] {
         putPair(1);
         putPreviousBuildIntent(1, 2);
       },
       [&](Opener, const Result& r) {
         EXPECT_EQ(r.status, 0) << r.said;
         for (const char* gone : {"OUT.NVR", "OUT.NVD.kvaaaaaa", "OUT.NVX.kvbbbbbb"})
           EXPECT_FALSE(exists(gone)) << gone;
         EXPECT_EQ(version(), "version 2");
       }},
      {"a stale intent of the previous build naming a user's backups", openers,
       [&] {
         putPair(3);
         // Backups of version 1 made by hand, named as that build named its copies.
         putPreviousBuildIntent(1, 2, "OUT.NVD.kvbak001", "OUT.NVX.kvbak001", 1);
       },
       [&](Opener, const Result& r) {
         EXPECT_EQ(r.status, 0) << r.said;
         EXPECT_FALSE(exists("OUT.NVR"));
         EXPECT_EQ(kvtest::readFile(at("OUT.NVD.kvbak001")), pairs[1].heap);
         EXPECT_EQ(kvtest::readFile(at("OUT.NVX.kvbak001")), pairs[1].index);
         EXPECT_EQ(version(), "version 3");
       }},
      {"a pair another program holds", kAll,
       [&] {
         putPair(1);
         held = ::open(at("OUT.NVX").c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(::flock(held, LOCK_EX), 0);
       },
       [&](Opener o, const Result& r) {
         ::close(held);
         held = -1;
         if (o == Opener::Reader || o == Opener::Writer || o == Opener::Replace) {
           EXPECT_EQ(r.status, ERR_SHARING);
         } else {
           EXPECT_NE(r.status, 0);
           EXPECT_NE(r.said.find("Sharing violation OUT"), std::string::npos) << r.said;
         }
         EXPECT_EQ(version(), "version 1");
       }},
      // Neither the log nor the pair's files can be written or renamed (the seam fails every
      // rename of the roll forward, as in a read-only folder): the compilers print their message
      // alone, without the library's error frames.
      {"a save that cannot be finished here, where no log can be written",
       {Opener::RespakAppend, Opener::AiAppend},
       [&] {
         putInterrupted(1, 2, true);
         for (const char* log : {"respak32.log", "KvAiMake.log"}) fs::create_directory(at(log));
         db_internal::setSettleRename(failRename);
       },
       [&](Opener, const Result& r) {
         EXPECT_NE(r.status, 0);
         EXPECT_NE(r.said.find("cannot be finished here"), std::string::npos) << r.said;
         EXPECT_EQ(r.said.find("Error Code"), std::string::npos) << r.said;
         EXPECT_TRUE(exists("OUT.NVR"));
       }},
      {"a user's files named like copies", openers,
       [&] {
         putPair(1);
         kvtest::writeFile(at("OUT.NVD.kvbackup"), "the user's notes");
         // Under a temporary's name, but beginning as none of the pair's files does.
         kvtest::writeFile(at(std::string("OUT.NVX") + db_internal::kCopyTag + "07"), "the user's notes");
         // Backups the user made by hand (cp reef.NVD reef.NVD.kvbak001): whole pair files.
         kvtest::writeFile(at("OUT.NVD.kvbak001"), pairs[1].heap);
         kvtest::writeFile(at("OUT.NVX.kvbak001"), pairs[1].index);
         kvtest::writeFile(at("OUT.NVX.kvAb12Cd"), pairs[1].index);
         putLinks({"OUT.NVX.kvlinked", std::string("OUT.NVX") + db_internal::kCopyTag + "05"},
                  false);
         // The links lead to an index: they are still no files of ours.
         for (const char* n : {"OUT.NVX.kvlinked", "OUT.NVX.kv~tmp~05"}) {
           const std::string victim = outside->file(std::string("victim-") + n);
           kvtest::writeFile(victim, pairs[1].index);
           victims[victim] = pairs[1].index;
         }
         // What a compaction and a save that died left: an index, and a heap cut to nothing.
         kvtest::writeFile(at(std::string("OUT.NVX") + db_internal::kCopyTag + "03"), pairs[1].index);
         kvtest::writeFile(at(std::string("OUT.NVD") + db_internal::kCopyTag + "15"), "");
       },
       [&](Opener, const Result& r) {
         EXPECT_EQ(r.status, 0) << r.said;
         EXPECT_EQ(kvtest::readFile(at("OUT.NVD.kvbackup")), "the user's notes");
         EXPECT_EQ(kvtest::readFile(at("OUT.NVX.kv~tmp~07")), "the user's notes");
         EXPECT_EQ(kvtest::readFile(at("OUT.NVD.kvbak001")), pairs[1].heap);
         EXPECT_EQ(kvtest::readFile(at("OUT.NVX.kvbak001")), pairs[1].index);
         EXPECT_EQ(kvtest::readFile(at("OUT.NVX.kvAb12Cd")), pairs[1].index);
         EXPECT_TRUE(exists("OUT.NVX.kvlinked"));
         EXPECT_TRUE(exists("OUT.NVX.kv~tmp~05"));
         expectVictimsUntouched();
         EXPECT_FALSE(exists("OUT.NVX.kv~tmp~03"));
         EXPECT_FALSE(exists("OUT.NVD.kv~tmp~15"));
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
         for (const std::string& kept : {std::string("OUT.NVR"), kHeapCopy, kIndexCopy})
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

// An interrupted save beside a file it needs that the open cannot read (the intent, a copy; the
// test seam fails its open or a read with the system's error): every opener refuses the pair,
// names that file and the system's reason, and removes nothing, whether anything was renamed
// yet or not (a copy that cannot be read is not a lost one). Once it can be read, the save is
// finished.
std::string g_faultName;
int g_fault = 0;
bool g_faultOnRead = false;
int settleFault(const char* path, bool reading) {
  const char* slash = std::strrchr(path, '/');
  const bool named = g_faultName == (slash != nullptr ? slash + 1 : path);
  return named && reading == g_faultOnRead ? g_fault : 0;
}

TEST_F(Crafted, AFileAnInterruptedSaveNeedsThatCannotBeReadRefusesThePairAndKeepsEveryFile) {
  struct Case {
    const char* what;
    std::string file;
    int err;
    bool onRead, heapRenamed;
  } cases[] = {{"another user's intent (EACCES)", "OUT.NVR", EACCES, false, true},
               {"no descriptor left for the intent (EMFILE)", "OUT.NVR", EMFILE, false, true},
               {"a read error in the intent (EIO)", "OUT.NVR", EIO, true, true},
               {"another user's copy of the index, the heap renamed", kIndexCopy, EACCES, false, true},
               {"a read error in the copy of the index, the heap renamed", kIndexCopy, EIO, true, true},
               {"another user's copy of the heap, nothing renamed", kHeapCopy, EACCES, false, false},
               {"a read error in the copy of the index, nothing renamed", kIndexCopy, EIO, true, false}};
  for (const Case& c : cases) {
    for (Opener o : kAll) {
      SCOPED_TRACE(std::string(c.what) + ", opened by the " + nameOf(o));
      dir = std::make_unique<kvtest::TempDir>();
      putInterrupted(1, 2, c.heapRenamed);
      const auto before = pairFiles();
      g_faultName = c.file;
      g_fault = c.err;
      g_faultOnRead = c.onRead;
      db_internal::setSettleFault(settleFault);
      const Result r = open(o);
      db_internal::setSettleFault(nullptr);
      EXPECT_NE(r.status, 0);
      for (const std::string& words : {c.file, std::string(std::strerror(c.err))})
        EXPECT_NE(r.said.find(words), std::string::npos) << words << " in: " << r.said;
      EXPECT_EQ(r.said.find("is lost"), std::string::npos) << r.said;
      EXPECT_EQ(pairFiles(), before);
      EXPECT_EQ(version(), "version 2");
      EXPECT_EQ(DbLastRefusal(), "");  // each open clears the last refusal
    }
  }
}

// Something other than a file of its own at the intent's name, beside a save killed after the
// heap's rename: a symbolic link (here to that save's whole intent), a folder, a pipe. It is no
// intent, and it is not followed: every opener refuses the pair, says what stands there and to
// move it away, and removes nothing. Once the intent is a file again, the save is finished.
TEST_F(Crafted, SomethingOtherThanAFileAtTheIntentsNameRefusesThePairAndKeepsEveryFile) {
  const std::string intentFile = versions.file("intent");
  struct Case {
    const char* what;
    std::function<void()> place;
  } cases[] = {
      {"a symbolic link", [&] { fs::create_symlink(intentFile, at("OUT.NVR")); }},
      {"a folder", [&] { fs::create_directory(at("OUT.NVR")); }},
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(at("OUT.NVR").c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    for (Opener o : kAll) {
      SCOPED_TRACE(std::string(c.what) + ", opened by the " + nameOf(o));
      dir = std::make_unique<kvtest::TempDir>();
      putInterrupted(1, 2, true);
      ::rename(at("OUT.NVR").c_str(), intentFile.c_str());
      const std::string intent = kvtest::readFile(intentFile);
      c.place();
      const auto before = pairFiles();
      const Result r = open(o);
      EXPECT_NE(r.status, 0);
      for (const std::string& words : {std::string("OUT.NVR: "), std::string(c.what), std::string("Move ")})
        EXPECT_NE(r.said.find(words), std::string::npos) << words << " in: " << r.said;
      EXPECT_EQ(r.said.find("readable"), std::string::npos) << r.said;
      EXPECT_EQ(pairFiles(), before);
      EXPECT_EQ(kvtest::readFile(intentFile), intent);
      fs::remove(at("OUT.NVR"));
      fs::rename(intentFile, at("OUT.NVR"));
      EXPECT_EQ(version(), "version 2");
    }
  }
}

// The same with real files of another user (0600, the folder shared): the intent, or the copies
// of a save that another account made (its intent readable to all), nothing renamed yet or the
// heap renamed. A reader and a writer run as an unprivileged user refuse the pair, name the file
// and the system's reason, and keep every file; the save's own user then finishes it.
TEST_F(Crafted, AnotherUsersFilesRefuseThePairForAnUnprivilegedUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run an opener as another user";
  struct Case {
    const char* what;
    bool heapRenamed;
    std::vector<std::string> privateFiles;  // made 0600 (the test's user's); the first is named
  } cases[] = {{"another user's intent", true, {"OUT.NVR"}},
               {"another user's copies, nothing renamed", false, {kHeapCopy, kIndexCopy}},
               {"another user's copy of the index, the heap renamed", true, {kIndexCopy}}};
  for (const Case& c : cases) {
    for (int mode : {RDB_READ, RDB_WRITE}) {
      SCOPED_TRACE(std::string(c.what) + (mode == RDB_READ ? ", reader" : ", writer"));
      dir = std::make_unique<kvtest::TempDir>();
      putInterrupted(1, 2, c.heapRenamed);
      ASSERT_EQ(::chmod(dir->path().c_str(), 0777), 0);
      for (const std::string& n : {std::string("OUT.NVD"), std::string("OUT.NVX"),
                                   std::string("OUT.NVR"), kHeapCopy, kIndexCopy})
        if (exists(n)) {
          ASSERT_EQ(::chmod(at(n).c_str(), 0666), 0);
        }
      for (const std::string& n : c.privateFiles) ASSERT_EQ(::chmod(at(n).c_str(), 0600), 0);
      const auto before = pairFiles();
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
          ::_exit(77);
        // The folder must be within the user's reach (a private $TMPDIR is not).
        if (::access(at("OUT.NVX").c_str(), R_OK | W_OK) != 0) ::_exit(77);
        const int code = excRun([&] {
          RdbPtr db = cRdb32::New(at("OUT").c_str(), mode);
          if (!db) EXC_THROW(ERR_OPEN);
        });
        const std::string said = DbLastRefusal();
        ::_exit(code == 5 && said.find(c.privateFiles[0]) != std::string::npos &&
                        said.find(std::strerror(EACCES)) != std::string::npos &&
                        said.find("is lost") == std::string::npos
                    ? 0
                    : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "this machine cannot run an opener as the user nobody in the folder";
      EXPECT_EQ(WEXITSTATUS(status), 0) << "refused with the file and the reason named";
      EXPECT_EQ(pairFiles(), before);
      EXPECT_EQ(version(), "version 2");  // its own user's open finishes the save
    }
  }
}

// Two openers of a pair whose save was interrupted: while the first renames the copies into place
// (the window held open by the rename seam), a second writer tries the pair. It must wait its
// turn (refused as busy). And the first's finishing removes only the journal it found beside the
// pair: one that appears meanwhile (put there by the seam) is still there once the intent is gone.
std::string g_raceDir;
int g_raceRenames = 0, g_raceCode = -1;
int g_journalAtFinish = -1;  // whether a journal was there when the intent went (-1: not seen)
RdbPtr g_raceDb;

bool inRaceDir(const std::string& name) { return ::access((g_raceDir + "/" + name).c_str(), F_OK) == 0; }

int renameThenOpenAnother(const char* from, const char* to) {
  if (::rename(from, to) != 0) return -1;
  if (++g_raceRenames == 2) {
    g_raceCode = excRun([&] {
      g_raceDb = cRdb32::New((g_raceDir + "/OUT").c_str(), RDB_WRITE);
      if (!g_raceDb) EXC_THROW(ERR_OPEN);
    });
    // A journal made since the finishing began (a second writer that got in makes one too):
    // zeros, as one whose head never reached the disk.
    if (!inRaceDir("OUT.NVJ")) kvtest::writeFile(g_raceDir + "/OUT.NVJ", std::string(64, '\0'));
  }
  return 0;
}

int noteJournalWhenTheIntentGoes(const kv::FileEventInfo& e) {
  if (e.kind == kv::FileEvent::Names && g_journalAtFinish < 0 && e.path != nullptr &&
      g_raceDir == e.path && !inRaceDir("OUT.NVR"))
    g_journalAtFinish = inRaceDir("OUT.NVJ") ? 1 : 0;
  return 0;
}

TEST_F(Crafted, OneOpenerFinishesAnInterruptedSaveAndASecondWaits) {
  for (Opener first : {Opener::Reader, Opener::Writer}) {
    SCOPED_TRACE(std::string("first the ") + nameOf(first));
    dir = std::make_unique<kvtest::TempDir>();
    putPair(1);
    putIntent(1, 2);
    g_raceDir = dir->path();
    g_raceRenames = 0;
    g_raceCode = -1;
    g_journalAtFinish = -1;
    db_internal::setSettleRename(renameThenOpenAnother);
    kv::FileEventHook before = kv::fileSetEventHook(noteJournalWhenTheIntentGoes);
    const Result r = open(first);
    kv::fileSetEventHook(before);
    db_internal::setSettleRename(nullptr);
    EXPECT_EQ(r.status, 0) << r.said;
    ASSERT_EQ(g_raceRenames, 2);
    EXPECT_EQ(g_raceCode, ERR_SHARING) << "the second writer took the pair while it was settled";
    EXPECT_EQ(g_journalAtFinish, 1) << "a journal made since the finishing began was removed";
    g_raceDb.reset();
    EXPECT_FALSE(exists("OUT.NVR"));
    EXPECT_EQ(version(), "version 2");
    EXPECT_EQ(DbLastRefusal(), "");
  }
}

// A reader that finished one save and let its exclusive locks go: before it takes its shared
// ones, another save of the pair dies after its heap's rename (the seam puts what it leaves). The
// reader (and a compaction, which locks the pair as a reader does) looks at the intent again once
// it holds the locks: that save is finished too, never read half-done nor its copy lost.
Crafted* g_fixture = nullptr;
int g_relocks = 0;
void anotherSaveDiesWhileTheLocksAreFree() {
  if (g_relocks++ == 0) g_fixture->putInterrupted(2, 3, true);
}

TEST_F(Crafted, AReaderLooksForAnIntentAgainEachTimeItTakesItsLocks) {
  for (bool compaction : {false, true}) {
    SCOPED_TRACE(compaction ? "a compaction" : "a reader");
    dir = std::make_unique<kvtest::TempDir>();
    putPair(1);
    putIntent(1, 2);
    g_fixture = this;
    g_relocks = 0;
    db_internal::setReaderRelock(anotherSaveDiesWhileTheLocksAreFree);
    const int code = compaction ? btCompact(at("OUT").c_str(), &rdbKeyType) : open(Opener::Reader).status;
    db_internal::setReaderRelock(nullptr);
    EXPECT_EQ(code, 0) << DbLastRefusal();
    EXPECT_EQ(g_relocks, 2);
    for (const std::string& gone : {std::string("OUT.NVR"), kIndexCopy}) EXPECT_FALSE(exists(gone)) << gone;
    EXPECT_EQ(version(), "version 3");
  }
}

// A reader opening the pair while a compaction makes its temporary, where the file system has
// unnamed files (the temporary's name appears only once it is locked) and where it has not (the
// seam makes it under its name, empty and unlocked until its maker locks it): the reader never
// removes it, and the compaction finishes.
std::string g_compactDir;
bool g_inHook = false;
int g_readerOpens = 0;
int openReaderWhenNamesChange(const kv::FileEventInfo& e) {
  if (e.kind != kv::FileEvent::Names || g_inHook || e.path == nullptr || g_compactDir != e.path)
    return 0;
  g_inHook = true;
  excRun([&] {
    RdbPtr db = cRdb32::New((g_compactDir + "/OUT").c_str(), RDB_READ);
    if (db) ++g_readerOpens;
  });
  g_inHook = false;
  return 0;
}

TEST_F(Crafted, AReaderOpeningDuringACompactionLeavesItsTemporary) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed files" : "no unnamed files");
    dir = std::make_unique<kvtest::TempDir>();
    putPair(3);
    g_compactDir = dir->path();
    g_readerOpens = 0;
    fmap_internal::setUnnamedTemps(unnamed);
    kv::FileEventHook before = kv::fileSetEventHook(openReaderWhenNamesChange);
    const int code = btCompact(at("OUT").c_str(), &rdbKeyType);
    kv::fileSetEventHook(before);
    fmap_internal::setUnnamedTemps(true);
    EXPECT_EQ(code, 0);
    EXPECT_GT(g_readerOpens, 0);
    EXPECT_EQ(version(), "version 3");
  }
}

// Every name a temporary of the index may have is taken (by folders, links, a user's files): a
// replacement of the pair and a compaction (also the one respak32 makes at its close) fail with
// a refusal that names those files and says what to do, and change nothing.
TEST_F(Crafted, EveryTemporaryNameTakenIsARefusalThatNamesThem) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> take;
  } cases[] = {
      {"folders", [](const std::string& p) { fs::create_directory(p); }},
      {"symbolic links", [&](const std::string& p) { fs::create_symlink(versions.file("a.bin"), p); }},
      {"a user's files", [](const std::string& p) { kvtest::writeFile(p, "the user's notes"); }},
  };
  for (const Case& c : cases) {
    for (const char* by : {"replacement", "compaction", "respak32", "kvaimake"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + by);
      dir = std::make_unique<kvtest::TempDir>();
      putPair(1);
      std::vector<std::string> taken;
      for (int slot = 0; slot < fmap_internal::kTempSlots; ++slot) {
        taken.push_back(fmap_internal::tempName(at("OUT.NVX"), slot));
        c.take(taken.back());
      }
      std::string said;
      if (std::string(by) == "replacement") {
        const Result r = open(Opener::Replace);
        EXPECT_EQ(r.status, ERR_CREATE);
        said = r.said;
      } else if (std::string(by) == "compaction") {
        EXPECT_EQ(btCompact(at("OUT").c_str(), &rdbKeyType), ERR_CREATE);
        said = DbLastRefusal();
      } else {
        const Result r = open(std::string(by) == "respak32" ? Opener::RespakCompact : Opener::AiCompact);
        EXPECT_NE(r.status, 0);
        said = r.said;
      }
      for (const std::string& words : {std::string("OUT.NVX.kv~tmp~00"), std::string("OUT.NVX.kv~tmp~15"),
                                       std::string("Move ")})
        EXPECT_NE(said.find(words), std::string::npos) << words << " in: " << said;
      for (const std::string& t : taken) EXPECT_TRUE(fs::exists(fs::symlink_status(t))) << t;
      EXPECT_FALSE(exists(kHeapCopy));
      EXPECT_FALSE(exists("OUT.NVR"));
      EXPECT_EQ(version(), "version 1");
    }
  }
}

// An open clearing up a dead compaction's temporary: between its look at the file and its lock,
// another opener clears that file away and a compaction makes its own temporary under the name
// that frees (the seam does both, the second through the library's own maker). The open must not
// remove the compaction's temporary, with unnamed files and without.
std::string g_leftover, g_leftoverOf, g_madeName;
int g_madeTemp = -1;
void anotherClearsItAndACompactionTakesTheName(const char* path) {
  if (g_madeTemp >= 0 || g_leftover != path) return;
  ::unlink(path);
  g_madeTemp = fmap_internal::createTemp(g_leftoverOf, 0600, &g_madeName);
  if (g_madeTemp >= 0 && ::write(g_madeTemp, "NVBT", 4) != 4) ADD_FAILURE() << "write";
}

TEST_F(Crafted, ACleanUpNeverRemovesATemporaryAnotherOpenerIsMaking) {
  for (Opener o : {Opener::Reader, Opener::Writer}) {
    for (bool unnamed : {true, false}) {
      SCOPED_TRACE(std::string(nameOf(o)) + (unnamed ? ", unnamed files" : ", no unnamed files"));
      dir = std::make_unique<kvtest::TempDir>();
      putPair(3);
      g_leftoverOf = at("OUT.NVX");
      g_leftover = fmap_internal::tempName(g_leftoverOf, 0);
      kvtest::writeFile(g_leftover, pairs[1].index);  // what a compaction that died left
      g_madeTemp = -1;
      fmap_internal::setUnnamedTemps(unnamed);
      db_internal::setBeforeLeftoverLock(anotherClearsItAndACompactionTakesTheName);
      const Result r = open(o);
      db_internal::setBeforeLeftoverLock(nullptr);
      fmap_internal::setUnnamedTemps(true);
      EXPECT_EQ(r.status, 0) << r.said;
      ASSERT_GE(g_madeTemp, 0) << "the clean-up never came to the leftover";
      EXPECT_EQ(g_madeName, g_leftover);
      EXPECT_TRUE(fmap_internal::nameIsFile(g_madeName, g_madeTemp))
          << "the compaction's temporary was removed";
      ::close(g_madeTemp);
      EXPECT_EQ(version(), "version 3");
    }
  }
}

// A temporary of a save, a compaction or a new pair's file that another program removes and
// replaces with a file of its own (here the start of an index or a heap, as another compaction
// or save makes it, held locked) before its maker renames it: that file never becomes part of
// the pair. The save and the compactions fail, name the temporary and leave the pair as it was;
// the open of a new pair makes another temporary.
std::string g_swapDir, g_swapOf, g_foreignName, g_foreignBytes;
kv::FileEvent g_swapOn = kv::FileEvent::SyncFile;
int g_foreign = -1;
int replaceTheTemporary(const kv::FileEventInfo& e) {
  if (g_foreign >= 0 || e.kind != g_swapOn) return 0;
  if (e.kind == kv::FileEvent::Names && (e.path == nullptr || g_swapDir != e.path)) return 0;
  for (int slot = 0; slot < fmap_internal::kTempSlots; ++slot) {
    const std::string name = fmap_internal::tempName(g_swapDir + "/" + g_swapOf, slot);
    if (e.kind == kv::FileEvent::SyncFile ? !fmap_internal::nameIsFile(name, e.fd)
                                          : !std::filesystem::exists(name))
      continue;
    ::unlink(name.c_str());
    g_foreign = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (g_foreign < 0 || ::flock(g_foreign, LOCK_EX) != 0 ||
        ::write(g_foreign, g_foreignBytes.data(), g_foreignBytes.size()) !=
            static_cast<ssize_t>(g_foreignBytes.size()))
      ADD_FAILURE() << "cannot put a file at " << name;
    g_foreignName = name;
    break;
  }
  return 0;
}

TEST_F(Crafted, ASaveOrCompactionRenamesOnlyTheTemporaryItMade) {
  const std::string indexStart = "NVBT" + std::string(60, '\0'), heapStart = "NVFM" + std::string(60, '\0');
  struct Case {
    const char* what;
    const char* of;
    kv::FileEvent on;
    const std::string& foreign;
    std::function<Result()> run;
  } cases[] = {
      {"a compaction", "OUT.NVX", kv::FileEvent::SyncFile, indexStart,
       [&] {
         Result r;
         r.status = btCompact(at("OUT").c_str(), &rdbKeyType);
         r.said = DbLastRefusal();
         return r;
       }},
      {"respak32's compaction at its close", "OUT.NVX", kv::FileEvent::SyncFile, indexStart,
       [&] { return open(Opener::RespakCompact); }},
      {"a save, the copy of its heap", "OUT.NVD", kv::FileEvent::SyncFile, heapStart,
       [&] { return open(Opener::Replace); }},
      {"a save, the copy of its index", "OUT.NVX", kv::FileEvent::SyncFile, indexStart,
       [&] { return open(Opener::Replace); }},
      {"a new pair where a link stands", "OUT.NVX", kv::FileEvent::Names, indexStart,
       [&] {
         Result r;
         fs::remove(at("OUT.NVX"));
         fs::remove(at("OUT.NVD"));
         fs::create_symlink(versions.file("a.bin"), at("OUT.NVX"));
         r.status = excRun([&] {
           RdbPtr db = cRdb32::New(at("OUT").c_str(), RDB_CREATE);
           if (!db) EXC_THROW(ERR_OPEN);
           const std::string v = recordV(1);
           db->RecPut(M_ANY, "V", v.data(), v.size(), nullptr, 0);
           if (db->Close() != 0) EXC_THROW(ERR_WRITE);
         });
         return r;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir = std::make_unique<kvtest::TempDir>();
    putPair(1);
    g_swapDir = dir->path();
    g_swapOf = c.of;
    g_swapOn = c.on;
    g_foreignBytes = c.foreign;
    g_foreign = -1;
    kv::FileEventHook before = kv::fileSetEventHook(replaceTheTemporary);
    const Result r = c.run();
    kv::fileSetEventHook(before);
    if (g_foreign >= 0) ::close(g_foreign);
    // The other program's file (put there in this process or in the compiler's) is still where it
    // was put, as it was: looked for before any open could clear it up.
    g_foreignName.clear();
    for (int slot = 0; slot < fmap_internal::kTempSlots; ++slot) {
      const std::string name = fmap_internal::tempName(at(c.of), slot);
      if (isOwnFile(fs::path(name).filename().string()) && kvtest::readFile(name) == c.foreign)
        g_foreignName = name;
    }
    EXPECT_NE(g_foreignName, "") << "no other program's file at a temporary's name: moved, or never put";
    if (g_foreignName.empty()) continue;
    if (c.on == kv::FileEvent::Names) {
      EXPECT_EQ(r.status, 0) << r.said;
      EXPECT_TRUE(isOwnFile("OUT.NVX"));
    } else {
      EXPECT_NE(r.status, 0);
      for (const std::string& words : {fs::path(g_foreignName).filename().string(),
                                       std::string("removed or replaced by another program")})
        EXPECT_NE(r.said.find(words), std::string::npos) << words << " in: " << r.said;
      EXPECT_FALSE(exists("OUT.NVR"));
      // Nothing of its own is left beside the pair.
      for (const char* of : {"OUT.NVD", "OUT.NVX"})
        for (int slot = 0; slot < fmap_internal::kTempSlots; ++slot) {
          const std::string name = fmap_internal::tempName(at(of), slot);
          EXPECT_TRUE(name == g_foreignName || !fs::exists(fs::symlink_status(name))) << name;
        }
    }
    EXPECT_EQ(version(), "version 1");
  }
}

// A compaction that finds the pair held by another program (at a compiler's close, the seam
// takes the pair once the compiler has let go of it): it is no failure to write. The records
// are saved, and the refusal says so, as "Sharing violation" with the heap's name, and that the
// index was not compacted; a compiler exits as it does when the pair is held at its open.
std::string g_holdPath;
int g_holder = -1;
void holdThePair() {
  g_holder = ::open(g_holdPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (g_holder < 0 || ::flock(g_holder, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "cannot hold the pair";
}

TEST_F(Crafted, ACompactionOfAPairAnotherProgramHoldsSaysTheRecordsAreSaved) {
  auto recordsIn = [&] {
    int n = 0;
    excRun([&] {
      RdbPtr db = cRdb32::New(at("OUT").c_str(), RDB_READ);
      db->ToBeg(nullptr, nullptr);
      while (db->RecNameGetNext() != nullptr) ++n;
    });
    return n;
  };
  for (Opener o : {Opener::Writer, Opener::RespakCompact, Opener::AiCompact}) {
    const bool library = o == Opener::Writer;
    SCOPED_TRACE(library ? "a compaction" : nameOf(o));
    // The same compiler refused at its open, for its exit status.
    int heldAtOpen = 0;
    if (!library) {
      dir = std::make_unique<kvtest::TempDir>();
      putPair(1);
      g_holdPath = at("OUT.NVX");
      holdThePair();
      heldAtOpen = open(o).status;
      ::close(g_holder);
    }
    dir = std::make_unique<kvtest::TempDir>();
    putPair(1);
    g_holdPath = at("OUT.NVX");
    g_holder = -1;
    Result r;
    if (library) {
      holdThePair();
      r.status = btCompact(at("OUT").c_str(), &rdbKeyType);
      r.said = DbLastRefusal();
    } else {
      db_internal::setBeforeCompaction(holdThePair);
      r = open(o);
      db_internal::setBeforeCompaction(nullptr);
    }
    if (g_holder >= 0) ::close(g_holder);
    const std::string heap = library ? at("OUT.NVD") : "OUT.NVD";
    if (library) {
      EXPECT_EQ(r.status, ERR_SHARING);
    } else {
      EXPECT_NE(r.status, 0);
      EXPECT_EQ(r.status, heldAtOpen);
      EXPECT_EQ(r.said.find("Error writing"), std::string::npos) << r.said;
    }
    for (const std::string& words : {(library ? "" : "Sharing violation ") + heap,
                                     std::string("the records are saved"),
                                     std::string("was not compacted")})
      EXPECT_NE(r.said.find(words), std::string::npos) << words << " in: " << r.said;
    if (library) {
      EXPECT_EQ(recordsIn(), 1);
    } else {
      EXPECT_GT(recordsIn(), 1) << "the compiler's records were lost";
    }
    EXPECT_EQ(version(), "version 1");
  }
}

}  // namespace
