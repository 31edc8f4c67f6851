// The editor run as its own program on a copy of the sample game: however it is left (the start
// option that quits, or the window's close), it ends with status 0, writes no fault dump and
// leaves the toolkit nothing to complain of.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/kvedit/support/editorfixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kRunLimit = std::chrono::seconds(90);

// A started kvedit; killed when the test gives up on it.
class EditorProcess {
 public:
  EditorProcess(const std::vector<std::string>& args, const std::string& errFile) {
    std::vector<std::string> all{std::string(KV_BIN_DIR) + "/kvedit"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~EditorProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  // The wait status, or -1 when the program is still running at the deadline.
  int Wait(Clock::time_point deadline) {
    while (pid_ > 0) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return status;
      }
      if (r < 0 || Clock::now() > deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

std::string describe(int status) {
  if (status == -1) return "still running";
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

TEST(TheProgram, EndsWithStatusZeroAndNoDump) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // under the game's CUSTOM folder
    bool closeWindow;                // else --quit-after-start
  } cases[] = {
      {"workspace, quit after start", {"sample.wrs"}, false},
      {"workspace and mission, quit after start", {"sample.wrs", "reef.NVD"}, false},
      {"mission, quit after start", {"reef.NVD"}, false},
      {"workspace and mission, window closed", {"sample.wrs", "reef.NVD"}, true},
      {"mission, window closed", {"reef.NVD"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh game and fresh settings each time.
    kvedtest::SampleGame sample;
    std::vector<std::string> args;
    if (!c.closeWindow) args.push_back("--quit-after-start");
    for (const std::string& f : c.files) args.push_back(sample.game + "/CUSTOM/" + f);
    const std::string err = sample.tmp.file("stderr.txt");
    EditorProcess editor(args, err);
    ASSERT_GT(editor.Pid(), 0);
    const Clock::time_point deadline = Clock::now() + kRunLimit;
    if (c.closeWindow) {
      // The close request waits in the program's queue until its start has ended.
      bool asked = false;
      while (!asked && Clock::now() < deadline && editor.Wait(Clock::now()) == -1) {
        asked = GuiCloseWindowsOf(editor.Pid(), "KvEdit") > 0;
        if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      EXPECT_TRUE(asked) << "no window of the editor to close";
    }
    const int status = editor.Wait(deadline);
    const std::string errors = kvtest::readFile(err);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << describe(status) << "\n" << errors;
    EXPECT_EQ(errors.find("processor fault"), std::string::npos) << errors;
    // A window laid out at a size its parts cannot have makes the toolkit print a critical.
    EXPECT_EQ(errors.find("-CRITICAL"), std::string::npos) << errors;
    const std::string log = sample.game + "/KvEdit.log";
    const std::string written = fs::exists(log) ? kvtest::readFile(log) : std::string();
    EXPECT_EQ(written.find("Exception"), std::string::npos) << written;
  }
}

}  // namespace
