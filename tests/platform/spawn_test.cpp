// Child programs and the private temporary folder: the exact argv with no shell between, the
// descriptors a child keeps and the ones it never sees, how it ended, the start errors, and the
// folder's names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/spawn.h"
#include "platform/tempdir.h"
#include "tests/support/postqueue.h"
#include "tests/support/testutil.h"

namespace {

// A program of our own: a shell script (the shell is only the fixture's interpreter).
std::string script(const kvtest::TempDir& dir, const std::string& name, const std::string& body,
                   mode_t mode = 0755) {
  std::string path = dir.file(name);
  kvtest::writeFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), mode);
  return path;
}

struct Ended {
  bool came = false;
  kv::SpawnExit exit;
};

kv::SpawnRequest request(std::vector<std::string> argv, kvtest::PostQueue& q, Ended& ended) {
  kv::SpawnRequest r;
  r.argv = std::move(argv);
  r.post = q.poster();
  r.onExit = [&ended](const kv::SpawnExit& e) {
    ended.came = true;
    ended.exit = e;
  };
  return r;
}

TEST(Spawn, TheChildGetsTheArgvAsGivenAndOnlyTheDescriptorsNamed) {
  kvtest::TempDir dir;
  std::string out = dir.file("argv.txt");
  int pipeFd[2];
  ASSERT_EQ(::pipe2(pipeFd, O_CLOEXEC), 0);
  // A descriptor without close-on-exec that the child is not given.
  int stray = ::open(dir.file("stray").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(stray, 0);
  std::string prog = script(dir, "fake",
                            "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + out +
                                "'\n"
                                "[ -e /proc/self/fd/" + std::to_string(stray) +
                                " ] && echo stray >> '" + out + "'\n"
                                "printf 'report' >&" + std::to_string(pipeFd[1]) + "\n"
                                "exit 3\n");
  kvtest::PostQueue q;
  Ended ended;
  std::vector<std::string> argv = {prog, "a b", "\"q\"", "$(id)", "x;y", "", "back\\slash"};
  kv::SpawnRequest r = request(argv, q, ended);
  r.inherit = {pipeFd[1]};
  r.collect = pipeFd[0];
  pid_t pid = 0;
  ASSERT_EQ(kv::spawnProcess(std::move(r), &pid), 0);
  EXPECT_GT(pid, 0);
  ::close(pipeFd[1]);
  ::close(stray);
  ASSERT_TRUE(q.runOne());
  ASSERT_TRUE(ended.came);
  EXPECT_EQ(ended.exit.status, 3);
  EXPECT_EQ(ended.exit.signal, 0);
  EXPECT_EQ(ended.exit.collected, "report");
  EXPECT_EQ(kvtest::readFile(out), "[a b]\n[\"q\"]\n[$(id)]\n[x;y]\n[]\n[back\\slash]\n");
}

// A child started in a folder of its own writes what it leaves there (its log), not in ours; a
// folder that is not there is a start error.
TEST(Spawn, TheChildStartsInTheFolderAsked) {
  kvtest::TempDir dir, work;
  std::string prog = script(dir, "where", ": > left.log\n");
  kvtest::PostQueue q;
  Ended ended;
  kv::SpawnRequest r = request({prog}, q, ended);
  r.dir = work.path();
  ASSERT_EQ(kv::spawnProcess(std::move(r)), 0);
  ASSERT_TRUE(q.runOne());
  EXPECT_EQ(ended.exit.status, 0);
  EXPECT_TRUE(kvtest::fileExists(work.file("left.log")));
  EXPECT_FALSE(kvtest::fileExists(dir.file("left.log")));

  kv::SpawnRequest missing = request({prog}, q, ended);
  missing.dir = work.file("absent");
  EXPECT_EQ(kv::spawnProcess(std::move(missing)), ENOENT);
}

TEST(Spawn, AChildKilledIsReportedWithItsSignal) {
  kvtest::TempDir dir;
  std::string prog = script(dir, "killed", "kill -KILL $$\n");
  kvtest::PostQueue q;
  Ended ended;
  ASSERT_EQ(kv::spawnProcess(request({prog}, q, ended)), 0);
  ASSERT_TRUE(q.runOne());
  EXPECT_EQ(ended.exit.status, -1);
  EXPECT_EQ(ended.exit.signal, 9);
  EXPECT_EQ(ended.exit.collected, "");
}

TEST(Spawn, StartErrorsAreTheSystemsAndNoCallbackComes) {
  kvtest::TempDir dir;
  std::string notExecutable = script(dir, "plain", "exit 0\n", 0644);
  std::string noFormat = dir.file("noformat");
  kvtest::writeFile(noFormat, std::string("\x01\x02\x03 not a program\n"));
  ::chmod(noFormat.c_str(), 0755);
  struct Case {
    std::string path;
    int err;
  } cases[] = {{dir.file("missing"), ENOENT},
               {notExecutable, EACCES},
               {noFormat, ENOEXEC},
               {"", ENOENT}};
  for (const Case& c : cases) {
    kvtest::PostQueue q;
    Ended ended;
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    kv::SpawnRequest r = request({c.path}, q, ended);
    r.collect = fds[0];
    EXPECT_EQ(kv::spawnProcess(std::move(r)), c.err) << c.path;
    // The collected descriptor is still the caller's.
    EXPECT_EQ(::close(fds[0]), 0);
    ::close(fds[1]);
    EXPECT_FALSE(q.runOne(50));
  }
}

TEST(PrivateTemp, NamesAreNewInAFolderOfOurOwnThatGoesAway) {
  int err = -1;
  std::string dir = kv::privateTempDir(&err);
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(err, 0);
  EXPECT_EQ(dir.back(), '/');
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string a = kv::privateTempName("_kv"), b = kv::privateTempName("_kv");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(dir + "_kv", 0), 0u);
  std::string f = kv::privateTempFile("_kv", ".tmp");
  ASSERT_TRUE(kvtest::fileExists(f));
  EXPECT_EQ(f.substr(f.size() - 4), ".tmp");
  ::unlink(f.c_str());
  // Made, deleted and made again: never the same name.
  EXPECT_NE(kv::privateTempFile("_kv", ".tmp"), f);

  kv::privateTempRemove();
  EXPECT_FALSE(kvtest::fileExists(dir));
  std::string again = kv::privateTempDir();
  ASSERT_FALSE(again.empty());
  EXPECT_NE(again, dir);
}

