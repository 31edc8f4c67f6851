/*
 * Every sync first asks the one hook stored in `g_hook`, which may skip it or fail it, and each
 * reported change goes to the same hook when one is set. Without a hook, syncs run as plain fsync
 * or fdatasync calls retried on EINTR, and the notes do nothing.
 */
#include "platform/filesync.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kv {

namespace {

// Swapped atomically by fileSetEventHook; readers load it with acquire ordering, so a newly set
// hook is seen whole.
std::atomic<FileEventHook> g_hook{nullptr};

// What the hook says about a sync: 0 do it, -1 done already, else the error.
int askHook(FileEvent kind, int fd, const char* path) {
  FileEventHook h = g_hook.load(std::memory_order_acquire);
  if (h == nullptr) return 0;
  return h(FileEventInfo{kind, fd, 0, 0, path});
}

}  // namespace

int fileSync(int fd, bool all) {
  int asked = askHook(FileEvent::SyncFile, fd, nullptr);
  // -1 from the hook becomes success without syncing; a positive value is returned as the errno.
  if (asked != 0) return asked < 0 ? 0 : asked;
  int r;
  do {
    r = all ? ::fsync(fd) : ::fdatasync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : errno;
}

int folderSync(const std::string& folder) {
  int asked = askHook(FileEvent::SyncFolder, -1, folder.c_str());
  if (asked != 0) return asked < 0 ? 0 : asked;
  int dir;
  do {
    dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (dir < 0 && errno == EINTR);
  // An open failure is returned as it is; only the later fsync's EINVAL or ENOTSUP counts as done.
  if (dir < 0) return errno;
  int r;
  do {
    r = ::fsync(dir);
  } while (r != 0 && errno == EINTR);
  int err = r == 0 ? 0 : errno;
  ::close(dir);
  // Some file systems keep no folder to sync (the names are written as they change).
  if (err == EINVAL || err == ENOTSUP) err = 0;
  return err;
}

std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // "/a" gives "/", "a/b/c" gives "a/b", and "name" takes the "." branch above.
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Returns the previous hook, so a test can put it back afterwards.
FileEventHook fileSetEventHook(FileEventHook hook) { return g_hook.exchange(hook); }

void fileNoteWrite(int fd, uint64_t offset, uint64_t length) {
  if (FileEventHook h = g_hook.load(std::memory_order_acquire))
    h(FileEventInfo{FileEvent::Write, fd, offset, length, nullptr});
}

void fileNoteSize(int fd) {
  if (FileEventHook h = g_hook.load(std::memory_order_acquire))
    h(FileEventInfo{FileEvent::Size, fd, 0, 0, nullptr});
}

void fileNoteNames(const std::string& folder) {
  if (FileEventHook h = g_hook.load(std::memory_order_acquire))
    h(FileEventInfo{FileEvent::Names, -1, 0, 0, folder.c_str()});
}

}  // namespace kv
