/*
 * Records how the files of one folder change, so that a test can later build folder images of what
 * a power cut at any point might leave. While recording, every hooked file event is handled under
 * a mutex: the changed part is re-read and compared with the bytes last seen, and the result goes
 * into one log of sector writes, length changes, name snapshots and sync markers, with the sector
 * bytes kept in a shared store. Syncs of the folder and its files are logged and answered with -1
 * rather than the 0 given to other files. disk() replays that log up to a cut: everything before a
 * file's or the folder's last sync is kept, and each later change is kept or lost at random. Only
 * one recorder may exist at a time, cuts must come in increasing order, and stop() ends the
 * recording with a last full scan.
 */
#include "tests/support/powercut.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "platform/filesync.h"

namespace kvtest {

namespace {

// Changes are logged and replayed in 512-byte sectors, so a partly changed sector is stored whole.
constexpr uint64_t kSector = 512;
// Images are built in 4 KiB chunks, and chunks that hold only zeros are left as holes. This works
// because the chunk size is a multiple of the sector size.
constexpr size_t kChunk = 4096;

// One entry of the log. Its index in the events vector is its time, and the cut given to disk()
// counts in these indices.
struct Event {
  enum Kind : uint8_t { Write, Size, Names, Sync, SyncNames } kind;
  uint32_t file;  // Write, Size, Sync: the file (an inode)
  uint64_t value;  // Write: the sector's offset; Size: the length; Names: the snapshot
  size_t bytes;    // Write: where the sector's bytes lie in the store
};

using Names = std::map<std::string, uint32_t>;

// One inode met in the folder, known by dev and ino, so a renamed file keeps its id and every name
// it has shares one image.
struct File {
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;  // ours, read-only: the bytes stay readable after the name goes
  std::vector<uint8_t> seen;  // the bytes as last seen
  std::vector<uint8_t> base;  // on the disk when the recording started
  // Building disks: the file's events and syncs (indices into the events), the bytes of every
  // change before its last sync so far, and how many of its events they hold.
  std::vector<size_t> events, syncs;
  std::vector<uint8_t> durable;
  std::vector<bool> filled;  // the durable bytes' 4 KiB chunks that are not all zeros
  size_t applied = 0;
};

// Reads the file from offset 0 with pread and stops at the first failed or empty read. The buffer
// is then shrunk to what was read, and only a failing fstat throws.
void readAll(int fd, std::vector<uint8_t>& out) {
  struct stat st {};
  if (fstat(fd, &st) != 0) throw std::runtime_error("power cut: fstat");
  out.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t r = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  out.resize(done);
}

bool allZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace

// All of the recorder's state. The hook and every public method touch it only while holding the
// mutex.
struct PowerCut::Impl {
  std::string folder;
  struct stat folderStat {};
  std::mutex mutex;
  // Cleared by stop(). After that the hook returns 0 without recording anything.
  bool recording = true;
  std::vector<File> files;
  std::vector<Names> snapshots;  // [0]: the names when the recording started
  // The current map from name to file id. Each scan compares against it, and only a difference
  // logs a Names event.
  Names names;
  std::vector<Event> events;
  // The sector bytes of every Write event, one after another. Each entry is padded to kSector, so
  // entry k starts at the offset kept in its event.
  std::vector<uint8_t> store;
  std::vector<uint8_t> buf;
  // Building disks.
  bool indexed = false;
  // disk() moves each file's durable image only forward, so a cut below this one is refused.
  size_t lastCut = 0;
  // Indices of the Names and SyncNames events. They are pushed in log order, so they stay sorted
  // for lower_bound.
  std::vector<size_t> nameEvents, nameSyncs;

  // The one recorder that the static hook forwards to; the constructor refuses a second.
  static Impl* current;

  int fileOf(dev_t dev, ino_t ino) {
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i].dev == dev && files[i].ino == ino) return static_cast<int>(i);
    return -1;
  }

