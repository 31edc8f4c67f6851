// The type of drive a folder lies on, read from the system's mount tables and block devices:
// what stands in for a drive letter's type (fixed, removable, CD-ROM, network).
//
// A folder lies on the file system mounted at the longest mount point that holds its real path.
// That file system's device tells the type: a block device that is an `sr` device, or that the
// kernel reports removable with the CD-ROM type, is a CD-ROM; another removable one is removable;
// a network file system is remote; everything else (other disks, memory and overlay file
// systems) is fixed. What cannot be read counts as fixed.
#pragma once

#include <string>

namespace kv {

// Where the checks read the system's tables; tests point them at files of their own.
struct DriveSources {
  std::string mounts = "/proc/self/mounts";  // the mounted file systems
  std::string fstab = "/etc/fstab";          // the ones that may be mounted (an empty CD drive)
  std::string sysBlock = "/sys/block";       // the kernel's block devices
};

enum class DriveType { Fixed, Removable, CdRom, Remote };

DriveType driveTypeOf(const std::string& folder, const DriveSources& sources = {});

// True when `folder` is a CD-ROM drive: it lies on a mounted CD-ROM, or it is the mount point
// that the fstab gives a CD-ROM device (a drive without a disc, or with an audio disc, is not
// mounted).
bool driveIsCdRom(const std::string& folder, const DriveSources& sources = {});

}  // namespace kv
