// Method 2: byte runs and literal stretches as tokens (layer A), the token bytes coded by an
// order-2 predictor in groups of eight under a flag byte (layer B).
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "lib/exc/exc.h"
#include "lib/pk/pk.h"

namespace {

constexpr uint32_t kMaxCount = 16383;  // largest count a token holds (14 bits)

// The predictor's table of 65,536 bytes must be all zero when a stream starts. One table per
// thread stays zero between calls: a call that can set only a few entries notes them and
// clears just those, a larger one clears the whole table, so small records do not pay for
// 64 KiB of clearing.
class Predictor {
 public:
  static constexpr size_t kTrack = 4096;
  explicit Predictor(size_t maxSets) : table_(threadTable()), track_(maxSets <= kTrack) {}
  ~Predictor() {
    if (track_ && count_ != kUnknown) {
      for (size_t i = 0; i < count_; ++i) table_[touched_[i]] = 0;
    } else {
      std::memset(table_, 0, 65536);
    }
  }
  Predictor(const Predictor&) = delete;
  Predictor& operator=(const Predictor&) = delete;

  unsigned char* table() const { return table_; }
  bool tracking() const { return track_; }
  // Where the entries set are noted (room for maxSets). A call that ends normally says how
  // many there are; after a raise the whole table is cleared.
  uint16_t* touched() { return touched_; }
  void setCount(size_t n) { count_ = n; }

