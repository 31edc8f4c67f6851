// Where the fuzz targets that need files keep them: $TMPDIR, else /dev/shm when there is one (a
// file in memory: a run then costs no disk work), else /tmp. One name per process and target.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

inline std::string fuzzScratchPath(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  struct stat st {};
  if ((tmp == nullptr || *tmp == '\0') && ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) &&
      ::access("/dev/shm", W_OK) == 0)
    dir = "/dev/shm";
  return dir + "/kvfuzz-" + name + "-" + std::to_string(getpid());
}
