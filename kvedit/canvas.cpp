#include "kvedit/canvas.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#ifdef __WXGTK3__
#include <cairo.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>

#include "lib/exc/exc.h"
#include "platform/bytes.h"

CDisplayCanvas::CDisplayCanvas(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                               const wxSize& size, long style)
    : wxWindow(parent, id, pos, size, style | wxFULL_REPAINT_ON_RESIZE) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CDisplayCanvas::onPaint, this);
}

CDisplayCanvas::~CDisplayCanvas() {
  if (screen_) screen_->setSink(nullptr);
}

bool CDisplayCanvas::MakeScreen(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (screen_) screen_->setSink(nullptr);
  kv::DevScreenSpec spec;
  spec.mode = {width, height, 32};
  spec.modes = {spec.mode};
  screen_ = kv::DevScreen::create(spec);
  window_ = screen_->createWindow({0, 0, width, height});
  screen_->setSink([this](const kv::DevPresent& p) {
    if (p.kind == kv::DevPresent::Flip) TakeAll();
    else Take(p.rect);
  });
  // The next paint and the next Picture() take the new screen whole.
  shown_ = wxBitmap();
  picture_ = wxImage();
  pending_.clear();
  picturePending_.clear();
  Refresh(false);
  return true;
}

DdDisplayPtr CDisplayCanvas::MakeDisplay(const PalEntry* palette, int count, int* code) {
  if (!screen_) {
    if (code) *code = ERR_PARAM;
    return nullptr;
  }
  const kv::DevMode mode = screen_->mode();
  DdDisplay* d = nullptr;
  int r = excGuardQuiet([&] {
    // The screen is the default one while the display is made: that is where its palettes keep
    // the system colours from.
    std::shared_ptr<kv::DevScreen> before = kv::devDefaultScreen();
    kv::devSetDefaultScreen(screen_);
    int made = ddInit(&d, window_, DDSCL_NORMAL, 0, 0, 8, mode.width, mode.height, palette, 0,
                      count);
    kv::devSetDefaultScreen(before);
    return made;
  });
  if (code) *code = r;
  return DdDisplayPtr(r == 0 ? d : nullptr);
}

void CDisplayCanvas::note(std::vector<kv::DevRect>& list, const kv::DevRect& r) {
  // Past this many the list is one rectangle around them all: converting a little more beats
  // walking a list that grows while the window is not painted.
  constexpr size_t kMostRects = 64;
  if (list.size() < kMostRects) {
    list.push_back(r);
    return;
  }
  kv::DevRect around = r;
  for (const kv::DevRect& e : list) {
    around.left = std::min(around.left, e.left);
    around.top = std::min(around.top, e.top);
    around.right = std::max(around.right, e.right);
    around.bottom = std::max(around.bottom, e.bottom);
  }
  list.assign(1, around);
}

void CDisplayCanvas::Take(const kv::DevRect& rect) {
  if (!screen_) return;
  const kv::DevMode mode = screen_->mode();
  kv::DevRect cut;
  if (!kv::devIntersect(&cut, rect, {0, 0, mode.width, mode.height})) return;
  note(pending_, cut);
  if (picture_.IsOk()) note(picturePending_, cut);
  if (!painting_) RefreshRect(wxRect(cut.left, cut.top, cut.width(), cut.height()), false);
}

void CDisplayCanvas::TakeAll() {
  if (!screen_) return;
  const kv::DevMode mode = screen_->mode();
  Take({0, 0, mode.width, mode.height});
}

const wxImage& CDisplayCanvas::Picture() {
  if (!screen_) return picture_;
  const kv::DevMode mode = screen_->mode();
  const size_t stride = static_cast<size_t>(mode.width) * 3;
  if (!picture_.IsOk()) {
    picture_.Create(mode.width, mode.height, false);
    convertRect({0, 0, mode.width, mode.height}, picture_.GetData(), stride);
    picturePending_.clear();
  }
  for (const kv::DevRect& r : picturePending_)
    convertRect(r, picture_.GetData() + static_cast<size_t>(r.top) * stride +
                       static_cast<size_t>(r.left) * 3,
                stride);
  picturePending_.clear();
  return picture_;
}