 private:
  static unsigned char* threadTable() {
    thread_local unsigned char table[65536];
    return table;
  }
  unsigned char* table_;
  static constexpr size_t kUnknown = ~size_t{0};
  bool track_;
  size_t count_ = kUnknown;
  uint16_t touched_[kTrack];
};

// Next context from the previous one and the token just coded: the index is the previous token
// plus 256 times the one before it.
inline uint32_t nextCtx(uint32_t ctx, uint32_t t) { return ((ctx << 8) | t) & 0xFFFF; }

template <bool kTrack>
class FastpkWriter {
 public:
  FastpkWriter(unsigned char* dst, size_t size, Predictor& pred)
      : dst_(dst), size_(size), pred_(pred), table_(pred.table()), touched_(pred.touched()) {
    room(1);
    dst_[pos_++] = 1;
  }
  FastpkWriter(const FastpkWriter&) = delete;
  FastpkWriter& operator=(const FastpkWriter&) = delete;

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
      table_[ctx_] = static_cast<unsigned char>(t);
      if constexpr (kTrack) touched_[sets_] = static_cast<uint16_t>(ctx_);
      ++sets_;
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
    pred_.setCount(sets_);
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
  uint16_t* touched_;
  size_t sets_ = 0;
  size_t pos_ = 0;
  size_t flagPos_ = 0;
  uint32_t flags_ = 0;
  uint32_t n_ = 0;
  uint32_t ctx_ = 0;
};

[[noreturn]] void malformed() { EXC_THROW(ERR_INVDATA); }

template <bool kTrack>
size_t pack(const unsigned char* in, size_t len, unsigned char* dst, size_t size, Predictor& pred) {
  FastpkWriter<kTrack> out(dst, size, pred);
  size_t i = 0;
  while (i < len) {
    // A literal stretch runs up to the first place where three equal bytes begin.
    size_t j = i;
    while (j + 2 < len && !(in[j] == in[j + 1] && in[j] == in[j + 2])) ++j;
    if (j + 2 >= len) j = len;
    out.literals(in + i, j - i);
    if (j == len) break;
    size_t k = j + 3;
    while (k < len && in[k] == in[j]) ++k;
    out.run(in[j], k - j);
    i = k;
  }
  return out.finish();
}

// Decoders of a whole group of eight literal bytes, one for each flag byte, so that stored
// bytes never wait for a table lookup and no flag bit costs a branch. The state is the input
// position and the last two bytes (the next context).
struct GroupState {
  const unsigned char* p;
  uint32_t t1, t2;  // the previous byte and the one before it
};

template <unsigned F, int I>
[[gnu::always_inline]] inline void groupStep(GroupState& g, uint64_t& out, unsigned char* table) {
  if constexpr (I < 8) {
    uint32_t ctx = g.t1 | g.t2 << 8;
    uint32_t t;
    if constexpr (((F >> I) & 1) != 0) {
      t = table[ctx];
    } else {
      t = *g.p++;
      table[ctx] = static_cast<unsigned char>(t);
    }
    out |= static_cast<uint64_t>(t) << (8 * I);
    g.t2 = g.t1;
    g.t1 = t;
    groupStep<F, I + 1>(g, out, table);
  }
}

template <unsigned F>
[[gnu::always_inline]] inline GroupState decodeGroup(GroupState g, unsigned char* o,
                                                     unsigned char* table) {
  uint64_t out = 0;
  groupStep<F, 0>(g, out, table);
  std::memcpy(o, &out, 8);
  return g;
}

#if defined(KV_SANITIZED)
// Under the sanitizers a function with all 256 decoders inlined takes minutes to compile: there
// the same decoders are called through a table instead.
template <unsigned F>
GroupState decodeGroupCalled(GroupState g, unsigned char* o, unsigned char* table) {
  return decodeGroup<F>(g, o, table);
}
using GroupDecoder = GroupState (*)(GroupState, unsigned char*, unsigned char*);
template <size_t... F>
constexpr std::array<GroupDecoder, 256> groupDecoders(std::index_sequence<F...>) {
  return {&decodeGroupCalled<static_cast<unsigned>(F)>...};
}
constexpr std::array<GroupDecoder, 256> kGroupDecoders =
    groupDecoders(std::make_index_sequence<256>{});

inline GroupState decodeAnyGroup(unsigned f, GroupState g, unsigned char* o,
                                 unsigned char* table) {
  return kGroupDecoders[f](g, o, table);
}
#else
// One case per flag byte, each with its decoder inlined.
[[gnu::always_inline]] inline GroupState decodeAnyGroup(unsigned f, GroupState g, unsigned char* o,
                                                        unsigned char* table) {
  switch (f) {
#define KV_GROUP1(n) \
  case n:            \
    return decodeGroup<n>(g, o, table);
#define KV_GROUP4(n) KV_GROUP1(n) KV_GROUP1(n + 1) KV_GROUP1(n + 2) KV_GROUP1(n + 3)
#define KV_GROUP16(n) KV_GROUP4(n) KV_GROUP4(n + 4) KV_GROUP4(n + 8) KV_GROUP4(n + 12)
#define KV_GROUP64(n) KV_GROUP16(n) KV_GROUP16(n + 16) KV_GROUP16(n + 32) KV_GROUP16(n + 48)
    KV_GROUP64(0)
    KV_GROUP64(64)
    KV_GROUP64(128)
    KV_GROUP64(192)
#undef KV_GROUP64
#undef KV_GROUP16
#undef KV_GROUP4
#undef KV_GROUP1
    default:
      return g;
  }
}

#endif

// Decodes a stream after its first byte. Every byte the stream stores sets one table entry;
// with kTrack those entries are noted for clearing.
template <bool kTrack>
size_t unpack(const unsigned char* p, const unsigned char* end, unsigned char* out0,
              unsigned char* oend, unsigned char* table, Predictor& pred) {
  uint16_t* touched = pred.touched();
  size_t sets = 0;
  unsigned char* o = out0;
  uint32_t flags = 1;  // marker bit above the flag bits not yet taken
  uint32_t ctx = 0;
  auto set = [&](uint32_t c, uint32_t t) {
    table[c] = static_cast<unsigned char>(t);
    if constexpr (kTrack) touched[sets++] = static_cast<uint16_t>(c);
  };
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
      set(ctx, t);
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
      uint32_t fill = next();
      if (count != 0) std::memset(o, static_cast<int>(fill), count);
      o += count;
      continue;
    }
    // Literal bytes: whole groups at once where the flag byte and the input allow.
    while (count > 0) {
      if (flags == 1 && count >= 8 && end - p >= 9) {
        uint32_t f = *p++;
        if (f == 0) {
          // Groups of eight stored bytes: the contexts come straight from the bytes.
          for (;;) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            std::memcpy(o, &w, 8);
            // Byte i's context is the pair of bytes before it.
            auto b = [w](int i) { return static_cast<uint32_t>(w >> (8 * i)) & 0xFF; };
            set(ctx, b(0));
            set((ctx & 0xFF) << 8 | b(0), b(1));
            set(b(0) << 8 | b(1), b(2));
            set(b(1) << 8 | b(2), b(3));
            set(b(2) << 8 | b(3), b(4));
            set(b(3) << 8 | b(4), b(5));
            set(b(4) << 8 | b(5), b(6));
            set(b(5) << 8 | b(6), b(7));
            ctx = static_cast<uint32_t>(w >> 56) | (static_cast<uint32_t>(w >> 40) & 0xFF00);
            p += 8;
            o += 8;
            count -= 8;
            if (count < 8 || end - p < 9 || *p != 0) break;
            ++p;
          }
          continue;
        } else {
          GroupState g = decodeAnyGroup(f, {p, ctx & 0xFF, ctx >> 8}, o, table);
          if constexpr (kTrack) {
            // The entries the group's stored bytes set, from the bytes before each of them.
            for (uint32_t m = ~f & 0xFF; m != 0; m &= m - 1) {
              int i = __builtin_ctz(m);
              uint32_t c = i >= 2   ? static_cast<uint32_t>(o[i - 2]) << 8 | o[i - 1]
                           : i == 1 ? (ctx & 0xFF) << 8 | o[0]
                                    : ctx;
              touched[sets++] = static_cast<uint16_t>(c);
            }
          }
          p = g.p;
          ctx = g.t1 | g.t2 << 8;
        }
        o += 8;
        count -= 8;
        continue;
      }
      *o++ = static_cast<unsigned char>(next());
      --count;
    }
  }
  if (p != end) malformed();
  pred.setCount(sets);
  return static_cast<size_t>(o - out0);
}

}  // namespace

