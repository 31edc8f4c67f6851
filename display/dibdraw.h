// Drawing on 8-bit Dibs and raw 8-bit buffers (lines, outlines, fills, keyed copies), showing
// Dibs on device contexts, drawing Dibs into the display's work surface, and writing Dibs to .BMP
// files.
//
// Dib coordinates count rows from the top whatever the row order; a bits-or-null argument is the
// pixels, or null for the pixels behind the Dib's colour table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "lib/ddx/ddx.h"
#include "media/dib/dib.h"

// Raster mode of the Dib lines: XOR the colour in; any other value sets the pixels.
constexpr int DIB_MODE_XOR = 7;

// A line from (x0, y0) to (x1, y1), both ends included, cut to the Dib. Other depths than 8 raise
// -48.
void dibLine(Dib* dib, void* bits, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour,
             int mode);
// The outline of (x, y, width, height); no pixel is drawn twice, so XOR outlines stay right.
// Nothing when a side is below 1; one row or one column when a side is 1; top and bottom rows
// when the height is 2.
void dibFrame(Dib* dib, void* bits, int32_t x, int32_t y, int32_t width, int32_t height,
              uint8_t colour, int mode);
// Fills a rectangle of a raw 8-bit buffer (row y at bits + y x pitch); nothing unless both sides
// are positive.
void dibFill8(uint8_t* bits, ptrdiff_t pitch, int32_t x, int32_t y, int32_t width, int32_t height,
              uint8_t colour);
// memCopyKeyed between two raw 8-bit buffers, at the given corners; and of whole rows of one
// pitch.
void dibCopyKeyed(uint8_t* dst, ptrdiff_t dstPitch, int32_t dstX, int32_t dstY, const uint8_t* src,
                  ptrdiff_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                  int key);
void dibCopyKeyedAll(uint8_t* dst, const uint8_t* src, ptrdiff_t pitch, int32_t rows, int key);
// dibBlit of the whole source at (0, 0) of the destination.
void dibBlitAll(Dib* dst, void* dstBits, const Dib* src, const void* srcBits, int key);

// Output to a device context (SetDIBitsToDevice, colours from the Dib's table): the whole Dib,
// or a rectangle of it cut to the Dib. Results are the lines the context took (0 on failure).
int dibShow(kv::DevDC* dc, int32_t x, int32_t y, const Dib* dib, const void* bits);
int dibShowRect(kv::DevDC* dc, int32_t x, int32_t y, const Dib* dib, const void* bits,
                int32_t srcX, int32_t srcY, int32_t width, int32_t height);
// The same, but a Dib of at most 8 bits without compression is shown through palette indices:
// the context's selected palette gives the colours.
int dibShowRectPal(kv::DevDC* dc, int32_t x, int32_t y, const Dib* dib, const void* bits,
                   int32_t srcX, int32_t srcY, int32_t width, int32_t height);
int dibShowPal(kv::DevDC* dc, int32_t x, int32_t y, const Dib* dib, const void* bits);
// Shows an 8-bit Dib over what the context holds, leaving the pixels of index `key` transparent:
// captures the area (the context's own depth, with `palette`), copies the Dib onto the capture
// skipping the key, and shows the result through palette indices. 1, or 0 when the area cannot
// be captured.
int dibDrawTransparent(kv::DevDC* dc, int32_t x, int32_t y, const Dib* dib, const void* bits,
                       int key, std::shared_ptr<kv::DevGdiPalette> palette);

// Draws the rectangle (srcX, srcY, width, height) of a Dib into the display's work surface at
// (x, y) plus the origin, cut to the clip rectangle. 8-bit Dibs go straight into 8- and 16-bit
// work surfaces (16 bits through the pixel table); a 16-bit Dib goes straight into an 8-bit work
// surface when the display has an RGB565 cache; everything else goes through a device context.
// Nothing while suspended. 0, or raises (busy surfaces are success).
int ddDrawDibRect(DdDisplay* d, int32_t x, int32_t y, const Dib* dib, const void* bits,
                  int32_t srcX, int32_t srcY, int32_t width, int32_t height);
int ddDrawDib(DdDisplay* d, int32_t x, int32_t y, const Dib* dib, const void* bits);

// Writes the Dib to a .BMP file: the 14-byte file header, the Dib's header and colour table, and
// its pixel rows, bottom row first (a top-down Dib is written turned over, so that every reader
// takes the file). The new file replaces `path` in one rename once it is whole: a failure leaves
// an existing file as it was. 0, or raises the system's code.
int dibSaveBmp(const char* path, const Dib* dib, const void* bits);
