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
#include <memory>

// Pack method numbers kept in the record header.
enum : int { PK_NONE = 0, PK_LZ = 1, PK_FASTPK = 2 };

// Packs `srcLen` bytes into at most `dstSize` bytes; -51 when the stream does not fit (nothing
// is ever written past `dstSize`).
int64_t lzPack(const void* src, size_t srcLen, void* dst, size_t dstSize);
// Unpacks a whole stream of exactly `srcLen` bytes into at most `dstLen` bytes.
int64_t lzUnpack(const void* src, size_t srcLen, void* dst, size_t dstLen);

int64_t fastpkPack(const void* src, size_t srcLen, void* dst, size_t dstSize);
int64_t fastpkUnpack(const void* src, size_t srcLen, void* dst, size_t dstLen);

// Packing ahead on worker threads, so that a program can read and convert its next records
// while the last ones are packed. Start hands a buffer to the workers; the next lzPack or
// fastpkPack on the thread that called Start, with exactly the same source, length and
// destination size, takes the worker's result (the stream, or the code the call would raise)
// instead of packing again, so the result is always the one the call itself would give. A buffer
// no worker has begun yet is packed by that call itself, and while a worker is busy with it the
// call packs the buffers queued after it rather than wait. Each buffer must
// stay unchanged until that call or Drop. The destructor stops and joins the workers.
class PkAhead {
 public:
  // Workers that pay here: one less than the processors this process may run on, at most 2;
  // 0 on a single processor.
  static int Workers();
  explicit PkAhead(int workers);
  ~PkAhead();
  PkAhead(const PkAhead&) = delete;
  PkAhead& operator=(const PkAhead&) = delete;

  // Queues `src` to be packed with `method` (PK_LZ or PK_FASTPK) into at most `dstSize` bytes;
  // raises -2 when the room for the stream cannot be had.
  void Start(int method, const void* src, size_t srcLen, size_t dstSize);
  // Whether the buffer's stream is ready (true too for a buffer not queued).
  bool Ready(const void* src) const;
  // Forgets the buffer (waiting for a worker to let go of it).
  void Drop(const void* src);

  // For the packers: when the call matches a buffer queued on this thread, its length or code;
  // kNoMatch when it does not, or when no worker has begun it (the caller packs it).
  static int64_t Take(int method, const void* src, size_t srcLen, void* dst, size_t dstSize);
  static constexpr int64_t kNoMatch = -1000;

  struct State;

 private:
  std::unique_ptr<State> s_;
};
