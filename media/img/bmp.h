// BMP files: the Windows form with a 40-byte info header, 8, 16 or 24 bits per pixel, rows stored
// bottom-up, no compression (16 bits may carry three colour masks). Everything else (other
// header sizes, top-down rows, run-length or embedded JPEG/PNG data, 1, 4 and 32 bits) is refused
// with -5 before anything is allocated, as are files whose header, colour table or pixel rows do
// not lie inside the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/dib/dib.h"
#include "media/src/mediasrc.h"

// The whole picture. Opening and mapping failures raise their system codes.
Dib* bmpFileToDib(const char* path);
// Only the rectangle {x, y, w, h} (image coordinates), cut from the mapped file without decoding
// the rest; null when the rectangle misses the picture.
Dib* bmpFileToDibRect(const char* path, int32_t x, int32_t y, int32_t w, int32_t h);
// The picture of a source positioned just after the 14-byte file header, which lies in the same
// source (the offset of the pixel rows is counted from it). The source ends up after the rows.
Dib* bmpReadInfo(MediaSrc* src);
// The picture of a whole BMP file image in memory, and a rectangle of it (null when the
// rectangle misses the picture).
Dib* bmpMemToDib(const void* data, size_t size);
Dib* bmpMemToDibRect(const void* data, size_t size, int32_t x, int32_t y, int32_t w, int32_t h);