  // A descriptor for an inode not seen yet, such as a file just created, triggers a name scan that
  // adds it. Files outside the folder, or a failed fstat, still give -1.
  int fileOfFd(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    int id = fileOf(st.st_dev, st.st_ino);
    if (id < 0) {
      scanNames();
      id = fileOf(st.st_dev, st.st_ino);
    }
    return id;
  }

  // Lists the regular files in the folder; lstat skips symlinks. A new inode gets the next id and
  // a read-only descriptor, and one that cannot be opened is left out. Hard links map several
  // names to one id.
  void scanNames() {
    Names now;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string path = folder + "/" + name;
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      int id = fileOf(st.st_dev, st.st_ino);
      if (id < 0) {
        File f;
        f.dev = st.st_dev;
        f.ino = st.st_ino;
        f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (f.fd < 0) continue;
        files.push_back(std::move(f));
        id = static_cast<int>(files.size() - 1);
      }
      now[name] = static_cast<uint32_t>(id);
    }
    closedir(d);
    if (now != names) {
      names = now;
      snapshots.push_back(now);
      // The event's value is the snapshot's index, so replay and describe() can look the map up
      // later.
      events.push_back({Event::Names, 0, snapshots.size() - 1, 0});
    }
  }

  // Pads a short tail sector with zeros. For example, n = 100 stores 100 bytes and then 412 zeros.
  void addWrite(uint32_t id, uint64_t sector, const uint8_t* bytes, size_t n) {
    events.push_back({Event::Write, id, sector, store.size()});
    store.insert(store.end(), bytes, bytes + n);
    store.resize(store.size() + (kSector - n), 0);
  }

  // Compares the file's bytes in [from, to) with what was last seen (all of them when its length
  // changed).
  void scanFile(uint32_t id, uint64_t from, uint64_t to) {
    File& f = files[id];
    struct stat st {};
    if (fstat(f.fd, &st) != 0) return;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The Size event goes in before the sectors it uncovers, so replaying in order resizes first.
    // The whole file is then compared again.
    if (size != f.seen.size()) {
      events.push_back({Event::Size, id, size, 0});
      f.seen.resize(static_cast<size_t>(size), 0);  // a new length comes with zeros
      from = 0;
      to = size;
    }
    // Whole sectors: an event holds a sector's bytes.
    from = from / kSector * kSector;
    // Rounds out to sector bounds: from 700 to 1300 in a 5000-byte file becomes 512 to 1536. When
    // to is at or past the size, it is set to the size, which also keeps the UINT64_MAX from
    // scanAll from overflowing in the rounding.
    to = to >= size ? size : std::min((to + kSector - 1) / kSector * kSector, size);
    // Space allocated ahead and never written reads as a hole: it holds zeros, and only what was
    // seen there needs a look. Reading it all at every event made recording slow.
    for (uint64_t at = from; at < to;) {
      // When SEEK_DATA fails (no data at or after this point), the rest counts as a hole. The hole
      // part is compared with zeros by passing nullptr.
      off_t data = lseek(f.fd, static_cast<off_t>(at), SEEK_DATA);
      uint64_t dataFrom = data < 0 ? to : std::min<uint64_t>(static_cast<uint64_t>(data), to);
      compare(id, at, dataFrom, nullptr);
      if (dataFrom >= to) break;
      off_t hole = lseek(f.fd, static_cast<off_t>(dataFrom), SEEK_HOLE);
      uint64_t dataTo = hole < 0 ? to : std::min<uint64_t>(static_cast<uint64_t>(hole), to);
      // If SEEK_HOLE gives nothing beyond dataFrom, the data is read all the way to `to`.
      if (dataTo <= dataFrom) dataTo = to;
      buf.resize(64u << 10);
      for (uint64_t a = dataFrom; a < dataTo; a += buf.size()) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), dataTo - a));
        ssize_t r = pread(f.fd, buf.data(), want, static_cast<off_t>(a));
        // A failed read ends the scan, and sectors not reached keep their last-seen bytes.
        if (r <= 0) return;
        compare(id, a, a + static_cast<uint64_t>(r), buf.data());
      }
      at = dataTo;
    }
  }

  // Records the sectors of [from, to) whose bytes (`now`, null for zeros) differ from those seen.
  void compare(uint32_t id, uint64_t from, uint64_t to, const uint8_t* now) {
    static const uint8_t zeros[kSector] = {};
    File& f = files[id];
    for (uint64_t s = from; s < to; s += kSector) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(kSector, to - s));
      const uint8_t* bytes = now != nullptr ? now + (s - from) : zeros;
      uint8_t* seen = f.seen.data() + s;
      if (std::memcmp(bytes, seen, n) == 0) continue;
      // seen is updated first, and the logged bytes are copied from it, so the log and the view
      // always agree.
      std::memcpy(seen, bytes, n);
      addWrite(id, s, seen, n);
    }
  }

  // Scans the names first, so new files have ids. It then scans every named file in full; files no
  // longer named are not read.
  void scanAll() {
    scanNames();
    for (const auto& [name, id] : names) scanFile(id, 0, UINT64_MAX);
  }

  // Compares dev and ino, so any spelling of the folder's path matches.
  bool isOurFolder(const char* path) {
    struct stat st {};
    return path != nullptr && ::stat(path, &st) == 0 && st.st_dev == folderStat.st_dev &&
           st.st_ino == folderStat.st_ino;
  }

  // A write rescans only its range. A length or name change rescans everything, since any file may
  // be affected. Before a sync marker is logged, a full scan puts every earlier change ahead of
  // it.
  int onEvent(const kv::FileEventInfo& e) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!recording) return 0;
    switch (e.kind) {
      case kv::FileEvent::Write: {
        int id = fileOfFd(e.fd);
        if (id >= 0) scanFile(static_cast<uint32_t>(id), e.offset, e.offset + e.length);
        return 0;
      }
      case kv::FileEvent::Size:
      case kv::FileEvent::Names:
        scanAll();
        return 0;
      case kv::FileEvent::SyncFile: {
        int id = fileOfFd(e.fd);
        if (id < 0) return 0;  // not ours: a real sync
        scanAll();
        events.push_back({Event::Sync, static_cast<uint32_t>(id), 0, 0});
        // Answers -1 where files outside the folder get 0, the case the comment above calls a real
        // sync.
        return -1;
      }
      case kv::FileEvent::SyncFolder:
        if (!isOurFolder(e.path)) return 0;
        scanAll();
        events.push_back({Event::SyncNames, 0, 0, 0});
        return -1;
    }
    return 0;
  }

  // Static so that it can be passed to fileSetEventHook as a plain function pointer. It returns 0
  // when no recorder is current.
  static int hook(const kv::FileEventInfo& e) { return current != nullptr ? current->onEvent(e) : 0; }

  // Runs once, at the first disk() call. It splits the log into per-file event and sync lists, and
  // starts each durable image from base. A file created during the recording has an empty base.
  void index() {
    if (indexed) return;
    indexed = true;
    for (size_t i = 0; i < events.size(); ++i) {
      const Event& e = events[i];
      if (e.kind == Event::Write || e.kind == Event::Size) files[e.file].events.push_back(i);
      if (e.kind == Event::Sync) files[e.file].syncs.push_back(i);
      if (e.kind == Event::Names) nameEvents.push_back(i);
      if (e.kind == Event::SyncNames) nameSyncs.push_back(i);
    }
    for (File& f : files) {
      f.durable = f.base;
      f.filled.assign((f.durable.size() + kChunk - 1) / kChunk, false);
      for (size_t c = 0; c < f.filled.size(); ++c) refill(f, c);
    }
  }

  // Recomputes one chunk's flag. A chunk that starts past the end keeps its flag.
  static void refill(File& f, size_t chunk) {
    size_t at = chunk * kChunk;
    if (at < f.durable.size())
      f.filled[chunk] = !allZero(f.durable.data() + at, std::min(kChunk, f.durable.size() - at));
  }

  void applyDurable(File& f, const Event& e) {
    apply(f.durable, e);
    size_t chunks = (f.durable.size() + kChunk - 1) / kChunk;
    if (e.kind == Event::Size) {
      f.filled.resize(chunks, false);
      // Example: shrinking 5000 bytes to 4500 keeps 2 chunks and rechecks bytes 4096 to 4499.
      // Growing to 10000 adds chunk 2 as false and rechecks it, finding zeros.
      if (chunks != 0) refill(f, chunks - 1);  // cut inside it, or grown with zeros
    } else if (e.value < f.durable.size()) {
      refill(f, static_cast<size_t>(e.value / kChunk));
    }
  }

  // A sector starting past the end is dropped. One that runs past the end is copied only up to the
  // end.
  void apply(std::vector<uint8_t>& image, const Event& e) {
    if (e.kind == Event::Size) {
      image.resize(static_cast<size_t>(e.value), 0);
    } else if (e.value < image.size()) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(kSector, image.size() - e.value));
      std::memcpy(image.data() + e.value, store.data() + e.bytes, n);
    }
  }

  // The largest entry below cut, or SIZE_MAX when none is. With v = {3, 9}, a cut of 9 gives 3 and
  // a cut of 2 gives SIZE_MAX.
  static size_t lastBefore(const std::vector<size_t>& v, size_t cut) {
    auto it = std::lower_bound(v.begin(), v.end(), cut);
    return it == v.begin() ? SIZE_MAX : *(it - 1);
  }

  void write(const std::string& path, const File& f, size_t cut, std::mt19937& rng) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto fail = [&] { throw std::runtime_error("power cut: cannot write " + path); };
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(f.durable.size())) != 0) fail();
    // What the file's last sync made last (its zeros as holes), then the changes since, each
    // kept or lost.
    for (size_t c = 0; c < f.filled.size(); ++c) {
      if (!f.filled[c]) continue;
      size_t at = c * kChunk, n = std::min(kChunk, f.durable.size() - at);
      if (pwrite(fd, f.durable.data() + at, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n))
        fail();
    }
    uint64_t length = f.durable.size();
    // Only events not already folded into durable and earlier than the cut are replayed. The low
    // bit of the rng decides whether each survives, so two images of one file can differ.
    for (size_t k = f.applied; k < f.events.size() && f.events[k] < cut; ++k) {
      if ((rng() & 1) == 0) continue;
      const Event& e = events[f.events[k]];
      if (e.kind == Event::Size) {
        length = e.value;
        if (ftruncate(fd, static_cast<off_t>(length)) != 0) fail();
      } else if (e.value < length) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(kSector, length - e.value));
        if (pwrite(fd, store.data() + e.bytes, n, static_cast<off_t>(e.value)) !=
            static_cast<ssize_t>(n))
          fail();
      }
    }
    ::close(fd);
  }

  // For each file, the events before its last sync preceding the cut become durable for good.
  // Since applied only moves forward, cuts must not decrease.
  void disk(size_t cut, std::mt19937& rng, const std::string& out) {
    if (cut < lastCut) throw std::logic_error("power cut: cuts must come in increasing order");
    lastCut = cut;
    index();
    for (File& f : files) {
      size_t sync = lastBefore(f.syncs, cut);
      while (sync != SIZE_MAX && f.applied < f.events.size() && f.events[f.applied] < sync)
        applyDurable(f, events[f.events[f.applied++]]);
    }
    // The names: those the folder's last sync made last, then some of the later changes.
    size_t sync = lastBefore(nameSyncs, cut);
    // The position in nameEvents of the first Names event after the folder's last sync. Without a
    // sync it is 0, so even the starting names may come back.
    size_t first = sync == SIZE_MAX ? 0
                                    : static_cast<size_t>(std::lower_bound(nameEvents.begin(),
                                                                           nameEvents.end(), sync) -
                                                          nameEvents.begin());
    size_t last = static_cast<size_t>(std::lower_bound(nameEvents.begin(), nameEvents.end(), cut) -
                                      nameEvents.begin());
    // Picks how many Names events survive, uniformly in [first, last]. Example: Names events at 4,
    // 10 and 20, a folder sync at 12 and a cut of 25 give first 2 and last 3, so the names are
    // those of event 10 or of event 20.
    size_t kept = first + rng() % (last - first + 1);
    const Names& chosen = kept == 0 ? snapshots[0] : snapshots[events[nameEvents[kept - 1]].value];
    std::error_code ec;
    // Clears the output folder first, so files from an earlier image cannot linger; a missing
    // folder is not an error.
    std::filesystem::remove_all(out, ec);
    std::filesystem::create_directories(out);
    for (const auto& [name, id] : chosen) write(out + "/" + name, files[id], cut, rng);
  }
};

