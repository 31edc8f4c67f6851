// Method 2: byte runs and literal stretches as tokens (layer A), the token bytes coded by an
// order-2 predictor in groups of eight under a flag byte (layer B).
#include <cstring>

#include "lib/exc/exc.h"
#include "lib/pk/pk.h"

namespace {

constexpr uint32_t kMaxCount = 16383;  // largest count a token holds (14 bits)

// The predictor's table of 65,536 bytes must be all zero when a stream starts. One table per
// thread stays zero between calls: a call that touched few entries clears just those, a larger
// one clears the whole table, so small records do not pay for 64 KiB of clearing.
class Predictor {
 public:
  Predictor() : table_(threadTable()) {}
  ~Predictor() {
    if (count_ <= kTrack) {
      for (size_t i = 0; i < count_; ++i) table_[touched_[i]] = 0;
    } else {
      std::memset(table_, 0, 65536);
    }
  }
  Predictor(const Predictor&) = delete;
  Predictor& operator=(const Predictor&) = delete;

  unsigned char* table() const { return table_; }
  void set(uint32_t ctx, unsigned char t) {
    table_[ctx] = t;
    if (count_ < kTrack) touched_[count_] = static_cast<uint16_t>(ctx);
    ++count_;
  }

 private:
  static constexpr uint32_t kTrack = 2048;
  static unsigned char* threadTable() {
    thread_local unsigned char table[65536];
    return table;
  }
  unsigned char* table_;
  size_t count_ = 0;
  uint16_t touched_[kTrack];
};

// Next context from the previous one and the token just coded: the index is the previous token
// plus 256 times the one before it.
inline uint32_t nextCtx(uint32_t ctx, uint32_t t) { return ((ctx << 8) | t) & 0xFFFF; }

class FastpkWriter {
 public:
  FastpkWriter(unsigned char* dst, size_t size, Predictor& pred)
      : dst_(dst), size_(size), pred_(pred), table_(pred.table()) {
    room(1);
    dst_[pos_++] = 1;
  }
  void token(uint32_t t) {
    if (n_ == 0) {
      room(1);
      flagPos_ = pos_++;
      flags_ = 0;
    }
    if (table_[ctx_] == t) {
      flags_ |= 1u << n_;
    } else {
      room(1);
      dst_[pos_++] = static_cast<unsigned char>(t);
      pred_.set(ctx_, static_cast<unsigned char>(t));
    }
    ctx_ = nextCtx(ctx_, t);
    if (++n_ == 8) {
      dst_[flagPos_] = static_cast<unsigned char>(flags_);
      n_ = 0;
    }
  }
  void literals(const unsigned char* b, size_t count) {
    while (count > 0) {
      uint32_t c = count > kMaxCount ? kMaxCount : static_cast<uint32_t>(count);
      if (c >= 64) {
        token(0xC0 | (c >> 8));
        token(c & 0xFF);
      } else {
        token(0x80 | c);
      }
      for (uint32_t i = 0; i < c; ++i) token(b[i]);
      b += c;
      count -= c;
    }
  }
  void run(unsigned char fill, size_t count) {
    while (count > 0) {
      uint32_t c = count > kMaxCount ? kMaxCount : static_cast<uint32_t>(count);
      if (c >= 64) {
        token(0x40 | (c >> 8));
        token(c & 0xFF);
      } else {
        token(c);
      }
      token(fill);
      count -= c;
    }
  }
  size_t finish() {
    token(0);
    if (n_ != 0) dst_[flagPos_] = static_cast<unsigned char>(flags_);
    return pos_;
  }

 private:
  void room(size_t n) {
    if (size_ - pos_ < n) EXC_THROW(ERR_LENGTH);
  }
  unsigned char* dst_;
  size_t size_;
  Predictor& pred_;
  unsigned char* table_;
  size_t pos_ = 0;
  size_t flagPos_ = 0;
  uint32_t flags_ = 0;
  uint32_t n_ = 0;
  uint32_t ctx_ = 0;
};

[[noreturn]] void malformed() { EXC_THROW(ERR_INVDATA); }

}  // namespace

int64_t fastpkPack(const void* src, size_t srcLen, void* dst, size_t dstSize) {
  return excGuard(EXC_HERE, "fastpkPack", [&]() -> int64_t {
    if ((src == nullptr && srcLen != 0) || dst == nullptr) EXC_THROW(ERR_PARAM);
    auto* in = static_cast<const unsigned char*>(src);
    Predictor pred;
    FastpkWriter out(static_cast<unsigned char*>(dst), dstSize, pred);
    size_t i = 0;
    while (i < srcLen) {
      // A literal stretch runs up to the first place where three equal bytes begin.
      size_t j = i;
      while (j + 2 < srcLen && !(in[j] == in[j + 1] && in[j] == in[j + 2])) ++j;
      if (j + 2 >= srcLen) j = srcLen;
      out.literals(in + i, j - i);
      if (j == srcLen) break;
      size_t k = j + 3;
      while (k < srcLen && in[k] == in[j]) ++k;
      out.run(in[j], k - j);
      i = k;
    }
    return static_cast<int64_t>(out.finish());
  });
}

int64_t fastpkUnpack(const void* src, size_t srcLen, void* dst, size_t dstLen) {
  return excGuard(EXC_HERE, "fastpkUnpack", [&]() -> int64_t {
    if ((src == nullptr && srcLen != 0) || (dst == nullptr && dstLen != 0)) EXC_THROW(ERR_PARAM);
    const unsigned char* p = static_cast<const unsigned char*>(src);
    const unsigned char* const end = p + srcLen;
    unsigned char* const out0 = static_cast<unsigned char*>(dst);
    unsigned char* o = out0;
    unsigned char* const oend = out0 + dstLen;
    if (p == end || *p != 1) malformed();
    ++p;

    Predictor pred;
    unsigned char* const table = pred.table();
    uint32_t flags = 1;  // marker bit above the flag bits not yet taken
    uint32_t ctx = 0;
    auto next = [&]() -> uint32_t {
      if (flags == 1) {
        if (p == end) malformed();
        flags = *p++ | 0x100u;
      }
      uint32_t t;
      if (flags & 1) {
        t = table[ctx];
      } else {
        if (p == end) malformed();
        t = *p++;
        pred.set(ctx, static_cast<unsigned char>(t));
      }
      flags >>= 1;
      ctx = nextCtx(ctx, t);
      return t;
    };

    for (;;) {
      uint32_t k = next();
      if (k == 0) break;
      uint32_t count = k & 0x3F;
      if (k & 0x40) count = (count << 8) | next();
      if (count > static_cast<size_t>(oend - o)) EXC_THROW(ERR_LENGTH);
      if (!(k & 0x80)) {
        std::memset(o, static_cast<int>(next()), count);
        o += count;
        continue;
      }
      while (count > 0) {
        // A whole group of stored bytes: copied and entered into the table without lookups.
        if (flags == 1 && count >= 8 && end - p >= 9 && p[0] == 0) {
          const unsigned char* b = p + 1;
          std::memcpy(o, b, 8);
          for (int i = 0; i < 8; ++i) {
            pred.set(ctx, b[i]);
            ctx = nextCtx(ctx, b[i]);
          }
          p += 9;
          o += 8;
          count -= 8;
          continue;
        }
        *o++ = static_cast<unsigned char>(next());
        --count;
      }
    }
    if (p != end) malformed();
    return static_cast<int64_t>(o - out0);
  });
}
