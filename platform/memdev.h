// A display device in memory: screens, windows, surfaces, palettes and device contexts that
// behave like a small graphics driver, headless and deterministic. The display library draws
// through it; the editor shows a screen's pixels in its windows through the present sink, and
// tests script its answers through the fault plan.
//
// Objects:
// - DevScreen: a screen mode (size, 8-bit paletted, 16-bit 5-6-5 or 5-5-5, 24 or 32 bits), the
//   modes it offers, a driver capability profile, the physical palette (8-bit screens keep 20
//   system colours), the frame buffer, its windows, the fault plan, the clock and the present log.
//   Screens are found by a 16-byte driver GUID (a null GUID means the default screen).
// - DevWindow: a client rectangle on the screen with other windows' rectangles lying over it; its
//   clip list is what of a rectangle is visible.
// - DevDraw: the driver object of one client (cooperative level, display mode, capabilities,
//   surface, palette and clipper creation, vertical-blank waits).
// - DevSurface: the primary surface (the frame buffer), a flip chain's back buffer, or an
//   off-screen surface in "video" or "system" memory. Rows are padded and the pixels lie between
//   guard bytes; `guardsIntact` tells whether anything wrote outside them. Blits (fills, XOR
//   fills, copies, colour keys, stretching), flips, locks, lost surfaces, device contexts.
// - DevPalette, DevClipper: the driver's palette and the window clipper.
// - DevDC, DevBitmap, DevGdiPalette, DevRegion: memory device contexts and their objects
//   (palette, viewport origin, clip region, SetDIBitsToDevice, BitBlt, GetDIBits, nearest index).
//
// Results are HRESULT-style codes (DD_OK or a DDERR_ value). Rectangles are {left, top, right,
// bottom}; a rectangle that is empty or reaches outside its surface is refused with
// DDERR_INVALIDRECT, never clipped silently (only a clipper clips). Nothing here knows of games.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kv {

using HResult = int32_t;
constexpr HResult devResult(uint32_t v) { return static_cast<HResult>(v); }
constexpr HResult devDdResult(uint32_t code) { return devResult(0x88760000u | code); }

constexpr HResult DD_OK = 0;
constexpr HResult DDERR_GENERIC = devResult(0x80004005);
constexpr HResult DDERR_UNSUPPORTED = devResult(0x80004001);
constexpr HResult E_NOTIMPL = devResult(0x80004001);
constexpr HResult DDERR_INVALIDPARAMS = devResult(0x80070057);
constexpr HResult DDERR_OUTOFMEMORY = devResult(0x8007000E);
constexpr HResult DDERR_INVALIDCAPS = devDdResult(100);
constexpr HResult DDERR_INVALIDMODE = devDdResult(120);
constexpr HResult DDERR_INVALIDOBJECT = devDdResult(130);
constexpr HResult DDERR_INVALIDPIXELFORMAT = devDdResult(145);
constexpr HResult DDERR_INVALIDRECT = devDdResult(150);
constexpr HResult DDERR_LOCKEDSURFACES = devDdResult(160);
constexpr HResult DDERR_NOCLIPLIST = devDdResult(205);
constexpr HResult DDERR_NOEXCLUSIVEMODE = devDdResult(225);
constexpr HResult DDERR_NOTFOUND = devDdResult(255);
constexpr HResult DDERR_OUTOFVIDEOMEMORY = devDdResult(380);
constexpr HResult DDERR_SURFACEBUSY = devDdResult(430);
constexpr HResult DDERR_SURFACELOST = devDdResult(450);
constexpr HResult DDERR_WASSTILLDRAWING = devDdResult(540);
constexpr HResult DDERR_INVALIDDIRECTDRAWGUID = devDdResult(561);
constexpr HResult DDERR_NOPALETTEATTACHED = devDdResult(572);
constexpr HResult DDERR_EXCLUSIVEMODEALREADYSET = devDdResult(581);
constexpr HResult DDERR_NOTFLIPPABLE = devDdResult(582);
constexpr HResult DDERR_NOTLOCKED = devDdResult(584);
constexpr HResult DDERR_WRONGMODE = devDdResult(587);
constexpr HResult DDERR_NOTPALETTIZED = devDdResult(589);
constexpr HResult DDERR_DCALREADYCREATED = devDdResult(620);

