// The display's line primitive: clipped lines, optionally dashed by a 32-pixel pattern whose gaps
// may get their own colour, and optionally XORed; drawn by hardware colour fills where they can be
// and by pixel loops at 8 and 16 bits otherwise.
//
// Line state of the display: the raster operation (7 = XOR, anything else = plain drawing), the
// pattern (u32, bit 31 is the first pixel; -1 = solid) and the gap colour (-1 = gaps left
// untouched). Dashes are anchored at the line's first end, (x0, y0), whichever way it runs and
// however it is clipped.
#pragma once

#include <cstdint>

#include "lib/ddx/ddx.h"

// Draws a line between (x0, y0) and (x1, y1) inclusive (work-surface points, origin added), cut to
// the clip rectangle. Nothing while suspended or without a work surface, and
// nothing from pixel loops on 24- and 32-bit work surfaces. 0, or raises (busy surfaces are
// success).
int ddLine(DdDisplay* d, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
// Set the line state; each returns the previous value. A pattern of -1 means solid.
int32_t ddSetRop(DdDisplay* d, int32_t rop);
uint32_t ddSetLinePattern(DdDisplay* d, uint32_t pattern);
int32_t ddSetLineBkColor(DdDisplay* d, int32_t colour);
// Colour-fill blits of row y from x0 to x1, and of column x from y0 to y1 (inclusive; final
// coordinates: no origin, no clip), XORing with raster operation 7. 0 or the device's answer,
// not raised; busy answers give 0.
kv::HResult ddHLineFill(DdDisplay* d, int32_t x0, int32_t y, int32_t x1, uint32_t colour);
kv::HResult ddVLineFill(DdDisplay* d, int32_t x, int32_t y0, int32_t y1, uint32_t colour);
