// The image API over the BMP, PCX, GIF and JPEG readers.
#include "media/img/img.h"

#include <algorithm>
#include <cstring>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/str/lexcmp.h"
#include "media/img/bmp.h"
#include "media/img/gif.h"
#include "media/img/pcx.h"
#include "media/jpg/jpg.h"
#include "media/src/mediasrc.h"

namespace {

// The stretch bytes, a 0 counting as 1.
struct Stretch {
  int xn, xd, yn, yd;
  bool identity() const { return xn == xd && yn == yd; }
};

// Unpacks the four bytes, most significant first, into x top, x bottom, y top and y bottom. A 0
// byte becomes 1, so 0 and 0x01010101 are both identity. For example, 0x02030101 gives x 2/3 and y
// 1/1.
Stretch stretchOf(uint32_t s) {
  auto b = [&](int shift) {
    int v = static_cast<int>((s >> shift) & 0xFF);
    return v == 0 ? 1 : v;
  };
  return Stretch{b(24), b(16), b(8), b(0)};
}

// Replaces `img` by its stretched copy when the factor is not 1:1.
void applyStretch(DibPtr& img, uint32_t stretch) {
  Stretch f = stretchOf(stretch);
  if (f.identity()) return;
  // The product is taken in 64 bits before dividing, and the division truncates. For example, a
  // width of 100 with x 2/3 gives 200 / 3 = 66.
  int64_t w = int64_t{dibWidth(img.get())} * f.xn / f.xd;
  int64_t h = dibRows(img.get()) * f.yn / f.yd;
  // Sides above DIB_MAX_SIDE are refused before imgScale allocates anything.
  if (w > DIB_MAX_SIDE || h > DIB_MAX_SIDE) EXC_THROW(ERR_PARAM);
  img.reset(imgScale(nullptr, nullptr, img.get(), nullptr, static_cast<int32_t>(w),
                     static_cast<int32_t>(h)));
}

void cutRect(DibPtr& img, int32_t x, int32_t y, int32_t w, int32_t h) {
  // dibCopyConvert gives null when the rectangle misses the picture; that case is raised as
  // ERR_PARAM.
  Dib* cut = dibCopyConvert(nullptr, nullptr, 0, 0, img.get(), nullptr, x, y, w, h);
  if (cut == nullptr) EXC_THROW(ERR_PARAM);
  img.reset(cut);
}

// False when there is no such conversion (img is then freed).
bool convertDepth(DibPtr& img, int bitsPerPixel) {
  // For a matching depth, imgConvertDepth returns `img` itself, and no reset happens. A new Dib
  // replaces and frees the old one. A null result also frees the old one, which leaves `img`
  // empty.
  Dib* c = imgConvertDepth(img.get(), bitsPerPixel, nullptr, 0);
  if (c != img.get()) img.reset(c);
  return img != nullptr;
}

// The block is cleared at allocation, so the fourth byte of each entry stays 0. At most 256
// entries are copied, in the Dib's own blue, green, red order.
unsigned char* paletteOf(const Dib* d, bool rgb555) {
  if (d == nullptr || dibBitCount(d) != 8) return nullptr;
  uint32_t n = dibNumColors(d);
  if (n > 256) n = 256;
  auto* out = static_cast<unsigned char*>(memAllocClear(4 * size_t{n}));
  const unsigned char* t = dibColors(d);
  for (uint32_t i = 0; i < 4 * n; i += 4) {
    for (int k = 0; k < 3; ++k) {
      unsigned c = t[i + k];
      // A component is rounded up to the next multiple of 8 when its low three bits are 4 or more.
      // For example, 12 becomes 16, and 253 would become 256 but is capped at 255.
      if (rgb555 && (c & 7) >= 4) c = (c & ~7u) + 8 > 255 ? 255 : (c & ~7u) + 8;
      out[i + k] = static_cast<unsigned char>(c);
    }
  }
  return out;
}

}  // namespace

int imgGetType(const char* path) {
  if (path == nullptr) return -1;
  const char* name = path;
  // Only the last path component is searched, so a dot in a directory name is never taken as the
  // extension.
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  // The last dot decides, so "a.tar.gif" is a GIF. The whole suffix is compared, so ".jpeg" gives
  // -1.
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return -1;
  static const char* const ext[] = {".bmp", ".pcx", ".gif", ".jpg"};
  for (int i = 0; i < 4; ++i)
    if (lexCmpNoCase(dot, ext[i]) == 0) return i;
  return -1;
}

