// The display context: creating a display on a screen of the display device, setting its mode
// (surfaces, palettes, capability state, the blitter probe), destroying and suspending it, the
// drawing origin, and showing the work surface in the window (8-bit pictures go through the pixel
// table on deeper screens).
//
// The editor makes one display per view with ddInit: a windowed mode (plus DD_MODE_SERIALIZE
// for the map view) with an 8-bit work surface of the window's size and a 256-entry palette.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/ddx/ddx.h"

// Display modes listed by ddCreate: {capacity, count}, then `capacity` entries, in one block
// owned by the caller (free with memFree).
struct DdMode {
  int32_t width, height, depth;
};
struct DdModeList {
  int32_t capacity;
  int32_t count;
};
inline DdMode* ddModes(DdModeList* list) { return reinterpret_cast<DdMode*>(list + 1); }
inline const DdMode* ddModes(const DdModeList* list) {
  return reinterpret_cast<const DdMode*>(list + 1);
}

struct DdPoint {
  int32_t x, y;
};

// Creates a display on the screen of the driver GUID (null: the default screen) for `window`;
// with `modes` the screen's modes are listed too. 0, or raises (both outputs null).
int ddCreate(DdDisplay** out, const kv::DevGuid* guid, kv::DevWindow* window, DdModeList** modes);
// ddCreate on the default screen.
int ddOpen(DdDisplay** out, kv::DevWindow* window, DdModeList** modes);
// Sets a mode: drops the previous mode's surfaces and palettes, makes the primary surface (or a
// flip chain, or none), the work surface and the palette, reads the driver's capabilities into
// the state and probes the blitter. `palette` holds `count` entries for indices first... 0, or
// raises; a failed mode set leaves the display windowed and not ready.
int ddSetMode(DdDisplay* d, uint32_t flags, int32_t width, int32_t height, int32_t depth,
              int32_t workWidth, int32_t workHeight, const PalEntry* palette, uint8_t first,
              int count);
// ddOpen and ddSetMode; when the mode set fails the display is destroyed and *out stays null.
int ddInit(DdDisplay** out, kv::DevWindow* window, uint32_t flags, int32_t width, int32_t height,
           int32_t depth, int32_t workWidth, int32_t workHeight, const PalEntry* palette,
           uint8_t first, int count);
// Releases everything; null is ignored.
void ddDestroy(DdDisplay* d);

struct DdDisplayDeleter {
  void operator()(DdDisplay* d) const { ddDestroy(d); }
};
using DdDisplayPtr = std::unique_ptr<DdDisplay, DdDisplayDeleter>;

DdDisplay* ddSuspend(DdDisplay* d);
DdDisplay* ddResume(DdDisplay* d);
DdDisplay* ddSetOrigin(DdDisplay* d, int32_t x, int32_t y, DdPoint* previous);

// Presents the whole work surface with its top-left corner at (x, y) of the client area (a flip
// chain flips). 0, or raises; busy surfaces are not errors.
int ddFlip(DdDisplay* d, int32_t x, int32_t y);
// Presents a rectangle of the work surface (a zero width or height: the work surface's) with its
// corner at (x, y) of the client area. 0, or raises.
int ddPresentRect(DdDisplay* d, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t width,
                  int32_t height);

// The window's client rectangle in screen coordinates (the whole screen without a window).
DdRect ddClientRect(const DdDisplay* d);
// Converts `src` of the 8-bit work surface into `dst` of a deeper primary surface through the
// pixel table, only where the clipper shows the window. 0, or the device's answer.
kv::HResult ddPresentConvert(DdDisplay* d, const DdRect& dst, const DdRect& src);
