#include "lib/db/dbwhy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "lib/db/db.h"
#include "lib/db/dbreplace.h"
#include "lib/exc/exc.h"
#include "platform/filesync.h"
#include "platform/strtable.h"

namespace {

enum : int { kNotAJournal = 28540, kNotARegularFile = 28541 };

// 0 when files can be made in the folder, else the errno that says why not.
int folderWritable(const std::string& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::string said(const std::string& name, const char* why) { return name + ": " + why; }

// The folder as the user knows it: its full path where it can be found.
std::string folderName(const std::string& folder) {
  char real[PATH_MAX];
  return ::realpath(folder.c_str(), real) != nullptr ? std::string(real) : folder;
}

// Why the thing at the journal's name is no journal, or "" when it is one, or nothing (or a link,
// which a writer replaces) is there.
std::string journalInTheWay(const std::string& journal) {
  struct stat st {};
  if (::lstat(journal.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return "";
  if (S_ISDIR(st.st_mode)) return said(journal, std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode)) return said(journal, kv::stringText(kNotARegularFile));
  const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return said(journal, std::strerror(errno));
  unsigned char head[64];
  ssize_t n;
  do {
    n = ::pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  const int err = errno;
  ::close(fd);
  if (n < 0) return said(journal, std::strerror(err));
  // A head is written whole: nothing, or zeros, is a journal that never got one.
  if (std::all_of(head, head + n, [](unsigned char c) { return c == 0; })) return "";
  if (static_cast<size_t>(n) < sizeof head || std::memcmp(head, "NVJL", 4) != 0)
    return said(journal, kv::stringText(kNotAJournal));
  return "";
}

// The file of the pair that the system refused (a folder, a loop of links in its place).
std::string refusedFile(const std::string& given, const std::string& index,
                        const std::string& heap, int err) {
  std::string file = given;
  for (const std::string& candidate : {heap, index}) {
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      err = errno;
    } else if (S_ISDIR(st.st_mode)) {
      err = EISDIR;
    } else {
      continue;
    }
    file = candidate;
    break;
  }
  return said(file, std::strerror(err != 0 ? err : EIO));
}

}  // namespace

std::string dbOpenFailureText(const char* path, bool writing, int code, int err) {
  const std::string given = path != nullptr ? path : "";
  if (given.empty()) return given;
  const std::string index = dbPath(given.c_str(), "NVX"), heap = dbPath(given.c_str(), "NVD");
  // A pair that another program holds is told by its code alone.
  if (code == ERR_SHARING) return given;
  // Nothing of a pair can be made or changed in a folder that cannot be written: the folder, not
  // a file in it, is what the user has to change.
  if (writing) {
    const std::string folder = kv::folderOf(index);
    const int why = folderWritable(folder);
    if (why == EACCES || why == EPERM || why == EROFS)
      return said(folderName(folder), std::strerror(why));
  }
  // A pair that an unfinished replacement beside it keeps closed: the refusal names the intent
  // file and says what to do.
  if (std::string refusal = DbLastRefusal(); !refusal.empty()) return refusal;
  if (std::string intent = dbPendingIntent(given.c_str()); !intent.empty()) return intent;
  if (std::string journal = journalInTheWay(dbPath(index.c_str(), "NVJ")); !journal.empty())
    return journal;
  if (code == ERR_OS) return refusedFile(given, index, heap, err);
  return given;
}
