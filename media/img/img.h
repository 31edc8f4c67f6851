// The image API: one call loads a BMP, PCX, GIF or JPEG picture as a Dib, cut to a rectangle,
// converted to the wanted depth and stretched; beside it whole-file reads for records that keep
// PCX, GIF and JPEG files as they are, palettes taken from pictures, and the cut-and-stretch of a
// picture already in memory. The file kind follows the extension.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/dib/dib.h"

enum : int { IMG_ANY = -1, IMG_BMP = 0, IMG_PCX = 1, IMG_GIF = 2, IMG_JPEG = 3 };

// The kind of a path by its extension, compared without regard to case: ".bmp", ".pcx", ".gif",
// ".jpg"; -1 for any other.
int imgGetType(const char* path);

// Stretch factors pack four bytes, most significant first: the x ratio's top and bottom, then
// the y ratio's; a byte of 0 is read as 1. 0x01010101 (or 0) keeps the size.
constexpr uint32_t IMG_NO_STRETCH = 0x01010101;

// The picture of `path`: with w and h above 0 only the rectangle {x, y, w, h}; at `bitsPerPixel`
// (8, 16 or 24; JPEG decodes straight to it with `palette` and `colours`, see jpg.h; the other
// kinds are converted 8->16, 8->24 or 24->16 and give null for any other pair); then stretched.
// Null for an unknown extension. Raises on errors (-52 when the rectangle misses the picture).
Dib* imgGetDibFromFile(const char* path, int32_t x, int32_t y, int32_t w, int32_t h,
                       uint32_t stretch, int bitsPerPixel, const void* palette, int colours);
// The same; a raised error gives null.
Dib* imgGetDib(const char* path, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t stretch,
               int bitsPerPixel, const void* palette, int colours);

// The whole file of a PCX, GIF or JPEG picture in a new block, with its width and height (PCX:
// the header's; GIF: the first image's; JPEG: 10 x 10) and size; null for BMP and other kinds.
// With `want` set to one of IMG_PCX, IMG_GIF, IMG_JPEG the file must be of that kind, by its
// extension and by its contents, else -5: a record of one kind never receives another's file.
void* imgGetPcxGifJpgFromFile(const char* path, uint16_t* width, uint16_t* height, size_t* size,
                              int want = IMG_ANY);
// The same; a raised error gives null.
void* imgGetPcxGifJpg(const char* path, uint16_t* width, uint16_t* height, size_t* size,
                      int want = IMG_ANY);

// The colour table of the picture read at 8 bits, as entries {blue, green, red, 0}, one for each
// of its colours (their number to `colours` when given); with `rgb555` rounded to 5 bits a
// component (imgPalette555). Null on any error.
unsigned char* imgGetPaletteFromFile(const char* path, int rgb555, int* colours = nullptr);
// The colour table of an 8-bit Dib as a new block of 4-byte entries {blue, green, red, 0}; null
// for other depths. The 5-5-5 form rounds each component whose low three bits are 4 or more up
// to the next multiple of 8 (at most 255).
unsigned char* imgPalette555(const Dib* dib);
unsigned char* imgPaletteCopy(const Dib* dib);

// A new Dib of the rectangle of `dib`, stretched; null (with a report) when the rectangle misses
// the picture, and null on any raised error.
Dib* imgGetRect(const Dib* dib, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t stretch);

// `dib` at another depth: itself for 8->8, 16->16 and 24->24, a new Dib for 8->16, 8->24 and
// 24->16, null for any other pair or when the conversion raises. `palette` and `colours` are not
// used (they matter to JPEG decoding only).
Dib* imgConvertDepth(Dib* dib, int bitsPerPixel, const void* palette, int colours);