// Cooperative levels.
constexpr uint32_t COOP_FULLSCREEN = 0x1;
constexpr uint32_t COOP_NORMAL = 0x8;
constexpr uint32_t COOP_EXCLUSIVE = 0x10;

// Surface caps.
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_FLIP = 0x10;
constexpr uint32_t DDSCAPS_FRONTBUFFER = 0x20;
constexpr uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr uint32_t DDSCAPS_OVERLAY = 0x80;
constexpr uint32_t DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr uint32_t DDSCAPS_ZBUFFER = 0x20000;

// Driver caps (DevCaps::caps, ::svbCaps and ::caps2).
constexpr uint32_t DDCAPS_ALIGNBOUNDARYDEST = 0x2;
constexpr uint32_t DDCAPS_ALIGNSIZEDEST = 0x4;
constexpr uint32_t DDCAPS_ALIGNBOUNDARYSRC = 0x8;
constexpr uint32_t DDCAPS_ALIGNSIZESRC = 0x10;
constexpr uint32_t DDCAPS_BLT = 0x40;
constexpr uint32_t DDCAPS_BLTSTRETCH = 0x200;
constexpr uint32_t DDCAPS_OVERLAY = 0x800;
constexpr uint32_t DDCAPS_OVERLAYSTRETCH = 0x4000;
constexpr uint32_t DDCAPS_BLTCOLORFILL = 0x4000000;
constexpr uint32_t DDCAPS2_PRIMARYGAMMA = 0x20000;

// Blits, flips, locks, colour keys, palettes, vertical blanks.
constexpr uint32_t DDBLT_COLORFILL = 0x400;
constexpr uint32_t DDBLT_KEYSRC = 0x8000;
constexpr uint32_t DDBLT_ROP = 0x20000;
constexpr uint32_t DDBLT_WAIT = 0x1000000;
constexpr uint32_t ROP_SRCCOPY = 0xCC0020;
constexpr uint32_t ROP_PATINVERT = 0x5A0049;  // with a colour fill: XOR the colour in
constexpr uint32_t DDFLIP_WAIT = 0x1;
constexpr uint32_t DDLOCK_WAIT = 0x1;
constexpr uint32_t DDLOCK_READONLY = 0x10;
constexpr uint32_t DDLOCK_WRITEONLY = 0x20;
constexpr uint32_t DDCKEY_SRCBLT = 0x8;
constexpr uint32_t DDCKEY_SRCOVERLAY = 0x10;
constexpr uint32_t DDPCAPS_8BIT = 0x4;
constexpr uint32_t DDWAITVB_BLOCKBEGIN = 0x1;

// Palette entries are 4 bytes {red, green, blue, flags}.
using PalEntry = uint8_t[4];
constexpr uint8_t PC_EXPLICIT = 0x2;  // the red byte names a physical palette index
constexpr uint8_t PC_NOCOLLAPSE = 0x4;

struct DevRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const DevRect&) const = default;
};
// The overlap of two rectangles in `out`; false (and `out` all 0) when they do not meet.
bool devIntersect(DevRect* out, const DevRect& a, const DevRect& b);
// The parts of `r` outside `cut`, appended to `out` (at most four: above, below, left, right).
void devSubtract(std::vector<DevRect>* out, const DevRect& r, const DevRect& cut);

struct DevGuid {
  std::array<uint8_t, 16> bytes{};
  bool operator==(const DevGuid&) const = default;
};

// A pixel format: 8 bits paletted (no masks), or 16, 24 or 32 bits with channel masks.
struct DevFormat {
  int bits = 0;
  uint32_t red = 0, green = 0, blue = 0;
  bool indexed() const { return bits <= 8; }
  int bytes() const { return (bits + 7) / 8; }
  bool operator==(const DevFormat&) const = default;
};
DevFormat devFormatOf(int bits, bool rgb555 = false);
// A colour channel (0..255) placed into a mask, and back; the mask's top bits carry the channel's
// top bits.
uint32_t devPack(const DevFormat& f, unsigned red, unsigned green, unsigned blue);
void devUnpack(const DevFormat& f, uint32_t pixel, unsigned* red, unsigned* green, unsigned* blue);

