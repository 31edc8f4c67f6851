// Replacing a pair whole: the copies, the intent file, the renames, and what an open does with
// what an interrupted replacement left.
#include "lib/db/dbreplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmap.h"
#include "platform/bytes.h"
#include "platform/filereplace.h"
#include "platform/filesync.h"
#include "platform/syserr.h"

namespace db_internal {

void IntentSum::add(const unsigned char* p, size_t n) {
  length_ += n;
  while (n > 0) {
    size_t take = std::min(n, sizeof tail_ - tailSize_);
    std::memcpy(tail_ + tailSize_, p, take);
    tailSize_ += take;
    p += take;
    n -= take;
    if (tailSize_ == sizeof tail_) {
      h_ = (h_ ^ kv::getU64(tail_)) * 0x9E3779B97F4A7C15ULL;
      h_ ^= h_ >> 29;
      tailSize_ = 0;
    }
    // Whole words straight from the input.
    while (tailSize_ == 0 && n >= 8) {
      h_ = (h_ ^ kv::getU64(p)) * 0x9E3779B97F4A7C15ULL;
      h_ ^= h_ >> 29;
      p += 8;
      n -= 8;
    }
  }
}

uint64_t IntentSum::value() const {
  uint64_t h = h_;
  if (tailSize_ > 0) {
    unsigned char last[8] = {};
    std::memcpy(last, tail_, tailSize_);
    h = (h ^ kv::getU64(last)) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 29;
  }
  h = (h ^ length_) * 0x9E3779B97F4A7C15ULL;
  return h ^ (h >> 31);
}

}  // namespace db_internal

