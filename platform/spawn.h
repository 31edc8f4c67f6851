// Starting a child program: an argv vector handed to posix_spawn, never a shell string, and no
// search of PATH. The child keeps its standard streams and the descriptors the caller names,
// under their own numbers; every other descriptor is closed in it. A thread of the parent reads
// one descriptor (the child's report pipe) to its end, waits for the child and hands the outcome
// to a callback through a poster the caller gives: the GUI's CallAfter, a queue in tests.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace kv {

// Runs a function where the caller wants it run (on its own thread, later).
using Poster = std::function<void(std::function<void()>)>;

// How a child ended.
struct SpawnExit {
  int status = -1;        // its exit status when it exited, else -1
  int signal = 0;         // the signal that ended it, else 0
  std::string collected;  // what came on the collected descriptor up to its end
};

struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::string dir;                // the folder the child starts in (empty: the parent's)
  std::vector<int> inherit;       // descriptors the child keeps, under the same numbers
  int collect = -1;               // the parent's descriptor read to its end, or -1
  Poster post;                    // where onExit runs; empty: on the waiting thread
  std::function<void(const SpawnExit&)> onExit;
};

// Starts the child. 0: it runs, and the waiting thread owns and closes `collect`. Otherwise the
// errno of the failed start (ENOENT, EACCES, ENOEXEC, ENOMEM, EAGAIN, ...): nothing runs, no
// callback comes, and `collect` stays the caller's. `pid`, when given, gets the child's id.
int spawnProcess(SpawnRequest request, pid_t* pid = nullptr);

}  // namespace kv
