#include "editor/doc/tempdb.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "platform/filereplace.h"
#include "platform/path.h"
#include "platform/syserr.h"
#include "platform/tempdir.h"

namespace {

enum : int { kNoTemp = 14 };
const char* const kPairExt[2] = {".NVD", ".NVX"};
constexpr char kJournalExt[] = ".NVJ";

// A descriptor closed on every path.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The path without the extension of its last part.
std::string withoutExtension(const std::string& path) {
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
  return kv::pathResolveForCreate(path, out) == kv::PATH_OK ? out : std::string();
}

// Copies the file at `from` into the open replacement: 0 or an errno value.
int copyInto(const std::string& from, kv::FileReplace& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return errno;
  std::vector<char> buf(1 << 20);
  for (;;) {
    ssize_t n = ::read(in.fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (int e = to.write(buf.data(), static_cast<size_t>(n)); e != 0) return e;
  }
}

}  // namespace

std::string MakeTempDBName() {
  std::string name = kv::privateTempName("_kv");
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
  if (!db) return 1;
  const int code = db->Close();
  db.reset();
  return code == 0 ? 1 : 0;
}

void DeleteTempDB(const std::string& name) {
  if (name.empty()) return;
  for (const char* ext : {kPairExt[0], kPairExt[1], kJournalExt}) {
    std::string found;
    if (kv::pathResolve(name + ext, found) == kv::PATH_OK) ::unlink(found.c_str());
  }
}

int ReplaceDbPair(const std::string& tempBase, const std::string& target) {
  const std::string base = withoutExtension(target);
  std::string dst[2];
  bool existed[2];
  kv::FileReplace out[2];
  std::vector<Fd> locks;
  for (int i = 0; i < 2; ++i) {
    dst[i] = diskPath(base + kPairExt[i], &existed[i]);
    if (dst[i].empty()) return ERR_PATH_NOT_FOUND;
    // A pair another program holds open is not replaced under it.
    if (existed[i]) {
      Fd f(::open(dst[i].c_str(), O_RDONLY | O_CLOEXEC));
      if (f.fd >= 0 && ::flock(f.fd, LOCK_EX | LOCK_NB) != 0) return ERR_SHARING;
      locks.push_back(std::move(f));
    }
    std::string from;
    if (kv::pathResolve(tempBase + kPairExt[i], from) != kv::PATH_OK) return ERR_FILE_NOT_FOUND;
    int e = out[i].open(dst[i], 0666, true);
    if (e == 0) e = copyInto(from, out[i]);
    if (e != 0) return kv::sysErrToCode(e);
  }
  bool journal = false;
  const std::string journalPath = diskPath(base + kJournalExt, &journal);
  if (journal && ::unlink(journalPath.c_str()) != 0) return kv::sysErrToCode(errno);

  // The old data file stays reachable until the index file is in place too.
  std::string backup;
  if (existed[0]) {
    std::string pattern = dst[0] + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    Fd t(::mkostemp(name.data(), O_CLOEXEC));
    if (t.fd < 0) return kv::sysErrToCode(errno);
    ::unlink(name.data());
    if (::link(dst[0].c_str(), name.data()) != 0) return kv::sysErrToCode(errno);
    backup = name.data();
  }
  if (int e = out[0].commit(); e != 0) {
    if (!backup.empty()) ::unlink(backup.c_str());
    return kv::sysErrToCode(e);
  }
  if (int e = out[1].commit(); e != 0) {
    if (!backup.empty())
      kv::fileRenameOver(backup, dst[0]);
    else
      ::unlink(dst[0].c_str());
    return kv::sysErrToCode(e);
  }
  if (!backup.empty()) ::unlink(backup.c_str());
  return 0;
}