Dib* imgConvertDepth(Dib* dib, int bitsPerPixel, const void*, int) {
  if (dib == nullptr) return nullptr;
  const int from = dibBitCount(dib);
  // When the depths already match, the input itself is returned. Callers must not free both the
  // input and the result.
  if (from == bitsPerPixel && (from == 8 || from == 16 || from == 24)) return dib;
  Dib* out = nullptr;
  const int32_t w = dibWidth(dib), h = static_cast<int32_t>(dibRows(dib));
  // excRun swallows a raised error, and `out` then stays null. A pair not listed below also leaves
  // it null.
  excRun([&] {
    if (from == 8 && bitsPerPixel == 16)
      out = dib8to16(nullptr, nullptr, 0, 0, dib, nullptr, 0, 0, w, h);
    else if (from == 8 && bitsPerPixel == 24)
      out = dib8to24(nullptr, nullptr, 0, 0, dib, nullptr, 0, 0, w, h);
    else if (from == 24 && bitsPerPixel == 16)
      out = dib24to16(nullptr, nullptr, 0, 0, dib, nullptr, 0, 0, w, h);
  });
  return out;
}

Dib* imgGetDibFromFile(const char* path, int32_t x, int32_t y, int32_t w, int32_t h,
                       uint32_t stretch, int bitsPerPixel, const void* palette, int colours) {
  return excGuard(EXC_HERE, "imgGetDibFromFile", [&]() -> Dib* {
    // A rectangle is cut only when both w and h are at least 1; otherwise the whole picture is
    // read.
    const bool cut = w >= 1 && h >= 1;
    DibPtr img;
    switch (imgGetType(path)) {
      case IMG_BMP:
        if (cut) {
          img.reset(bmpFileToDibRect(path, x, y, w, h));
          if (!img) EXC_THROW(ERR_PARAM);
        } else {
          img.reset(bmpFileToDib(path));
        }
        // A false result has already freed `img`, so returning null leaks nothing.
        if (!convertDepth(img, bitsPerPixel)) return nullptr;
        break;
      case IMG_PCX: {
        // `f` and `s` are declared before the reader, so the reader is destroyed first while the
        // span it copied is still valid.
        MediaFile f(path, ERR_OPEN);
        MediaSrc s = f.src();
        PcxReaderPtr r(pcxOpen(&s, 0));
        img.reset(pcxToDib(r.get(), nullptr, nullptr));
        if (cut) cutRect(img, x, y, w, h);
        if (!convertDepth(img, bitsPerPixel)) return nullptr;
        break;
      }
      case IMG_GIF: {
        MediaFile f(path, ERR_OPEN);
        MediaSrc s = f.src();
        GifReaderPtr r(gifOpen(&s));
        // Deeper pictures are composed at 24 bits, so that an image with a table of its own
        // keeps its colours instead of taking the nearest ones of an 8-bit canvas.
        img.reset(bitsPerPixel == 16 || bitsPerPixel == 24 ? gifToDib24(r.get())
                                                           : gifToDib(r.get(), nullptr, nullptr));
        if (cut) cutRect(img, x, y, w, h);
        if (!convertDepth(img, bitsPerPixel)) return nullptr;
        break;
      }
      case IMG_JPEG:
        // JPEG decodes straight to the wanted depth, so it skips convertDepth.
        img.reset(jpgFileToDib(path, 0, bitsPerPixel, palette, colours));
        if (cut) cutRect(img, x, y, w, h);
        break;
      default:
        return nullptr;
    }
    // Stretching comes after the cut, so the factors scale the rectangle's size.
    applyStretch(img, stretch);
    return img.release();
  });
}

Dib* imgGetDib(const char* path, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t stretch,
               int bitsPerPixel, const void* palette, int colours) {
  Dib* out = nullptr;
  excRun([&] {
    out = imgGetDibFromFile(path, x, y, w, h, stretch, bitsPerPixel, palette, colours);
  });
  return out;
}