struct DevMode {
  int32_t width = 0, height = 0;
  int bits = 0;
  bool operator==(const DevMode&) const = default;
};

// What a driver can do; the bits are the DDCAPS_ values above.
struct DevCaps {
  uint32_t caps = 0;     // blits, fills, stretching, overlays, alignment
  uint32_t caps2 = 0;    // gamma
  uint32_t svbCaps = 0;  // blits from system to video memory
  uint32_t maxVisibleOverlays = 0, curVisibleOverlays = 0;
  uint32_t minOverlayStretch = 0, maxOverlayStretch = 0;  // 0: no limit
  uint64_t videoMemory = 0;                               // bytes for off-screen surfaces
};

// Plain hardware: blits, fills and stretching in video memory and from system memory, 64 MB.
DevCaps devCapsFull();

// What a screen is made with.
struct DevScreenSpec {
  DevMode mode{640, 480, 8};
  bool rgb555 = false;          // 16-bit modes are 5-5-5 instead of 5-6-5
  std::vector<DevMode> modes;   // empty: the mode alone plus 640x480 and 800x600 at 8..32 bits
  DevCaps driver = devCapsFull();
  DevCaps emulation{};
};

// Operations the fault plan can answer in place of the device.
enum class DevOp : uint8_t {
  Blt,
  Flip,
  Lock,
  GetDC,
  ReleaseDC,
  Restore,
  SetColorKey,
  CreateSurface,
  PaletteSet,     // DevPalette::setEntries
  PaletteGet,     // DevPalette::getEntries
  ClipList,       // DevClipper::getClipList
  Cooperative,    // DevDraw::setCooperativeLevel
  DisplayMode,    // DevDraw::setDisplayMode
  WaitVBlank,
  Count
};

// GDI calls the fault plan can make fail; each failure leaves a last error (0 allowed).
enum class DevGdiOp : uint8_t {
  CreatePalette,
  CreateDC,
  CreateBitmap,
  BitBlt,
  GetDIBits,
  Count
};

// Which surfaces a scripted answer is for.
struct DevTarget {
  enum Kind : uint8_t { Any, Primary, BackBuffer, Offscreen, Id } kind = Any;
  uint32_t id = 0;  // for Id: DevSurface::id()
  static DevTarget any() { return {}; }
  static DevTarget primary() { return {Primary, 0}; }
  static DevTarget backBuffer() { return {BackBuffer, 0}; }
  static DevTarget offscreen() { return {Offscreen, 0}; }
  static DevTarget surface(uint32_t id) { return {Id, id}; }
};

// Counters of the device's clock: nothing really sleeps or waits.
struct DevClock {
  uint64_t sleeps = 0;
  uint64_t sleptMs = 0;
  uint64_t vblankWaits = 0;
};

// One write to the frame buffer: a blit into the primary surface (its destination rectangle,
// before the clipper), the rectangle of a primary surface lock that was not read-only, or a flip.
struct DevPresent {
  enum Kind : uint8_t { Blt, Lock, Flip } kind = Blt;
  DevRect rect;
  bool operator==(const DevPresent&) const = default;
};
using DevSink = std::function<void(const DevPresent&)>;

class DevScreen;
class DevWindow;
class DevDraw;
class DevSurface;
class DevPalette;
class DevClipper;
class DevDC;
class DevBitmap;
class DevGdiPalette;

