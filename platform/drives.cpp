#include "platform/drives.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace kv {
namespace {

struct MountEntry {
  std::string device, point, type;
};

// The mount tables escape blanks and backslashes in their fields as three octal digits.
std::string unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    bool octal = field[i] == '\\' && i + 3 < field.size();
    for (size_t k = 1; k <= 3 && octal; ++k) octal = field[i + k] >= '0' && field[i + k] <= '7';
    if (!octal) {
      out += field[i];
      continue;
    }
    out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                             (field[i + 3] - '0'));
    i += 3;
  }
  return out;
}

std::string withoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "device mount-point type ..." a line; '#' starts a comment (fstab).
std::vector<MountEntry> readTable(const std::string& path) {
  std::vector<MountEntry> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string device, point, type;
    if (!(words >> device >> point >> type) || device[0] == '#') continue;
    out.push_back({unescape(device), withoutSlash(unescape(point)), type});
  }
  return out;
}

// A path without a trailing '/' (the root stays "/"), through the links when it exists.
std::string realFolder(const std::string& path) {
  char buf[PATH_MAX];
  return withoutSlash(::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : path);
}

bool holds(const std::string& point, const std::string& folder) {
  if (point == "/") return !folder.empty() && folder[0] == '/';
  return folder.compare(0, point.size(), point) == 0 &&
         (folder.size() == point.size() || folder[point.size()] == '/');
}

// The mount that holds `folder` (a real path): the longest mount point, the later of equal ones.
const MountEntry* mountOf(const std::vector<MountEntry>& table, const std::string& folder) {
  const MountEntry* best = nullptr;
  for (const MountEntry& m : table)
    if (holds(m.point, folder) && (best == nullptr || m.point.size() >= best->point.size()))
      best = &m;
  return best;
}

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

bool isDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The kernel's disk that a device node belongs to (its own name, or the disk a partition lies
// on), or empty when it is no block device the kernel lists.
std::string diskOf(const std::string& device, const std::string& sysBlock) {
  if (device.compare(0, 5, "/dev/") != 0) return {};
  struct stat st {};
  std::string node = device;
  if (::lstat(device.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) node = realFolder(device);
  const std::string name = node.substr(node.find_last_of('/') + 1);
  if (name.empty() || name == "." || name == "..") return {};
  if (isDir(sysBlock + "/" + name)) return name;
  DIR* d = ::opendir(sysBlock.c_str());
  if (d == nullptr) return {};
  std::string disk;
  while (const dirent* e = ::readdir(d)) {
    const std::string candidate = e->d_name;
    if (candidate[0] == '.') continue;
    if (isDir(sysBlock + "/" + candidate + "/" + name)) {
      disk = candidate;
      break;
    }
  }
  ::closedir(d);
  return disk;
}

bool remoteType(const std::string& type) {
  static const char* const kRemote[] = {"nfs",  "nfs4", "cifs",      "smb3",
                                        "smbfs", "ncpfs", "afs",     "coda",
                                        "ceph", "glusterfs", "davfs", "fuse.sshfs"};
  for (const char* t : kRemote)
    if (type == t) return true;
  return false;
}

DriveType typeOfMount(const MountEntry& m, const DriveSources& src) {
  if (remoteType(m.type)) return DriveType::Remote;
  const std::string disk = diskOf(m.device, src.sysBlock);
  if (disk.empty()) return DriveType::Fixed;
  if (disk.compare(0, 2, "sr") == 0) return DriveType::CdRom;
  const std::string dir = src.sysBlock + "/" + disk;
  if (firstLine(dir + "/removable") != "1") return DriveType::Fixed;
  // SCSI peripheral type 5: a CD or DVD drive.
  return firstLine(dir + "/device/type") == "5" ? DriveType::CdRom : DriveType::Removable;
}

}  // namespace

DriveType driveTypeOf(const std::string& folder, const DriveSources& sources) {
  const std::vector<MountEntry> table = readTable(sources.mounts);
  const MountEntry* m = mountOf(table, realFolder(folder));
  return m != nullptr ? typeOfMount(*m, sources) : DriveType::Fixed;
}

bool driveIsCdRom(const std::string& folder, const DriveSources& sources) {
  if (folder.empty()) return false;
  const std::string real = realFolder(folder);
  const std::vector<MountEntry> mounted = readTable(sources.mounts);
  if (const MountEntry* m = mountOf(mounted, real))
    if (typeOfMount(*m, sources) == DriveType::CdRom) return true;
  // Mount points are compared as written: a stale network mount must not hang the check.
  for (const MountEntry& m : readTable(sources.fstab))
    if (m.point == real && typeOfMount(m, sources) == DriveType::CdRom) return true;
  return false;
}

}  // namespace kv
