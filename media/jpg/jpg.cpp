// JPEG decoding through libjpeg: a memory source, the error routing, the decompression options,
// the palette handling and the rows of each depth.
//
// libjpeg reports fatal errors by calling back into us, and we leave it with longjmp. So the whole
// decompression runs in jpgDecodeC, a C-style function over one plain struct: no C++ object lives
// in it or in the callbacks the jump crosses, and nothing in them can throw. It returns a code;
// the C++ caller raises it.
#include "media/jpg/jpg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <atomic>

#include <jpeglib.h>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "media/jpg/jpg_internal.h"
#include "media/src/mediasrc.h"
#include "platform/bytes.h"

namespace {

std::atomic<uint64_t> g_memoryLimit{uint64_t{1} << 30};

struct JpgErr {
  jpeg_error_mgr pub;  // first, so that the library's pointer is ours
  jmp_buf jump;
  int code;
};

// Everything the decoder touches; zero-filled by the caller.
struct JpgState {
  jpeg_decompress_struct cinfo;
  JpgErr err;
  const unsigned char* data;
  size_t size;
  uint32_t flags;
  int bits;                       // 8, 16 or 24
  int colours;                    // 8 bits: 1..256
  const unsigned char* palette;   // 8 bits: entries; 16 bits with masks: three u32
  int masks;                      // 16 bits: the palette argument holds masks
  Dib* out;                       // created here; the caller frees it on failure
};

[[noreturn]] void jpgFail(j_common_ptr cinfo, int code) {
  JpgErr* e = reinterpret_cast<JpgErr*>(cinfo->err);
  e->code = code;
  std::longjmp(e->jump, 1);
}

void jpgErrorExit(j_common_ptr cinfo) { jpgFail(cinfo, cinfo->err->msg_code); }

void jpgLogText(const char* text) noexcept {
  try {
    if (ExcGuardReports()) ExcReport(__FILE__, __LINE__, 0, 0, "libjpeg: %s", text);
  } catch (...) {
  }
}

void jpgOutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  jpgLogText(text);
}

// Warnings (level -1) of damaged but decodable data: the first of each picture goes to the log.
// Trace messages are dropped.
void jpgEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  if (cinfo->err->num_warnings++ == 0) jpgOutputMessage(cinfo);
}

void jpgSrcNop(j_decompress_ptr) {}

// The whole file is in the buffer from the start: asking for more means it ended too early.
boolean jpgSrcFill(j_decompress_ptr cinfo) {
  jpgFail(reinterpret_cast<j_common_ptr>(cinfo), ERR_INVDATA);
}

void jpgSrcSkip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  if (static_cast<unsigned long>(count) > src->bytes_in_buffer)
    jpgFail(reinterpret_cast<j_common_ptr>(cinfo), ERR_INVDATA);
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

void jpgSrcInit(j_decompress_ptr cinfo, const unsigned char* data, size_t size) {
  auto* src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
  src->next_input_byte = data;
  src->bytes_in_buffer = size;
  src->init_source = jpgSrcNop;
  src->fill_input_buffer = jpgSrcFill;
  src->skip_input_data = jpgSrcSkip;
  src->resync_to_restart = jpeg_resync_to_restart;
  src->term_source = jpgSrcNop;
  cinfo->src = src;
}

