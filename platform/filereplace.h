// Replacing a file whole: the new contents go to a temporary file beside the target, and one
// rename puts it in the target's place. A reader sees the old file or the new one, never a part
// of either; a failed or abandoned write, or a crash, leaves the old file as it was.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace kv {

// Renames a finished temporary file over `target` and makes the rename durable (the folder is
// synced). 0, or the errno of the failed rename; the temporary is then left to the caller.
int fileRenameOver(const std::string& temp, const std::string& target);

// One replacement: open, write, commit. Results are 0 or an errno value (sysErrToCode turns
// them into the table's codes). An instance that is not committed removes its temporary.
class FileReplace {
 public:
  FileReplace() = default;
  ~FileReplace();
  FileReplace(const FileReplace&) = delete;
  FileReplace& operator=(const FileReplace&) = delete;

  // Starts replacing `target`. A target that is a symbolic link stays one: the file it points to
  // is replaced. The new file keeps an existing target's permission bits; a new target gets
  // `newMode`, less the process's umask when `withUmask` is set.
  int open(const std::string& target, mode_t newMode, bool withUmask);
  // Appends bytes to the temporary.
  int write(const void* data, size_t size);
  // Flushes the temporary to disk, closes it and renames it over the target.
  int commit();

  // The file that will be replaced (links followed) and the temporary, while open.
  const std::string& target() const { return target_; }
  const std::string& temp() const { return temp_; }

 private:
  void discard();
  int fd_ = -1;
  mode_t mode_ = 0600;
  std::string target_, temp_;
};

}  // namespace kv
