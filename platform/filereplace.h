// Replacing a file whole: the new contents go to a temporary file beside the target, and one
// rename puts it in the target's place. A reader sees the old file or the new one, never a part
// of either; a failed or abandoned write, a crash or a power cut leaves the old file as it was,
// and once the replacement is reported done the new file survives a power cut.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

// Renames a finished temporary file beside `target`, already synced, over it and makes the rename durable
// (the folder is synced). 0, or the errno of the failed rename or sync; `renamed` tells whether
// the rename happened (if not, the temporary is left to the caller).
int fileRenameOver(const std::string& temp, const std::string& target, bool* renamed = nullptr);

// Creates the file `path` afresh for writing: made under a new unique name beside it (with
// O_CREAT|O_EXCL|O_NOFOLLOW) and renamed into place at once, so that whatever had the name (a
// symbolic or hard link, another file) is replaced, never written through. A pipe, a device or a
// socket under the name is never replaced: it is refused (EACCES), as a folder is (EISDIR). The
// file gets `mode` less the process's umask. The new name is `tempBase` (default: `path` and a dot) followed by six
// letters or digits. Returns the descriptor (read-write, close-on-exec), or -1 with errno.
int fileCreateFresh(const std::string& path, mode_t mode = 0666, const std::string& tempBase = "");
// Opens `path` for appending when it is a regular file with no other name; a link of either
// kind at the name is replaced as by fileCreateFresh, and nothing else (a pipe, a device) is
// opened. -1 with errno on failure.
int fileOpenAppendOwn(const std::string& path, mode_t mode = 0666);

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
  // Syncs the temporary to disk, closes it, renames it over the target and syncs the folder. A
  // failed folder sync is reported although the target already holds the new file: `renamed`,
  // when given, tells whether the rename happened, so that a caller never takes the new file
  // for the old one.
  int commit(bool* renamed = nullptr);

  // The file that will be replaced (links followed) and the temporary, while open.
  const std::string& target() const { return target_; }
  const std::string& temp() const { return temp_; }

 private:
  void discard();
  int fd_ = -1;
  uint64_t written_ = 0;
  mode_t mode_ = 0600;
  std::string target_, temp_;
};

}  // namespace kv
