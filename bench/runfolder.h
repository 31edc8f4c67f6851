// A folder of one benchmark run under $TMPDIR (else /tmp), removed with everything in it at the
// end; the program ends when it cannot be made.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <stdlib.h>

namespace benchfs {

struct Folder {
  std::string path;
  explicit Folder(const char* tag) {
    const char* t = std::getenv("TMPDIR");
    std::string base = std::string(t != nullptr && *t != '\0' ? t : "/tmp") + "/kvbench-" + tag +
                       "-XXXXXX";
    std::vector<char> b(base.begin(), base.end());
    b.push_back('\0');
    if (mkdtemp(b.data()) == nullptr) {
      std::fprintf(stderr, "bench: mkdtemp\n");
      std::exit(1);
    }
    path = b.data();
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

}  // namespace benchfs