// The output colour space is named except where the library's default is what is wanted: a grey
// file quantised without a given palette stays grey, so its colours are grey levels. Elsewhere
// the default would give grey files one byte a pixel, and quantising them would drop a palette.
void jpgSetOptions(JpgState* s) {
  j_decompress_ptr ci = &s->cinfo;
  if ((s->flags & JPG_GREY) != 0) {
    ci->out_color_space = JCS_GRAYSCALE;
    ci->quantize_colors = s->bits != 24;
  } else if (s->bits == 8 && s->palette == nullptr && ci->jpeg_color_space == JCS_GRAYSCALE) {
    ci->out_color_space = JCS_GRAYSCALE;
  } else {
    ci->out_color_space = s->bits == 24 ? JCS_EXT_BGR : JCS_RGB;
  }
  if (s->bits == 8) {
    ci->quantize_colors = TRUE;
    ci->desired_number_of_colors = s->colours;
  }
  if ((s->flags & JPG_DCT_ISLOW) != 0) ci->dct_method = JDCT_ISLOW;
  else if ((s->flags & JPG_DCT_IFAST) != 0) ci->dct_method = JDCT_IFAST;
  else if ((s->flags & JPG_DCT_FLOAT) != 0) ci->dct_method = JDCT_FLOAT;
  if ((s->flags & JPG_DITHER_FS) != 0) ci->dither_mode = JDITHER_FS;
  else if ((s->flags & JPG_DITHER_NONE) != 0) ci->dither_mode = JDITHER_NONE;
  else if ((s->flags & JPG_DITHER_ORDERED) != 0) ci->dither_mode = JDITHER_ORDERED;
  if ((s->flags & JPG_NO_FANCY) != 0) ci->do_fancy_upsampling = FALSE;
}

// The output Dib; a code instead of a raise, since the caller is the C-style decoder.
int jpgNewDib(JpgState* s) noexcept {
  const j_decompress_ptr ci = &s->cinfo;
  if (ci->output_width > static_cast<JDIMENSION>(DIB_MAX_SIDE) ||
      ci->output_height > static_cast<JDIMENSION>(DIB_MAX_SIDE))
    return ERR_INVDATA;
  const int32_t w = static_cast<int32_t>(ci->output_width);
  const int32_t h = static_cast<int32_t>(ci->output_height);
  int64_t bytes = dibImageBytes(w, h, s->bits);
  if (bytes < 0 || static_cast<uint64_t>(bytes) > g_memoryLimit.load()) return ERR_INVDATA;
  return excRun([&] {
    if (s->bits == 8) {
      s->out = dibCreate(w, h, 8, s->colours, 1);
    } else if (s->bits == 16) {
      s->out = dibCreate(w, h, 16, 3, 1);  // 5-6-5 masks unless others are given
      if (s->masks && s->palette != nullptr)
        std::memcpy(dibColors(s->out), s->palette, 12);
    } else {
      s->out = dibCreate(w, h, 24, 0, 1);
    }
  });
}

// Shift that brings a component byte (held in bits 8-15) to the top of its mask, as the 24-to-16
// row converter counts it: 0xF800 -> 0, 0x07E0 -> 5, 0x001F -> 11.
int maskShift(uint32_t mask) {
  if (mask == 0) return 16;
  int top = 31;
  while ((mask & (uint32_t{1} << top)) == 0) --top;
  return 15 - top;
}

uint32_t place(uint32_t component, int shift, uint32_t mask) {
  uint32_t v = component << 8;
  v = shift >= 0 ? (shift >= 32 ? 0 : v >> shift) : (shift <= -32 ? 0 : v << -shift);
  return v & mask;
}

// Reads the remaining scanlines and stores them as 16-bit pixels with the output's masks.
void jpgPutRow16(j_decompress_ptr ci, unsigned char* top, ptrdiff_t pitch, JSAMPARRAY buffer,
                 const uint32_t masks[3]) {
  const int sr = maskShift(masks[0]), sg = maskShift(masks[1]), sb = maskShift(masks[2]);
  const JDIMENSION w = ci->output_width;
  uint16_t table[256];
  const bool single = ci->output_components == 1;
  if (single) {
    // Grey output, quantised: one byte a pixel, looked up through the grey levels of the map.
    for (int i = 0; i < 256; ++i) {
      unsigned g = static_cast<unsigned>(i);
      if (ci->colormap != nullptr) g = i < ci->actual_number_of_colors ? ci->colormap[0][i] : 0;
      table[i] = static_cast<uint16_t>(place(g, sr, masks[0]) | place(g, sg, masks[1]) |
                                       place(g, sb, masks[2]));
    }
  }
  while (ci->output_scanline < ci->output_height) {
    unsigned char* row = top + static_cast<ptrdiff_t>(ci->output_scanline) * pitch;
    jpeg_read_scanlines(ci, buffer, 1);
    const JSAMPLE* in = buffer[0];
    if (single) {
      for (JDIMENSION x = 0; x < w; ++x) kv::putU16(row + 2 * x, table[in[x]]);
    } else {
      for (JDIMENSION x = 0; x < w; ++x, in += 3) {
        uint32_t px = place(in[0], sr, masks[0]) | place(in[1], sg, masks[1]) |
                      place(in[2], sb, masks[2]);
        kv::putU16(row + 2 * x, static_cast<uint16_t>(px));
      }
    }
  }
}

