// Power cuts, simulated: a recorder follows every change the library makes to the files of one
// folder (through the file event hook, kv::fileSetEventHook) and every sync it asks for, and
// then builds the disks a power cut at any point of the run could have left.
//
// While it records, the syncs are counted as done without being made (the recorder is the disk).
// Changes are seen as the bytes of the files change: at each change the library reports, and at
// each sync, every file of the folder is compared with what the recorder last saw of it, in
// 512-byte sectors; bytes stored through a mapped view thus show up at the next report or sync.
// A disk at cut point `cut` (the first `cut` events happened) holds, for every file:
//   - every change made before the file's last sync before the cut,
//   - and of the later changes a random subset, sector by sector (a write torn at any sector,
//     a length change kept or lost);
// and for the folder's names (files created, removed, renamed): every change before its last
// sync, then a random number of the later ones, in their order.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kvtest {

class PowerCut {
 public:
  // Starts recording `folder`; the files in it now count as on the disk.
  explicit PowerCut(const std::string& folder);
  ~PowerCut();
  PowerCut(const PowerCut&) = delete;
  PowerCut& operator=(const PowerCut&) = delete;

  // Stops recording (the hook is removed). Further calls to disk() are allowed.
  void stop();
  // Events so far: a cut point lies in [0, events()].
  size_t events();

  // The events [from, to), one a line, for a failure's message.
  std::string describe(size_t from, size_t to);

  // Writes into the folder `out` (emptied first) a disk a power cut at `cut` could have left.
  // Cuts must come in increasing order (the disk is built up as they advance).
  void disk(size_t cut, std::mt19937& rng, const std::string& out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kvtest