int64_t fastpkPack(const void* src, size_t srcLen, void* dst, size_t dstSize) {
  return excGuardQuiet([&]() -> int64_t {
    if ((src == nullptr && srcLen != 0) || dst == nullptr) EXC_THROW(ERR_PARAM);
    // Packed already on a worker, by this very call's arguments.
    if (int64_t r = PkAhead::Take(PK_FASTPK, src, srcLen, dst, dstSize); r != PkAhead::kNoMatch) {
      if (r < 0) EXC_THROW(static_cast<int>(r));
      return r;
    }
    auto* in = static_cast<const unsigned char*>(src);
    auto* out = static_cast<unsigned char*>(dst);
    // Each stored token byte is an output byte; there are at most two tokens per input byte.
    Predictor pred(std::min(dstSize, 2 * srcLen + 8));
    size_t n = pred.tracking() ? pack<true>(in, srcLen, out, dstSize, pred)
                               : pack<false>(in, srcLen, out, dstSize, pred);
    return static_cast<int64_t>(n);
  });
}

int64_t fastpkUnpack(const void* src, size_t srcLen, void* dst, size_t dstLen) {
  return excGuard(EXC_HERE, "fastpkUnpack", [&]() -> int64_t {
    if ((src == nullptr && srcLen != 0) || (dst == nullptr && dstLen != 0)) EXC_THROW(ERR_PARAM);
    auto* p = static_cast<const unsigned char*>(src);
    auto* out = static_cast<unsigned char*>(dst);
    if (srcLen == 0 || *p != 1) malformed();
    // Each table entry set takes a byte of the stream.
    Predictor pred(srcLen);
    size_t n = pred.tracking()
                   ? unpack<true>(p + 1, p + srcLen, out, out + dstLen, pred.table(), pred)
                   : unpack<false>(p + 1, p + srcLen, out, out + dstLen, pred.table(), pred);
    return static_cast<int64_t>(n);
  });
}
