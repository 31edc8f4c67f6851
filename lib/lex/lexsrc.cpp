// Ready-made source callbacks: script files, and texts held in memory.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "lib/fio/fio.h"
#include "lib/lex/lex.h"
#include "platform/path.h"

namespace {

// A folder opens as a file on Linux but is no script.
void* fileOpen(const char* path, void*) {
  FILE* f = path ? kv::fileOpen(path, "r") : nullptr;
  struct stat st {};
  if (f != nullptr && ::fstat(::fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    fClose(f);
    return nullptr;
  }
  return f;
}
void fileClose(void* handle, void*) { fClose(static_cast<FILE*>(handle)); }
long fileReadLine(void* handle, std::string& line, void*) {
  return fReadLine(static_cast<FILE*>(handle), line);
}

struct MemHandle {
  std::string_view text;
  size_t position;
};

void* memOpen(const char* path, void* user) {
  const auto* files = static_cast<const LexMemFiles*>(user);
  if (path == nullptr || files == nullptr) return nullptr;
  for (const LexMemFile& f : files->files)
    if (f.path != nullptr && std::strcmp(f.path, path) == 0) return new MemHandle{f.text, 0};
  return nullptr;
}
void memClose(void* handle, void*) { delete static_cast<MemHandle*>(handle); }
long memReadLine(void* handle, std::string& line, void*) {
  auto* h = static_cast<MemHandle*>(handle);
  return textReadLine(h->text, h->position, line);
}

}  // namespace

LexSource lexFileSource() {
  return LexSource{fileOpen, fileClose, fileReadLine, nullptr, nullptr, nullptr, nullptr};
}

LexSource lexMemSource(const LexMemFiles* files) {
  return LexSource{memOpen, memClose, memReadLine, nullptr, nullptr, nullptr,
                   const_cast<LexMemFiles*>(files)};
}
