// PCX files: a 128-byte header, run-length encoded scan lines and, for 256-colour pictures, a
// 768-byte palette at the end. Pictures are decoded into 8-bit Dibs; only single-plane files of 8
// bits per pixel are decoded (others are refused with -5: their lines hold packed or planar
// pixels, not one index a byte).
#pragma once

#include <cstdint>
#include <memory>

#include "media/dib/dib.h"
#include "media/src/mediasrc.h"

struct PcxReader {
  // The header's minimum x and y; while decoding into a given destination, where the picture is
  // placed in it.
  int32_t originX = 0, originY = 0;
  int32_t width = 0, height = 0;  // max - min + 1
  uint8_t version = 0;
  uint8_t bitsPerPixel = 0;
  uint8_t planes = 0;
  int32_t bytesPerLine = 0;
  int32_t paletteInfo = 0;
  int32_t colours = 0;              // 2, 16 or 256
  unsigned char palette[768] = {};  // RGB triples
  MediaSrc src;                     // positioned at the first encoded line
  uint64_t dataEnd = 0;             // end of this picture's bytes in the source
  Dib* dst = nullptr;
  void* dstBits = nullptr;
};

struct PcxFreer {
  void operator()(PcxReader* r) const;
};
using PcxReaderPtr = std::unique_ptr<PcxReader, PcxFreer>;

// Reads the header (and the palette) of the picture at the source's read position. `dataSize`
// is the picture's length in bytes, 0 for the rest of the source. The reader keeps a copy of the
// source span, which must outlive it.
PcxReader* pcxOpen(const MediaSrc* src, uint64_t dataSize);
// Decodes into `dst` (any depth the Dib copies handle; the picture is centred in it and rows
// below it end the decoding), or, when `dst` is null, into a new 8-bit Dib of the picture's size
// with its colours. Returns the destination.
Dib* pcxToDib(PcxReader* reader, Dib* dst, void* dstBits);
void pcxFree(PcxReader* reader);
