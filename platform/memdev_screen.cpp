// The memory display device: rectangles, formats, pixel buffers, the fault plan, windows,
// screens and their registry, driver objects, palettes and clippers.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/memdev.h"

namespace kv {

// r is computed before *out is written, so out may alias a or b. An empty intersection stores a
// default rectangle and returns false.
bool devIntersect(DevRect* out, const DevRect& a, const DevRect& b) {
  DevRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  if (r.empty()) {
    *out = DevRect{};
    return false;
  }
  *out = r;
  return true;
}

// Appends up to four non-overlapping pieces: full-width bands above and below the cut, then side
// pieces limited to the overlap's rows. For example, r (0,0,10,10) cut by (2,3,5,6) gives
// (0,0,10,3), (0,6,10,10), (0,3,2,6) and (5,3,10,6). A rectangle the cut misses is appended whole.
void devSubtract(std::vector<DevRect>* out, const DevRect& r, const DevRect& cut) {
  DevRect overlap;
  if (!devIntersect(&overlap, r, cut)) {
    out->push_back(r);
    return;
  }
  if (overlap.top > r.top) out->push_back({r.left, r.top, r.right, overlap.top});
  if (overlap.bottom < r.bottom) out->push_back({r.left, overlap.bottom, r.right, r.bottom});
  if (overlap.left > r.left) out->push_back({r.left, overlap.top, overlap.left, overlap.bottom});
  if (overlap.right < r.right)
    out->push_back({overlap.right, overlap.top, r.right, overlap.bottom});
}

// 8 bits, and any depth not listed, get zero masks. rgb555 chooses between the two 16-bit layouts.
DevFormat devFormatOf(int bits, bool rgb555) {
  switch (bits) {
    case 8:
      return {8, 0, 0, 0};
    case 16:
      return rgb555 ? DevFormat{16, 0x7C00, 0x03E0, 0x001F} : DevFormat{16, 0xF800, 0x07E0, 0x001F};
    case 24:
      return {24, 0xFF0000, 0x00FF00, 0x0000FF};
    case 32:
      return {32, 0xFF0000, 0x00FF00, 0x0000FF};
    default:
      return {bits, 0, 0, 0};
  }
}

namespace {

// __builtin_clz is undefined for 0, so both callers return early on a zero mask.
int topBit(uint32_t m) { return 31 - __builtin_clz(m); }

// Puts the 8-bit channel at the top of the word, then shifts its top bit onto the mask's top bit
// and keeps only the mask's bits. For example, mask 0x7C00 has top bit 14, and 255<<24 >> 17 gives
// 0x7F80, which masked gives 0x7C00.
uint32_t packChannel(unsigned c, uint32_t mask) {
  if (mask == 0) return 0;
  uint32_t v = (c & 0xFFu) << 24;
  return (v >> (31 - topBit(mask))) & mask;
}

// The inverse of packChannel: masked bits move to the top and the top 8 bits are kept. Low bits
// stay zero, so a full 5-bit channel 0x7C00 unpacks to 248, not 255.
unsigned unpackChannel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  return ((pixel & mask) << (31 - topBit(mask))) >> 24;
}

}  // namespace

uint32_t devPack(const DevFormat& f, unsigned red, unsigned green, unsigned blue) {
  return packChannel(red, f.red) | packChannel(green, f.green) | packChannel(blue, f.blue);
}

void devUnpack(const DevFormat& f, uint32_t pixel, unsigned* red, unsigned* green,
               unsigned* blue) {
  *red = unpackChannel(pixel, f.red);
  *green = unpackChannel(pixel, f.green);
  *blue = unpackChannel(pixel, f.blue);
}

DevCaps devCapsFull() {
  DevCaps c;
  c.caps = DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_BLTSTRETCH;
  c.svbCaps = DDCAPS_BLT;
  // 64 MiB of video memory, which takeVideoMemory hands out.
  c.videoMemory = uint64_t{64} << 20;
  return c;
}