// Folders that processes which are gone left are removed at the next start; a live process's
// folder, one whose lock is held, and names that are not ours stay.
TEST(PrivateTemp, ASweepRemovesOnlyTheFoldersOfProcessesThatAreGone) {
  // Our own folder shows our pid.
  const std::string own = kv::privateTempDir();
  ASSERT_FALSE(own.empty());
  EXPECT_NE(own.find("/kv-" + std::to_string(::getpid()) + "-"), std::string::npos) << own;

  pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), live = std::to_string(::getppid());
  kvtest::TempDir root;
  auto folder = [&](const std::string& name) {
    std::filesystem::create_directory(root.file(name));
    return root.file(name);
  };
  const std::string left = folder("kv-" + dead + "-a1B2c3");
  kvtest::writeFile(left + "/_kv1.NVD", "a save killed half-way");
  kvtest::writeFile(left + "/.lock", "");
  folder("kv-" + live + "-x1y2z3");
  folder("kv-abc123");
  folder("kv-" + dead + "-abc");
  kvtest::writeFile(root.file("kv-" + dead + "-f0f0f0"), "a file, not a folder");
  // A live process whose pid means another process here still holds its lock.
  const std::string locked = folder("kv-" + dead + "-q1w2e3");
  kvtest::writeFile(locked + "/.lock", "");
  int fd = ::open((locked + "/.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);

  EXPECT_EQ(kv::privateTempSweep(root.path()), 1);
  ::close(fd);
  EXPECT_FALSE(kvtest::fileExists(left));
  for (const std::string& kept : {"kv-" + live + "-x1y2z3", std::string("kv-abc123"),
                                  "kv-" + dead + "-abc", "kv-" + dead + "-f0f0f0",
                                  "kv-" + dead + "-q1w2e3"})
    EXPECT_TRUE(kvtest::fileExists(root.file(kept))) << kept;
  // Once the lock is free, that one goes too.
  EXPECT_EQ(kv::privateTempSweep(root.path()), 1);
  EXPECT_FALSE(kvtest::fileExists(locked));
}

}  // namespace
