// Record packers of the media database. Method 1 is an LZ77 coder with an 8 KiB window and 16-bit
// flag words; method 2 is a byte-run coder whose tokens pass through an order-2 byte predictor.
// Both stream formats are stored in database files, so they never change.
//
// Every function returns a length, or raises its code: -51 when the result does not fit the
// destination, -5 when a packed stream is malformed (truncated, trailing bytes, a match reaching
// before the first byte), -2 when memory runs out. With no frame linked the code is returned.
#pragma once

#include <cstddef>
#include <cstdint>

// Pack method numbers kept in the record header.
enum : int { PK_NONE = 0, PK_LZ = 1, PK_FASTPK = 2 };

// Packs `srcLen` bytes into at most `dstSize` bytes; -51 when the stream does not fit (nothing
// is ever written past `dstSize`).
int64_t lzPack(const void* src, size_t srcLen, void* dst, size_t dstSize);
// Unpacks a whole stream of exactly `srcLen` bytes into at most `dstLen` bytes.
int64_t lzUnpack(const void* src, size_t srcLen, void* dst, size_t dstLen);

int64_t fastpkPack(const void* src, size_t srcLen, void* dst, size_t dstSize);
int64_t fastpkUnpack(const void* src, size_t srcLen, void* dst, size_t dstLen);
