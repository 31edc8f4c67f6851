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

constexpr char kMagic[4] = {'N', 'V', 'R', 'P'};
constexpr uint32_t kVersion = 1, kFiles = 2;
constexpr size_t kHeadSize = 16, kMaxName = 255, kMaxIntent = 4096;
constexpr char kCopyTag[] = ".kv";
constexpr size_t kCopyRandom = 6;

[[noreturn]] void raiseSys(int err) {
  int code = kv::sysErrToCode(err);
  EXC_THROW(code != 0 ? code : ERR_OS);
}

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

// Whether `name` is a copy's name of the file named `of`: `of`, ".kv" and six letters or digits.
// `exact`: `of` in the same case (a copy is made from the file's name as it is on the disk).
bool isCopyName(const std::string& name, const std::string& of, bool exact = false) {
  const size_t tag = sizeof kCopyTag - 1;
  if (of.empty() || name.size() != of.size() + tag + kCopyRandom) return false;
  if ((exact ? name.compare(0, of.size(), of) != 0
             : !sameIgnoringCase(name.data(), of.data(), of.size())) ||
      std::memcmp(name.data() + of.size(), kCopyTag, tag) != 0)
    return false;
  for (size_t i = of.size() + tag; i < name.size(); ++i)
    if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return false;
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

// Whether the file at `path` is a regular file with this length and checksum.
bool fileMatches(const std::string& path, uint64_t length, uint64_t sum) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) != length)
    return false;
  IntentSum s;
  std::vector<unsigned char> buf(1 << 20);
  uint64_t seen = 0;
  for (;;) {
    ssize_t n = ::read(f.fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    s.add(buf.data(), static_cast<size_t>(n));
    seen += static_cast<uint64_t>(n);
  }
  return seen == length && s.value() == sum;
}

void syncFolder(const std::string& folder) {
  if (int err = kv::folderSync(folder); err != 0) raiseSys(err);
}

void removeFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) kv::fileNoteNames(kv::folderOf(path));
}