namespace {

using db_internal::IntentSum;
using db_internal::ReplaceIntent;

using db_internal::kCopyTag;

constexpr char kMagic[4] = {'N', 'V', 'R', 'P'};
constexpr uint32_t kVersion = db_internal::kIntentVersion, kLegacyVersion = 2, kFiles = 2;
constexpr size_t kHeadSize = 16, kFileHead = 36, kMaxName = 255, kMaxIntent = 4096;
constexpr size_t kLegacyRandom = 6, kSlotDigits = 2;

bool knownVersion(uint32_t v) { return v == kVersion || v == kLegacyVersion; }
// The first bytes of a heap and of an index: a copy that begins otherwise is no pair file.
constexpr char kHeapMagic[4] = {'N', 'V', 'F', 'M'}, kIndexMagic[4] = {'N', 'V', 'B', 'T'};
const uint64_t kMaxFile[2] = {db_internal::kMaxHeapFile, db_internal::kMaxIndexFile};

db_internal::RenameFn g_rename = nullptr;
db_internal::SettleFaultFn g_fault = nullptr;
db_internal::LeftoverFn g_beforeLeftoverLock = nullptr;
thread_local std::string t_refusal;

// The error the test seam gives the open (`reading` false) or a read of `path`, or 0.
int seamFault(const std::string& path, bool reading) {
  return g_fault != nullptr ? g_fault(path.c_str(), reading) : 0;
}

// open(2) of a file an open looks at to finish a replacement.
int openToSettle(const std::string& path, int flags) {
  if (const int err = seamFault(path, false); err != 0) {
    errno = err;
    return -1;
  }
  return ::open(path.c_str(), flags);
}

// pread(2) of such a file, named `path`.
ssize_t readToSettle(int fd, const std::string& path, void* to, size_t n, uint64_t at) {
  if (const int err = seamFault(path, true); err != 0) {
    errno = err;
    return -1;
  }
  return ::pread(fd, to, n, static_cast<off_t>(at));
}

int renameForSettle(const char* from, const char* to) {
  return g_rename != nullptr ? g_rename(from, to) : ::rename(from, to);
}

// The error code of a system error.
int sysCode(int err) {
  const int code = kv::sysErrToCode(err);
  return code != 0 ? code : ERR_OS;
}

[[noreturn]] void raiseSys(int err) { EXC_THROW(sysCode(err)); }

std::string nameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string inFolder(const std::string& folder, const std::string& name) {
  return folder == "." ? name : folder + "/" + name;
}

bool sameIgnoringCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Whether `name` is a copy's name of the file named `of` (compared ignoring ASCII case) in an
// intent of `version`: `of`, the tag and two digits; version 2: `of`, ".kv" and six letters or
// digits.
bool isCopyName(const std::string& name, const std::string& of, uint32_t version) {
  const bool legacy = version == kLegacyVersion;
  const char* tag = legacy ? db_internal::kLegacyCopyTag : kCopyTag;
  const size_t tagSize = std::strlen(tag), tail = legacy ? kLegacyRandom : kSlotDigits;
  if (of.empty() || name.size() != of.size() + tagSize + tail) return false;
  if (!sameIgnoringCase(name.data(), of.data(), of.size()) ||
      std::memcmp(name.data() + of.size(), tag, tagSize) != 0)
    return false;
  for (size_t i = of.size() + tagSize; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (legacy ? std::isalnum(c) == 0 : std::isdigit(c) == 0) return false;
  }
  return true;
}

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The checksum of the `length` bytes of the open file `fd`, named `path`: 0 when it holds them,
// -1 when it holds more or fewer, or the errno of a read that failed.
int sumOf(int fd, const std::string& path, uint64_t length, uint64_t* sum) {
  IntentSum s;
  std::vector<unsigned char> buf(static_cast<size_t>(std::min<uint64_t>(length, 1 << 20)) + 1);
  uint64_t seen = 0;
  for (;;) {
    ssize_t n = readToSettle(fd, path, buf.data(), buf.size(), seen);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    s.add(buf.data(), static_cast<size_t>(n));
    seen += static_cast<uint64_t>(n);
    if (seen > length) return -1;
  }
  *sum = s.value();
  return seen == length ? 0 : -1;
}

// What a file of the pair is, against an intent's two versions of it.
enum class Is { Other, Old, New };

// Compares the file at `path` with the new and the old version an intent names; the length
// (from fstat) first, so that only a file of one of the lengths is read. `magic`: the first
// bytes the new version must have (checked before reading the whole).
// `oldCounts`: the file is the pair's own (read through a link as the pair's opens read it),
// not a copy (never a link). Only a missing file is none: one that is there but cannot be opened
// or read is Other with `*unreadable` set to the system's error, and must not be taken for lost.
// Something at a copy's name that is no file (a link, a folder, a pipe) is no copy of ours.
Is fileIs(const std::string& path, const ReplaceIntent::File& want, const char* magic,
          bool oldCounts, int* unreadable) {
  *unreadable = 0;
  Fd f(openToSettle(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | (oldCounts ? 0 : O_NOFOLLOW)));
  struct stat st {};
  if (f.fd < 0) {
    const int err = errno;
    if (err == ENOENT) return oldCounts && want.oldLength == 0 ? Is::Old : Is::Other;
    if (!oldCounts && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Is::Other;
    *unreadable = err;
    return Is::Other;
  }
  if (::fstat(f.fd, &st) != 0) {
    *unreadable = errno;
    return Is::Other;
  }
  if (!S_ISREG(st.st_mode)) return Is::Other;
  const auto size = static_cast<uint64_t>(st.st_size);
  if (oldCounts && want.oldLength == 0 && size == 0) return Is::Old;
  const bool mayBeNew = size == want.length, mayBeOld = oldCounts && size == want.oldLength;
  if (!mayBeNew && !mayBeOld) return Is::Other;
  if (mayBeNew && !mayBeOld) {
    unsigned char head[4] = {};
    const ssize_t n = readToSettle(f.fd, path, head, 4, 0);
    if (n < 0) *unreadable = errno;
    if (n != 4 || std::memcmp(head, magic, 4) != 0) return Is::Other;
  }
  uint64_t sum = 0;
  if (const int r = sumOf(f.fd, path, size, &sum); r != 0) {
    if (r > 0) *unreadable = r;
    return Is::Other;
  }
  if (mayBeNew && sum == want.sum) return Is::New;
  if (mayBeOld && sum == want.oldSum) return Is::Old;
  return Is::Other;
}

void syncFolder(const std::string& folder) {
  if (int err = kv::folderSync(folder); err != 0) raiseSys(err);
}

void removeFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) kv::fileNoteNames(kv::folderOf(path));
}

// Whether `path` is one of the names a temporary of the file `of` can have.
bool isTempName(const std::string& path, const std::string& of) {
  for (int slot = 0; slot < fmap_internal::kTempSlots; ++slot)
    if (path == fmap_internal::tempName(of, slot)) return true;
  return false;
}

// Removes the name `path` of the file open as `fd`, once that file is locked here, and only
// while the name still leads to it: between the open and the lock, another may have removed the
// file and a maker given the name to a temporary of its own. Holding the lock, the name stays
// this file's until it is removed (see fmap_internal::nameIsFile).
bool removeLocked(int fd, const std::string& path) {
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && fmap_internal::nameIsFile(path, fd) &&
         ::unlink(path.c_str()) == 0;
}

