// Method 1: LZ77 with an 8 KiB window and 16-bit flag words.
//
// The packer is greedy: at each item it takes the longest match (at most 253 bytes) among the
// last 7939 positions whose first byte and the low four bits of the second byte agree with the
// current position, the nearest of equally long ones. Stored records and tests depend on those
// exact choices, so the search below finds exactly that match, only faster: positions live in
// binary trees ordered by their 253-byte strings, newest at the root, one tree per bucket of
// the first two bytes. The newest position sharing the longest prefix always lies on the
// search path, so no candidate is ever skipped, and an input cannot make the walk long the way
// long chains of near misses do.
#include <algorithm>
#include <cstring>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/pk/pk.h"
#include "platform/bytes.h"

namespace {

constexpr uint32_t kRing = 8192;                 // ring of the original coder
constexpr uint32_t kMaxLen = 253;                // look-ahead, and the longest match
constexpr uint32_t kWindow = kRing - kMaxLen;    // farthest distance a match reaches
constexpr uint32_t kNone = 0xFFFFFFFFu;

uint64_t load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Stream writer. Flag bits fill a 16-bit word from the lowest bit; when a word is complete the
// slot of the next one is taken at once, before the bytes of the item whose bit completed it.
class LzWriter {
 public:
  LzWriter(unsigned char* dst, size_t size) : dst_(dst), size_(size) {
    room(2);
    pos_ = 2;
  }
  void bit(uint32_t b) {
    word_ |= b << bits_;
    if (++bits_ == 16) {
      kv::putU16(dst_ + wordPos_, static_cast<uint16_t>(word_));
      room(2);
      wordPos_ = pos_;
      pos_ += 2;
      word_ = 0;
      bits_ = 0;
    }
  }
  void byte(uint32_t v) {
    room(1);
    dst_[pos_++] = static_cast<unsigned char>(v);
  }
  void literal(uint32_t c) {
    bit(1);
    byte(c);
  }
  void shortMatch(uint32_t len, uint32_t dist) {
    bit(0);
    bit(0);
    bit((len - 2) >> 1);
    bit((len - 2) & 1);
    byte(256 - dist);
  }
  // Length 3..253 at distance 1..8192; L = 0 in the word with an extra byte for 10 and more.
  void longMatch(uint32_t len, uint32_t dist) {
    bit(0);
    bit(1);
    uint32_t x = kRing - dist;
    uint32_t l = len <= 9 ? len - 2 : 0;
    uint32_t w = ((x >> 8) << 11) | (l << 8) | (x & 0xFF);
    byte(w & 0xFF);
    byte(w >> 8);
    if (l == 0) byte(len - 1);
  }
  size_t finish() {
    bit(0);
    bit(1);
    byte(0x00);
    byte(0xF0);
    byte(0);
    kv::putU16(dst_ + wordPos_, static_cast<uint16_t>(word_));
    return pos_;
  }

 private:
  void room(size_t n) {
    if (size_ - pos_ < n) EXC_THROW(ERR_LENGTH);
  }
  unsigned char* dst_;
  size_t size_;
  size_t pos_ = 0;
  size_t wordPos_ = 0;
  uint32_t word_ = 0;
  int bits_ = 0;
};

// Match finder over the whole input. Bytes past the end read as what the original ring holds
// there: the byte 8192 positions back, or 0 before the ring was ever filled. Comparisons near
// the end see those bytes, so they take part in the choice exactly as in the ring.
class LzMatcher {
 public:
  LzMatcher(const unsigned char* in, size_t n) : in_(in), n_(n) {
    for (size_t i = 0; i < sizeof tail_; ++i) {
      size_t x = n + i;
      tail_[i] = x >= kRing ? in[x - kRing] : 0;
    }
    size_t nodes = kRing;
    while (nodes / 2 >= n && nodes > 64) nodes /= 2;
    mask_ = static_cast<uint32_t>(nodes - 1);
    size_t buckets = 65536;
    bucketShift_ = 0;
    while (buckets / 2 >= n && buckets > 256) {
      buckets /= 2;
      ++bucketShift_;
    }
    exact_ = bucketShift_ == 0;
    // One block: bucket heads, then left and right links of every node.
    mem_.reset(static_cast<uint32_t*>(memAlloc((buckets + 2 * nodes) * sizeof(uint32_t))));
    head_ = mem_.get();
    left_ = head_ + buckets;
    right_ = left_ + nodes;
    std::memset(head_, 0xFF, buckets * sizeof(uint32_t));
  }

