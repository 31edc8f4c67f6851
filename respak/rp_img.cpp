// Image, sound and file records and image ribbons: the put statements that turn source pictures
// into bitmaps, pixel blocks, packed pictures, sprites and masks (one record per picture,
// rectangle or grid cell, or items of one ribbon record), and the statements that keep PCX, GIF,
// JPEG, WAV and any other file as it is.
#include <climits>
#include <cstdint>
#include <cstring>

#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "media/img/img.h"
#include "media/msk/msk.h"
#include "media/rle/rle.h"
#include "media/src/mediasrc.h"
#include "media/wav/wav.h"
#include "platform/bytes.h"
#include "respak/rp.h"
#include "respak/rp_program.h"

namespace {

// ---- Parameters ----

// The parameters of an image record as six 16-bit words: width, height, 0, 0, transparent
// colour, item count (0 for a single image).
RpParams imageParams(int64_t width, int64_t height, int32_t transp, uint32_t items) {
  return RpParams()
      .word(0, static_cast<uint32_t>(width))
      .word(1, static_cast<uint32_t>(height))
      .word(4, static_cast<uint32_t>(transp))
      .word(5, items);
}

// ---- The ribbon ----

struct Ribbon {
  int type = 0;  // 0: none
  MemPtr<unsigned char> data;
  size_t size = 0, capacity = 0;
  uint32_t items = 0;
  int32_t lastWidth = 0, lastHeight = 0;
  bool pending = false;
};
Ribbon g_ribb;

void rpRibbFree() {
  g_ribb.data.reset();
  g_ribb.size = g_ribb.capacity = 0;
  g_ribb.items = 0;
}

void rpRibbInit(int type) {
  rpRibbFree();
  g_ribb.type = type;
  g_ribb.pending = true;
}

// Appends `size` bytes behind the items so far; `counted` makes them one more item. 0, or -2
// when the buffer cannot grow (nothing is appended then).
int rpRibbAppend(const void* data, size_t size, bool counted) {
  // The record length is a signed 32-bit value.
  if (size > static_cast<size_t>(INT32_MAX) - g_ribb.size) return ERR_NOMEM;
  const size_t need = g_ribb.size + size;
  if (need > g_ribb.capacity) {
    size_t grown = g_ribb.capacity + g_ribb.capacity / 2;
    if (grown < need) grown = need;
    if (grown > static_cast<size_t>(INT32_MAX)) grown = need;
    void* p = memTryRealloc(g_ribb.data.get(), grown);
    if (p == nullptr) return ERR_NOMEM;
    (void)g_ribb.data.release();
    g_ribb.data.reset(static_cast<unsigned char*>(p));
    g_ribb.capacity = grown;
  }
  if (size > 0) std::memcpy(g_ribb.data.get() + g_ribb.size, data, size);
  g_ribb.size = need;
  if (counted) {
    ++g_ribb.items;
    // Items appended after a putribb are a ribbon of their own that must still be written.
    g_ribb.pending = true;
  }
  return 0;
}

// ---- Converted images ----

// The data of one converted image as its record (or ribbon item) holds it.
struct Converted {
  MemPtr<unsigned char> owned;
  const unsigned char* data = nullptr;
  size_t size = 0;
  int64_t width = 0, height = 0;
};

// Builds the record data of `type` from the picture; false when the conversion fails.
bool convert(const Dib* dib, int type, Converted& out) {
  out.width = dibWidth(dib);
  out.height = dibRows(dib);
  const int32_t transp = rpTranspGet();
  switch (type) {
    case M_BMP:
      out.data = dibBytes(dib);
      out.size = static_cast<size_t>(dibSize(dib));
      return true;
    case M_BMT: {
      const uint32_t image = dibReadHeader(dib).sizeImage;
      out.data = dibBits(dib);
      out.size = image != 0 ? image : static_cast<size_t>(dibStrideOf(dib) * dibRows(dib));
      return true;
    }
    case M_PIC: {
      unsigned char* px = nullptr;
      if (excRun([&] { px = dibPackPixels(dib, nullptr); }) != 0 || px == nullptr) return false;
      out.owned.reset(px);
      out.data = px;
      out.size = static_cast<size_t>(out.width * out.height * (dibBitCount(dib) / 8));
      return true;
    }
    case M_SPR: {
      RleSprite* spr = imgDibToSpr(dib, transp, rpSprClustGetA(), rpSprClustGetB());
      if (spr == nullptr) return false;
      out.owned.reset(rleBytes(spr));
      const RleHeader h = rleReadHeader(spr);
      out.data = rleBytes(spr);
      out.size = h.size;
      out.width = h.fullWidth;
      out.height = h.fullHeight;
      return true;
    }
    case M_MSK:
    case M_TMSK: {
      size_t size = 0;
      unsigned char* m;
      if (type == M_MSK) {
        const int32_t a = rpZoomGetA();
        const int grow = rpZoomGetB() == 0 ? a : static_cast<int>(-1 - int64_t{a});
        m = imgDibToMsk(dib, &size, transp, grow);
      } else {
        m = imgDibToTMsk(dib, &size, transp);
      }
      if (m == nullptr) return false;
      out.owned.reset(m);
      out.data = m;
      out.size = size;
      return true;
    }
    default:
      return false;
  }
}

// Writes one converted picture as a record of `type`, or appends it to the ribbon. 1, or 0
// after reporting. The Dib stays the caller's.
int rpPutImageRec(const Dib* dib, int type, bool ribbon) {
  Converted c;
  if (dib == nullptr || !convert(dib, type, c)) {
    rpError(ERR_INVDATA, 0, "");
    return 0;
  }
  if (!ribbon) {
    RpParams params = imageParams(c.width, c.height, rpTranspGet(), 0);
    return rpPutRecord(type, c.data, static_cast<int32_t>(c.size), params.get(), nullptr);
  }
  g_ribb.lastWidth = static_cast<int32_t>(c.width);
  g_ribb.lastHeight = static_cast<int32_t>(c.height);
  int code;
  if (type == M_BMP || type == M_SPR) {
    // Both carry their own length.
    code = rpRibbAppend(c.data, c.size, true);
  } else {
    unsigned char prefix[4];
    kv::putU32(prefix, static_cast<uint32_t>(c.size));
    code = rpRibbAppend(prefix, 4, false);
    if (code == 0) code = rpRibbAppend(c.data, c.size, true);
  }
  if (code != 0) {
    rpError(ERR_NOMEM, 0, "");
    return 0;
  }
  return 1;
}

// How a picture for `type` is read: sprites, masks and packed pictures are 8-bit whatever the
// `bitpixel` depth; the palette matters only to 8-bit JPEG decoding.
struct LoadOptions {
  int depth = 8;
  const unsigned char* palette = nullptr;
  int colours = 256;
};

LoadOptions loadOptions(int type) {
  LoadOptions o;
  int entries = 0;
  o.depth = rpBitPixelGet();
  o.palette = rpPaletteGet(&entries);
  if (type != M_BMP && type != M_BMT) o.depth = 8;
  if (o.depth > 8) {
    o.palette = nullptr;
    o.colours = 0;
  } else if (o.palette != nullptr) {
    // A palette of fewer entries must not be read beyond its end.
    o.colours = entries;
  }
  return o;
}

// The next source picture (the rectangle when w and h are above 0), written as `type`.
int rpPutImage(int32_t x, int32_t y, int32_t w, int32_t h, int type, bool ribbon) {
  const LoadOptions o = loadOptions(type);
  const char* src = rpSourceFile();
  if (src == nullptr) return 0;
  DibPtr dib(imgGetDib(src, x, y, w, h, rpStretchGet(nullptr), o.depth, o.palette, o.colours));
  if (!dib) {
    rpError(ERR_READ, 0, src);
    return 0;
  }
  return rpPutImageRec(dib.get(), type, ribbon);
}

int rpPutImageWhole(const RpArgs& a, int type, bool ribbon) {
  return rpRepeat(a.I(1), [&] { return rpPutImage(0, 0, 0, 0, type, ribbon); });
}

int rpPutImageRect(const RpArgs& a, int type, bool ribbon) {
  return rpRepeat(a.I(5),
                [&] { return rpPutImage(a.I(1), a.I(2), a.I(3), a.I(4), type, ribbon); });
}

// count cells of w x h cut from one picture, `columns` a row, (dx, dy) apart; with 0 < first <
// columns the first row holds only `first` cells, in its last columns.
int rpPutImageGrid(const RpArgs& a, int type, bool ribbon) {
  const int32_t count = a.I(1);
  const int64_t x0 = a.I(2), y0 = a.I(3), w = a.I(4), h = a.I(5), dx = a.I(6), dy = a.I(7);
  const int64_t columns = a.I(8), first = a.I(9);
  if (count < 1) return 1;
  const LoadOptions o = loadOptions(type);
  const char* src = rpSourceFile();
  if (src == nullptr) return 0;
  DibPtr dib(imgGetDib(src, 0, 0, 0, 0, IMG_NO_STRETCH, o.depth, o.palette, o.colours));
  if (!dib) {
    rpError(ERR_READ, 0, src);
    return 0;
  }
  const uint32_t stretch = rpStretchGet(nullptr);
  int64_t c = 0, x = x0, y = y0;
  if (first > 0 && first < columns) {
    c = columns - first;
    // Far outside any picture when it overflows: the first cell is refused.
    int64_t skip = 0;
    if (__builtin_mul_overflow(w + dx, columns - first, &skip) ||
        __builtin_add_overflow(x0, skip, &x))
      x = INT64_MAX;
  }
  auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  return rpRepeat(count, [&] {
    DibPtr cell;
    if (fits(x) && fits(y))
      cell.reset(imgGetRect(dib.get(), static_cast<int32_t>(x), static_cast<int32_t>(y),
                            static_cast<int32_t>(w), static_cast<int32_t>(h), stretch));
    if (!cell) {
      rpError(ERR_INVDATA, 0, "");
      return 0;
    }
    if (!rpPutImageRec(cell.get(), type, ribbon)) return 0;
    if (++c == columns) {
      c = 0;
      x = x0;
      y += h + dy;
    } else {
      x += w + dx;
    }
    return 1;
  });
}

// The three forms, told apart by the number of integers (the checker allows 0, 1, 4, 5, 8, 9).
int imageForms(const RpArgs& a, int type, bool ribbon) {
  if (a.nInt >= 8) return rpPutImageGrid(a, type, ribbon);
  if (a.nInt >= 4) return rpPutImageRect(a, type, ribbon);
  return rpPutImageWhole(a, type, ribbon);
}

int putImage(const RpArgs& a, int type) {
  if (!rpDbCheck()) return 0;
  return imageForms(a, type, false);
}

// ---- Files kept whole ----

// A PCX, GIF or JPEG file as it is; the file must be of the statement's kind.
int rpPutRawImage(int type, int kind) {
  const char* src = rpSourceFile();
  if (src == nullptr) return 0;
  uint16_t w = 0, h = 0;
  size_t size = 0;
  void* block = nullptr;
  const int code = excRun([&] { block = imgGetPcxGifJpgFromFile(src, &w, &h, &size, kind); });
  MemPtr<unsigned char> data(static_cast<unsigned char*>(block));
  if (code != 0 || !data) {
    // A file of another kind (by name or contents) is invalid here; anything else is unreadable.
    rpError(code == ERR_INVDATA ? ERR_INVDATA : ERR_READ, 0, src);
    return 0;
  }
  if (size > INT32_MAX) {  // more than a record's size field counts
    rpError(ERR_INVDATA, 0, src);
    return 0;
  }
  RpParams params = imageParams(w, h, rpTranspGet(), 0);
  return rpPutRecord(type, data.get(), static_cast<int32_t>(size), params.get(), nullptr);
}

int putRaw(const RpArgs& a, int type, int kind) {
  if (!rpDbCheck()) return 0;
  return rpRepeat(a.I(1), [&] { return rpPutRawImage(type, kind); });
}

// A record holds at least one byte and at most what its 32-bit size field counts: an empty or
// oversized source is named as such rather than stored cut short.
bool refuseSize(size_t size, const char* path) {
  if (size != 0 && size <= INT32_MAX) return false;
  rpError(ERR_INVDATA, 0, path);
  return true;
}

int rpPutBinFile() {
  const char* src = rpSourceFile();
  if (src == nullptr) return 0;
  size_t size = 0;
  MemPtr<unsigned char> data = rpLoadFile(src, &size);
  if (!data || refuseSize(size, src)) return 0;
  return rpPutRecord(M_ANY, data.get(), static_cast<int32_t>(size), nullptr, nullptr);
}

// Form 1: the parsed sound (head and samples); any other form: the whole file.
MemPtr<unsigned char> rpLoadWave(const char* path, size_t* size, int32_t form) {
  if (form != 1) return rpLoadFile(path, size);
  void* block = nullptr;
  const int code = excRun([&] { block = GetPcmFromWavFile(path, size); });
  MemPtr<unsigned char> data(static_cast<unsigned char*>(block));
  if (code != 0 || !data) {
    rpError(ERR_READ, 0, path);
    return nullptr;
  }
  return data;
}

int rpPutWavFile(int32_t form) {
  const char* src = rpSourceFile();
  if (src == nullptr) return 0;
  size_t size = 0;
  MemPtr<unsigned char> data = rpLoadWave(src, &size, form);
  if (!data || refuseSize(size, src)) return 0;
  return rpPutRecord(M_WAV, data.get(), static_cast<int32_t>(size),
                     RpParams().word(0, static_cast<uint32_t>(form)).get(), nullptr);
}

}  // namespace

