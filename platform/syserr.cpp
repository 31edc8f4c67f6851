/*
 * Maps errno values to the message table's codes. For a failed open, ENOENT is split into a
 * missing file (2) or a missing folder (3) by checking the path's parent folder.
 */
#include "platform/syserr.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace kv {

int sysErrToCode(int err, bool folderMissing) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return folderMissing ? 3 : 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
      return 5;
    case EBUSY:
    case EWOULDBLOCK:
      return 32;
    case ENOSPC:
    case EDQUOT:
      return -18;
    case ENOMEM:
      return -2;
    default:
      return -253;
  }
}

int sysErrForPath(int err, const char* path) {
  if (err != ENOENT || path == nullptr) return sysErrToCode(err);
  std::string p(path);
  auto slash = p.find_last_of('/');
  // No slash, or only the leading root slash, leaves nothing to check, so the plain ENOENT code 2
  // is kept.
  if (slash == std::string::npos || slash == 0) return sysErrToCode(err);
  struct stat st {};
  // For "/a/b/c.txt" the folder "/a/b" is checked: absent or not a folder gives 3, else 2.
  bool folderMissing = ::stat(p.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
  return sysErrToCode(err, folderMissing);
}

}  // namespace kv