  // Inserts position p and returns the longest match (length >= 2, nearest first) among the
  // positions of the window, or length 0.
  void insert(uint32_t p, uint32_t* bestLen, uint32_t* bestPos) {
    uint32_t limit = p > kWindow ? p - kWindow : 0;
    uint32_t h = (static_cast<uint32_t>(at(p)) | static_cast<uint32_t>(at(p + 1)) << 8);
    if (!exact_) h = (h * 0x9E3779B1u) >> (16 + bucketShift_);
    uint32_t cur = head_[h];
    head_[h] = p;
    uint32_t* ltLink = &left_[p & mask_];
    uint32_t* gtLink = &right_[p & mask_];
    uint32_t lenLt = exact_ ? 2 : 0, lenGt = lenLt;
    uint32_t best = 1, bestAt = 0;
    for (;;) {
      if (cur == kNone || cur < limit) {
        *ltLink = *gtLink = kNone;
        break;
      }
      uint32_t len = std::min(lenLt, lenGt);
      if (cur == hintPos_) len = std::max(len, hintLen_);
      len = extend(cur, p, len);
      if (len > best) {
        best = len;
        bestAt = cur;
      }
      if (len == kMaxLen) {
        // Same string: the newer position takes the older one's place.
        *ltLink = left_[cur & mask_];
        *gtLink = right_[cur & mask_];
        break;
      }
      if (at(cur + len) < at(p + len)) {
        *ltLink = cur;
        ltLink = &right_[cur & mask_];
        cur = *ltLink;
        lenLt = len;
      } else {
        *gtLink = cur;
        gtLink = &left_[cur & mask_];
        cur = *gtLink;
        lenGt = len;
      }
    }
    // What matched here at length L matches one position on at length L - 1 or more.
    if (best >= 2) {
      hintPos_ = bestAt + 1;
      hintLen_ = best - 1;
      *bestLen = best;
      *bestPos = bestAt;
    } else {
      hintPos_ = kNone;
      *bestLen = 0;
      *bestPos = 0;
    }
  }

 private:
  unsigned char at(size_t x) const { return x < n_ ? in_[x] : tail_[x - n_]; }

  // Common prefix of the strings at a and b (a < b), known to be at least `from`, up to 253.
  uint32_t extend(uint32_t a, uint32_t b, uint32_t from) const {
    uint32_t k = from;
    if (static_cast<size_t>(b) + kMaxLen + 8 <= n_) {
      const unsigned char* pa = in_ + a;
      const unsigned char* pb = in_ + b;
      while (k < kMaxLen) {
        uint64_t d = load64(pa + k) ^ load64(pb + k);
        if (d != 0) return std::min(kMaxLen, k + static_cast<uint32_t>(__builtin_ctzll(d) >> 3));
        k += 8;
      }
      return kMaxLen;
    }
    while (k < kMaxLen && at(a + k) == at(b + k)) ++k;
    return k;
  }

  const unsigned char* in_;
  size_t n_;
  unsigned char tail_[kMaxLen];
  MemPtr<uint32_t> mem_;
  uint32_t* head_;
  uint32_t* left_;
  uint32_t* right_;
  uint32_t mask_;
  int bucketShift_;
  bool exact_;
  uint32_t hintPos_ = kNone;
  uint32_t hintLen_ = 0;
};

[[noreturn]] void malformed() { EXC_THROW(ERR_INVDATA); }

}  // namespace

