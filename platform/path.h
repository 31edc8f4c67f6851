// The one way paths from scripts, settings and records reach the file system.
//
// Such paths may use `\` or `/` and may differ from the files on disk in the case of their
// letters. Existing files are found by trying the exact path first and then matching each
// component without regard to ASCII case; new files are created with the spelling given, inside
// the folder found that way. A drive letter ("D:\maps") is looked up in the drive map, by
// default the settings store's; a letter without a mapping is "Path not found".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kv {

// Result codes (Windows numbers, as the message table knows them).
enum : int { PATH_OK = 0, PATH_FILE_NOT_FOUND = 2, PATH_NOT_FOUND = 3, PATH_ACCESS_DENIED = 5 };

// Gives the folder that stands for `drive` (an upper-case letter) and returns true, or returns
// false when the drive is not mapped.
using DriveMapHook = bool (*)(char drive, std::string& folder);
// Installs another drive map (null: no drive is mapped) and returns the previous one. Programs
// keep the settings store's; tests install their own.
DriveMapHook setDriveMapHook(DriveMapHook hook);

// `\` turned into `/` and a leading drive letter replaced by its folder. Returns PATH_OK or
// PATH_NOT_FOUND (an unmapped drive).
int pathNormalize(std::string_view path, std::string& out);

// Finds an existing file or folder. Returns PATH_OK with the path as it is on disk,
// PATH_FILE_NOT_FOUND when only the last component is missing, PATH_NOT_FOUND when a folder on
// the way is missing (or the drive is not mapped).
int pathResolve(std::string_view path, std::string& out);

// The path under which to create a file: its folder resolved like pathResolve, its last
// component as given. PATH_NOT_FOUND when the folder does not exist.
int pathResolveForCreate(std::string_view path, std::string& out);

// fopen through the resolver: modes beginning with 'r' open an existing file, the others create
// (or truncate, or append to) the file in the resolved folder. On failure returns null and, when
// `code` is given, the table's code for the reason.
FILE* fileOpen(const char* path, const char* mode, int* code = nullptr);

// Opens an existing file for reading through the resolver without ever waiting on it: the open
// does not block, and a path that is no regular file (a FIFO, a device, a folder) is refused like
// one that cannot be opened. Returns the descriptor (close-on-exec, reads block as usual), or -1
// with `code` (when given) set: the table's code for why it could not be opened, or
// PATH_ACCESS_DENIED for a file that is no regular file. `size` gets the size the file has now:
// all of it that a reader should take.
int fileOpenRegular(const char* path, uint64_t* size = nullptr, int* code = nullptr);

}  // namespace kv
