// Making what was written survive a power cut: a file's bytes reach the disk with a sync of the
// file, and the names in a folder (files created, removed, renamed) with a sync of the folder.
//
// Every sync that the database files, their journal and the files replaced whole rely on goes
// through here, and every change they make to a file through a call (write, length) or to a
// folder is reported here too. A test can thus follow the order in which their bytes may reach
// the disk: bytes stored through a mapped view show up at the next report or sync of any file.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// The file's data and length reach the disk (fdatasync); with `all`, its other attributes too
// (fsync). 0, or the errno of the failure.
int fileSync(int fd, bool all = false);
// The names in `folder` reach the disk. 0, or the errno of the failure. A file system that has
// nothing to sync for a folder counts as done.
int folderSync(const std::string& folder);
// The folder that holds `path` ("." for a bare name).
std::string folderOf(const std::string& path);

// A change or a sync, as the hook sees it.
enum class FileEvent {
  Write,       // fd: bytes [offset, offset + length) were written through a call
  Size,        // fd: the length changed (cut, or space allocated)
  Names,       // path: a file in this folder was created, removed or renamed
  SyncFile,    // fd: about to be synced
  SyncFolder,  // path: this folder is about to be synced
};

struct FileEventInfo {
  FileEvent kind;
  int fd;
  uint64_t offset, length;
  const char* path;
};

// For tests and benchmarks: called after each change and before each sync. For a sync, its
// result decides: 0 syncs, -1 counts the sync as done without doing it, a positive errno fails
// it with that error. Returns the hook it replaces; null removes it. Not for use while other
// threads write files.
using FileEventHook = int (*)(const FileEventInfo& event);
FileEventHook fileSetEventHook(FileEventHook hook);

// Reports a change to the hook (nothing happens without one).
void fileNoteWrite(int fd, uint64_t offset, uint64_t length);
void fileNoteSize(int fd);
void fileNoteNames(const std::string& folder);

}  // namespace kv