// Pixel buffers.

DevBuffer::DevBuffer(int32_t width, int32_t height, const DevFormat& format)
    : width_(width), height_(height), format_(format) {
  // Rows start on 64-byte boundaries, as a driver's would, and at least 64 bytes of padding
  // follow each row's pixels.
  int64_t rowBytes = int64_t{width} * format.bytes();
  // Worked example: 100 pixels at 3 bytes is 300 bytes, which rounds up to 320, plus 64 bytes of
  // padding gives a pitch of 384.
  pitch_ = static_cast<int32_t>((rowBytes + 63) / 64 * 64 + 64);
  // Guard blocks of kGuard bytes sit before the first row and after the last.
  size_ = 2 * kGuard + static_cast<size_t>(pitch_) * static_cast<size_t>(height);
  block_ = static_cast<uint8_t*>(std::aligned_alloc(64, size_));
  if (block_ == nullptr) throw std::bad_alloc();
  // The whole block first gets the guard byte, and then only each row's pixel bytes are cleared.
  // The padding keeps the guard byte, so guardsIntact can detect writes past a row or past the
  // buffer.
  std::memset(block_, kGuardByte, size_);
  pixels_ = block_ + kGuard;
  for (int32_t y = 0; y < height_; ++y) std::memset(row(y), 0, static_cast<size_t>(rowBytes));
}

DevBuffer::~DevBuffer() { std::free(block_); }