// Pixels between guard bytes: rows of `pitch` bytes, each padded after its pixels.
class DevBuffer {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kGuardByte = 0xCD;
  DevBuffer(int32_t width, int32_t height, const DevFormat& format);
  ~DevBuffer();
  DevBuffer(const DevBuffer&) = delete;
  DevBuffer& operator=(const DevBuffer&) = delete;
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t pitch() const { return pitch_; }
  const DevFormat& format() const { return format_; }
  uint8_t* row(int32_t y) { return pixels_ + static_cast<ptrdiff_t>(y) * pitch_; }
  const uint8_t* row(int32_t y) const { return pixels_ + static_cast<ptrdiff_t>(y) * pitch_; }
  uint8_t* at(int32_t x, int32_t y) { return row(y) + static_cast<ptrdiff_t>(x) * format_.bytes(); }
  uint32_t pixel(int32_t x, int32_t y) const;
  void setPixel(int32_t x, int32_t y, uint32_t value);
  // Whether the guards and the row padding still hold their pattern.
  bool guardsIntact() const;
  DevRect bounds() const { return {0, 0, width_, height_}; }

 private:
  int32_t width_, height_, pitch_;
  DevFormat format_;
  size_t size_;
  uint8_t* block_;
  uint8_t* pixels_;
};

// The fault plan of a screen: scripted answers per operation and surface, and the switches that
// make the device misbehave.
class DevFaultPlan {
 public:
  // The next calls of `op` on surfaces matching `target` answer `results` in turn; DD_OK lets a
  // call run. With `repeatLast` the last result keeps being answered. An answered
  // DDERR_SURFACELOST also loses the surface until it is restored.
  void script(DevOp op, DevTarget target, std::vector<HResult> results, bool repeatLast = false);
  // The next calls of a GDI operation fail, each leaving the given last error.
  void failGdi(DevGdiOp op, std::vector<uint32_t> lastErrors);
  void clear();
  // Self-blits copy rows top-down and pixels left to right, whatever the overlap.
  bool naiveSelfCopy = false;

 private:
  friend class DevScreen;
  struct Script {
    DevOp op;
    DevTarget target;
    std::deque<HResult> results;
    bool repeatLast;
  };
  std::vector<Script> scripts_;
  std::deque<uint32_t> gdi_[static_cast<size_t>(DevGdiOp::Count)];
};

class DevWindow {
 public:
  DevScreen& screen() const { return *screen_; }
  DevRect client() const;  // in screen coordinates
  void move(const DevRect& client);
  // Rectangles of other windows lying over this one, in screen coordinates.
  void setOccluders(std::vector<DevRect> occluders);
  // The visible parts of the client area within `area` (screen coordinates; null: the whole
  // client area), inside the screen and outside every occluder; disjoint, in a fixed order.
  std::vector<DevRect> clipList(const DevRect* area) const;

 private:
  friend class DevScreen;
  explicit DevWindow(DevScreen* screen, const DevRect& client) : screen_(screen), client_(client) {}
  DevScreen* screen_;
  DevRect client_;
  std::vector<DevRect> occluders_;
};

class DevScreen : public std::enable_shared_from_this<DevScreen> {
 public:
  static std::shared_ptr<DevScreen> create(const DevScreenSpec& spec);
  ~DevScreen();
  DevScreen(const DevScreen&) = delete;
  DevScreen& operator=(const DevScreen&) = delete;

  DevMode mode() const;
  DevFormat format() const;
  DevMode desktopMode() const { return desktop_; }
  const std::vector<DevMode>& modes() const { return modes_; }
  const DevCaps& driverCaps() const { return driver_; }
  const DevCaps& emulationCaps() const { return emulation_; }
  // Changes the mode (one of `modes`, else DDERR_INVALIDMODE). Every surface in video memory and
  // every primary surface is lost; restoring one made under another mode answers
  // DDERR_WRONGMODE.
  HResult setMode(const DevMode& mode);
  // Loses every surface in video memory and every primary surface, as when another program takes
  // the screen.
  void loseSurfaces();
  // Surfaces alive on this screen.
  size_t liveSurfaces() const;

  // The frame buffer; replaced by a mode change.
  std::shared_ptr<DevBuffer> frameBuffer() const;
  // The physical palette (8-bit modes; 20 system colours at 0-9 and 246-255 unless a client in
  // exclusive mode sets all 256).
  std::array<std::array<uint8_t, 4>, 256> physicalPalette() const;
  // The 20 system colours in their places, the rest black.
  static const std::array<std::array<uint8_t, 4>, 256>& systemColours();