int64_t lzPack(const void* src, size_t srcLen, void* dst, size_t dstSize) {
  return excGuard(EXC_HERE, "lzPack", [&]() -> int64_t {
    if ((src == nullptr && srcLen != 0) || dst == nullptr) EXC_THROW(ERR_PARAM);
    // Positions are 32-bit; a record is far smaller.
    if (srcLen > 0xFFFF0000u) EXC_THROW(ERR_LENGTH);
    auto* in = static_cast<const unsigned char*>(src);
    LzWriter out(static_cast<unsigned char*>(dst), dstSize);
    if (srcLen == 0) return static_cast<int64_t>(out.finish());
    LzMatcher finder(in, srcLen);
    uint32_t n = static_cast<uint32_t>(srcLen);
    uint32_t p = 0;
    while (p < n) {
      uint32_t len, at;
      finder.insert(p, &len, &at);
      len = std::min(len, n - p);
      uint32_t dist = p - at;
      uint32_t step = 1;
      if (len < 2 || (len == 2 && dist >= 256)) {
        out.literal(in[p]);
      } else if (len <= 5 && dist < 256) {
        out.shortMatch(len, dist);
        step = len;
      } else {
        out.longMatch(len, dist);
        step = len;
      }
      for (uint32_t i = 1; i < step; ++i) {
        uint32_t l2, a2;
        finder.insert(p + i, &l2, &a2);
      }
      p += step;
    }
    return static_cast<int64_t>(out.finish());
  });
}

int64_t lzUnpack(const void* src, size_t srcLen, void* dst, size_t dstLen) {
  return excGuard(EXC_HERE, "lzUnpack", [&]() -> int64_t {
    if ((src == nullptr && srcLen != 0) || (dst == nullptr && dstLen != 0)) EXC_THROW(ERR_PARAM);
    const unsigned char* p = static_cast<const unsigned char*>(src);
    const unsigned char* const end = p + srcLen;
    unsigned char* const out0 = static_cast<unsigned char*>(dst);
    unsigned char* o = out0;
    unsigned char* const oend = out0 + dstLen;

    // Flag bits with a marker bit above the ones not yet taken: 1 means the word is used up,
    // and the next word is read at once.
    uint32_t flags;
    auto loadWord = [&] {
      if (end - p < 2) malformed();
      flags = kv::getU16(p) | 0x10000u;
      p += 2;
    };
    auto take = [&]() -> uint32_t {
      uint32_t b = flags & 1;
      flags >>= 1;
      if (flags == 1) loadWord();
      return b;
    };
    loadWord();
    for (;;) {
      // Runs of literals, when the bits and both buffers allow. A literal on the 16th bit has
      // its byte after the next flag word.
      if (flags == 0x1FFFFu && end - p >= 18 && oend - o >= 16) {
        std::memcpy(o, p, 15);
        flags = kv::getU16(p + 15) | 0x10000u;
        o[15] = p[17];
        o += 16;
        p += 18;
        continue;
      }
      if (flags >= 0x200 && (flags & 0xFF) == 0xFF && end - p >= 8 && oend - o >= 8) {
        std::memcpy(o, p, 8);
        o += 8;
        p += 8;
        flags >>= 8;
        continue;
      }
      if (take()) {
        if (p == end) malformed();
        if (o == oend) EXC_THROW(ERR_LENGTH);
        *o++ = *p++;
        continue;
      }
      uint32_t len, dist;
      if (take()) {
        if (end - p < 2) malformed();
        uint32_t w = kv::getU16(p);
        p += 2;
        dist = kRing - (((w >> 11) << 8) | (w & 0xFF));
        len = (w >> 8) & 7;
        if (len != 0) {
          len += 2;
        } else {
          if (p == end) malformed();
          uint32_t b = *p++;
          if (b == 0) break;
          if (b == 1) continue;
          len = b + 1;
        }
      } else {
        uint32_t x = take();
        uint32_t y = take();
        len = 2 + 2 * x + y;
        if (p == end) malformed();
        dist = 256 - *p++;
      }
      if (dist > static_cast<size_t>(o - out0)) malformed();
      if (len > static_cast<size_t>(oend - o)) EXC_THROW(ERR_LENGTH);
      const unsigned char* from = o - dist;
      if (dist >= 8 && static_cast<size_t>(oend - o) >= len + 8) {
        // Whole words; each word's source is written before it is read.
        for (uint32_t i = 0; i < len; i += 8) std::memcpy(o + i, from + i, 8);
      } else if (dist == 1) {
        std::memset(o, *from, len);
      } else {
        for (uint32_t i = 0; i < len; ++i) o[i] = from[i];
      }
      o += len;
    }
    // The stream ends with its end item; anything after it is not ours.
    if (p != end) malformed();
    return static_cast<int64_t>(o - out0);
  });
}
