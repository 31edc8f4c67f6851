// Reads arbitrary bytes as a database pair's undo journal: probes it, then puts its saved pages
// back into two files. Input: the journal file. Nothing may crash, hang or write outside what an
// entry names; a journal the probe finds nothing in puts nothing back, one put back is empty for
// the next probe, and one that raised keeps the files as they were.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/scratch.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmjournal.h"

namespace {

constexpr size_t kFileSize = 8192;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "journal fuzz: %s\n", what);
  std::abort();
}

bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> readFile(int fd) {
  std::vector<uint8_t> out;
  uint8_t b[4096];
  for (off_t at = 0;; at += static_cast<off_t>(sizeof b)) {
    ssize_t r = pread(fd, b, sizeof b, at);
    if (r <= 0) break;
    out.insert(out.end(), b, b + r);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = fuzzScratchPath("journal");
  ExcSetGuardReports(false);
  const std::string journal = base + ".NVJ";
  const std::string files[2] = {base + ".NVX", base + ".NVD"};
  std::vector<uint8_t> pattern(kFileSize);
  for (size_t i = 0; i < kFileSize; ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 3);
  int fds[2] = {-1, -1};
  bool ready = writeFile(journal, data, size);
  for (int i = 0; i < 2 && ready; ++i) {
    ready = writeFile(files[i], pattern.data(), pattern.size());
    fds[i] = ready ? ::open(files[i].c_str(), O_RDWR | O_CLOEXEC) : -1;
    ready = fds[i] >= 0;
  }
  if (ready) {
    int before = 0;
    int probed = excRun([&] { before = fmapJournalProbe(journal.c_str()); });
    int replayed = 0;
    int code = excRun([&] { replayed = fmapJournalReplay(journal.c_str(), fds, 2); });
    if (probed == 0 && (before & FMAP_JOURNAL_HOT) == 0 && (code != 0 || replayed != 0))
      fail("a journal the probe found nothing in put pages back");
    if (code == 0 && replayed == 1) {
      int after = -1;
      if (excRun([&] { after = fmapJournalProbe(journal.c_str()); }) != 0 ||
          (after & FMAP_JOURNAL_HOT) != 0)
        fail("a journal put back still has pages to put back");
    } else {
      // Every entry is checked before any is used: nothing was written.
      for (int fd : fds)
        if (readFile(fd) != pattern) fail("a journal that put nothing back changed a file");
    }
  }
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
  unlink(journal.c_str());
  for (const std::string& f : files) unlink(f.c_str());
  return 0;
}