  DevWindow* createWindow(const DevRect& client);
  void destroyWindow(DevWindow* window);

  // Fault plan, clock, present log and sink. The plan is only touched between device calls.
  DevFaultPlan& plan() { return plan_; }
  uint64_t calls(DevOp op) const;
  // Answers the fault plan gave in place of the device, GDI failures included.
  uint64_t scriptedAnswers() const;
  DevClock clock() const;
  void sleep(uint32_t ms);
  std::vector<DevPresent> presentLog() const;
  void clearPresentLog();
  void setSink(DevSink sink);
  void resetCounters();

  // GDI on this screen: a DC of the screen, palettes, and the physical palette as GDI reads it
  // (0 entries, `out` untouched, on screens deeper than 8 bits).
  std::unique_ptr<DevDC> getDC();
  // From a LOGPALETTE {u16 version, u16 count, count entries}: null with a last error on failure
  // (a count of 0 or above 256, or a scripted failure).
  std::shared_ptr<DevGdiPalette> createPalette(const uint8_t* logPalette);
  int systemPaletteEntries(int first, int count, PalEntry* out) const;

  // Device internals used by the other device objects.
  HResult fault(DevOp op, const DevSurface* surface);
  bool gdiFault(DevGdiOp op);
  void logPresent(const DevPresent& present);
  void registerSurface(DevSurface* s);
  void unregisterSurface(DevSurface* s);
  bool takeVideoMemory(uint64_t bytes);
  void giveVideoMemory(uint64_t bytes);
  DevDraw* exclusiveOwner() const;
  void setExclusiveOwner(DevDraw* owner);
  void realize(const DevPalette& palette);  // a palette on a primary surface reaches the screen
  bool naiveSelfCopy() const;

 private:
  friend class DevWindow;
  friend class DevDraw;
  explicit DevScreen(const DevScreenSpec& spec);
  void applyMode(const DevMode& mode);  // under mu_

  mutable std::recursive_mutex mu_;
  DevMode mode_, desktop_;
  bool rgb555_;
  std::vector<DevMode> modes_;
  DevCaps driver_, emulation_;
  std::shared_ptr<DevBuffer> frame_;
  std::array<std::array<uint8_t, 4>, 256> physical_;
  std::vector<std::unique_ptr<DevWindow>> windows_;
  std::vector<DevSurface*> surfaces_;
  uint64_t videoUsed_ = 0;
  DevDraw* exclusive_ = nullptr;
  DevFaultPlan plan_;
  uint64_t calls_[static_cast<size_t>(DevOp::Count)] = {};
  uint64_t scripted_ = 0;
  DevClock clock_;
  std::vector<DevPresent> log_;
  DevSink sink_;
};

// Screens by driver GUID. A null GUID or a GUID of no screen: the default screen (null GUID) or
// DDERR_INVALIDDIRECTDRAWGUID. The default screen is made on first use (1024 x 768, 32 bits)
// unless one was set.
void devRegisterScreen(const DevGuid& guid, std::shared_ptr<DevScreen> screen);
void devUnregisterScreen(const DevGuid& guid);
void devSetDefaultScreen(std::shared_ptr<DevScreen> screen);
std::shared_ptr<DevScreen> devDefaultScreen();
HResult devCreateDraw(const DevGuid* guid, std::shared_ptr<DevDraw>* out);

struct DevSurfaceDesc {
  uint32_t caps = 0;
  int32_t width = 0, height = 0;  // off-screen surfaces only
  bool hasFormat = false;         // else the screen's format
  DevFormat format;
  int backBuffers = 0;  // with DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX: 1
  int32_t pitch = 0;    // filled by DevSurface::getDesc
};

struct DevBltFx {
  uint32_t fillColor = 0;
  uint32_t rop = 0;
};