// Assembles the pixel's bytes little-endian. No bounds are checked, here or in setPixel.
uint32_t DevBuffer::pixel(int32_t x, int32_t y) const {
  const uint8_t* p = row(y) + static_cast<ptrdiff_t>(x) * format_.bytes();
  uint32_t v = 0;
  for (int i = format_.bytes() - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void DevBuffer::setPixel(int32_t x, int32_t y, uint32_t value) {
  uint8_t* p = at(x, y);
  for (int i = 0; i < format_.bytes(); ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Checks the leading and trailing guard blocks and the padding after each row.
bool DevBuffer::guardsIntact() const {
  auto all = [](const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (p[i] != kGuardByte) return false;
    return true;
  };
  if (!all(block_, kGuard) || !all(block_ + size_ - kGuard, kGuard)) return false;
  size_t rowBytes = static_cast<size_t>(width_) * static_cast<size_t>(format_.bytes());
  for (int32_t y = 0; y < height_; ++y)
    if (!all(row(y) + rowBytes, static_cast<size_t>(pitch_) - rowBytes)) return false;
  return true;
}

// Fault plan.

void DevFaultPlan::script(DevOp op, DevTarget target, std::vector<HResult> results,
                          bool repeatLast) {
  // An empty result list adds no script. Scripts keep their order, and fault uses the first one
  // that matches.
  if (results.empty()) return;
  scripts_.push_back({op, target, std::deque<HResult>(results.begin(), results.end()), repeatLast});
}

// Appends to the operation's queue. Each later gdiFault on that operation consumes one error.
void DevFaultPlan::failGdi(DevGdiOp op, std::vector<uint32_t> lastErrors) {
  auto& q = gdi_[static_cast<size_t>(op)];
  q.insert(q.end(), lastErrors.begin(), lastErrors.end());
}

// Counters and the scripted-answer total are left alone.
void DevFaultPlan::clear() {
  scripts_.clear();
  for (auto& q : gdi_) q.clear();
  naiveSelfCopy = false;
}

// Windows.

DevRect DevWindow::client() const {
  // Windows share the screen's recursive mutex, so their state is consistent with the mode read in
  // clipList.
  std::lock_guard<std::recursive_mutex> g(screen_->mu_);
  return client_;
}

void DevWindow::move(const DevRect& client) {
  std::lock_guard<std::recursive_mutex> g(screen_->mu_);
  client_ = client;
}

void DevWindow::setOccluders(std::vector<DevRect> occluders) {
  std::lock_guard<std::recursive_mutex> g(screen_->mu_);
  occluders_ = std::move(occluders);
}

std::vector<DevRect> DevWindow::clipList(const DevRect* area) const {
  std::lock_guard<std::recursive_mutex> g(screen_->mu_);
  DevMode m = screen_->mode_;
  DevRect r;
  // The client rectangle is first cut to the current mode's screen and then to the optional area.
  // Either cut leaving nothing gives an empty list.
  if (!devIntersect(&r, client_, DevRect{0, 0, m.width, m.height})) return {};
  if (area != nullptr && !devIntersect(&r, r, *area)) return {};
  std::vector<DevRect> pieces{r};
  // Each occluder is subtracted from every remaining piece, so the result is a set of
  // non-overlapping rectangles, possibly empty.
  for (const DevRect& occ : occluders_) {
    std::vector<DevRect> next;
    for (const DevRect& p : pieces) devSubtract(&next, p, occ);
    pieces = std::move(next);
  }
  return pieces;
}

// Screens.

const std::array<std::array<uint8_t, 4>, 256>& DevScreen::systemColours() {
  // Only the first ten and the last ten entries are set, and the 236 between them stay zero.
  static const std::array<std::array<uint8_t, 4>, 256> colours = [] {
    std::array<std::array<uint8_t, 4>, 256> c{};
    const uint8_t low[10][3] = {{0, 0, 0},     {128, 0, 0},     {0, 128, 0},    {128, 128, 0},
                                {0, 0, 128},   {128, 0, 128},   {0, 128, 128},  {192, 192, 192},
                                {192, 220, 192}, {166, 202, 240}};
    const uint8_t high[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                 {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                 {0, 255, 255},   {255, 255, 255}};
    for (int i = 0; i < 10; ++i) {
      c[static_cast<size_t>(i)] = {low[i][0], low[i][1], low[i][2], 0};
      c[static_cast<size_t>(246 + i)] = {high[i][0], high[i][1], high[i][2], 0};
    }
    return c;
  }();
  return colours;
}

DevScreen::DevScreen(const DevScreenSpec& spec)
    : mode_(spec.mode),
      desktop_(spec.mode),
      rgb555_(spec.rgb555),
      modes_(spec.modes),
      driver_(spec.driver),
      emulation_(spec.emulation) {
  // When the spec lists no modes, the list becomes the spec's mode plus 640x480 and 800x600 at 8,
  // 16, 24 and 32 bits, skipping duplicates.
  if (modes_.empty()) {
    modes_.push_back(spec.mode);
    for (DevMode size : {DevMode{640, 480, 0}, DevMode{800, 600, 0}})
      for (int bits : {8, 16, 24, 32}) {
        DevMode m{size.width, size.height, bits};
        if (std::find(modes_.begin(), modes_.end(), m) == modes_.end()) modes_.push_back(m);
      }
  }
  applyMode(spec.mode);
}

DevScreen::~DevScreen() = default;

std::shared_ptr<DevScreen> DevScreen::create(const DevScreenSpec& spec) {
  // Returned as a shared_ptr because getDC and createPalette call shared_from_this.
  return std::shared_ptr<DevScreen>(new DevScreen(spec));
}

// Each mode gets a fresh, blank frame buffer and a reset physical palette. DCs already holding the
// old buffer keep drawing into it.
void DevScreen::applyMode(const DevMode& mode) {
  mode_ = mode;
  frame_ = std::make_shared<DevBuffer>(mode.width, mode.height, devFormatOf(mode.bits, rgb555_));
  physical_ = systemColours();
}

DevMode DevScreen::mode() const {
  std::lock_guard<std::recursive_mutex> g(mu_);
  return mode_;
}

DevFormat DevScreen::format() const {
  std::lock_guard<std::recursive_mutex> g(mu_);
  return devFormatOf(mode_.bits, rgb555_);
}

HResult DevScreen::setMode(const DevMode& mode) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  // The current mode returns at once, without losing any surfaces.
  if (mode == mode_) return DD_OK;
  if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end()) return DDERR_INVALIDMODE;
  applyMode(mode);
  // After a real switch, primary and video-memory surfaces are lost.
  loseSurfaces();
  return DD_OK;
}

void DevScreen::loseSurfaces() {
  std::lock_guard<std::recursive_mutex> g(mu_);
  for (DevSurface* s : surfaces_)
    if (s->isPrimary() || s->inVideoMemory()) s->lose();
}

size_t DevScreen::liveSurfaces() const {
  std::lock_guard<std::recursive_mutex> g(mu_);
  return surfaces_.size();
}

std::shared_ptr<DevBuffer> DevScreen::frameBuffer() const {
  std::lock_guard<std::recursive_mutex> g(mu_);
  return frame_;
}

std::array<std::array<uint8_t, 4>, 256> DevScreen::physicalPalette() const {
  std::lock_guard<std::recursive_mutex> g(mu_);
  return physical_;
}

DevWindow* DevScreen::createWindow(const DevRect& client) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  windows_.push_back(std::unique_ptr<DevWindow>(new DevWindow(this, client)));
  return windows_.back().get();
}

void DevScreen::destroyWindow(DevWindow* window) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  // Destroying the window also frees it, so pointers held by clippers are left dangling.
  std::erase_if(windows_, [&](const std::unique_ptr<DevWindow>& w) { return w.get() == window; });
}

uint64_t DevScreen::calls(DevOp op) const {
  std::lock_guard<std::recursive_mutex> g(mu_);
  return calls_[static_cast<size_t>(op)];
}

uint64_t DevScreen::scriptedAnswers() const {
  std::lock_guard<std::recursive_mutex> g(mu_);
  return scripted_;
}

DevClock DevScreen::clock() const {
  std::lock_guard<std::recursive_mutex> g(mu_);
  return clock_;
}

void DevScreen::sleep(uint32_t ms) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  ++clock_.sleeps;
  clock_.sleptMs += ms;
}

