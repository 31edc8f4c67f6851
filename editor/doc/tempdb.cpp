/*
 * Creates, closes, deletes and swaps in temporary database pairs (.NVD and .NVX, with a possible
 * .NVJ journal) named by a base path without an extension. MakeTempDBName supplies the base in the
 * private temporary folder, CreateTempDB creates a pair there, CloseTempDB and DeleteTempDB end
 * it, and ReplaceDbPair puts a finished pair in the place of a target pair through dbReplacePair.
 */
#include "editor/doc/tempdb.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "editor/tools/tools.h"
#include "lib/db/db.h"
#include "lib/db/dbreplace.h"
#include "lib/exc/exc.h"
#include "platform/path.h"
#include "platform/syserr.h"
#include "platform/tempdir.h"

namespace {

enum : int { kNoTemp = 14 };
const char* const kPairExt[2] = {".NVD", ".NVX"};
constexpr char kJournalExt[] = ".NVJ";

// The path without the extension of its last part.
std::string withoutExtension(const std::string& path) {
  // A dot counts only after the last separator: "dir.x/file" is returned as it is, "a/b.NVD" gives
  // "a/b".
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// The file as it is on disk, or the path to create it under; empty when its folder is missing.
std::string diskPath(const std::string& path, bool* exists) {
  std::string out;
  *exists = kv::pathResolve(path, out) == kv::PATH_OK;
  if (*exists) return out;
  // A file that does not exist yet still gets a path when its folder resolves; only a missing
  // folder gives empty.
  return kv::pathResolveForCreate(path, out) == kv::PATH_OK ? out : std::string();
}

}  // namespace

std::string MakeTempDBName() {
  std::string name = kv::privateTempName("_kv");
  // The error is shown here, so callers only test for an empty name.
  if (name.empty()) ReportError({kNoTemp, 0, 0, nullptr, 0});
  return name;
}

RdbPtr CreateTempDB(std::string& name) {
  name = MakeTempDBName();
  if (name.empty()) return nullptr;
  return excGuardWith([&] { return cRdb32::New(name.c_str(), RDB_CREATE); },
                      [](int code) {
                        ExcConsume(code, EXC_HERE, "CreateTempDB");
                        return RdbPtr();
                      });
}

int CloseTempDB(RdbPtr& db) {
  // A null pair counts as closed successfully.
  if (!db) return 1;
  const int code = db->Close();
  // The pointer is reset whatever Close returned, so `db` is null on both results.
  db.reset();
  return code == 0 ? 1 : 0;
}

void DeleteTempDB(const std::string& name) {
  if (name.empty()) return;
  // Each file that does not resolve is passed over, and unlink's result is not checked.
  for (const char* ext : {kPairExt[0], kPairExt[1], kJournalExt}) {
    std::string found;
    if (kv::pathResolve(name + ext, found) == kv::PATH_OK) ::unlink(found.c_str());
  }
}

int ReplaceDbPair(const std::string& tempBase, const std::string& target,
                  std::string* refusal) {
  if (refusal != nullptr) refusal->clear();
  const std::string base = withoutExtension(target);
  std::string dst[2], src[2];
  for (int i = 0; i < 2; ++i) {
    bool existed = false;
    dst[i] = diskPath(base + kPairExt[i], &existed);
    // Both target paths and both temporary files are checked before the replacement starts, so a
    // missing folder or file changes nothing.
    if (dst[i].empty()) return ERR_PATH_NOT_FOUND;
    if (kv::pathResolve(tempBase + kPairExt[i], src[i]) != kv::PATH_OK) return ERR_FILE_NOT_FOUND;
  }
  // One step for both files: the database layer's replacement, which every open of the pair
  // finishes should it be interrupted.
  const int code = dbReplacePair(src[1].c_str(), src[0].c_str(), dst[1].c_str(), dst[0].c_str());
  // The refusal text is fetched only when the replacement failed.
  if (code != 0 && refusal != nullptr) *refusal = DbLastRefusal();
  return code;
}