namespace {

// A row of 32-bit pixels (blue, green, red, unused in memory) into red, green, blue bytes; four
// pixels at a time as two stores.
void convertRow(const unsigned char* in, unsigned char* out, int count) {
  auto rgb = [](const unsigned char* p) -> uint64_t {
    return uint64_t{p[2]} | (uint64_t{p[1]} << 8) | (uint64_t{p[0]} << 16);
  };
  int i = 0;
  for (; i + 4 <= count; i += 4, in += 16, out += 12) {
    const uint64_t v0 = rgb(in), v1 = rgb(in + 4), v2 = rgb(in + 8), v3 = rgb(in + 12);
    kv::putU64(out, v0 | (v1 << 24) | (v2 << 48));
    kv::putU32(out + 8, static_cast<uint32_t>((v2 >> 16) | (v3 << 8)));
  }
  for (; i < count; ++i, in += 4, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

// The pixels of the screens the canvas makes: 32 bits, red, green and blue in the low three bytes.
bool isXrgb(const kv::DevFormat& format) {
  return format.bytes() == 4 && format.red == 0xFF0000 && format.green == 0xFF00 &&
         format.blue == 0xFF;
}

// A screen pixel's red, green and blue: through the physical palette for an indexed screen.
template <class Palette>
void pixelRgb(const kv::DevFormat& format, const Palette& physical, uint32_t pixel,
              unsigned* red, unsigned* green, unsigned* blue) {
  if (format.indexed()) {
    *red = physical[pixel & 0xFF][0];
    *green = physical[pixel & 0xFF][1];
    *blue = physical[pixel & 0xFF][2];
  } else {
    kv::devUnpack(format, pixel, red, green, blue);
  }
}

}  // namespace

void CDisplayCanvas::convertRect(const kv::DevRect& r, unsigned char* rgb, size_t stride) const {
  std::shared_ptr<kv::DevBuffer> frame = screen_->frameBuffer();
  const kv::DevFormat format = frame->format();
  const auto physical = screen_->physicalPalette();
  // The screens the canvas makes hold 32-bit pixels of blue, green and red bytes: those rows are
  // repacked whole.
  const bool xrgb = isXrgb(format);
  const int right = std::min(r.right, frame->width());
  for (int y = r.top; y < r.bottom && y < frame->height(); ++y, rgb += stride) {
    unsigned char* out = rgb;
    if (xrgb) {
      if (right > r.left)
        convertRow(frame->row(y) + static_cast<size_t>(r.left) * 4, out, right - r.left);
      continue;
    }
    for (int x = r.left; x < right; ++x, out += 3) {
      unsigned red, green, blue;
      pixelRgb(format, physical, frame->pixel(x, y), &red, &green, &blue);
      out[0] = static_cast<unsigned char>(red);
      out[1] = static_cast<unsigned char>(green);
      out[2] = static_cast<unsigned char>(blue);
    }
  }
}

#ifdef __WXGTK3__
namespace {

struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

}  // namespace

bool CDisplayCanvas::writeShown(const kv::DevRect& view) {
  std::unique_ptr<cairo_t, CairoDestroy> cr(shown_.CairoCreate());
  cairo_surface_t* surface = cr ? cairo_get_target(cr.get()) : nullptr;
  if (surface == nullptr || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24 ||
      cairo_image_surface_get_width(surface) < view.width() ||
      cairo_image_surface_get_height(surface) < view.height())
    return false;
  std::shared_ptr<kv::DevBuffer> frame = screen_->frameBuffer();
  const kv::DevFormat format = frame->format();
  const auto physical = screen_->physicalPalette();
  // The canvas's screens hold the surface's own pixels (blue, green, red, unused in memory on
  // this little-endian machine): their rows are copied as they are.
  const bool same = std::endian::native == std::endian::little && isXrgb(format);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
  for (const kv::DevRect& r : pending_) {
    // What lies outside the window is taken when the window grows: then all of it is made anew.
    kv::DevRect in;
    if (!kv::devIntersect(&in, r, view) ||
        !kv::devIntersect(&in, in, {0, 0, frame->width(), frame->height()}))
      continue;
    for (int y = in.top; y < in.bottom; ++y) {
      auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride) + in.left;
      if (same) {
        std::memcpy(out, frame->row(y) + static_cast<size_t>(in.left) * 4,
                    static_cast<size_t>(in.width()) * 4);
        continue;
      }
      for (int x = in.left; x < in.right; ++x) {
        unsigned red, green, blue;
        pixelRgb(format, physical, frame->pixel(x, y), &red, &green, &blue);
        *out++ = (red << 16) | (green << 8) | blue;
      }
    }
    cairo_surface_mark_dirty_rectangle(surface, in.left, in.top, in.width(), in.height());
  }
  return true;
}
#else
bool CDisplayCanvas::writeShown(const kv::DevRect&) { return false; }
#endif

void CDisplayCanvas::updateShown(const kv::DevRect& view) {
  if (!shown_.IsOk() || shown_.GetWidth() != view.width() || shown_.GetHeight() != view.height()) {
    // A new size: the whole window is converted once, whatever was pending.
    shown_ = wxBitmap(view.width(), view.height(), 24);
    pending_.assign(1, view);
  }
  if (pending_.empty()) return;
  // The changed rectangles go straight into the bitmap's drawing surface where the toolkit lets
  // us at it; else each passes through an image and a bitmap of its own and is drawn there.
  if (!writeShown(view)) {
    wxMemoryDC memory(shown_);
    for (const kv::DevRect& r : pending_) {
      kv::DevRect in;
      if (!kv::devIntersect(&in, r, view)) continue;
      wxImage part(in.width(), in.height(), false);
      convertRect(in, part.GetData(), static_cast<size_t>(in.width()) * 3);
      memory.DrawBitmap(wxBitmap(part), in.left, in.top, false);
    }
    memory.SelectObject(wxNullBitmap);
  }
  pending_.clear();
}

void CDisplayCanvas::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  painting_ = true;
  BeforePaint();
  painting_ = false;
  const wxSize client = GetClientSize();
  const kv::DevMode mode = screen_ ? screen_->mode() : kv::DevMode{};
  if (!screen_ || client.x > mode.width || client.y > mode.height) {
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
  }
  if (!screen_) return;
  // Only what the window shows is converted, and only what changed since the last paint.
  const kv::DevRect view{0, 0, std::min(client.x, mode.width), std::min(client.y, mode.height)};
  if (view.width() > 0 && view.height() > 0) {
    updateShown(view);
    // The paint's clip limits the drawing to what it repaints.
    dc.DrawBitmap(shown_, 0, 0);
  }
  AfterPaint();
}