std::vector<DevPresent> DevScreen::presentLog() const {
  std::lock_guard<std::recursive_mutex> g(mu_);
  return log_;
}

void DevScreen::clearPresentLog() {
  std::lock_guard<std::recursive_mutex> g(mu_);
  log_.clear();
}

void DevScreen::setSink(DevSink sink) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  sink_ = std::move(sink);
}

// scripted_ and the fault plan are not reset.
void DevScreen::resetCounters() {
  std::lock_guard<std::recursive_mutex> g(mu_);
  std::fill(std::begin(calls_), std::end(calls_), 0);
  clock_ = DevClock{};
  log_.clear();
}

// The sink is copied under the lock and called after release, so a setSink during the call does
// not affect that call.
void DevScreen::logPresent(const DevPresent& present) {
  DevSink sink;
  {
    std::lock_guard<std::recursive_mutex> g(mu_);
    log_.push_back(present);
    sink = sink_;
  }
  if (sink) sink(present);
}

namespace {

bool targetMatches(const DevTarget& t, const DevSurface* s, uint32_t caps) {
  switch (t.kind) {
    case DevTarget::Any:
      return true;
    case DevTarget::Primary:
      return (caps & DDSCAPS_PRIMARYSURFACE) != 0;
    case DevTarget::BackBuffer:
      return (caps & DDSCAPS_BACKBUFFER) != 0;
    case DevTarget::Offscreen:
      // Offscreen means neither primary nor back buffer.
      return (caps & (DDSCAPS_PRIMARYSURFACE | DDSCAPS_BACKBUFFER)) == 0;
    case DevTarget::Id:
      return s != nullptr && s->id() == t.id;
  }
  return false;
}

}  // namespace

