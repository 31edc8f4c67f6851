// System error numbers mapped to the numbers the message table knows.
#pragma once

namespace kv {

// Maps an errno value to the table's code: ENOENT 2 (3 when `folderMissing`), ENOTDIR 3,
// EMFILE/ENFILE 4, EACCES/EPERM/EROFS 5, EBUSY/EWOULDBLOCK 32, ENOSPC/EDQUOT -18, ENOMEM -2,
// anything else -253. 0 maps to 0.
int sysErrToCode(int err, bool folderMissing = false);

// The same for a failed open of `path`: ENOENT becomes 3 when a folder on the way is missing.
int sysErrForPath(int err, const char* path);

}  // namespace kv