class DevDraw {
 public:
  ~DevDraw();
  DevDraw(const DevDraw&) = delete;
  DevDraw& operator=(const DevDraw&) = delete;
  DevScreen& screen() const { return *screen_; }
  // Normal (shared) or full screen with exclusive access; exclusive access belongs to one client
  // of a screen at a time.
  HResult setCooperativeLevel(DevWindow* window, uint32_t level);
  uint32_t cooperativeLevel() const { return level_; }
  HResult enumDisplayModes(const std::function<void(const DevMode&)>& each);
  HResult setDisplayMode(int32_t width, int32_t height, int bits);
  HResult restoreDisplayMode();
  HResult getCaps(DevCaps* driver, DevCaps* emulation);
  // Off-screen surfaces take the screen's format unless one is given; without a memory cap they
  // go to video memory while it lasts, then to system memory. A video-memory surface must have
  // the screen's format. The primary surface is the frame buffer; with DDSCAPS_FLIP it gets one
  // attached back buffer and needs exclusive full-screen access.
  HResult createSurface(const DevSurfaceDesc& desc, std::shared_ptr<DevSurface>* out);
  HResult createPalette(uint32_t flags, const PalEntry* entries, std::shared_ptr<DevPalette>* out);
  HResult createClipper(std::shared_ptr<DevClipper>* out);
  HResult waitForVerticalBlank(uint32_t flags);

 private:
  friend HResult devCreateDraw(const DevGuid*, std::shared_ptr<DevDraw>*);
  explicit DevDraw(std::shared_ptr<DevScreen> screen) : screen_(std::move(screen)) {}
  std::shared_ptr<DevScreen> screen_;
  uint32_t level_ = 0;
  bool changedMode_ = false;
};

class DevPalette {
 public:
  HResult setEntries(uint32_t flags, int first, int count, const PalEntry* entries);
  HResult getEntries(uint32_t flags, int first, int count, PalEntry* out) const;
  const std::array<std::array<uint8_t, 4>, 256>& entries() const { return entries_; }
  DevScreen& screen() const { return *screen_; }

 private:
  friend class DevDraw;
  friend class DevSurface;
  explicit DevPalette(std::shared_ptr<DevScreen> screen) : screen_(std::move(screen)) {}
  std::shared_ptr<DevScreen> screen_;
  std::array<std::array<uint8_t, 4>, 256> entries_{};
  int onPrimary_ = 0;  // primary surfaces it is set on
};

class DevClipper {
 public:
  HResult setWindow(DevWindow* window);
  DevWindow* window() const { return window_; }
  // The visible parts of `area` (screen coordinates; null: the whole client area).
  HResult getClipList(const DevRect* area, std::vector<DevRect>* out);

 private:
  friend class DevDraw;
  explicit DevClipper(std::shared_ptr<DevScreen> screen) : screen_(std::move(screen)) {}
  std::shared_ptr<DevScreen> screen_;
  DevWindow* window_ = nullptr;
};

class DevSurface {
 public:
  ~DevSurface();
  DevSurface(const DevSurface&) = delete;
  DevSurface& operator=(const DevSurface&) = delete;

  uint32_t id() const { return id_; }
  uint32_t caps() const { return caps_; }  // with DDSCAPS_VIDEOMEMORY or DDSCAPS_SYSTEMMEMORY
  bool isPrimary() const { return (caps_ & DDSCAPS_PRIMARYSURFACE) != 0; }
  bool inVideoMemory() const { return (caps_ & DDSCAPS_VIDEOMEMORY) != 0; }
  int32_t width() const { return buffer_->width(); }
  int32_t height() const { return buffer_->height(); }
  const DevFormat& format() const { return buffer_->format(); }
  DevRect bounds() const { return buffer_->bounds(); }
  DevScreen& screen() const { return *screen_; }
  HResult getDesc(DevSurfaceDesc* out) const;

  bool isLost() const { return lost_; }
  void lose() { lost_ = true; }
  HResult restore();