// Counts every call, scripted or not. The first script matching both op and target answers it, and
// with no match the answer is DD_OK.
HResult DevScreen::fault(DevOp op, const DevSurface* surface) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  ++calls_[static_cast<size_t>(op)];
  uint32_t caps = surface != nullptr ? surface->caps() : 0;
  for (auto& s : plan_.scripts_) {
    if (s.op != op || s.results.empty() || !targetMatches(s.target, surface, caps)) continue;
    HResult r = s.results.front();
    // With repeatLast the final result is never popped, so results {A, B} give A, then B, then B
    // for every later call.
    if (!(s.repeatLast && s.results.size() == 1)) s.results.pop_front();
    ++scripted_;
    return r;
  }
  return DD_OK;
}

// Pops one queued error, sets it as this thread's last error, and returns true. An empty queue
// means no fault.
bool DevScreen::gdiFault(DevGdiOp op) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  auto& q = plan_.gdi_[static_cast<size_t>(op)];
  if (q.empty()) return false;
  ++scripted_;
  devSetLastError(q.front());
  q.pop_front();
  return true;
}

bool DevScreen::naiveSelfCopy() const {
  std::lock_guard<std::recursive_mutex> g(mu_);
  return plan_.naiveSelfCopy;
}

void DevScreen::registerSurface(DevSurface* s) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  surfaces_.push_back(s);
}

void DevScreen::unregisterSurface(DevSurface* s) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  std::erase(surfaces_, s);
}

bool DevScreen::takeVideoMemory(uint64_t bytes) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  // Compared against the remaining memory rather than videoUsed_ + bytes, so a huge request cannot
  // overflow. videoUsed_ never exceeds the total, because it grows only when the request fits.
  if (bytes > driver_.videoMemory - videoUsed_) return false;
  videoUsed_ += bytes;
  return true;
}

void DevScreen::giveVideoMemory(uint64_t bytes) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  // Clamped, so giving back more than was taken stops at zero.
  videoUsed_ -= std::min(bytes, videoUsed_);
}

DevDraw* DevScreen::exclusiveOwner() const {
  std::lock_guard<std::recursive_mutex> g(mu_);
  return exclusive_;
}

void DevScreen::setExclusiveOwner(DevDraw* owner) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  exclusive_ = owner;
  // Only the 20 fixed entries are restored. The middle 236 keep what was last realized.
  if (owner == nullptr)  // the system colours come back with shared access
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255})
      physical_[static_cast<size_t>(i)] = systemColours()[static_cast<size_t>(i)];
}

// Has effect only in 8-bit mode. An exclusive owner writes all 256 entries, and otherwise entries
// 10 to 245 are written so the fixed system entries stay. The fourth byte is always stored as 0.
void DevScreen::realize(const DevPalette& palette) {
  std::lock_guard<std::recursive_mutex> g(mu_);
  if (mode_.bits != 8) return;
  bool all = exclusive_ != nullptr;
  for (int i = all ? 0 : 10; i < (all ? 256 : 246); ++i) {
    const auto& e = palette.entries()[static_cast<size_t>(i)];
    physical_[static_cast<size_t>(i)] = {e[0], e[1], e[2], 0};
  }
}

int DevScreen::systemPaletteEntries(int first, int count, PalEntry* out) const {
  std::lock_guard<std::recursive_mutex> g(mu_);
  // Above 8 bits nothing is copied and 0 is returned. out must hold at least count entries.
  if (mode_.bits > 8 || first < 0 || count <= 0 || first >= 256) return 0;
  // Copies only up to entry 255. For example, first 250 and count 10 copy 6 entries.
  count = std::min(count, 256 - first);
  for (int i = 0; i < count; ++i)
    std::memcpy(out[i], physical_[static_cast<size_t>(first + i)].data(), 4);
  return count;
}

// The DC targets the current frame buffer, and after a mode change it keeps the old one.
std::unique_ptr<DevDC> DevScreen::getDC() { return std::make_unique<DevDC>(shared_from_this(), frameBuffer()); }

// Registry.

