// GIF files (87a and 89a). The logical screen becomes an 8-bit canvas; the images of the stream
// are composed onto it in order (transparency, disposal to background and to the previous
// picture), up to and including the first image that has a display delay, so that a still
// picture made of several images comes out whole and an animation gives its first frame.
#pragma once

#include <cstdint>
#include <memory>

#include "media/dib/dib.h"
#include "media/src/mediasrc.h"

enum : int32_t {
  GIF_RESTART = 1,     // the trailer of an animated stream was reached
  GIF_ANIMATED = 2,    // a loop extension or a frame delay was seen
  GIF_FIRST = 4,       // the first frame is not drawn yet (the canvas gets the background)
  GIF_LAST_LOOP = 8,   // the loop count ran out
};

struct GifReader {
  // Where the canvas is placed in a given destination while decoding into it.
  int32_t originX = 0, originY = 0;
  int32_t screenWidth = 0, screenHeight = 0;
  uint8_t globalBits = 0;  // the global table holds 2^(bits + 1) entries
  uint8_t background = 0;
  bool hasGlobal = false;
  unsigned char globalTable[768] = {};  // RGB triples
  uint8_t imagePending = 0;  // an image descriptor has been read and not yet decoded
  uint8_t interlace = 0;
  uint8_t curBits = 0;  // size bits of the table in force for the pending image
  int32_t frameLeft = 0, frameTop = 0, frameWidth = 0, frameHeight = 0;
  bool hasLocal = false;
  unsigned char localTable[768] = {};
  MediaSrc src;
  Dib* canvas = nullptr;
  void* canvasBits = nullptr;
  uint64_t firstBlock = 0;  // position of the first block after the header
  int32_t flags = 0;
  int32_t loopCount = 0;
  // Graphic control of the next image: packed byte (bit 0 transparency, bits 2-4 disposal),
  // delay in hundredths of a second, transparent index.
  uint8_t gcPacked = 0;
  uint16_t delay = 0;
  uint8_t transparent = 0;
  DibRect pending{0, 0, -1, 0};  // area to dispose before the next image; w = -1: none
  DibPtr saved;                  // the canvas under `pending` for disposal 3
};

struct GifFreer {
  void operator()(GifReader* r) const;
};
using GifReaderPtr = std::unique_ptr<GifReader, GifFreer>;

// Reads the signature, the logical screen and the global table at the source's read position.
// The reader keeps a copy of the source span, which must outlive it.
GifReader* gifOpen(const MediaSrc* src);
// 0 when an image descriptor is ready (its frame fields are set), -1 at the end of the stream.
int gifNextImage(GifReader* reader);
// Composes the next frame onto `dst` (any depth the Dib copies handle; the canvas is centred in
// it), or, when `dst` is null, onto a new 8-bit canvas of the screen's size whose colour table is
// the one the first image is drawn with (its local table, else the global one, else black). On
// an 8-bit canvas, a frame (or the background) whose colours differ from the canvas's takes the
// nearest canvas colours; on deeper canvases every frame keeps its own colours.
Dib* gifToDib(GifReader* reader, Dib* dst, void* dstBits);
// As gifToDib without a destination, but onto a new 24-bit canvas, where every image keeps the
// colours of its own table exactly.
Dib* gifToDib24(GifReader* reader);
void gifFree(GifReader* reader);
