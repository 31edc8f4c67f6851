/*
 * Turns script-style paths into real file system paths and opens files through them. pathNormalize
 * swaps `\` for `/` and replaces a leading drive letter through the replaceable drive map hook.
 * pathResolve then tries the exact path and, failing that, walks the components matching each
 * without regard to case, while pathResolveForCreate does the same for all but the last component.
 * fileOpen and fileOpenRegular resolve first and only then touch the file.
 */
#include "platform/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/settings.h"
#include "platform/syserr.h"

namespace kv {

namespace {

// By default drive letters go through the drive map of the settings store.
bool settingsDrive(char drive, std::string& folder) { return settingsDriveFolder(drive, &folder) == 0; }

// Atomic so setDriveMapHook can swap the hook while other threads are normalising paths.
std::atomic<DriveMapHook> g_driveMap{settingsDrive};

unsigned char foldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (foldAscii(static_cast<unsigned char>(a[i])) != foldAscii(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool exists(const std::string& path) {
  struct stat st {};
  // lstat, so a link counts as present even when what it points to is missing.
  return ::lstat(path.c_str(), &st) == 0;
}

std::string join(const std::string& folder, std::string_view name) {
  // An empty folder keeps a relative path relative: join("", "a") is "a", and join("/", "a") is
  // "/a" with no doubled slash.
  if (folder.empty()) return std::string(name);
  std::string out = folder;
  if (out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// The entry of `folder` whose name equals `name` without regard to ASCII case. When several do
// (a folder holding "Map" and "MAP"), the first in byte order wins, so the choice is stable.
bool findNoCase(const std::string& folder, std::string_view name, std::string& found) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (const dirent* e = ::readdir(dir)) {
    std::string_view entry(e->d_name);
    if (!sameNoCase(entry, name)) continue;
    // Keeps the smallest match in byte order: of "MAP" and "Map", "MAP" wins whatever order
    // readdir gives.
    if (!any || entry < std::string_view(found)) found.assign(entry);
    any = true;
  }
  ::closedir(dir);
  return any;
}

// Resolves the components of `path` (already normalised) from the first; `last` tells whether the
// final component must exist too.
int resolveComponents(const std::string& path, bool last, std::string& out) {
  std::vector<std::string_view> parts;
  std::string_view rest(path);
  bool absolute = !rest.empty() && rest.front() == '/';
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string cur = absolute ? "/" : "";
  // For creation the last component is not looked up: "maps/Town/new.dat" resolves "maps" and
  // "Town" and then appends "new.dat" as spelled.
  size_t count = last ? parts.size() : (parts.empty() ? 0 : parts.size() - 1);
  for (size_t i = 0; i < count; ++i) {
    std::string_view part = parts[i];
    std::string exact = join(cur, part);
    // The exact spelling is tried before listing the folder; "." and ".." pass through unchecked.
    if (part == "." || part == ".." || exists(exact)) {
      cur = std::move(exact);
      continue;
    }
    std::string found;
    if (!findNoCase(cur, part, found))
      return (last && i + 1 == parts.size()) ? PATH_FILE_NOT_FOUND : PATH_NOT_FOUND;
    cur = join(cur, found);
  }
  if (!last && !parts.empty()) {
    // The folder must be one: creating "x/name" where x is a file fails as "Path not found".
    if (!cur.empty()) {
      struct stat st {};
      if (::stat(cur.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PATH_NOT_FOUND;
    }
    cur = join(cur, parts.back());
  }
  // A trailing slash survives: "a/B/" resolved to "a/b" comes back as "a/b/".
  if (path.size() > 1 && path.back() == '/' && (cur.empty() || cur.back() != '/')) cur.push_back('/');
  out = std::move(cur);
  return PATH_OK;
}

}  // namespace

DriveMapHook setDriveMapHook(DriveMapHook hook) { return g_driveMap.exchange(hook); }

int pathNormalize(std::string_view path, std::string& out) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  unsigned char first = p.empty() ? 0 : static_cast<unsigned char>(p[0]);
  bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  if (letter && p.size() >= 2 && p[1] == ':') {
    std::string folder;
    DriveMapHook hook = g_driveMap.load();
    // Example: "d:\maps" becomes "d:/maps", the hook is asked for 'D', and a folder "/srv/d" gives
    // "/srv/d/maps"; no hook, no mapping or an empty folder all mean PATH_NOT_FOUND.
    if (hook == nullptr || !hook(static_cast<char>(foldAscii(first)), folder) || folder.empty())
      return PATH_NOT_FOUND;
    std::string_view rest = std::string_view(p).substr(2);
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    p = rest.empty() ? folder : join(folder, rest);
  }
  out = std::move(p);
  return PATH_OK;
}

int pathResolve(std::string_view path, std::string& out) {
  std::string norm;
  if (int r = pathNormalize(path, norm); r != PATH_OK) return r;
  // An empty path names no file.
  if (norm.empty()) return PATH_FILE_NOT_FOUND;
  if (exists(norm)) {
    out = std::move(norm);
    return PATH_OK;
  }
  return resolveComponents(norm, true, out);
}

int pathResolveForCreate(std::string_view path, std::string& out) {
  std::string norm;
  if (int r = pathNormalize(path, norm); r != PATH_OK) return r;
  if (norm.empty()) return PATH_FILE_NOT_FOUND;
  return resolveComponents(norm, false, out);
}

FILE* fileOpen(const char* path, const char* mode, int* code) {
  if (code) *code = PATH_OK;
  if (path == nullptr || mode == nullptr) {
    if (code) *code = PATH_FILE_NOT_FOUND;
    return nullptr;
  }
  std::string real;
  // Any mode starting with 'r', "r+" included, needs the file to exist; the others resolve only
  // its folder.
  int r = mode[0] == 'r' ? pathResolve(path, real) : pathResolveForCreate(path, real);
  if (r != PATH_OK) {
    if (code) *code = r;
    return nullptr;
  }
  FILE* f = std::fopen(real.c_str(), mode);
  if (f == nullptr && code) *code = sysErrForPath(errno, real.c_str());
  return f;
}

int fileOpenRegular(const char* path, uint64_t* size, int* code) {
  int reason = PATH_FILE_NOT_FOUND;
  // Points code at a local when the caller passes none, so the body can write it unconditionally.
  if (code == nullptr) code = &reason;
  std::string real;
  *code = path != nullptr ? pathResolve(path, real) : PATH_FILE_NOT_FOUND;
  if (*code != PATH_OK) return -1;
  int fd;
  do {
    // A FIFO without a writer would hold a blocking open for ever.
    fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *code = sysErrForPath(errno, real.c_str());
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *code = PATH_ACCESS_DENIED;
    return -1;
  }
  int flags = ::fcntl(fd, F_GETFL);
  // O_NONBLOCK is cleared once the file is known to be regular, so later reads block as usual; if
  // F_GETFL fails the flag is left as it was.
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

}  // namespace kv