namespace {

struct Registry {
  std::mutex mu;
  // Screens keyed by guid, searched linearly by devCreateDraw.
  std::vector<std::pair<DevGuid, std::shared_ptr<DevScreen>>> screens;
  std::shared_ptr<DevScreen> fallback;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void devRegisterScreen(const DevGuid& guid, std::shared_ptr<DevScreen> screen) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.mu);
  // Registering a guid again replaces the earlier screen.
  std::erase_if(r.screens, [&](const auto& e) { return e.first == guid; });
  r.screens.emplace_back(guid, std::move(screen));
}

void devUnregisterScreen(const DevGuid& guid) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.mu);
  std::erase_if(r.screens, [&](const auto& e) { return e.first == guid; });
}

void devSetDefaultScreen(std::shared_ptr<DevScreen> screen) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.mu);
  r.fallback = std::move(screen);
}

// Created on first use at 1024x768 and 32 bits if no default was set.
std::shared_ptr<DevScreen> devDefaultScreen() {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.mu);
  if (!r.fallback) {
    DevScreenSpec spec;
    spec.mode = {1024, 768, 32};
    r.fallback = DevScreen::create(spec);
  }
  return r.fallback;
}

// A null guid uses the default screen. An unknown guid returns DDERR_INVALIDDIRECTDRAWGUID with
// out left empty.
HResult devCreateDraw(const DevGuid* guid, std::shared_ptr<DevDraw>* out) {
  out->reset();
  std::shared_ptr<DevScreen> screen;
  if (guid == nullptr) {
    screen = devDefaultScreen();
  } else {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.mu);
    for (const auto& e : r.screens)
      if (e.first == *guid) screen = e.second;
  }
  if (!screen) return DDERR_INVALIDDIRECTDRAWGUID;
  out->reset(new DevDraw(std::move(screen)));
  return DD_OK;
}

// Driver objects.

DevDraw::~DevDraw() {
  // Destroying the exclusive owner releases the screen and restores its fixed system colours.
  if (screen_->exclusiveOwner() == this) screen_->setExclusiveOwner(nullptr);
}

HResult DevDraw::setCooperativeLevel(DevWindow* window, uint32_t level) {
  if (HResult r = screen_->fault(DevOp::Cooperative, nullptr); r != DD_OK) return r;
  bool full = (level & COOP_FULLSCREEN) != 0, exclusive = (level & COOP_EXCLUSIVE) != 0,
       normal = (level & COOP_NORMAL) != 0;
  // Fullscreen and exclusive must come together, with normal exactly when they are absent. For
  // example, FULLSCREEN|EXCLUSIVE and NORMAL pass, while NORMAL|EXCLUSIVE and FULLSCREEN|NORMAL
  // fail.
  if (full != exclusive || full == normal) return DDERR_INVALIDPARAMS;
  if (full) {
    if (window == nullptr) return DDERR_INVALIDPARAMS;
    DevDraw* owner = screen_->exclusiveOwner();
    // Another object already holds exclusive access, so this request is refused.
    if (owner != nullptr && owner != this) return DDERR_EXCLUSIVEMODEALREADYSET;
    screen_->setExclusiveOwner(this);
  } else if (screen_->exclusiveOwner() == this) {
    screen_->setExclusiveOwner(nullptr);
  }
  level_ = level;
  return DD_OK;
}

HResult DevDraw::enumDisplayModes(const std::function<void(const DevMode&)>& each) {
  for (const DevMode& m : screen_->modes()) each(m);
  return DD_OK;
}

HResult DevDraw::setDisplayMode(int32_t width, int32_t height, int bits) {
  if (HResult r = screen_->fault(DevOp::DisplayMode, nullptr); r != DD_OK) return r;
  DevDraw* owner = screen_->exclusiveOwner();
  // A mode change is refused while another object holds exclusive access.
  if (owner != nullptr && owner != this) return DDERR_NOEXCLUSIVEMODE;
  HResult r = screen_->setMode({width, height, bits});
  // changedMode_ is set only when the switch succeeds, including the no-op case of the same mode.
  if (r == DD_OK) changedMode_ = true;
  return r;
}

