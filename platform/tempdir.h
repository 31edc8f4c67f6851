// The process's private folder for temporary files. It is made on first use with mkdtemp (mode
// 0700) under $TMPDIR, else /tmp, named "kv-<pid>-" and six letters or digits, and removed with
// everything in it when the process exits. While the process lives it holds a lock on the file
// ".lock" in it. Names
// in it come from one counter of the process, so a name made, deleted and made again can never
// meet a name another process made: the folder is nobody else's.
#pragma once

#include <string>

namespace kv {

// The folder with a trailing '/'; empty when it cannot be made (then `err`, when given, gets the
// errno of the failure, else 0).
std::string privateTempDir(int* err = nullptr);

// A new name in the folder: its path, `prefix` and the next number of the counter ("_kv" gives
// ".../_kv1", ".../_kv2", ...). Nothing is created. Empty when there is no folder.
std::string privateTempName(const char* prefix, int* err = nullptr);

// Creates a new empty file named privateTempName(prefix) + `extension` (which may be empty) and
// returns its path; empty on failure, with the errno in `err` when given.
std::string privateTempFile(const char* prefix, const char* extension, int* err = nullptr);

// For a program's start: removes the private folders under `root` (empty: $TMPDIR, else /tmp)
// that processes which are gone left behind (killed, crashed). Only folders of that name, owned
// by this user, whose process does not exist and whose lock nobody holds are removed. Returns
// how many.
int privateTempSweep(const std::string& root = std::string());

// Removes the folder with everything in it now (the exit does it too); the next use makes a new
// one. Only the process that made the folder removes it.
void privateTempRemove();

}  // namespace kv
