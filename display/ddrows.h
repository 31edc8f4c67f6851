// Row converters of 8-bit palette pixels into the pixels of deeper screens through a pixel table,
// used by the converting present: w x h pixels, row i at pointer + i x pitch, pixels stored
// little-endian. Where the processor has byte permutes across 64-byte registers (display/vbmi.h),
// rows are converted 64 pixels at a time, else by plain loops; both give the same pixels.
#pragma once

#include <cstddef>
#include <cstdint>

// Each source pixel becomes table[index] (the 32-bit member of the Dib row converters).
void dibRows8to32(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                  int32_t h, const uint32_t table[256]);
// The same for 16-bit tables, and for 24-bit screens from a u32 table (the low three bytes).
void ddRows8to16(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                 int32_t h, const uint16_t table[256]);
void ddRows8to24(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                 int32_t h, const uint32_t table[256]);
