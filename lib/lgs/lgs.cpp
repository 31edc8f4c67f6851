#include "lib/lgs/lgs.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/filereplace.h"
#include "platform/path.h"

namespace {

struct Listing {
  std::mutex lock;
  bool enabled = false;
  FILE* stream = nullptr;
  std::string extension;
  std::string failure;  // the last creation that failed: the listing's path and the system's words

  explicit Listing(const char* ext) : extension(ext) {}

  int enable(int on) {
    std::lock_guard<std::mutex> g(lock);
    bool previous = enabled;
    enabled = on != 0;
    return previous ? 1 : 0;
  }

  FILE* open(const char* path) {
    std::lock_guard<std::mutex> g(lock);
    failure.clear();
    if (!enabled || path == nullptr) return nullptr;
    if (stream == nullptr) {
      const std::string name = lgsPath(path, extension);
      errno = 0;
      stream = create(name);
      if (stream == nullptr) failure = name + ": " + std::strerror(errno != 0 ? errno : EIO);
    }
    return stream;
  }

  // A listing is always a new file: one made under a fresh name and renamed into place, so that
  // a link found under the listing's name is replaced, never written through.
  static FILE* create(const std::string& path) {
    std::string real;
    if (kv::pathResolveForCreate(path, real) != kv::PATH_OK) {
      errno = ENOENT;  // a folder on the way is missing
      return nullptr;
    }
    int fd = kv::fileCreateFresh(real);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "w");
    if (f == nullptr) {
      const int err = errno;
      ::close(fd);
      errno = err;
    }
    return f;
  }

  std::string lastFailure() {
    std::lock_guard<std::mutex> g(lock);
    return failure;
  }

  bool writing() {
    std::lock_guard<std::mutex> g(lock);
    return enabled && stream != nullptr;
  }

  int write(const char* text) {
    std::lock_guard<std::mutex> g(lock);
    if (!enabled || stream == nullptr) return 0;
    size_t n = text ? std::strlen(text) : 0;
    // Written whole, however long the line.
    if (std::fwrite(text ? text : "", 1, n, stream) != n || std::fputc('\n', stream) == EOF) return -1;
    return static_cast<int>(n + 1);
  }

  // A listing switched off after it was opened is closed too, so that nothing written is lost.
  int close() {
    std::lock_guard<std::mutex> g(lock);
    if (stream == nullptr) return 0;
    int r = std::fclose(stream);
    stream = nullptr;
    return r;
  }

  void setExtension(const char* ext) {
    std::lock_guard<std::mutex> g(lock);
    extension = ext ? ext : "";
  }
};

Listing& sourceListing() {
  static Listing listing(".LGS");
  return listing;
}

Listing& secondListing() {
  static Listing listing(".LGD");
  return listing;
}

void noPump(void*) {}
std::atomic<PumpHook> g_pump{noPump};

}  // namespace

std::string lgsPath(std::string_view path, std::string_view extension) {
  size_t lastSep = path.find_last_of("/\\");
  size_t nameStart = lastSep == std::string_view::npos ? 0 : lastSep + 1;
  size_t dot = path.rfind('.');
  std::string_view stem = (dot != std::string_view::npos && dot >= nameStart) ? path.substr(0, dot) : path;
  std::string out(stem);
  out.append(extension);
  return out;
}

int lgsEnable(int on) { return sourceListing().enable(on); }
FILE* lgsOpen(const char* path) { return sourceListing().open(path); }
int lgsWrite(const char* text) { return sourceListing().write(text); }
int lgsClose() { return sourceListing().close(); }
std::string lgsOpenFailure() { return sourceListing().lastFailure(); }

int lgdEnable(int on) { return secondListing().enable(on); }
FILE* lgdOpen(const char* path) { return secondListing().open(path); }
int lgdWrite(const char* text) { return secondListing().write(text); }
bool lgdWriting() { return secondListing().writing(); }
int lgdClose() { return secondListing().close(); }
std::string lgdOpenFailure() { return secondListing().lastFailure(); }
void lgdSetExtension(const char* extension) { secondListing().setExtension(extension); }

PumpHook PumpSetHook(PumpHook hook) { return g_pump.exchange(hook ? hook : noPump); }

int PumpMessages(void* dialog) {
  g_pump.load()(dialog);
  return 0;
}