// ---- Per-run state ----

void rpImgBegin() { g_ribb = Ribbon(); }
void rpImgEnd() { g_ribb = Ribbon(); }
bool rpRibbPending() { return g_ribb.pending; }

// ---- Statements ----

int rpStPutdib(RpArgs& a) { return putImage(a, M_BMP); }
int rpStPutspr(RpArgs& a) { return putImage(a, M_SPR); }
int rpStPutbmt(RpArgs& a) { return putImage(a, M_BMT); }
int rpStPutmsk(RpArgs& a) { return putImage(a, M_MSK); }
int rpStPutpic(RpArgs& a) { return putImage(a, M_PIC); }
int rpStPuttmsk(RpArgs& a) { return putImage(a, M_TMSK); }

int rpStPutpcx(RpArgs& a) { return putRaw(a, M_PCX, IMG_PCX); }
int rpStPutgif(RpArgs& a) { return putRaw(a, M_GIF, IMG_GIF); }
int rpStPutjpg(RpArgs& a) { return putRaw(a, M_JPG, IMG_JPEG); }

int rpStPutbin(RpArgs& a) {
  if (!rpDbCheck()) return 0;
  return rpRepeat(a.I(1), [] { return rpPutBinFile(); });
}

int rpStPutwav(RpArgs& a) {
  if (!rpDbCheck()) return 0;
  const int32_t form = a.I(2);
  return rpRepeat(a.I(1), [&] { return rpPutWavFile(form); });
}

int rpStInitribb(RpArgs& a) {
  if (g_ribb.pending) {
    rpError(RP_ERR_MISSING, 0, "PUTRIBB");
    return RP_REPORTED;
  }
  rpRibbInit(a.I(1));
  return 1;
}

int rpStSetribb(RpArgs& a) {
  if (g_ribb.type == 0) {
    rpError(RP_ERR_TABLE_ADD, 0, " for SETRIBB");
    return RP_REPORTED;
  }
  return imageForms(a, g_ribb.type, true) != 0 ? 1 : RP_REPORTED;
}

int rpStPutribb(RpArgs&) {
  if (g_ribb.type == 0 || g_ribb.size == 0 || g_ribb.items == 0) {
    rpError(RP_ERR_TABLE_ADD, 0, " for PUTRIBB");
    return 0;
  }
  if (!rpDbCheck()) return 0;
  RpParams params = imageParams(g_ribb.lastWidth, g_ribb.lastHeight, rpTranspGet(), g_ribb.items);
  const int ok = rpPutRecord(g_ribb.type, g_ribb.data.get(), static_cast<int32_t>(g_ribb.size),
                             params.get(), nullptr);
  rpRibbFree();
  if (ok) g_ribb.pending = false;
  return ok;
}