HResult DevDraw::restoreDisplayMode() {
  DevDraw* owner = screen_->exclusiveOwner();
  if (owner != nullptr && owner != this) return DDERR_NOEXCLUSIVEMODE;
  changedMode_ = false;
  // No fault is consulted here.
  return screen_->setMode(screen_->desktopMode());
}

HResult DevDraw::getCaps(DevCaps* driver, DevCaps* emulation) {
  if (driver != nullptr) *driver = screen_->driverCaps();
  if (emulation != nullptr) *emulation = screen_->emulationCaps();
  return DD_OK;
}

HResult DevDraw::createPalette(uint32_t flags, const PalEntry* entries,
                               std::shared_ptr<DevPalette>* out) {
  out->reset();
  // Requires DDPCAPS_8BIT and always reads exactly 256 entries.
  if ((flags & DDPCAPS_8BIT) == 0 || entries == nullptr) return DDERR_INVALIDPARAMS;
  std::shared_ptr<DevPalette> p(new DevPalette(screen_));
  for (size_t i = 0; i < 256; ++i) std::memcpy(p->entries_[i].data(), entries[i], 4);
  *out = std::move(p);
  return DD_OK;
}

HResult DevDraw::createClipper(std::shared_ptr<DevClipper>* out) {
  out->reset(new DevClipper(screen_));
  return DD_OK;
}

HResult DevDraw::waitForVerticalBlank(uint32_t flags) {
  (void)flags;
  if (HResult r = screen_->fault(DevOp::WaitVBlank, nullptr); r != DD_OK) return r;
  std::lock_guard<std::recursive_mutex> g(screen_->mu_);
  // Only counts the wait in the clock, and no time passes.
  ++screen_->clock_.vblankWaits;
  return DD_OK;
}

// Palettes and clippers.

HResult DevPalette::setEntries(uint32_t flags, int first, int count, const PalEntry* entries) {
  (void)flags;
  if (HResult r = screen_->fault(DevOp::PaletteSet, nullptr); r != DD_OK) return r;
  // Writing first > 256 - count avoids overflow in first + count. For example, first 250 and count
  // 10 are rejected.
  if (first < 0 || count < 0 || first > 256 - count || (count > 0 && entries == nullptr))
    return DDERR_INVALIDPARAMS;
  for (int i = 0; i < count; ++i)
    std::memcpy(entries_[static_cast<size_t>(first + i)].data(), entries[i], 4);
  // A palette attached to a primary surface pushes its new entries into the screen's physical
  // palette.
  if (onPrimary_ > 0) screen_->realize(*this);
  return DD_OK;
}

HResult DevPalette::getEntries(uint32_t flags, int first, int count, PalEntry* out) const {
  (void)flags;
  if (HResult r = screen_->fault(DevOp::PaletteGet, nullptr); r != DD_OK) return r;
  if (first < 0 || count < 0 || first > 256 - count || (count > 0 && out == nullptr))
    return DDERR_INVALIDPARAMS;
  for (int i = 0; i < count; ++i)
    std::memcpy(out[i], entries_[static_cast<size_t>(first + i)].data(), 4);
  return DD_OK;
}

HResult DevClipper::setWindow(DevWindow* window) {
  window_ = window;
  return DD_OK;
}

HResult DevClipper::getClipList(const DevRect* area, std::vector<DevRect>* out) {
  // out is cleared before the fault check, so every failure leaves it empty.
  out->clear();
  if (HResult r = screen_->fault(DevOp::ClipList, nullptr); r != DD_OK) return r;
  // A clipper with no window has no clip list.
  if (window_ == nullptr) return DDERR_NOCLIPLIST;
  *out = window_->clipList(area);
  return DD_OK;
}

}  // namespace kv