// The decompression itself. Returns 0 or a code: negative ones of ours, positive message numbers
// of the library.
int jpgDecodeC(JpgState* s) {
  const j_decompress_ptr ci = &s->cinfo;
  ci->err = jpeg_std_error(&s->err.pub);
  s->err.pub.error_exit = jpgErrorExit;
  s->err.pub.emit_message = jpgEmitMessage;
  s->err.pub.output_message = jpgOutputMessage;
  if (setjmp(s->err.jump) != 0) {
    jpeg_destroy_decompress(ci);
    return s->err.code != 0 ? s->err.code : ERR_UNKNOWN;
  }
  jpeg_create_decompress(ci);
  ci->mem->max_memory_to_use = static_cast<long>(g_memoryLimit.load());
  jpgSrcInit(ci, s->data, s->size);
  jpeg_read_header(ci, TRUE);
  jpgSetOptions(s);
  jpeg_calc_output_dimensions(ci);
  const int made = jpgNewDib(s);
  if (made != 0) {
    jpeg_destroy_decompress(ci);
    return made;
  }
  if (s->bits == 8 && s->palette != nullptr && ci->out_color_components == 3) {
    // Map onto the given colours: they become the colour map, in their order.
    JSAMPARRAY map = (*ci->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(ci), JPOOL_IMAGE,
                                              256, 3);
    for (int i = 0; i < s->colours; ++i) {
      map[0][i] = s->palette[4 * i + 2];
      map[1][i] = s->palette[4 * i + 1];
      map[2][i] = s->palette[4 * i];
    }
    ci->colormap = map;
    ci->actual_number_of_colors = s->colours;
  }
  jpeg_start_decompress(ci);

  Dib* out = s->out;
  const ptrdiff_t stride = static_cast<ptrdiff_t>(dibStrideOf(out));
  // Rows go from the top image row down; the Dib stores the bottom row first.
  unsigned char* top = dibBits(out) + stride * (static_cast<ptrdiff_t>(ci->output_height) - 1);
  const ptrdiff_t pitch = -stride;
  const JDIMENSION rowBytes = ci->output_width * static_cast<JDIMENSION>(ci->output_components);
  if (s->bits == 16) {
    uint32_t masks[3];
    dibMasks(out, masks);
    JSAMPARRAY buffer = (*ci->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(ci), JPOOL_IMAGE,
                                                 rowBytes, 1);
    jpgPutRow16(ci, top, pitch, buffer, masks);
  } else if (s->bits == 24 && ci->output_components == 1) {
    // Grey at 24 bits: each grey byte becomes a blue, green, red triple.
    JSAMPARRAY buffer = (*ci->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(ci), JPOOL_IMAGE,
                                                 rowBytes, 1);
    while (ci->output_scanline < ci->output_height) {
      unsigned char* row = top + static_cast<ptrdiff_t>(ci->output_scanline) * pitch;
      jpeg_read_scanlines(ci, buffer, 1);
      for (JDIMENSION x = 0; x < ci->output_width; ++x)
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = buffer[0][x];
    }
  } else {
    // 8 bits (quantised) and 24 bits (blue, green, red): straight into the rows.
    JSAMPROW rows[16];
    while (ci->output_scanline < ci->output_height) {
      JDIMENSION first = ci->output_scanline;
      JDIMENSION n = ci->output_height - first;
      if (n > 16) n = 16;
      for (JDIMENSION i = 0; i < n; ++i)
        rows[i] = top + static_cast<ptrdiff_t>(first + i) * pitch;
      jpeg_read_scanlines(ci, rows, n);
    }
  }
  if (s->bits == 8) {
    unsigned char* t = dibColors(out);
    const bool grey = ci->out_color_components == 1;
    for (int i = 0; i < ci->actual_number_of_colors && i < 256; ++i) {
      t[4 * i] = ci->colormap[grey ? 0 : 2][i];
      t[4 * i + 1] = ci->colormap[grey ? 0 : 1][i];
      t[4 * i + 2] = ci->colormap[0][i];
      t[4 * i + 3] = 0;
    }
  }
  jpeg_finish_decompress(ci);
  jpeg_destroy_decompress(ci);
  return 0;
}

}  // namespace

