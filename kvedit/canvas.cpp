#include "kvedit/canvas.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/rawbmp.h>

#include <algorithm>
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
  picture_.Create(width, height, true);
  shown_ = wxBitmap(picture_);
  pending_.clear();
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

void CDisplayCanvas::Take(const kv::DevRect& rect) {
  if (!screen_) return;
  kv::DevRect cut;
  if (!kv::devIntersect(&cut, rect, {0, 0, picture_.GetWidth(), picture_.GetHeight()})) return;
  pending_.push_back(cut);
  if (!painting_) RefreshRect(wxRect(cut.left, cut.top, cut.width(), cut.height()), false);
}

void CDisplayCanvas::TakeAll() {
  if (!screen_) return;
  Take({0, 0, picture_.GetWidth(), picture_.GetHeight()});
}

const wxImage& CDisplayCanvas::Picture() {
  convertPending();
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

}  // namespace

void CDisplayCanvas::copyToShown(const kv::DevRect& r) {
  const int right = std::min(r.right, shown_.GetWidth());
  const int bottom = std::min(r.bottom, shown_.GetHeight());
  if (r.left < 0 || r.top < 0 || right <= r.left || bottom <= r.top) return;
  wxNativePixelData data(shown_);
  if (!data) return;
  wxNativePixelData::Iterator it(data);
  it.MoveTo(data, r.left, r.top);
  unsigned char* out = &it.Red();
  const unsigned char* in = picture_.GetData();
  const size_t width = static_cast<size_t>(picture_.GetWidth());
  for (int y = r.top; y < bottom; ++y, out += data.GetRowStride())
    std::memcpy(out, in + (static_cast<size_t>(y) * width + r.left) * 3,
                static_cast<size_t>(right - r.left) * 3);
}

void CDisplayCanvas::convertRect(const kv::DevRect& r) {
  std::shared_ptr<kv::DevBuffer> frame = screen_->frameBuffer();
  const kv::DevFormat format = frame->format();
  const auto physical = screen_->physicalPalette();
  unsigned char* rgb = picture_.GetData();
  const int width = picture_.GetWidth();
  // The screens the canvas makes hold 32-bit pixels of blue, green and red bytes: those rows are
  // repacked whole.
  const bool xrgb = format.bytes() == 4 && format.red == 0xFF0000 && format.green == 0xFF00 &&
                    format.blue == 0xFF;
  const int right = std::min(r.right, frame->width());
  for (int y = r.top; y < r.bottom && y < frame->height(); ++y) {
    unsigned char* out = rgb + (static_cast<size_t>(y) * width + r.left) * 3;
    if (xrgb) {
      if (right > r.left)
        convertRow(frame->row(y) + static_cast<size_t>(r.left) * 4, out, right - r.left);
      continue;
    }
    for (int x = r.left; x < right; ++x, out += 3) {
      const uint32_t pixel = frame->pixel(x, y);
      unsigned red, green, blue;
      if (format.indexed()) {
        red = physical[pixel & 0xFF][0];
        green = physical[pixel & 0xFF][1];
        blue = physical[pixel & 0xFF][2];
      } else {
        kv::devUnpack(format, pixel, &red, &green, &blue);
      }
      out[0] = static_cast<unsigned char>(red);
      out[1] = static_cast<unsigned char>(green);
      out[2] = static_cast<unsigned char>(blue);
    }
  }
  copyToShown(r);
}

void CDisplayCanvas::convertPending(const kv::DevRect* within) {
  if (pending_.empty() || !screen_) return;
  if (within == nullptr) {
    for (const kv::DevRect& r : pending_) convertRect(r);
    pending_.clear();
    return;
  }
  // The screen is larger than the window: what lies outside the window is converted when it
  // comes into view, and the parts of a rectangle around the window stay pending.
  std::vector<kv::DevRect> outside;
  for (const kv::DevRect& r : pending_) {
    kv::DevRect in;
    if (!kv::devIntersect(&in, r, *within)) {
      outside.push_back(r);
      continue;
    }
    convertRect(in);
    if (r.top < in.top) outside.push_back({r.left, r.top, r.right, in.top});
    if (in.bottom < r.bottom) outside.push_back({r.left, in.bottom, r.right, r.bottom});
    if (r.left < in.left) outside.push_back({r.left, in.top, in.left, in.bottom});
    if (in.right < r.right) outside.push_back({in.right, in.top, r.right, in.bottom});
  }
  pending_ = std::move(outside);
}

void CDisplayCanvas::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  painting_ = true;
  BeforePaint();
  painting_ = false;
  const wxSize client = GetClientSize();
  if (!picture_.IsOk() || client.x > picture_.GetWidth() || client.y > picture_.GetHeight()) {
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
  }
  if (!picture_.IsOk()) return;
  // Only what the window shows is converted, and only what this paint repaints becomes a
  // toolkit bitmap.
  const kv::DevRect view{0, 0, std::min(client.x, picture_.GetWidth()),
                         std::min(client.y, picture_.GetHeight())};
  convertPending(&view);
  // The shown bitmap keeps what was converted; the paint's clip limits the drawing to what it
  // repaints, so no part of the picture is copied for it.
  if (shown_.IsOk()) dc.DrawBitmap(shown_, 0, 0);
  AfterPaint();
}
