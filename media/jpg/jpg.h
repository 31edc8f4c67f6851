// JPEG pictures decoded through libjpeg into 8-bit paletted, 16-bit or 24-bit Dibs.
//
// Errors: -5 when the data ends before the picture does (or the picture is larger than a Dib may
// be), -48 for 24-bit output with colour masks or a depth other than 8, 16 and 24, and for the
// library's own errors 0x8FFF0000 + the library's message number. Warnings of the library (damaged
// but decodable data) go to the log as reports when the program writes reports, never to stderr.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/dib/dib.h"

// Option flags.
enum : uint32_t {
  JPG_GREY = 0x2,             // grey output, quantised (at 24 bits: grey triples)
  JPG_DCT_ISLOW = 0x4,        // DCT method; the first of these three that is set wins
  JPG_DCT_IFAST = 0x8,
  JPG_DCT_FLOAT = 0x10,
  JPG_DITHER_NONE = 0x20,     // dithering; Floyd-Steinberg wins over none, none over ordered
  JPG_DITHER_ORDERED = 0x40,
  JPG_DITHER_FS = 0x80,
  JPG_NO_FANCY = 0x100,       // fancy upsampling off
};

// The library's errors arrive as this base ORed with their message number; the program's own
// negative codes keep their value under the same OR.
constexpr uint32_t JPG_ERR_BASE = 0x8FFF0000u;

// Maps the file read-only and decodes it. Map failures raise as the file map raises them.
Dib* jpgFileToDib(const char* path, uint32_t flags, int bitsPerPixel, const void* palette,
                  int colours);
// Decodes `size` bytes. 8 bits: quantised to `colours` (0: 256) colours, or, when `palette`
// (entries {blue, green, red, 0}) is given, mapped onto its first `colours` entries, whose copy
// becomes the colour table. 16 bits: with `colours` 3 the pixels follow `palette` read as three
// u32 masks red, green, blue (none given: 5-6-5); other counts give 5-6-5 as well. 24 bits:
// blue, green, red bytes.
Dib* jpgToDib(const void* data, size_t size, uint32_t flags, int bitsPerPixel, const void* palette,
              int colours);
// The decoder behind jpgToDib: `tmpl` names the depth (bitCount), the colour count (clrUsed) and,
// with compression 3, that `palette` holds masks.
Dib* jpgDecode(const DibHeader& tmpl, const void* palette, const void* data, size_t size,
               uint32_t flags);