  // Locks a rectangle (null: the whole surface): `bits` points at its first pixel. One lock at a
  // time; a surface with a DC out is locked too.
  HResult lock(const DevRect* rect, uint32_t flags, uint8_t** bits, int32_t* pitch);
  HResult unlock();
  bool isLocked() const { return locked_ || dc_ != nullptr; }
  DevDC* dc() const { return dc_.get(); }  // the device context out, or null

  // A colour fill (DDBLT_COLORFILL; with DDBLT_ROP and ROP_PATINVERT the colour is XORed in), or
  // a copy from `src` (this surface included) of the same format, stretched when the sizes
  // differ, skipping the source's colour key with DDBLT_KEYSRC. Null rectangles mean the whole
  // surface. Into a primary surface with a clipper only the clip list is written.
  HResult blt(const DevRect* dst, DevSurface* src, const DevRect* srcRect, uint32_t flags,
              const DevBltFx* fx);
  // Shows the back buffer: the front and back contents change places.
  HResult flip(DevSurface* target, uint32_t flags);
  HResult getAttachedSurface(uint32_t caps, std::shared_ptr<DevSurface>* out);
  HResult setColorKey(uint32_t flags, uint32_t low, uint32_t high);
  bool colorKey(uint32_t* low, uint32_t* high) const;
  HResult setPalette(std::shared_ptr<DevPalette> palette);
  std::shared_ptr<DevPalette> palette() const { return palette_; }
  HResult setClipper(std::shared_ptr<DevClipper> clipper);
  std::shared_ptr<DevClipper> clipper() const { return clipper_; }
  // A device context on the surface's pixels (the surface stays locked until it is released).
  HResult getDC(DevDC** out);
  HResult releaseDC(DevDC* dc);

  // Direct access for tests and sinks; no lock, no fault.
  DevBuffer& buffer() const { return *buffer_; }
  bool guardsIntact() const { return buffer_->guardsIntact(); }

 private:
  friend class DevDraw;
  DevSurface(std::shared_ptr<DevScreen> screen, std::shared_ptr<DevBuffer> buffer, uint32_t caps);
  HResult copyFrom(const DevRect& dst, DevSurface& src, const DevRect& srcRect, bool keyed,
                   const std::vector<DevRect>& pieces);
  HResult fill(const DevRect& dst, uint32_t color, bool xorIn, const std::vector<DevRect>& pieces);

  std::shared_ptr<DevScreen> screen_;
  std::shared_ptr<DevBuffer> buffer_;
  uint32_t id_;
  uint32_t caps_;
  DevMode madeIn_;
  uint64_t videoBytes_ = 0;
  bool lost_ = false;
  bool locked_ = false;
  bool lockWrites_ = false;
  DevRect lockRect_;
  bool hasKey_ = false;
  uint32_t keyLow_ = 0, keyHigh_ = 0;
  std::shared_ptr<DevPalette> palette_;
  std::shared_ptr<DevClipper> clipper_;
  std::shared_ptr<DevSurface> back_;  // the flip chain's back buffer
  std::unique_ptr<DevDC> dc_;
};

// GDI objects.
constexpr int DIB_RGB_COLORS = 0;
constexpr int DIB_PAL_COLORS = 1;
constexpr int GDI_BITSPIXEL = 12;
constexpr int GDI_PLANES = 14;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;

// The calling thread's last GDI error.
uint32_t devLastError();
void devSetLastError(uint32_t error);

class DevGdiPalette {
 public:
  int count() const { return static_cast<int>(entries_.size()); }
  const std::array<uint8_t, 4>& entry(int i) const { return entries_[static_cast<size_t>(i)]; }
  // The colour of an entry: PC_EXPLICIT entries take the screen's physical entry named by red.
  void colour(int i, unsigned* red, unsigned* green, unsigned* blue) const;
  // GetNearestPaletteIndex: the first entry of least squared distance.
  int nearestIndex(unsigned red, unsigned green, unsigned blue) const;
  // SetPaletteEntries: the entries of the range that exist; returns how many were set.
  int setEntries(int first, int count, const PalEntry* entries);