PowerCut::Impl* PowerCut::Impl::current = nullptr;

// The current recorder is checked before anything is set up. The Names event logged by the first
// scan is dropped, so the log starts empty with that map as snapshot 0. The hook is installed only
// after base and seen are filled.
PowerCut::PowerCut(const std::string& folder) : impl_(new Impl) {
  if (Impl::current != nullptr) throw std::logic_error("power cut: one recorder at a time");
  impl_->folder = folder;
  if (::stat(folder.c_str(), &impl_->folderStat) != 0)
    throw std::runtime_error("power cut: no folder " + folder);
  impl_->scanNames();
  impl_->events.clear();
  impl_->snapshots.assign(1, impl_->names);
  for (const auto& [name, id] : impl_->names) {
    File& f = impl_->files[id];
    readAll(f.fd, f.seen);
    f.base = f.seen;
  }
  Impl::current = impl_.get();
  kv::fileSetEventHook(&Impl::hook);
}

// The read-only descriptors stay open until the end, since the scans read through them.
PowerCut::~PowerCut() {
  stop();
  for (File& f : impl_->files)
    if (f.fd >= 0) ::close(f.fd);
}

// Does nothing unless this object is the current recorder, so a second call, or the destructor
// after stop(), changes nothing. The last full scan catches changes that no hook reported.
void PowerCut::stop() {
  if (Impl::current != impl_.get()) return;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->scanAll();  // what the view holds now, as a last change
    impl_->recording = false;
  }
  kv::fileSetEventHook(nullptr);
  Impl::current = nullptr;
}