// Removes, of the files at `paths` (temporaries' names), what a replacement or a compaction that
// died left: a regular file that begins as a heap, an index or an intent (one whose rename a
// power cut lost) does, or that a power cut left with zeros where those bytes go, and that
// nobody holds locked (their makers lock them before they write a byte). An empty one, which a
// temporary being made under its name also is until its maker has locked it, is removed only
// under the exclusive lock of its folder, which such a maker holds shared until then (see
// fmap_internal::createTemp); where that lock cannot be had, it stays. Links and any other file
// are left alone.
void removeLeftovers(const std::vector<std::string>& paths) {
  std::vector<std::string> empty;
  for (const std::string& path : paths) {
    Fd c(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (c.fd < 0 || ::fstat(c.fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_size == 0) {
      empty.push_back(path);
      continue;
    }
    unsigned char head[4] = {};
    const bool ours = ::pread(c.fd, head, 4, 0) == 4 && (std::memcmp(head, kHeapMagic, 4) == 0 ||
                                                         std::memcmp(head, kIndexMagic, 4) == 0 ||
                                                         std::memcmp(head, kMagic, 4) == 0 ||
                                                         kv::getU32(head) == 0);
    if (!ours) continue;
    if (g_beforeLeftoverLock != nullptr) g_beforeLeftoverLock(path.c_str());
    if (removeLocked(c.fd, path)) kv::fileNoteNames(kv::folderOf(path));
  }
  for (const std::string& path : empty) {
    bool removed = false;
    {
      const fmap_internal::FolderLock folder(path, true);
      if (!folder.held()) continue;
      // Opened again under the folder's lock: no temporary is being named meanwhile.
      Fd c(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
      struct stat st {};
      removed = c.fd >= 0 && ::fstat(c.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
                removeLocked(c.fd, path);
    }
    if (removed) kv::fileNoteNames(kv::folderOf(path));
  }
}

// Refuses the pair: the text says what is wrong (`what`) and what the user can do (`todo`); it
// goes to the log, and to DbLastRefusal for a program to show.
[[noreturn]] void refuse(int code, const std::string& what, const std::string& todo) {
  t_refusal = what + " " + todo;
  ExcReport(EXC_HERE, 0, code, "%s", what.c_str());
  ExcReport(EXC_HERE, 0, 0, "%s", todo.c_str());
  EXC_THROW(code);
}

[[noreturn]] void refuseUnreadable(const std::string& intentPath, const std::string& heapPath,
                                   const std::string& indexPath, int err) {
  refuse(sysCode(err),
         intentPath + ": the intent of an unfinished save of this pair cannot be read (" +
             std::strerror(err) + "); the pair is not opened and nothing was changed.",
         "Make " + intentPath +
             " readable to this user, or open the pair as a user who can read it, then open it "
             "again; keep " + heapPath + ", " + indexPath + " and the files beside them as they are.");
}

// What stands at the intent's name when it is no file of its own.
const char* kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "something that is not a file";
}

// Something other than a file of its own at the intent's name (a link, a folder, a pipe) may
// stand in for the intent of a save still to be finished: the pair stays closed until it is gone.
[[noreturn]] void refuseNotAFile(const std::string& intentPath, const std::string& heapPath,
                                 const std::string& indexPath, mode_t mode) {
  refuse(ERR_INVDATA,
         intentPath + ": where the intent of an unfinished save of this pair goes there is " +
             kindOf(mode) + ", which is no intent; the pair is not opened and nothing was changed.",
         "Move " + intentPath +
             " away (should it lead to the intent of an interrupted save, put a copy of that file "
             "in its place), then open the pair again; keep " + heapPath + ", " + indexPath +
             " and the files beside them as they are.");
}

// A file that tells whether the intent's save can be finished, or that finishing it needs (a
// file of the pair, a copy), is there but cannot be read: it is not taken for lost.
[[noreturn]] void refuseNeeded(const std::string& intentPath, const std::string& file,
                               const std::string& heapPath, const std::string& indexPath,
                               int err) {
  refuse(sysCode(err),
         intentPath + ": the unfinished save of this pair it describes needs " + file +
             ", which cannot be read (" + std::strerror(err) +
             "); the pair is not opened and nothing was changed.",
         "Make " + file +
             " readable to this user, or open the pair as a user who can read it, then open it "
             "again; keep " + intentPath + ", " + heapPath + ", " + indexPath +
             " and the files beside them as they are.");
}

// A journal beside the pair as it was when a replacement began to be finished: only that one,
// the old pair's, is removed with the intent.
struct JournalSeen {
  bool present = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

JournalSeen journalNow(const std::string& journal) {
  JournalSeen j;
  struct stat st {};
  if (::lstat(journal.c_str(), &st) == 0) j = {true, st.st_dev, st.st_ino};
  return j;
}

// The last steps of a replacement, once the new files are in place and on the disk. The journal
// that was beside the pair when it began (`seen`) is the old pair's: its pages must never be
// written into the new files, so it goes for good before the intent does. Any other journal
// (one an opener made since) is not this replacement's to remove.
void finishIntent(const std::string& indexPath, const std::string& intentPath,
                  const JournalSeen& seen) {
  const std::string journal = dbPath(indexPath.c_str(), "NVJ");
  const JournalSeen now = journalNow(journal);
  if (seen.present && now.present && now.dev == seen.dev && now.ino == seen.ino) {
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) raiseSys(errno);
    kv::fileNoteNames(kv::folderOf(journal));
    syncFolder(kv::folderOf(journal));
  }
  removeFile(intentPath);
}

}  // namespace

namespace db_internal {

std::string intentBytes(const ReplaceIntent& intent) {
  std::string out(kHeadSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  std::memcpy(p, kMagic, 4);
  kv::putU32(p + 4, intent.version);
  kv::putU32(p + 8, kFiles);
  for (const ReplaceIntent::File& f : intent.file) {
    unsigned char head[kFileHead];
    kv::putU64(head, f.length);
    kv::putU64(head + 8, f.sum);
    kv::putU64(head + 16, f.oldLength);
    kv::putU64(head + 24, f.oldSum);
    kv::putU32(head + 32, static_cast<uint32_t>(f.copy.size()));
    out.append(reinterpret_cast<const char*>(head), sizeof head);
    out += f.copy;
  }
  IntentSum s;
  s.add(reinterpret_cast<const unsigned char*>(out.data()), out.size());
  unsigned char sum[8];
  kv::putU64(sum, s.value());
  out.append(reinterpret_cast<const char*>(sum), sizeof sum);
  return out;
}

IntentRead intentRead(const unsigned char* data, size_t size, const std::string& heapName,
                      const std::string& indexName, ReplaceIntent* out) {
  if (data == nullptr || size < kHeadSize + 8 || size > kMaxIntent) return IntentRead::Torn;
  if (std::memcmp(data, kMagic, 4) != 0) return IntentRead::Torn;
  const uint32_t version = kv::getU32(data + 4);
  if (!knownVersion(version)) return IntentRead::Unknown;
  if (kv::getU32(data + 8) != kFiles || kv::getU32(data + 12) != 0) return IntentRead::Torn;
  const size_t body = size - 8;
  IntentSum s;
  s.add(data, body);
  if (s.value() != kv::getU64(data + body)) return IntentRead::Torn;
  ReplaceIntent got;
  got.version = version;
  size_t at = kHeadSize;
  const std::string* names[2] = {&heapName, &indexName};
  for (int i = 0; i < 2; ++i) {
    if (body - at < kFileHead) return IntentRead::Torn;
    ReplaceIntent::File& f = got.file[i];
    f.length = kv::getU64(data + at);
    f.sum = kv::getU64(data + at + 8);
    f.oldLength = kv::getU64(data + at + 16);
    f.oldSum = kv::getU64(data + at + 24);
    const uint32_t n = kv::getU32(data + at + 32);
    at += kFileHead;
    // A file of a pair is never empty, nor larger than its kind can be: an intent that says
    // otherwise is not acted on (and no such file is read).
    if (f.length == 0 || f.length > kMaxFile[i] || f.oldLength > kMaxFile[i] || n == 0 ||
        n > kMaxName || body - at < n)
      return IntentRead::Torn;
    f.copy.assign(reinterpret_cast<const char*>(data + at), n);
    at += n;
    if (!isCopyName(f.copy, *names[i], version)) return IntentRead::Torn;
  }
  if (at != body) return IntentRead::Torn;
  if (out != nullptr) *out = std::move(got);
  return IntentRead::Whole;
}

void setSettleRename(RenameFn fn) { g_rename = fn; }

std::string intentStamp(const std::string& indexPath) {
  const std::string path = dbPath(indexPath.c_str(), "NVR");
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "";
  std::string stamp = std::to_string(st.st_mode) + ":" + std::to_string(st.st_dev) + ":" +
                      std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
                      std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                      ":" + std::to_string(st.st_ctim.tv_sec) + "." +
                      std::to_string(st.st_ctim.tv_nsec) + ":";
  // Its bytes too, where times are coarse: a file in the place of another may match in all else.
  if (S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kMaxIntent)) {
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    char buf[kMaxIntent];
    const ssize_t n = f.fd >= 0 ? ::pread(f.fd, buf, sizeof buf, 0) : -1;
    if (n > 0) stamp.append(buf, static_cast<size_t>(n));
  }
  return stamp;
}

void setSettleFault(SettleFaultFn fn) { g_fault = fn; }

void setRefusal(std::string text) { t_refusal = std::move(text); }

Settle settleReplace(const std::string& indexPath, const std::string& heapPath,
                     const HeldLocks& locks, int copyFlags, bool reader) {
  const std::string intentPath = dbPath(indexPath.c_str(), "NVR");
  const std::string journal = dbPath(indexPath.c_str(), "NVJ");
  const JournalSeen journalAtStart = journalNow(journal);
  // Only a missing intent is no intent. Anything else at its name may hide a save still to be
  // finished: what is no file of its own is not followed or opened, and refuses the pair as one
  // that cannot be opened or read does.
  struct stat st {};
  if (::lstat(intentPath.c_str(), &st) != 0) {
    if (errno == ENOENT) return Settle::None;
    refuseUnreadable(intentPath, heapPath, indexPath, errno);
  }
  if (!S_ISREG(st.st_mode)) refuseNotAFile(intentPath, heapPath, indexPath, st.st_mode);
  Fd f(openToSettle(intentPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (f.fd < 0) {
    if (errno == ENOENT) return Settle::None;
    if (errno == ELOOP) refuseNotAFile(intentPath, heapPath, indexPath, S_IFLNK);
    refuseUnreadable(intentPath, heapPath, indexPath, errno);
  }
  if (::fstat(f.fd, &st) != 0) refuseUnreadable(intentPath, heapPath, indexPath, errno);
  if (!S_ISREG(st.st_mode)) refuseNotAFile(intentPath, heapPath, indexPath, st.st_mode);
  // An intent is small: a longer file is no intent, and is not read further.
  std::vector<unsigned char> bytes(kMaxIntent + 1);
  size_t size = 0;
  while (size < bytes.size()) {
    ssize_t n = readToSettle(f.fd, intentPath, bytes.data() + size, bytes.size() - size, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) refuseUnreadable(intentPath, heapPath, indexPath, errno);
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  f.reset();
  ReplaceIntent intent;
  switch (intentRead(bytes.data(), size, nameOf(heapPath), nameOf(indexPath), &intent)) {
    case IntentRead::Torn:
      return Settle::Left;
    case IntentRead::Unknown:
      refuse(ERR_INVDATA,
             intentPath + ": a save of this pair was interrupted, and its intent is of a version (" +
                 std::to_string(kv::getU32(bytes.data() + 4)) +
                 ") this program does not know; the pair is not opened and nothing was changed.",
             "To finish that save, open the pair with the program that made it; to give it up "
             "instead, put " + heapPath + " and " + indexPath + " back from a backup, then remove " +
                 intentPath + ".");
    case IntentRead::Whole:
      break;
  }
  const std::string targets[2] = {heapPath, indexPath};
  const char* magic[2] = {kHeapMagic, kIndexMagic};
  Is is[2];
  bool copyWhole[2] = {false, false};
  std::string copies[2];
  int unreadable = 0;
  for (int i = 0; i < 2; ++i) {
    copies[i] = inFolder(kv::folderOf(targets[i]), intent.file[i].copy);
    is[i] = fileIs(targets[i], intent.file[i], magic[i], true, &unreadable);
    if (unreadable != 0) refuseNeeded(intentPath, targets[i], heapPath, indexPath, unreadable);
  }
  // A file that is neither what the intent replaces nor what it puts in place: the pair was
  // written since, and the intent is a stale one brought back.
  const bool stale = is[0] == Is::Other || is[1] == Is::Other;
  for (int i = 0; i < 2 && !stale; ++i) {
    if (is[i] != Is::Old) continue;
    copyWhole[i] = fileIs(copies[i], intent.file[i], magic[i], false, &unreadable) == Is::New;
    if (unreadable != 0) refuseNeeded(intentPath, copies[i], heapPath, indexPath, unreadable);
  }
  // The copies go as every other leftover does: only what has a name and the first bytes of ours
  // and nobody holds (whatever names an intent brought back lists, a user's backup is never one).
  auto removeCopies = [&](bool heapCopy, bool indexCopy) {
    std::vector<std::string> ours;
    for (int i = 0; i < 2; ++i)
      if ((i == 0 ? heapCopy : indexCopy) && isTempName(copies[i], targets[i]))
        ours.push_back(copies[i]);
    removeLeftovers(ours);
  };
  const bool renamedAny = is[0] == Is::New || is[1] == Is::New;
  const bool canFinish =
      !stale && (is[0] == Is::New || copyWhole[0]) && (is[1] == Is::New || copyWhole[1]);
  if (stale || (!renamedAny && !canFinish)) {
    // Nothing of it reached the pair (or it never was this pair's): the pair stays as it is.
    removeFile(intentPath);
    removeCopies(true, true);
    return Settle::Stale;
  }
  if (!canFinish) {
    const int lost = copyWhole[0] || is[0] == Is::New ? 1 : 0;
    refuse(ERR_INVDATA,
           intentPath + ": a save of this pair was interrupted after " + targets[1 - lost] +
               " was replaced, and the copy of " + targets[lost] + " it needs (" + copies[lost] +
               ") is lost; the pair holds parts of two versions and is not opened.",
           "Do not use " + heapPath + " and " + indexPath +
               " as they are: put both back from a backup, or remove both and make the pair "
               "again (compile or save it again); then remove " + intentPath + ".");
  }
  bool move[2] = {is[0] == Is::Old, is[1] == Is::Old};
  auto cannotFinishHere = [&](int err) {
    refuse(sysCode(err),
           intentPath + ": the interrupted save it describes cannot be finished here (" +
               std::strerror(err) + "); the pair is not opened and nothing was removed.",
           "Open the pair once as a user who may rename files in its folder, on a disk that can "
           "be written, which finishes the save; until then keep " + intentPath +
               " and every file beside it.");
  };
  // Each copy is locked before its name becomes the pair's: no other opener takes the new files
  // until the replacement is finished (the old ones stay locked by the caller until then).
  Fd held[2];
  for (int i = 0; i < 2; ++i) {
    if (!move[i]) continue;
    held[i].fd = ::open(copies[i].c_str(), copyFlags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (held[i].fd < 0) {
      const int err = errno;
      if (reader && !renamedAny) return Settle::KeptOld;
      cannotFinishHere(err);
    }
    if (::flock(held[i].fd, LOCK_EX | LOCK_NB) != 0) EXC_THROW(ERR_SHARING);
  }
  bool didMove = false;
  for (int i = 0; i < 2; ++i) {
    if (!move[i]) continue;
    if (renameForSettle(copies[i].c_str(), targets[i].c_str()) != 0) {
      const int err = errno;
      // A reader of a pair not yet touched reads it as it stands: the intent waits for an open
      // that can rename.
      if (reader && !renamedAny && !didMove) return Settle::KeptOld;
      cannotFinishHere(err);
    }
    kv::fileNoteNames(kv::folderOf(targets[i]));
    didMove = true;
  }
  if (move[0] || move[1]) {
    syncFolder(kv::folderOf(heapPath));
    if (kv::folderOf(indexPath) != kv::folderOf(heapPath)) syncFolder(kv::folderOf(indexPath));
  }
  finishIntent(indexPath, intentPath, journalAtStart);
  // A copy still named beside a file that already matched is a second one nobody needs.
  removeCopies(!move[0], !move[1]);
  // The new files' locks take the place of the old files'.
  for (int i = 0; i < 2; ++i)
    if (held[i].fd >= 0 && locks.fd[i] != nullptr) {
      if (*locks.fd[i] >= 0) ::close(*locks.fd[i]);
      *locks.fd[i] = held[i].fd;
      held[i].fd = -1;
      if (locks.made[i] != nullptr) *locks.made[i] = false;
    }
  return Settle::Done;
}

void removeReplaceLeftovers(const std::string& indexPath, const std::string& heapPath,
                            bool keepIntent) {
  if (keepIntent) return;  // the intent and the copies it names are still needed
  const std::string intentPath = dbPath(indexPath.c_str(), "NVR");
  {
    // Only a file that does not read whole: an intent of another version is not ours to remove,
    // and a link or anything else that is no file of its own is never followed or removed.
    unsigned char head[8] = {};
    Fd f(::open(intentPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    const bool regular = f.fd >= 0 && ::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool foreign = regular && ::pread(f.fd, head, 8, 0) == 8 &&
                         std::memcmp(head, kMagic, 4) == 0 && !knownVersion(kv::getU32(head + 4));
    if (regular && !foreign) removeFile(intentPath);
  }
  // Only the names a temporary of the pair's own files can have: whatever else the folder holds
  // (a user's backup too) is never looked at.
  std::vector<std::string> names;
  for (const std::string& of : {heapPath, indexPath})
    for (int slot = 0; slot < fmap_internal::kTempSlots; ++slot)
      names.push_back(fmap_internal::tempName(of, slot));
  removeLeftovers(names);
}

int makeTemp(const std::string& of, mode_t mode, std::string* path, const char* task) {
  const int fd = fmap_internal::createTemp(of, mode, path);
  if (fd < 0 && errno == EEXIST)
    refuse(ERR_CREATE,
           of + ": no temporary file can be made beside it, for every name one may have (" +
               fmap_internal::tempName(of, 0) + " to " +
               fmap_internal::tempName(of, fmap_internal::kTempSlots - 1) + ") is taken; " +
               task + " was not done and changed nothing.",
           "Move the files, folders or links with those names out of its folder, then try again "
           "(what this program left there under them goes when the pair is next opened).");
  return fd;
}

void renameOwnOrRefuse(int fd, const std::string& temp, const std::string& to, const char* task) {
  if (fmap_internal::renameOwnTemp(fd, temp, to) == 0) return;
  if (errno != ESTALE) raiseSys(errno);
  refuseTempTaken(temp, to, task);
}

void refuseTempTaken(const std::string& temp, const std::string& of, const char* task) {
  refuse(ERR_WRITE,
         temp + ": the temporary file that " + task + " made here was removed or replaced by "
             "another program before it could take the place of " + of + "; " + task +
             " was not done and changed nothing.",
         "Try again once no other program removes or renames files in " + kv::folderOf(of) + ".");
}

void setBeforeLeftoverLock(LeftoverFn fn) { g_beforeLeftoverLock = fn; }

}  // namespace db_internal

namespace {

constexpr char kSaveTask[] = "the save of this pair";

// One new file beside its target: created under a copy's name, locked, filled, synced.
struct Copy {
  Fd fd;
  std::string path;
  uint64_t length = 0, sum = 0;
  bool renamed = false;
  ~Copy() {
    if (!renamed && !path.empty()) fmap_internal::removeOwnTemp(fd.fd, path);
  }
};

void makeCopy(Copy& c, const std::string& from, const std::string& target, mode_t mode,
              const char* magic, uint64_t maxLength) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) EXC_THROW(errno == ENOENT ? ERR_FILE_NOT_FOUND : kv::sysErrToCode(errno));
  // Only a file of the pair's kind: an intent naming anything else would never be acted on.
  unsigned char head[4] = {};
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) raiseSys(errno);
  if (::pread(in.fd, head, 4, 0) != 4 || std::memcmp(head, magic, 4) != 0 ||
      static_cast<uint64_t>(st.st_size) > maxLength)
    EXC_THROW(ERR_INVDATA);
  // Locked until the end: once renamed, the copy is the pair, and no opener may read it sooner.
  c.fd.fd = db_internal::makeTemp(target, 0600, &c.path, kSaveTask);
  if (c.fd.fd < 0) raiseSys(errno);
  IntentSum s;
  std::vector<unsigned char> buf(1 << 20);
  for (;;) {
    ssize_t n = ::read(in.fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raiseSys(errno);
    if (n == 0) break;
    s.add(buf.data(), static_cast<size_t>(n));
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(c.fd.fd, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) raiseSys(errno);
      kv::fileNoteWrite(c.fd.fd, c.length, static_cast<uint64_t>(w));
      c.length += static_cast<uint64_t>(w);
      done += w;
    }
  }
  c.sum = s.value();
  // No file of a pair is empty; an intent naming one would never be acted on.
  if (c.length == 0 || c.length > maxLength) EXC_THROW(ERR_INVDATA);
  if (::fchmod(c.fd.fd, mode) != 0) raiseSys(errno);
  if (int err = kv::fileSync(c.fd.fd, true); err != 0) raiseSys(err);
}

}  // namespace

int dbReplacePair(const char* fromIndex, const char* fromHeap, const char* toIndex,
                  const char* toHeap, bool* renamed) {
  if (renamed != nullptr) *renamed = false;
  t_refusal.clear();
  return excRun([&] {
    if (fromIndex == nullptr || fromHeap == nullptr || toIndex == nullptr || toHeap == nullptr ||
        *toIndex == '\0' || *toHeap == '\0')
      EXC_THROW(ERR_PARAM);
    for (const char* from : {fromHeap, fromIndex})
      if (!exists(from)) EXC_THROW(ERR_FILE_NOT_FOUND);
    const std::string ix = toIndex, hp = toHeap;
    // Locked as a writer locks the pair; a pair that does not exist yet gets two empty files,
    // which count as no pair, until the new files take their place.
    struct Locks {
      int ix = -1, hp = -1;
      bool madeIx = false, madeHp = false, keep = false;
      std::string ixPath, hpPath;
      ~Locks() {
        if (!keep) {
          if (madeIx) removeFile(ixPath);
          if (madeHp) removeFile(hpPath);
        }
        if (ix >= 0) ::close(ix);
        if (hp >= 0) ::close(hp);
      }
      void take() {
        ix = fmapLockedOpen(ixPath.c_str(), O_RDONLY | O_CREAT, true, &madeIx);
        hp = fmapLockedOpen(hpPath.c_str(), O_RDONLY | O_CREAT, true, &madeHp);
      }
    } locks;
    locks.ixPath = ix;
    locks.hpPath = hp;
    locks.take();
    // A replacement left unfinished is finished first: the new intent must not take the place of
    // one that still has work to do.
    // Its new files, renamed into the pair, come locked in place of the old ones (which it
    // closed); a file renamed in is no longer the empty one this call made.
    db_internal::settleReplace(ix, hp, {{&locks.hp, &locks.ix}, {&locks.madeHp, &locks.madeIx}},
                               O_RDONLY);
    // A journal beside the pair now is the old pair's (a writer that died left it): it goes with
    // the replacement.
    const JournalSeen oldJournal = journalNow(dbPath(ix.c_str(), "NVJ"));
    // The new files keep the mode of the old ones (a new pair's empty files have the mode a
    // created file gets).
    mode_t modes[2] = {0600, 0600};
    for (int i = 0; i < 2; ++i) {
      struct stat st {};
      if (::fstat(i == 0 ? locks.hp : locks.ix, &st) != 0) raiseSys(errno);
      modes[i] = st.st_mode & 07777;
    }
    // What the target's files are now goes into the intent: an open acts on it only while they
    // are still these files (or already the new ones).
    uint64_t oldLength[2] = {0, 0}, oldSum[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      struct stat st {};
      const int fd = i == 0 ? locks.hp : locks.ix;
      if (::fstat(fd, &st) != 0) raiseSys(errno);
      oldLength[i] = static_cast<uint64_t>(st.st_size);
      // A file beyond what a pair's file can be is no pair; it is left as it is.
      if (oldLength[i] > kMaxFile[i]) EXC_THROW(ERR_INVDATA);
      if (oldLength[i] != 0 && sumOf(fd, i == 0 ? hp : ix, oldLength[i], &oldSum[i]) != 0)
        EXC_THROW(ERR_READ);
    }
    Copy copies[2];
    makeCopy(copies[0], fromHeap, hp, modes[0], kHeapMagic, kMaxFile[0]);
    makeCopy(copies[1], fromIndex, ix, modes[1], kIndexMagic, kMaxFile[1]);

    // The intent, whole on the disk with both copies' names, makes the replacement happen.
    db_internal::ReplaceIntent intent;
    for (int i = 0; i < 2; ++i)
      intent.file[i] = {copies[i].length, copies[i].sum, oldLength[i], oldSum[i],
                        nameOf(copies[i].path)};
    const std::string bytes = db_internal::intentBytes(intent);
    const std::string intentPath = dbPath(ix.c_str(), "NVR");
    struct Intent {
      std::string path;
      bool keep = false;
      ~Intent() {
        if (!keep && !path.empty()) removeFile(path);
      }
    } intentFile;
    {
      // A new file of its own: whatever had the intent's name (a link too) is replaced. Its
      // first name is a copy's, so that what a power cut leaves of it is cleared up like one.
      Copy f;  // removed unless renamed, as a copy is
      f.fd.fd = db_internal::makeTemp(ix, 0666, &f.path, kSaveTask);
      if (f.fd.fd < 0) raiseSys(errno);
      db_internal::renameOwnOrRefuse(f.fd.fd, f.path, intentPath, kSaveTask);
      f.renamed = true;
      kv::fileNoteNames(kv::folderOf(intentPath));
      intentFile.path = intentPath;
      for (size_t done = 0; done < bytes.size();) {
        ssize_t w = ::write(f.fd.fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) raiseSys(errno);
        kv::fileNoteWrite(f.fd.fd, done, static_cast<uint64_t>(w));
        done += static_cast<size_t>(w);
      }
      if (int err = kv::fileSync(f.fd.fd, true); err != 0) raiseSys(err);
    }
    syncFolder(kv::folderOf(intentPath));
    if (kv::folderOf(hp) != kv::folderOf(intentPath)) syncFolder(kv::folderOf(hp));
    // Each copy is renamed only while its name is still its own: a file another program put
    // there is never made the pair's. Both are looked at before the first rename, so that a
    // save that cannot go on leaves the pair as it was.
    for (const Copy& c : copies)
      if (!fmap_internal::nameIsFile(c.path, c.fd.fd))
        db_internal::refuseTempTaken(c.path, &c == &copies[0] ? hp : ix, kSaveTask);
    db_internal::renameOwnOrRefuse(copies[0].fd.fd, copies[0].path, hp, kSaveTask);
    // From here on nothing is undone: the intent and the index's copy stay for the next open
    // should a step fail.
    copies[0].renamed = true;
    intentFile.keep = locks.keep = true;
    if (renamed != nullptr) *renamed = true;
    kv::fileNoteNames(kv::folderOf(hp));
    if (fmap_internal::renameOwnTemp(copies[1].fd.fd, copies[1].path, ix) != 0) {
      copies[1].renamed = true;  // kept for the roll forward
      raiseSys(errno);
    }
    copies[1].renamed = true;
    kv::fileNoteNames(kv::folderOf(ix));
    syncFolder(kv::folderOf(hp));
    if (kv::folderOf(ix) != kv::folderOf(hp)) syncFolder(kv::folderOf(ix));
    finishIntent(ix, intentPath, oldJournal);
  });
}

std::string DbLastRefusal() { return t_refusal; }

std::string dbPendingIntent(const char* path) {
  if (path == nullptr || *path == '\0') return "";
  const std::string intent = dbPath(dbPath(path, "NVX").c_str(), "NVR");
  return exists(intent) ? intent : "";
}