 private:
  friend class DevScreen;
  friend const DevGdiPalette* devDefaultGdiPalette();
  std::shared_ptr<const DevScreen> screen_;
  std::vector<std::array<uint8_t, 4>> entries_;
};

// The palette of a DC that has none selected: the system colours in their places.
const DevGdiPalette* devDefaultGdiPalette();

// A rectangular clip region.
struct DevRegion {
  DevRect rect;
};

class DevBitmap {
 public:
  DevBuffer& buffer() { return *buffer_; }
  const DevBuffer& buffer() const { return *buffer_; }

 private:
  friend class DevDC;
  std::shared_ptr<DevBuffer> buffer_;
};

// A device context: a surface's, the screen's, or a memory DC drawing into its selected bitmap.
// Its target pixels are in device coordinates; logical coordinates add the viewport origin.
class DevDC {
 public:
  DevDC(std::shared_ptr<DevScreen> screen, std::shared_ptr<DevBuffer> target);
  std::shared_ptr<DevGdiPalette> selectPalette(std::shared_ptr<DevGdiPalette> palette,
                                               bool background);
  std::shared_ptr<DevGdiPalette> palette() const { return palette_; }
  // Sets the origin, returning the previous one.
  std::array<int32_t, 2> setViewportOrg(int32_t x, int32_t y);
  std::array<int32_t, 2> viewportOrg() const { return {orgX_, orgY_}; }
  // A copy of the region becomes the clip (device coordinates); null removes it.
  void selectClipRgn(const DevRegion* region);
  bool hasClip() const { return hasClip_; }
  DevRect clip() const { return clip_; }
  // Selects a bitmap into a memory DC; returns the previous one (null at first).
  std::shared_ptr<DevBitmap> selectBitmap(std::shared_ptr<DevBitmap> bitmap);
  int getDeviceCaps(int index) const;
  // A memory DC compatible with this one, and a bitmap of this DC's format; null with a last
  // error on failure.
  std::unique_ptr<DevDC> createCompatibleDC() const;
  std::shared_ptr<DevBitmap> createCompatibleBitmap(int32_t width, int32_t height) const;
  // SetDIBitsToDevice: `info` is a 40-byte DIB header with its colour table; `bits` hold the scan
  // lines startScan .. startScan + lines - 1 (counted from the bottom row of a bottom-up DIB, the
  // top row of a top-down one). The source rectangle's (x, y) is its lower-left corner counted
  // from the bottom for bottom-up DIBs, its upper-left for top-down ones. Returns the lines, 0 on
  // failure. DIB_PAL_COLORS tables hold u16 indices into the selected palette.
  int setDIBitsToDevice(int32_t x, int32_t y, int32_t width, int32_t height, int32_t srcX,
                        int32_t srcY, uint32_t startScan, uint32_t lines, const void* bits,
                        const uint8_t* info, int usage);
  // SRCCOPY between DCs, clipped to both; other formats convert through the palettes.
  bool bitBlt(int32_t x, int32_t y, int32_t width, int32_t height, const DevDC& src, int32_t srcX,
              int32_t srcY, uint32_t rop);
  // GetDIBits of a bitmap: scan lines into the DIB described by `info` (bit count 8, 16, 24 or
  // 32; 16 with compression 3 takes the three masks after the header). Colour tables of 8-bit
  // requests are filled from the selected palette. Returns the lines, 0 on failure.
  int getDIBits(const DevBitmap& bitmap, uint32_t startScan, uint32_t lines, void* bits,
                uint8_t* info, int usage) const;
  int systemPaletteEntries(int first, int count, PalEntry* out) const;
  DevBuffer* target() const { return target_.get(); }

 private:
  const DevFormat& format() const;
  std::shared_ptr<DevScreen> screen_;
  std::shared_ptr<DevBuffer> target_;
  DevFormat compatible_;
  std::shared_ptr<DevBitmap> bitmap_;
  std::shared_ptr<DevGdiPalette> palette_;
  int32_t orgX_ = 0, orgY_ = 0;
  bool hasClip_ = false;
  DevRect clip_;
  bool memory_ = false;
};

}  // namespace kv