// The last steps of a replacement, once the new files are in place and on the disk. A journal
// beside the pair is the old pair's (an open finishes the replacement before a writer makes a
// journal of its own): its pages must never be written into the new files, so it goes for good
// before the intent does.
void finishIntent(const std::string& indexPath, const std::string& intentPath) {
  const std::string journal = dbPath(indexPath.c_str(), "NVJ");
  if (exists(journal)) {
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
  kv::putU32(p + 4, kVersion);
  kv::putU32(p + 8, kFiles);
  for (const ReplaceIntent::File& f : intent.file) {
    unsigned char head[20];
    kv::putU64(head, f.length);
    kv::putU64(head + 8, f.sum);
    kv::putU32(head + 16, static_cast<uint32_t>(f.copy.size()));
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

bool intentParse(const unsigned char* data, size_t size, const std::string& heapName,
                 const std::string& indexName, ReplaceIntent* out) {
  if (data == nullptr || size < kHeadSize + 8 || size > kMaxIntent) return false;
  if (std::memcmp(data, kMagic, 4) != 0 || kv::getU32(data + 4) != kVersion ||
      kv::getU32(data + 8) != kFiles || kv::getU32(data + 12) != 0)
    return false;
  const size_t body = size - 8;
  IntentSum s;
  s.add(data, body);
  if (s.value() != kv::getU64(data + body)) return false;
  ReplaceIntent got;
  size_t at = kHeadSize;
  const std::string* names[2] = {&heapName, &indexName};
  for (int i = 0; i < 2; ++i) {
    if (body - at < 20) return false;
    ReplaceIntent::File& f = got.file[i];
    f.length = kv::getU64(data + at);
    f.sum = kv::getU64(data + at + 8);
    const uint32_t n = kv::getU32(data + at + 16);
    at += 20;
    // A file of a pair is never empty: an intent that says so is not acted on.
    if (f.length == 0 || n == 0 || n > kMaxName || body - at < n) return false;
    f.copy.assign(reinterpret_cast<const char*>(data + at), n);
    at += n;
    if (!isCopyName(f.copy, *names[i])) return false;
  }
  if (at != body) return false;
  if (out != nullptr) *out = std::move(got);
  return true;
}

bool intentPresent(const std::string& indexPath) {
  return exists(dbPath(indexPath.c_str(), "NVR"));
}

Settle settleReplace(const std::string& indexPath, const std::string& heapPath, bool* moved) {
  if (moved != nullptr) *moved = false;
  const std::string intentPath = dbPath(indexPath.c_str(), "NVR");
  Fd f(::open(intentPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (f.fd < 0) {
    if (errno == ENOENT) return Settle::None;
    return Settle::Left;
  }
  std::vector<unsigned char> bytes(kMaxIntent + 1);
  size_t size = 0;
  while (size < bytes.size()) {
    ssize_t n = ::read(f.fd, bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<size_t>(n);
  }
  f.reset();
  ReplaceIntent intent;
  if (!intentParse(bytes.data(), size, nameOf(heapPath), nameOf(indexPath), &intent))
    return Settle::Left;
  const std::string targets[2] = {heapPath, indexPath};
  bool move[2] = {false, false};
  std::string copies[2];
  for (int i = 0; i < 2; ++i) {
    const ReplaceIntent::File& want = intent.file[i];
    copies[i] = inFolder(kv::folderOf(targets[i]), want.copy);
    if (fileMatches(targets[i], want.length, want.sum)) continue;
    // Not renamed yet: only a whole copy takes the file's place.
    if (!fileMatches(copies[i], want.length, want.sum)) return Settle::Left;
    move[i] = true;
  }
  for (int i = 0; i < 2; ++i) {
    if (!move[i]) continue;
    if (::rename(copies[i].c_str(), targets[i].c_str()) != 0) raiseSys(errno);
    kv::fileNoteNames(kv::folderOf(targets[i]));
    if (moved != nullptr) *moved = true;
  }
  if (move[0] || move[1]) {
    syncFolder(kv::folderOf(heapPath));
    if (kv::folderOf(indexPath) != kv::folderOf(heapPath)) syncFolder(kv::folderOf(indexPath));
  }
  finishIntent(indexPath, intentPath);
  // A copy still named beside a file that already matched is a second one nobody needs.
  for (int i = 0; i < 2; ++i)
    if (!move[i] && exists(copies[i])) removeFile(copies[i]);
  return Settle::Done;
}

void removeReplaceLeftovers(const std::string& indexPath, const std::string& heapPath) {
  const std::string intentPath = dbPath(indexPath.c_str(), "NVR");
  if (exists(intentPath)) removeFile(intentPath);
  const std::string heapName = nameOf(heapPath), indexName = nameOf(indexPath);
  std::vector<std::string> folders{kv::folderOf(heapPath)};
  if (kv::folderOf(indexPath) != folders[0]) folders.push_back(kv::folderOf(indexPath));
  for (const std::string& folder : folders) {
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) continue;
    std::vector<std::string> found;
    while (dirent* e = ::readdir(d))
      if (isCopyName(e->d_name, heapName, true) || isCopyName(e->d_name, indexName, true))
        found.push_back(e->d_name);
    ::closedir(d);
    for (const std::string& name : found) removeFile(inFolder(folder, name));
  }
}

}  // namespace db_internal

namespace {

// One new file beside its target: created under a copy's name, locked, filled, synced.
struct Copy {
  Fd fd;
  std::string path;
  uint64_t length = 0, sum = 0;
  bool renamed = false;
  ~Copy() {
    if (!renamed && !path.empty()) removeFile(path);
  }
};

void makeCopy(Copy& c, const std::string& from, const std::string& target, mode_t mode) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) EXC_THROW(errno == ENOENT ? ERR_FILE_NOT_FOUND : kv::sysErrToCode(errno));
  std::string pattern = target + kCopyTag + std::string(kCopyRandom, 'X');
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  c.fd.fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (c.fd.fd < 0) raiseSys(errno);
  c.path = name.data();
  kv::fileNoteNames(kv::folderOf(c.path));
  // Held until the end: once renamed, the copy is the pair, and no opener may read it sooner.
  if (::flock(c.fd.fd, LOCK_EX | LOCK_NB) != 0) EXC_THROW(ERR_SHARING);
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
  if (c.length == 0) EXC_THROW(ERR_INVDATA);
  if (::fchmod(c.fd.fd, mode) != 0) raiseSys(errno);
  if (int err = kv::fileSync(c.fd.fd, true); err != 0) raiseSys(err);
}

}  // namespace

int dbReplacePair(const char* fromIndex, const char* fromHeap, const char* toIndex,
                  const char* toHeap, bool* renamed) {
  if (renamed != nullptr) *renamed = false;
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
    bool moved = false;
    db_internal::settleReplace(ix, hp, &moved);
    if (moved) {
      ::close(locks.ix);
      ::close(locks.hp);
      locks.ix = locks.hp = -1;
      locks.madeIx = locks.madeHp = false;
      locks.take();
    }
    // The new files keep the mode of the old ones (a new pair's empty files have the mode a
    // created file gets).
    mode_t modes[2] = {0600, 0600};
    for (int i = 0; i < 2; ++i) {
      struct stat st {};
      if (::fstat(i == 0 ? locks.hp : locks.ix, &st) != 0) raiseSys(errno);
      modes[i] = st.st_mode & 07777;
    }
    Copy copies[2];
    makeCopy(copies[0], fromHeap, hp, modes[0]);
    makeCopy(copies[1], fromIndex, ix, modes[1]);

    // The intent, whole on the disk with both copies' names, makes the replacement happen.
    db_internal::ReplaceIntent intent;
    for (int i = 0; i < 2; ++i)
      intent.file[i] = {copies[i].length, copies[i].sum, nameOf(copies[i].path)};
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
      Fd f(::open(intentPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
      if (f.fd < 0) raiseSys(errno);
      intentFile.path = intentPath;
      kv::fileNoteNames(kv::folderOf(intentPath));
      for (size_t done = 0; done < bytes.size();) {
        ssize_t w = ::write(f.fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) raiseSys(errno);
        kv::fileNoteWrite(f.fd, done, static_cast<uint64_t>(w));
        done += static_cast<size_t>(w);
      }
      if (int err = kv::fileSync(f.fd, true); err != 0) raiseSys(err);
    }
    syncFolder(kv::folderOf(intentPath));
    if (kv::folderOf(hp) != kv::folderOf(intentPath)) syncFolder(kv::folderOf(hp));
    if (::rename(copies[0].path.c_str(), hp.c_str()) != 0) raiseSys(errno);
    // From here on nothing is undone: the intent and the index's copy stay for the next open
    // should a step fail.
    copies[0].renamed = true;
    intentFile.keep = locks.keep = true;
    if (renamed != nullptr) *renamed = true;
    kv::fileNoteNames(kv::folderOf(hp));
    if (::rename(copies[1].path.c_str(), ix.c_str()) != 0) {
      copies[1].renamed = true;  // kept for the roll forward
      raiseSys(errno);
    }
    copies[1].renamed = true;
    kv::fileNoteNames(kv::folderOf(ix));
    syncFolder(kv::folderOf(hp));
    if (kv::folderOf(ix) != kv::folderOf(hp)) syncFolder(kv::folderOf(ix));
    finishIntent(ix, intentPath);
  });
}
