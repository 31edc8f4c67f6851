/*
 * Copies the sample project into `dir`, then runs respak32 there in a forked child whose standard
 * error goes to respak32.err. The parent waits and returns the exit status, or -1 when the copy,
 * the fork or a normal exit fails.
 */
#include "tests/support/sample.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "tests/support/testutil.h"

namespace kvtest {

int compileSample(const std::string& dir, const std::string& options) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::copy(sourcePath("samples/media"), dir, fs::copy_options::recursive, ec);
  if (ec) return -1;
  std::vector<std::string> args{std::string(KV_BIN_DIR) + "/respak32", "game.rps"};
  std::istringstream more(options);
  for (std::string o; more >> o;) args.push_back(o);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must live until execv has run.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string err = dir + "/respak32.err";
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Any failure in the child ends it with 127, which the parent returns as an ordinary exit
    // status rather than -1.
    if (fd < 0 || dup2(fd, STDERR_FILENO) < 0 || chdir(dir.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace kvtest
