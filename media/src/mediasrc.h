// Where the image and sound readers get their bytes: a span of known length with a read
// position. Files are read whole into memory and read through the same span, so every reader runs
// as well over memory (tests, fuzzers, records already loaded) as over a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/mem/mem.h"

struct MediaSrc {
  const unsigned char* data = nullptr;
  uint64_t size = 0;
  uint64_t pos = 0;
};

inline MediaSrc mediaSrcMem(const void* data, uint64_t size) {
  return MediaSrc{static_cast<const unsigned char*>(data), data != nullptr ? size : 0, 0};
}
inline uint64_t mediaSrcLeft(const MediaSrc& s) { return s.pos < s.size ? s.size - s.pos : 0; }
// Copies up to n bytes from the read position and moves it on; returns the count copied (short
// only at the end of the data).
size_t mediaSrcRead(MediaSrc* s, void* buffer, size_t n);
// The next byte, or -1 at the end.
inline int mediaSrcByte(MediaSrc* s) { return s->pos < s->size ? s->data[s->pos++] : -1; }

// The name a media file is opened by. Script and setting names may differ in letter case from
// the files on disk; every open of a media file goes through here so that the case-insensitive
// lookup is made in one place.
std::string mediaOpenPath(const char* path);

// A file's bytes, read whole into memory at once (cheaper than a mapping for the small files media
// are, and unmapping in a process with worker threads interrupts them all). The file is opened
// read-only with the file map's shared lock and closed once read. The open raises what the file
// map raises (system codes), or `openCode` instead when it is not 0.
class MediaFile {
 public:
  explicit MediaFile(const char* path, int openCode = 0);
  MediaFile(const MediaFile&) = delete;
  MediaFile& operator=(const MediaFile&) = delete;
  const unsigned char* data() const { return bytes_.get(); }
  uint64_t size() const { return size_; }
  MediaSrc src() const { return MediaSrc{bytes_.get(), size_, 0}; }

 private:
  size_t size_ = 0;
  MemPtr<unsigned char> bytes_;
};

// The whole file in a new zero-filled block (at least one byte long); the size goes to `size`
// when given. An open failure raises -10, a failed size query -9, a failed or short read -12.
void* ReadAllFile(const char* path, size_t* size);