// The log length. Cuts from 0 up to this value are the points a test can pass to disk().
size_t PowerCut::events() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->events.size();
}

// One line per event in [from, to). Names are resolved with the snapshot in force before from, and
// updated as Names events pass. An id missing from that snapshot prints as "(removed)".
std::string PowerCut::describe(size_t from, size_t to) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  const auto& events = impl_->events;
  to = std::min(to, events.size());
  // A file's name as the folder had it then.
  size_t names = 0;
  for (size_t i = 0; i < from && i < events.size(); ++i)
    if (events[i].kind == Event::Names) names = static_cast<size_t>(events[i].value);
  auto nameOf = [&](uint32_t id) {
    for (const auto& [name, f] : impl_->snapshots[names])
      if (f == id) return name;
    return std::string("(removed)");
  };
  std::string out;
  for (size_t i = from; i < to; ++i) {
    const Event& e = events[i];
    out += std::to_string(i) + ": ";
    switch (e.kind) {
      case Event::Write: out += "write " + nameOf(e.file) + " @" + std::to_string(e.value); break;
      case Event::Size: out += "length " + nameOf(e.file) + " " + std::to_string(e.value); break;
      case Event::Names:
        names = static_cast<size_t>(e.value);
        out += "names";
        for (const auto& [name, f] : impl_->snapshots[names]) out += " " + name;
        break;
      case Event::Sync: out += "sync " + nameOf(e.file); break;
      case Event::SyncNames: out += "sync names"; break;
    }
    out += "\n";
  }
  return out;
}

void PowerCut::disk(size_t cut, std::mt19937& rng, const std::string& out) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // A cut past the end is clamped to the log length, so the image then covers everything recorded,
  // with unsynced changes still kept or lost at random.
  impl_->disk(std::min(cut, impl_->events.size()), rng, out);
}

}  // namespace kvtest