void* imgGetPcxGifJpgFromFile(const char* path, uint16_t* width, uint16_t* height, size_t* size,
                              int want) {
  return excGuard(EXC_HERE, "imgGetPcxGifJpgFromFile", [&]() -> void* {
    // With IMG_BMP as `want`, this raises ERR_PARAM. With IMG_ANY, a BMP falls through to the null
    // return below.
    if (want != IMG_ANY && want != IMG_PCX && want != IMG_GIF && want != IMG_JPEG)
      EXC_THROW(ERR_PARAM);
    const int type = imgGetType(path);
    if (want != IMG_ANY && type != want) EXC_THROW(ERR_INVDATA);
    if (type != IMG_PCX && type != IMG_GIF && type != IMG_JPEG) return nullptr;
    // Read once: the caller gets the whole file, and its header is checked in memory.
    size_t n = 0;
    // MemPtr frees the block if a later check raises; release hands it to the caller only on
    // success.
    MemPtr<unsigned char> block(static_cast<unsigned char*>(ReadAllFile(path, &n)));
    MediaSrc s{block.get(), n, 0};
    int32_t w = 0, h = 0;
    switch (type) {
      case IMG_PCX: {
        PcxReaderPtr r(pcxOpen(&s, 0));
        w = r->width;
        h = r->height;
        break;
      }
      case IMG_GIF: {
        GifReaderPtr r(gifOpen(&s));
        // The size reported is that of the first image descriptor, not the logical screen.
        if (gifNextImage(r.get()) < 0) EXC_THROW(ERR_INVDATA);  // a GIF without a picture
        w = r->frameWidth;
        h = r->frameHeight;
        break;
      }
      default:  // JPEG
        // The JPEG signature bytes are checked only when JPEG was asked for; with IMG_ANY, the
        // extension alone decides.
        if (want == IMG_JPEG) {
          // The start-of-image marker and the first marker after it.
          const unsigned char* d = block.get();
          if (n < 3 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF) EXC_THROW(ERR_INVDATA);
        }
        w = h = 10;
        break;
    }
    if (size != nullptr) *size = n;
    if (width != nullptr) *width = static_cast<uint16_t>(w);
    if (height != nullptr) *height = static_cast<uint16_t>(h);
    return static_cast<void*>(block.release());
  });
}

void* imgGetPcxGifJpg(const char* path, uint16_t* width, uint16_t* height, size_t* size,
                      int want) {
  void* out = nullptr;
  excRun([&] { out = imgGetPcxGifJpgFromFile(path, width, height, size, want); });
  return out;
}

unsigned char* imgPalette555(const Dib* dib) {
  return excGuard(EXC_HERE, "imgPalette555",
                  [&]() -> unsigned char* { return paletteOf(dib, true); });
}

unsigned char* imgPaletteCopy(const Dib* dib) {
  return excGuard(EXC_HERE, "imgPaletteCopy",
                  [&]() -> unsigned char* { return paletteOf(dib, false); });
}

unsigned char* imgGetPaletteFromFile(const char* path, int rgb555, int* colours) {
  unsigned char* out = nullptr;
  uint32_t n = 0;
  excRun([&] {
    // The picture is read at 8 bits, whole and unstretched, so an 8-bit table exists to copy.
    DibPtr d(imgGetDibFromFile(path, 0, 0, 0, 0, IMG_NO_STRETCH, 8, nullptr, 0));
    out = rgb555 != 0 ? imgPalette555(d.get()) : imgPaletteCopy(d.get());
    // A null table is raised as ERR_NOMEM. This covers an unknown extension (null Dib) and a Dib
    // that did not come out at 8 bits. excRun then leaves `out` null.
    if (out == nullptr) EXC_THROW(ERR_NOMEM);
    n = std::min<uint32_t>(dibNumColors(d.get()), 256);  // as many as the table holds
  });
  // `colours` gets 0 whenever no table is returned.
  if (colours != nullptr) *colours = out != nullptr ? static_cast<int>(n) : 0;
  return out;
}

Dib* imgGetRect(const Dib* dib, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t stretch) {
  Dib* out = nullptr;
  if (dib == nullptr) return nullptr;
  excRun([&] {
    DibPtr cut(dibCopyConvert(nullptr, nullptr, 0, 0, dib, nullptr, x, y, w, h));
    if (!cut) {
      // The report is written only when ExcGuardReports allows it; either way `out` stays null.
      if (ExcGuardReports())
        ExcReport(EXC_HERE, 0, ERR_UNKNOWN, "img=[%d,%d,%d,%d], lx=%d, ly=%d, stretch = %x", x, y,
                  w, h, dibWidth(dib), static_cast<int>(dibRows(dib)), stretch);
      return;
    }
    applyStretch(cut, stretch);
    out = cut.release();
  });
  return out;
}
