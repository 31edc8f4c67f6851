// Capturing rectangles of device contexts and of the display's work surface into new Dibs.
#pragma once

#include <cstdint>
#include <memory>

#include "lib/ddx/ddx.h"
#include "media/dib/dib.h"

// Copies (x, y, width, height) of a device context into a new Dib through a compatible memory
// bitmap: depth 0 keeps the context's depth, 8 or less gives an 8-bit Dib with 256 colours (from
// `palette` when given), 16 a 5-6-5 Dib with its masks, other depths a Dib without colour
// table. Null when no memory context can be made; GDI failures raise their last error (-253 when
// it is 0), a failed read -253.
Dib* dibFromDC(kv::DevDC* dc, int32_t x, int32_t y, int32_t width, int32_t height, int depth,
               std::shared_ptr<kv::DevGdiPalette> palette);

// dibFromDC of the work surface through the surface's own device context with the display's DC
// palette; the origin is not applied. Null when the surface gives no context.
Dib* ddCaptureRect(DdDisplay* d, int32_t x, int32_t y, int32_t width, int32_t height, int depth);