namespace jpg_internal {
void setMemoryLimit(uint64_t bytes) { g_memoryLimit.store(bytes); }
uint64_t memoryLimit() { return g_memoryLimit.load(); }
}  // namespace jpg_internal

Dib* jpgDecode(const DibHeader& tmpl, const void* palette, const void* data, size_t size,
               uint32_t flags) {
  return excGuard(EXC_HERE, "jpgDecode", [&]() -> Dib* {
    const int bits = tmpl.bitCount;
    if (bits != 8 && bits != 16 && bits != 24) EXC_THROW(DIB_ERR_DEPTH);
    if (bits == 24 && tmpl.compression == DIB_BITFIELDS) EXC_THROW(DIB_ERR_DEPTH);
    if (data == nullptr) EXC_THROW(ERR_INVDATA);
    JpgState s;
    std::memset(&s, 0, sizeof s);
    s.data = static_cast<const unsigned char*>(data);
    s.size = size;
    s.flags = flags;
    s.bits = bits;
    s.colours = tmpl.clrUsed >= 1 && tmpl.clrUsed <= 256 ? static_cast<int>(tmpl.clrUsed) : 256;
    s.palette = static_cast<const unsigned char*>(palette);
    s.masks = bits == 16 && tmpl.compression == DIB_BITFIELDS;
    int code = jpgDecodeC(&s);
    if (code != 0) {
      memFree(s.out);
      EXC_THROW(static_cast<int>(static_cast<uint32_t>(code) | JPG_ERR_BASE));
    }
    return s.out;
  });
}

Dib* jpgToDib(const void* data, size_t size, uint32_t flags, int bitsPerPixel, const void* palette,
              int colours) {
  return excGuard(EXC_HERE, "jpgToDib", [&]() -> Dib* {
    DibHeader t;
    t.bitCount = static_cast<uint16_t>(bitsPerPixel);
    t.clrUsed = colours > 0 ? static_cast<uint32_t>(colours) : 0;
    if (bitsPerPixel < 0 || bitsPerPixel > 32) EXC_THROW(DIB_ERR_DEPTH);
    static const unsigned char m565[12] = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    if (bitsPerPixel >= 16 && colours == 3) {
      t.compression = DIB_BITFIELDS;
      if (palette == nullptr && bitsPerPixel == 16) palette = m565;
    }
    return jpgDecode(t, palette, data, size, flags);
  });
}

Dib* jpgFileToDib(const char* path, uint32_t flags, int bitsPerPixel, const void* palette,
                  int colours) {
  return excGuard(EXC_HERE, "jpgFileToDib", [&]() -> Dib* {
    MediaFile f(path);
    return jpgToDib(f.data(), static_cast<size_t>(f.size()), flags, bitsPerPixel, palette,
                    colours);
  });
}
