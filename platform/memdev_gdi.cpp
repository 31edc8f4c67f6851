// Device contexts of the memory display device: palettes, origin, clip region, DIB output,
// copies between contexts and DIB capture.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/bytes.h"
#include "platform/memdev.h"

namespace kv {

namespace {

// Error code per thread, read by devLastError and set by devSetLastError and by the screen's
// gdiFault. Each thread sees only the last value set on that thread.
thread_local uint32_t t_lastError = 0;

// A DIB header with its colour table, as read by the DC operations.
struct DibInfo {
  int32_t width = 0, height = 0;
  int bits = 0;
  uint32_t compression = 0, colours = 0;
  DevFormat format;  // 16, 24 and 32 bits
  // Bytes per scan line, rounded up to a multiple of 4.
  int64_t stride = 0;
  bool bottomUp = true;

  // Returns false for a size, depth or compression it does not handle, leaving the fields partly
  // filled, so callers must not use them after a false result.
  bool read(const uint8_t* info) {
    width = getI32(info + 4);
    height = getI32(info + 8);
    bits = getU16(info + 14);
    compression = getU32(info + 16);
    colours = getU32(info + 32);
    // INT32_MIN is rejected because rows() negates the height, and negating it would overflow.
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // Only uncompressed data, or bitfield masks (compression 3) at 16 or 32 bits, is accepted.
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) return false;
    // A zero or oversized colour count means a full table. For example, 4 bits with a count of 0
    // or 20 gives 16.
    if (bits <= 8 && (colours == 0 || colours > (1u << bits))) colours = 1u << bits;
    // With masks, the three 32-bit masks that follow the 40-byte header give the format. Plain
    // 16-bit data uses the 555 layout.
    if (compression == 3)
      format = {bits, getU32(info + 40), getU32(info + 44), getU32(info + 48)};
    else if (bits == 16)
      format = devFormatOf(16, true);
    else if (bits > 16)
      format = devFormatOf(bits);
    // Worked example: width 3 at 24 bits is 72 bits, and (72+31)/32*4 gives 12 bytes, so each row
    // carries 3 bytes of padding.
    stride = (int64_t{width} * bits + 31) / 32 * 4;
    // A positive height means the last scan line in memory is the top row of the image.
    bottomUp = height > 0;
    return true;
  }
  int64_t rows() const { return height < 0 ? -int64_t{height} : height; }
  // Reads pixel x of a row as a raw value. At 1 and 4 bits the leftmost pixel sits in the high
  // bits of each byte, and multi-byte values are little-endian. For example, at 4 bits, x=3 reads
  // the low nibble of byte 1. No bounds are checked.
  uint32_t pixel(const uint8_t* row, int32_t x) const {
    switch (bits) {
      case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
      case 4:
        return (row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0xF;
      case 8:
        return row[x];
      case 16:
        return getU16(row + 2 * x);
      case 24:
        return uint32_t{row[3 * x]} | uint32_t{row[3 * x + 1]} << 8 |
               uint32_t{row[3 * x + 2]} << 16;
      default:
        return getU32(row + 4 * x);
    }
  }
};

}  // namespace

// Built once on first use and never freed. It holds all 256 system colours and serves every DC
// that has no selected palette.
const DevGdiPalette* devDefaultGdiPalette() {
  static const DevGdiPalette* p = [] {
    auto* d = new DevGdiPalette;
    for (const auto& e : DevScreen::systemColours()) d->entries_.push_back(e);
    return d;
  }();
  return p;
}

uint32_t devLastError() { return t_lastError; }
void devSetLastError(uint32_t error) { t_lastError = error; }

// Reads a 16-bit entry count at offset 2, then copies that many 4-byte entries from offset 4 as
// they are. A scripted fault returns null with the scripted last error already set.
std::shared_ptr<DevGdiPalette> DevScreen::createPalette(const uint8_t* logPalette) {
  if (gdiFault(DevGdiOp::CreatePalette)) return nullptr;
  int count = getU16(logPalette + 2);
  if (count == 0 || count > 256) {
    devSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<DevGdiPalette>();
  // Keeps the screen so that explicit entries can be resolved through its physical palette.
  p->screen_ = shared_from_this();
  p->entries_.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < static_cast<size_t>(count); ++i)
    std::memcpy(p->entries_[i].data(), logPalette + 4 + 4 * i, 4);
  return p;
}

void DevGdiPalette::colour(int i, unsigned* red, unsigned* green, unsigned* blue) const {
  const auto& e = entries_[static_cast<size_t>(i)];
  // An explicit entry holds a system palette index in its first byte. That index is looked up in
  // the screen's physical palette, or in the fixed system colours when there is no screen or the
  // screen is above 8 bits, where systemPaletteEntries returns 0.
  if ((e[3] & PC_EXPLICIT) != 0) {
    PalEntry phys;
    if (screen_ == nullptr || screen_->systemPaletteEntries(e[0], 1, &phys) != 1)
      std::memcpy(phys, DevScreen::systemColours()[e[0]].data(), 4);
    *red = phys[0];
    *green = phys[1];
    *blue = phys[2];
    return;
  }
  *red = e[0];
  *green = e[1];
  *blue = e[2];
}

// Linear search by squared RGB distance. Ties keep the lowest index, an exact match stops early,
// and an empty palette gives 0. For example, red 250,0,0 against (255,0,0) and (128,0,0) gives
// distances 25 and 14884, so the first entry is picked.
int DevGdiPalette::nearestIndex(unsigned red, unsigned green, unsigned blue) const {
  int best = 0;
  // -1 marks that no entry has been compared yet.
  long bestDistance = -1;
  for (int i = 0; i < count(); ++i) {
    unsigned r, g, b;
    colour(i, &r, &g, &b);
    long dr = long(r) - long(red), dg = long(g) - long(green), db = long(b) - long(blue);
    long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return best;
}

int DevGdiPalette::setEntries(int first, int count, const PalEntry* entries) {
  if (first < 0 || count <= 0 || first >= this->count() || entries == nullptr) return 0;
  // Only the part that fits is written, and the count written is returned. For example, with 256
  // entries, first 250 and count 10 write 6 entries.
  count = std::min(count, this->count() - first);
  for (int i = 0; i < count; ++i)
    std::memcpy(entries_[static_cast<size_t>(first + i)].data(), entries[i], 4);
  return count;
}

// A DC without a target uses the screen's format as its compatible format.
DevDC::DevDC(std::shared_ptr<DevScreen> screen, std::shared_ptr<DevBuffer> target)
    : screen_(std::move(screen)),
      target_(std::move(target)),
      compatible_(target_ ? target_->format() : screen_->format()) {}

const DevFormat& DevDC::format() const { return target_ ? target_->format() : compatible_; }

// Returns the previously selected palette so the caller can restore it. The background flag has no
// effect.
std::shared_ptr<DevGdiPalette> DevDC::selectPalette(std::shared_ptr<DevGdiPalette> palette,
                                                    bool background) {
  (void)background;
  std::swap(palette, palette_);
  return palette;
}

std::array<int32_t, 2> DevDC::setViewportOrg(int32_t x, int32_t y) {
  std::array<int32_t, 2> previous{orgX_, orgY_};
  orgX_ = x;
  orgY_ = y;
  return previous;
}

// Only the region's rectangle is kept, so clipping is always a single rectangle. Passing null
// removes clipping.
void DevDC::selectClipRgn(const DevRegion* region) {
  hasClip_ = region != nullptr;
  clip_ = region != nullptr ? region->rect : DevRect{};
}

std::shared_ptr<DevBitmap> DevDC::selectBitmap(std::shared_ptr<DevBitmap> bitmap) {
  // Only DCs from createCompatibleDC accept bitmaps. Selecting null leaves the DC without a
  // target, after which setDIBitsToDevice and bitBlt fail.
  if (!memory_) return nullptr;
  std::swap(bitmap, bitmap_);
  target_ = bitmap_ ? bitmap_->buffer_ : nullptr;
  return bitmap;
}

int DevDC::getDeviceCaps(int index) const {
  if (index == GDI_BITSPIXEL) return format().bits;
  if (index == GDI_PLANES) return 1;
  return 0;
}

std::unique_ptr<DevDC> DevDC::createCompatibleDC() const {
  if (screen_->gdiFault(DevGdiOp::CreateDC)) return nullptr;
  auto dc = std::make_unique<DevDC>(screen_, nullptr);
  // The new DC takes this DC's current format, so bitmaps it creates match this DC.
  dc->compatible_ = format();
  dc->memory_ = true;
  return dc;
}

std::shared_ptr<DevBitmap> DevDC::createCompatibleBitmap(int32_t width, int32_t height) const {
  if (screen_->gdiFault(DevGdiOp::CreateBitmap)) return nullptr;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    devSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<DevBitmap>();
  // The bitmap's pixels use this DC's format at the time of the call. Later palette or mode
  // changes do not convert them.
  b->buffer_ = std::make_shared<DevBuffer>(width, height, format());
  return b;
}

int DevDC::systemPaletteEntries(int first, int count, PalEntry* out) const {
  return screen_->systemPaletteEntries(first, count, out);
}

namespace {

// Colours of a DC's pixels and pixels of colours, through its palette when it is paletted.
struct DcColours {
  DevFormat format;
  const DevGdiPalette* palette;
  // Remembers nearestIndex results keyed by packed 0xRRGGBB, so each distinct colour is searched
  // once per operation.
  std::map<uint32_t, uint32_t> nearest;  // remembered lookups of paletted targets

  void colour(uint32_t pixel, unsigned* r, unsigned* g, unsigned* b) const {
    if (format.indexed()) {
      // A pixel index past the palette falls back to entry 0.
      int i = static_cast<int>(pixel) < palette->count() ? static_cast<int>(pixel) : 0;
      palette->colour(i, r, g, b);
    } else {
      devUnpack(format, pixel, r, g, b);
    }
  }
  uint32_t pixel(unsigned r, unsigned g, unsigned b) {
    if (!format.indexed()) return devPack(format, r, g, b);
    uint32_t key = r << 16 | g << 8 | b;
    auto it = nearest.find(key);
    if (it != nearest.end()) return it->second;
    uint32_t v = static_cast<uint32_t>(palette->nearestIndex(r, g, b));
    nearest.emplace(key, v);
    return v;
  }
};

}  // namespace

int DevDC::setDIBitsToDevice(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX,
                             int32_t srcY, uint32_t startScan, uint32_t lines, const void* bits,
                             const uint8_t* info, int usage) {
  DibInfo dib;
  if (bits == nullptr || info == nullptr || !target_ || !dib.read(info) || width < 0 ||
      height < 0) {
    devSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Writes use the selected palette, or the default system palette when none is selected.
  DcColours out{format(), palette_ ? palette_.get() : devDefaultGdiPalette(), {}};
  // Target pixel of each index of a paletted DIB.
  uint32_t byIndex[256] = {};
  if (dib.bits <= 8) {
    const uint8_t* table = info + 40;
    for (uint32_t i = 0; i < dib.colours; ++i) {
      // DIB_PAL_COLORS tables hold 16-bit indices into the DC's palette. A paletted target takes
      // the low byte of the index directly. A direct target converts through the palette colour,
      // and an index past the palette becomes black.
      if (usage == DIB_PAL_COLORS) {
        int k = getU16(table + 2 * i);
        if (format().indexed()) {
          byIndex[i] = static_cast<uint32_t>(k & 0xFF);
        } else {
          unsigned r = 0, g = 0, b = 0;
          if (k < out.palette->count()) out.palette->colour(k, &r, &g, &b);
          byIndex[i] = out.pixel(r, g, b);
        }
      } else {
        // RGB table entries are stored blue, green, red.
        byIndex[i] = out.pixel(table[4 * i + 2], table[4 * i + 1], table[4 * i]);
      }
    }
  }
  const auto* src = static_cast<const uint8_t*>(bits);
  DevRect area = target_->bounds();
  if (hasClip_) devIntersect(&area, area, clip_);
  for (int32_t i = 0; i < height; ++i) {
    // For a bottom-up DIB, destination row 0 reads the highest source scan. For example, srcY 0
    // and height 4 make i=0 read scan 3 and i=3 read scan 0.
    int64_t scan = dib.bottomUp ? int64_t{srcY} + height - 1 - i : int64_t{srcY} + i;
    // Scans outside the DIB, or outside the band of lines starting at startScan that bits actually
    // holds, are skipped and not drawn.
    if (scan < 0 || scan >= dib.rows() || scan < startScan || scan >= int64_t{startScan} + lines)
      continue;
    int64_t dy = int64_t{y} + i + orgY_;
    if (dy < area.top || dy >= area.bottom) continue;
    // bits begins at startScan, so the row offset is relative to it.
    const uint8_t* row = src + (scan - startScan) * dib.stride;
    for (int32_t j = 0; j < width; ++j) {
      int64_t sx = int64_t{srcX} + j, dx = int64_t{x} + j + orgX_;
      if (sx < 0 || sx >= dib.width || dx < area.left || dx >= area.right) continue;
      uint32_t v = dib.pixel(row, static_cast<int32_t>(sx));
      uint32_t p;
      if (dib.bits <= 8) {
        // An index past the colour table gives pixel 0.
        p = v < dib.colours ? byIndex[v] : 0;
      } else {
        unsigned r, g, b;
        devUnpack(dib.format, v, &r, &g, &b);
        p = out.pixel(r, g, b);
      }
      target_->setPixel(static_cast<int32_t>(dx), static_cast<int32_t>(dy), p);
    }
  }
  // Reports lines even when clipping or the band left nothing drawn.
  return static_cast<int>(lines);
}

bool DevDC::bitBlt(int32_t x, int32_t y, int32_t width, int32_t height, const DevDC& src,
                   int32_t srcX, int32_t srcY, uint32_t rop) {
  // Argument checks come before the fault plan, so a scripted BitBlt fault is consumed only by a
  // call that would otherwise proceed.
  if (rop != ROP_SRCCOPY || !target_ || !src.target_) {
    devSetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (screen_->gdiFault(DevGdiOp::BitBlt)) return false;
  DevRect area = target_->bounds();
  if (hasClip_) devIntersect(&area, area, clip_);
  // The destination rectangle in device coordinates, cut to the target, its clip and the source.
  int64_t dx0 = int64_t{x} + orgX_, dy0 = int64_t{y} + orgY_;
  int64_t sx0 = int64_t{srcX} + src.orgX_, sy0 = int64_t{srcY} + src.orgY_;
  // Including dx0 - sx0 keeps the source column at 0 or more. For example, dx0 10 and sx0 -3 give
  // left ≥ 13, where the source column is 0. The right and bottom edges likewise stop at the
  // source's size.
  int64_t left = std::max<int64_t>({dx0, area.left, dx0 - sx0});
  int64_t top = std::max<int64_t>({dy0, area.top, dy0 - sy0});
  int64_t right = std::min<int64_t>({dx0 + width, area.right, dx0 - sx0 + src.target_->width()});
  int64_t bottom =
      std::min<int64_t>({dy0 + height, area.bottom, dy0 - sy0 + src.target_->height()});
  // A rectangle left empty by clipping still counts as success.
  if (left >= right || top >= bottom) return true;
  DevBuffer& to = *target_;
  const DevBuffer& from = *src.target_;
  // Same format: rows are copied raw, so paletted indices move without any palette mapping.
  if (to.format() == from.format()) {
    size_t n = static_cast<size_t>(right - left) * static_cast<size_t>(to.format().bytes());
    // The condition reduces to dy0 > sy0. Within one buffer, when the destination lies below the
    // source, rows are copied from the bottom up so that source rows are not overwritten before
    // they are read. memmove handles overlap within a row.
    bool upwards = &to == &from && top > top - dy0 + sy0;
    for (int64_t i = 0; i < bottom - top; ++i) {
      int64_t yy = upwards ? bottom - 1 - i : top + i;
      std::memmove(to.at(static_cast<int32_t>(left), static_cast<int32_t>(yy)),
                   from.row(static_cast<int32_t>(yy - dy0 + sy0)) +
                       (left - dx0 + sx0) * from.format().bytes(),
                   n);
    }
    return true;
  }
  // Different formats: each pixel goes through its colour, using each DC's own palette or the
  // default one.
  DcColours in{from.format(), src.palette_ ? src.palette_.get() : devDefaultGdiPalette(),
               {}};
  DcColours out{to.format(), palette_ ? palette_.get() : devDefaultGdiPalette(), {}};
  for (int64_t yy = top; yy < bottom; ++yy)
    for (int64_t xx = left; xx < right; ++xx) {
      unsigned r, g, b;
      in.colour(from.pixel(static_cast<int32_t>(xx - dx0 + sx0), static_cast<int32_t>(yy - dy0 + sy0)),
                &r, &g, &b);
      to.setPixel(static_cast<int32_t>(xx), static_cast<int32_t>(yy), out.pixel(r, g, b));
    }
  return true;
}

int DevDC::getDIBits(const DevBitmap& bitmap, uint32_t startScan, uint32_t lines, void* bits,
                     uint8_t* info, int usage) const {
  if (screen_->gdiFault(DevGdiOp::GetDIBits)) return 0;
  DibInfo dib;
  const DevBuffer& from = bitmap.buffer();
  // The header must be 8 bits or deeper and match the bitmap's width and row count. The bitmap is
  // read directly and need not be selected.
  if (info == nullptr || !dib.read(info) || dib.bits < 8 || dib.width != from.width() ||
      dib.rows() != from.height()) {
    devSetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DevGdiPalette* pal = palette_ ? palette_.get() : devDefaultGdiPalette();
  DcColours in{from.format(), pal, {}};
  // 8-bit output indexes this DC's palette, and the same palette reads a paletted source.
  DcColours out{dib.bits == 8 ? devFormatOf(8) : dib.format, pal, {}};
  // All 256 table slots are written whatever the header's colour count. DIB_PAL_COLORS writes
  // identity indices, and otherwise entries past the palette become black quads.
  if (dib.bits == 8) {
    uint8_t* table = info + 40;
    for (int i = 0; i < 256; ++i) {
      if (usage == DIB_PAL_COLORS) {
        putU16(table + 2 * i, static_cast<uint16_t>(i));
        continue;
      }
      unsigned r = 0, g = 0, b = 0;
      if (i < pal->count()) pal->colour(i, &r, &g, &b);
      table[4 * i] = static_cast<uint8_t>(b);
      table[4 * i + 1] = static_cast<uint8_t>(g);
      table[4 * i + 2] = static_cast<uint8_t>(r);
      table[4 * i + 3] = 0;
    }
  }
  // With bits null, only the header check and colour table are done, and the bitmap's height is
  // returned.
  if (bits == nullptr) return from.height();
  int copied = 0;
  auto* base = static_cast<uint8_t*>(bits);
  for (int64_t j = startScan; j < int64_t{startScan} + lines && j < from.height(); ++j) {
    // In a bottom-up DIB, scan j is bitmap row height-1-j.
    int32_t by = static_cast<int32_t>(dib.bottomUp ? from.height() - 1 - j : j);
    uint8_t* row = base + (j - startScan) * dib.stride;
    if (from.format() == out.format) {
      std::memcpy(row, from.row(by), static_cast<size_t>(from.width()) * (dib.bits / 8));
      ++copied;
      continue;
    }
    for (int32_t x = 0; x < from.width(); ++x) {
      unsigned r, g, b;
      in.colour(from.pixel(x, by), &r, &g, &b);
      uint32_t v = out.pixel(r, g, b);
      // Writes each value little-endian, dib.bits/8 bytes per pixel.
      for (int k = 0; k < dib.bits / 8; ++k) row[x * (dib.bits / 8) + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    ++copied;
  }
  return copied;
}

}  // namespace kv
