// BMP reader. The file is checked whole before anything is allocated: both headers, the colour
// table and the pixel rows at the offset the file gives must lie inside it.
#include "media/img/bmp.h"

#include <cstring>

#include "lib/exc/exc.h"
#include "platform/bytes.h"

namespace {

constexpr uint64_t FILE_HEADER = 14;
constexpr uint64_t INFO_HEADER = 40;

// Where the parts of a checked file lie.
struct BmpLayout {
  const unsigned char* info;  // the 40-byte info header
  const unsigned char* bits;  // the first stored row
  DibHeader header;           // with biSizeImage filled in
  uint32_t tableBytes;
  uint64_t imageBytes;
};

BmpLayout bmpLayout(const unsigned char* file, uint64_t size) {
  if (size < FILE_HEADER || file[0] != 'B' || file[1] != 'M') EXC_THROW(ERR_INVDATA);
  if (size < FILE_HEADER + INFO_HEADER) EXC_THROW(ERR_INVDATA);
  const unsigned char* info = file + FILE_HEADER;
  DibHeader h = dibReadHeader(info);
  if (h.size != INFO_HEADER) EXC_THROW(ERR_INVDATA);
  // Top-down rows, empty pictures and depths a Dib does not hold are refused.
  if (h.width <= 0 || h.height <= 0) EXC_THROW(ERR_INVDATA);
  if (h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24) EXC_THROW(ERR_INVDATA);
  // Masks are not compression; run-length, JPEG and PNG data are.
  bool masks = h.compression == DIB_BITFIELDS && h.bitCount == 16;
  if (h.compression != DIB_RGB && !masks) EXC_THROW(ERR_INVDATA);
  if (h.clrUsed > 256) EXC_THROW(ERR_INVDATA);
  uint32_t entries = h.clrUsed != 0 ? h.clrUsed : h.bitCount <= 8 ? 1u << h.bitCount : 0;
  if (masks && h.clrUsed == 0) entries = 3;
  if (masks && entries < 3) EXC_THROW(ERR_INVDATA);
  int64_t image = dibImageBytes(h.width, h.height, h.bitCount);
  if (image < 0) EXC_THROW(ERR_INVDATA);
  if (h.sizeImage == 0) h.sizeImage = static_cast<uint32_t>(image);
  if (h.sizeImage != static_cast<uint64_t>(image)) EXC_THROW(ERR_INVDATA);
  uint64_t tableEnd = FILE_HEADER + INFO_HEADER + 4 * uint64_t{entries};
  uint64_t offset = kv::getU32(file + 10);
  if (tableEnd > size || offset < tableEnd) EXC_THROW(ERR_INVDATA);
  if (!kv::rangeInside(offset, static_cast<uint64_t>(image), size)) EXC_THROW(ERR_INVDATA);
  return BmpLayout{info, file + offset, h, 4 * entries, static_cast<uint64_t>(image)};
}

Dib* bmpBuild(const unsigned char* file, uint64_t size) {
  BmpLayout l = bmpLayout(file, size);
  DibPtr d(dibCreate(l.header.width, l.header.height, l.header.bitCount,
                     static_cast<int>(l.tableBytes / 4), 1));
  dibWriteHeader(d.get(), l.header);
  std::memcpy(dibColors(d.get()), l.info + INFO_HEADER, l.tableBytes);
  std::memcpy(dibBits(d.get()), l.bits, static_cast<size_t>(l.imageBytes));
  return d.release();
}

// The rectangle straight from the file's header and rows, without copying the rest.
Dib* bmpCut(const unsigned char* file, uint64_t size, int32_t x, int32_t y, int32_t w, int32_t h) {
  BmpLayout l = bmpLayout(file, size);
  // The info header describes the picture as the file stores it; only biSizeImage may be 0
  // there, which the Dib functions read as stride x height.
  const Dib* src = reinterpret_cast<const Dib*>(l.info);
  return dibCopyConvert(nullptr, nullptr, 0, 0, src, l.bits, x, y, w, h);
}

}  // namespace

Dib* bmpMemToDib(const void* data, size_t size) {
  return excGuard(EXC_HERE, "bmpMemToDib", [&]() -> Dib* {
    if (data == nullptr) EXC_THROW(ERR_INVDATA);
    return bmpBuild(static_cast<const unsigned char*>(data), size);
  });
}

Dib* bmpReadInfo(MediaSrc* src) {
  return excGuard(EXC_HERE, "bmpReadInfo", [&]() -> Dib* {
    if (src->pos < FILE_HEADER || src->pos > src->size) EXC_THROW(ERR_INVDATA);
    const unsigned char* file = src->data + (src->pos - FILE_HEADER);
    uint64_t size = src->size - (src->pos - FILE_HEADER);
    BmpLayout l = bmpLayout(file, size);
    Dib* d = bmpBuild(file, size);
    src->pos = static_cast<uint64_t>(l.bits - src->data) + l.imageBytes;
    return d;
  });
}

Dib* bmpFileToDib(const char* path) {
  return excGuard(EXC_HERE, "bmpFileToDib", [&]() -> Dib* {
    MediaFile f(path);
    return bmpBuild(f.data(), f.size());
  });
}

Dib* bmpMemToDibRect(const void* data, size_t size, int32_t x, int32_t y, int32_t w,
                     int32_t h) {
  return excGuard(EXC_HERE, "bmpMemToDibRect", [&]() -> Dib* {
    if (data == nullptr) EXC_THROW(ERR_INVDATA);
    return bmpCut(static_cast<const unsigned char*>(data), size, x, y, w, h);
  });
}

Dib* bmpFileToDibRect(const char* path, int32_t x, int32_t y, int32_t w, int32_t h) {
  return excGuard(EXC_HERE, "bmpFileToDibRect", [&]() -> Dib* {
    MediaFile f(path);
    return bmpCut(f.data(), f.size(), x, y, w, h);
  });
}
