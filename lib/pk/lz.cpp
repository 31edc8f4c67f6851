// Method 1: LZ77 with an 8 KiB window and 16-bit flag words.
//
// The packer is greedy: at each item it takes the longest match (at most 253 bytes) among the
// last 7939 positions whose first byte and the low four bits of the second byte agree with the
// current position, the nearest of equally long ones. Stored records depend on those exact
// choices, so the search below finds exactly that match, only without walking thousands of
// near misses on unlucky data (see LzMatcher); the plain chain walk is kept in the tests, and
// both must give the same bytes.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/pk/pk.h"
#include "platform/bytes.h"

namespace {

constexpr uint32_t kRing = 8192;               // ring of the coder (window + look-ahead)
constexpr uint32_t kMaxLen = 253;              // look-ahead, and the longest match
constexpr uint32_t kWindow = kRing - kMaxLen;  // farthest distance a match reaches
constexpr uint32_t kNone = 0xFFFFFFFFu;

uint64_t load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Calls of this thread whose stream did not fit, one bit each, the last lowest.
thread_local uint32_t t_refused = 0;

[[noreturn]] void refuse() {
  t_refused |= 1;
  EXC_THROW(ERR_LENGTH);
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
    if (size_ - pos_ < n) refuse();
  }
  unsigned char* dst_;
  size_t size_;
  size_t pos_ = 0;
  size_t wordPos_ = 0;
  uint32_t word_ = 0;
  int bits_ = 0;
};

// Runs of one byte value that ended, for finding the nearest position with at least j equal
// bytes ahead. Newest last; a run is dropped once a newer run is at least as long, so the
// lengths grow towards the front and there are never more than 255 of them.
class RunStair {
 public:
  void add(uint32_t end, uint32_t len) {
    len = std::min(len, 255u);
    while (!runs_.empty() && (runs_.back() & 0xFF) <= len) runs_.pop_back();
    runs_.push_back(static_cast<uint64_t>(end) << 8 | len);
  }
  void clear() { runs_.clear(); }
  // The nearest position at or after `limit` with j or more equal bytes ahead, or kNone.
  uint32_t nearest(uint32_t j, uint32_t limit) const {
    for (size_t i = runs_.size(); i-- > 0;) {
      if ((runs_[i] & 0xFF) < j) continue;
      uint32_t q = static_cast<uint32_t>(runs_[i] >> 8) - j;
      return q >= limit ? q : kNone;
    }
    return kNone;
  }
  // The longest stretch (2 to below) of equal bytes that starts at or after `limit`, nearest
  // first: its length and position, or length 0.
  uint32_t longest(uint32_t below, uint32_t limit, uint32_t* at) const {
    uint32_t best = 1;
    for (size_t i = runs_.size(); i-- > 0 && best < below - 1;) {
      uint32_t end = static_cast<uint32_t>(runs_[i] >> 8);
      if (end <= limit || end - limit <= best) break;
      uint32_t j = std::min({static_cast<uint32_t>(runs_[i] & 0xFF), below - 1, end - limit});
      if (j > best) {
        best = j;
        *at = end - j;
      }
    }
    return best >= 2 ? best : 0;
  }

 private:
  std::vector<uint64_t> runs_;  // end << 8 | length (at most 255)
};

// Tables of the match finder, kept per thread so that a call neither allocates nor clears
// them: chain heads hold positions offset by a base that moves past every call's positions, so
// heads left by earlier calls lie outside any window.
struct LzTables {
  static constexpr int kLevels = 2;
  static constexpr int kHeadBits[kLevels] = {16, 14};
  uint32_t base = 0;
  uint32_t* head[kLevels];
  uint32_t* prev[kLevels];
  MemPtr<uint32_t> mem;
  RunStair stairs[256];

  LzTables() {
    size_t total = 0;
    for (int b : kHeadBits) total += (size_t{1} << b) + kRing;
    mem.reset(static_cast<uint32_t*>(memAlloc(total * sizeof(uint32_t))));
    uint32_t* at = mem.get();
    for (int i = 0; i < kLevels; ++i) {
      head[i] = at;
      at += size_t{1} << kHeadBits[i];
      prev[i] = at;
      at += kRing;
    }
    clearHeads();
  }
  void clearHeads() {
    for (int i = 0; i < kLevels; ++i)
      std::memset(head[i], 0, (size_t{1} << kHeadBits[i]) * sizeof(uint32_t));
    base = kRing;  // a head of 0 reads as a position far outside any window
  }
  // Takes the tables for a call over n positions and returns the base for this call.
  uint32_t begin(size_t n) {
    if (static_cast<uint64_t>(base) + n + 2 * kRing >= 0x80000000u) clearHeads();
    for (auto& st : stairs) st.clear();
    uint32_t b = base;
    base += static_cast<uint32_t>(n) + 2 * kRing;
    return b;
  }
};

LzTables& lzTables() {
  thread_local std::unique_ptr<LzTables> tables;
  if (!tables) tables = std::make_unique<LzTables>();
  return *tables;
}

// Match finder over the whole input. The coder is defined over a ring of 8192 bytes, zero at
// the start and refilled from the input while input lasts; bytes past the end read as what the
// ring holds there: the byte 8192 positions back, or 0. Comparisons near the end see those
// bytes, so they take part in the choice exactly as in the ring.
//
// Only positions that share the first two bytes can match two bytes or more, and those are
// what the base chains hold. A position at the start of r equal bytes (r >= 2) is chained with
// the positions that have exactly r equal bytes ahead: only they can match beyond r. Those
// with more than r match exactly r, those with fewer match their own count; both come from the
// list of runs, so long runs never make the chains long.
//
// In short inputs, and in long ones while the base chains prove long (few symbols, many near
// misses), each position also joins a chain of the positions that share the next 3 bytes after
// that common part. When that chain has a position that really shares them, every position that
// can be the answer is in it, and it is walked instead of the base chain; when it has none, no
// match is longer than the common part and 2 bytes, so the base chain is walked only until one
// of that length. Which chains are in use changes only the speed, never the match found.
class LzMatcher {
 public:
  LzMatcher(const unsigned char* in, size_t n) : in_(in), n_(n), t_(lzTables()) {
    for (size_t i = 0; i < sizeof tail_; ++i) {
      size_t x = n + i;
      tail_[i] = x >= kRing ? in[x - kRing] : 0;
    }
    base_ = t_.begin(n);
    // A short input is done before the chains' cost could be judged; the longer chain costs
    // little there and saves much where the same few values recur (meshes, tables).
    if (n <= kShort) {
      levels_ = true;
      nextCheck_ = kNone;
    }
  }

  // The longest match (length >= 2, nearest first) for position p among the positions of the
  // window, or length 0; then p joins them.
  void search(uint32_t p, uint32_t* bestLen, uint32_t* bestPos) {
    if (p >= nextCheck_) checkLevels(p);
    if (static_cast<size_t>(p) + kMaxLen + 8 <= n_)
      searchAt<false>(p, bestLen, bestPos);
    else
      searchAt<true>(p, bestLen, bestPos);
  }
  // Positions from..to-1 join the window without a search (they lie inside a match).
  void skip(uint32_t from, uint32_t to) {
    uint32_t p = from;
    if (!levels_) {
      // The common case in a tight loop: base chains only, away from the end.
      uint32_t* head = t_.head[0];
      uint32_t* prev = t_.prev[0];
      uint32_t fastEnd = n_ >= kMaxLen + 8 ? static_cast<uint32_t>(n_ - kMaxLen - 8) : 0;
      for (uint32_t stop = std::min(to, fastEnd); p < stop; ++p) {
        if (p >= run_.end) {
          run_.start = p;
          run_.end = runEndFrom(p);
        }
        uint32_t r = run_.end - p;
        uint32_t c = in_[p];
        uint32_t* h = &head[r == 1 ? c | static_cast<uint32_t>(in_[p + 1]) << 8
                                   : baseSlot(0x10000u | c | std::min(r, kMaxLen) << 8)];
        prev[p & (kRing - 1)] = *h;
        *h = base_ + p;
        if (r == 1 && run_.end - run_.start >= 2) t_.stairs[c].add(run_.end, run_.end - run_.start);
      }
    }
    for (; p < to; ++p) link(p, keysOf(p, &run_));
  }

 private:
  static constexpr uint32_t kLevelLen[LzTables::kLevels] = {0, 3};
  static constexpr size_t kShort = 2 * kRing;
  // Base chain steps per byte above which the longer chains pay for themselves, and below
  // which they are dropped again; while they are in use, one search in kSample also walks the
  // base chain to keep count.
  static constexpr uint32_t kCheckEvery = 4096;
  static constexpr uint32_t kCheckEveryOn = 16384;
  static constexpr uint32_t kStepsOn = 12;
  static constexpr uint32_t kStepsOff = 6;
  static constexpr uint32_t kSample = 16;

  struct Run {
    uint32_t start = 0, end = 0;  // the run of equal bytes around the last position asked
  };
  struct Keys {
    uint32_t c;       // first byte
    uint32_t r;       // equal bytes ahead (1 to 253)
    uint32_t common;  // bytes every position of the base chain shares with p
    uint32_t slot[LzTables::kLevels];
  };

  // Base chains of two bytes c, d (d != c) sit at c + 256 d; those of runs are spread over
  // the table, sharing a slot with some pair now and then, which costs a few steps, no more.
  static uint32_t baseSlot(uint64_t runKey) { return mix(runKey, LzTables::kHeadBits[0]); }

  static uint32_t mix(uint64_t v, int bits) {
    v *= 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(v >> (64 - bits));
  }

  [[gnu::always_inline]] Keys keysOf(uint32_t p, Run* run) const {
    return static_cast<size_t>(p) + kMaxLen + 8 <= n_ ? keysAt<false>(p, run)
                                                      : keysAt<true>(p, run);
  }
  template <bool kNearEnd>
  [[gnu::always_inline]] Keys keysAt(uint32_t p, Run* run) const {
    if (p >= run->end) {
      run->start = p;
      run->end = runEndFrom(p);
    }
    Keys k;
    k.c = at<kNearEnd>(p);
    k.r = std::min(run->end - p, kMaxLen);
    uint64_t cls = k.r == 1 ? (k.c | static_cast<uint32_t>(at<kNearEnd>(p + 1)) << 8)
                            : (0x10000u | k.c | k.r << 8);
    k.common = k.r == 1 ? 2 : k.r;
    k.slot[0] = k.r == 1 ? static_cast<uint32_t>(cls) : baseSlot(cls);
    if (levels_) {
      uint64_t next = load8<kNearEnd>(p + k.common);
      for (int i = 1; i < LzTables::kLevels; ++i) {
        uint64_t part = next & ((1ull << (8 * kLevelLen[i])) - 1);
        k.slot[i] = mix((cls << 3 | static_cast<uint64_t>(i)) * 0xC2B2AE3D27D4EB4Full ^ part,
                        LzTables::kHeadBits[i]);
      }
    }
    return k;
  }

  [[gnu::always_inline]] void link(uint32_t p, const Keys& k) {
    int levels = levels_ ? LzTables::kLevels : 1;
    for (int i = 0; i < levels; ++i) {
      uint32_t* head = &t_.head[i][k.slot[i]];
      t_.prev[i][p & (kRing - 1)] = *head;
      *head = base_ + p;
    }
    if (p + 1 == run_.end && run_.end - run_.start >= 2)
      t_.stairs[k.c].add(run_.end, run_.end - run_.start);
  }

  // Turns the longer chains on when the base chains prove long, entering the window's
  // positions into them, and off when the base chains have become short again.
  void checkLevels(uint32_t p) {
    uint64_t bytes = p - checkFrom_;
    if (!levels_ && steps_ > kStepsOn * bytes) {
      levels_ = true;
      for (int i = 1; i < LzTables::kLevels; ++i)
        std::memset(t_.head[i], 0, (size_t{1} << LzTables::kHeadBits[i]) * sizeof(uint32_t));
      Run run;
      for (uint32_t q = p > kWindow ? p - kWindow : 0; q < p; ++q) {
        Keys k = keysOf(q, &run);
        for (int i = 1; i < LzTables::kLevels; ++i) {
          uint32_t* head = &t_.head[i][k.slot[i]];
          t_.prev[i][q & (kRing - 1)] = *head;
          *head = base_ + q;
        }
      }
    } else if (levels_ && steps_ * kSample < kStepsOff * bytes) {
      levels_ = false;
    }
    steps_ = 0;
    checkFrom_ = p;
    nextCheck_ = p + (levels_ ? kCheckEveryOn : kCheckEvery);
  }

  template <bool kNearEnd>
  void searchAt(uint32_t p, uint32_t* bestLen, uint32_t* bestPos) {
    uint32_t limit = p > kWindow ? p - kWindow : 0;
    uint32_t span = p - limit;  // q is in the window when q - limit < span
    Keys k = keysAt<kNearEnd>(p, &run_);
    uint32_t best = 1, bestAt = 0;
    bool found = false;
    // No match is longer than `cap` (once a longer chain has been looked through in vain, one
    // byte short of what that chain needs): a walk that meets a match of `cap` bytes has met the
    // nearest of the longest.
    uint32_t cap = kMaxLen;
    for (int i = levels_ ? LzTables::kLevels - 1 : 0; i > 0 && !found; --i) {
      uint32_t need = k.common + kLevelLen[i];
      if (need > kMaxLen) continue;
      const uint32_t* prev = t_.prev[i];
      uint32_t q = t_.head[i][k.slot[i]] - base_;
      // Past positions that only share the chain's hash, to one that shares the bytes.
      for (; q - limit < span; q = prev[q & (kRing - 1)] - base_) {
        uint32_t len = extend<kNearEnd>(q, p);
        if (len >= need) {
          best = len;
          bestAt = q;
          found = true;
          break;
        }
      }
      if (!found)
        cap = need - 1;
      else if (best < cap)
        walk<kNearEnd>(prev[q & (kRing - 1)] - base_, p, limit, span, prev, cap, &best, &bestAt);
    }
    // While the longer chains are in use, one search in kSample counts the base chain's cost.
    bool probe = levels_ && nextCheck_ != kNone && ++sample_ == kSample;
    if (probe) sample_ = 0;
    const uint32_t* prev0 = t_.prev[0];
    uint32_t head0 = t_.head[0][k.slot[0]] - base_;
    if (found) {
      if (probe) {
        uint32_t len = 1, pos = 0;
        steps_ += walk<kNearEnd>(head0, p, limit, span, prev0, kMaxLen, &len, &pos);
      }
    } else {
      uint32_t steps = walk<kNearEnd>(head0, p, limit, span, prev0, cap, &best, &bestAt);
      if (!levels_ || probe) steps_ += steps;
      uint32_t r = k.r;
      if (r >= 2 && best <= r) {
        // Nothing chained went past the r equal bytes. Positions with more of them ahead match
        // exactly r: the one before p if its run goes on there, else one in an earlier run.
        uint32_t q = run_.start < p ? p - 1 : t_.stairs[k.c].nearest(r + 1, limit);
        if (q != kNone) {
          if (best < r || q > bestAt) bestAt = q;
          best = r;
        } else if (best < r) {
          uint32_t at = 0, len = t_.stairs[k.c].longest(r, limit, &at);
          if (len > best || (len == best && len >= 2 && at > bestAt)) {
            best = len;
            bestAt = at;
          }
        }
      }
    }
    link(p, k);
    *bestLen = best >= 2 ? best : 0;
    *bestPos = bestAt;
  }

  // Walks a chain from q, keeping the longest match, the nearest of equally long ones, until
  // one of `cap` bytes; returns the number of positions looked at.
  template <bool kNearEnd>
  uint32_t walk(uint32_t q, uint32_t p, uint32_t limit, uint32_t span, const uint32_t* prev,
                uint32_t cap, uint32_t* bestLen, uint32_t* bestPos) const {
    uint32_t best = *bestLen, bestAt = *bestPos;
    uint32_t steps = 0;
    for (; q - limit < span; q = prev[q & (kRing - 1)] - base_) {
      ++steps;
      if (!mayBeat<kNearEnd>(q, p, best)) continue;
      uint32_t len = extend<kNearEnd>(q, p);
      if (len > best) {
        best = len;
        bestAt = q;
        if (len >= cap) break;
      }
    }
    *bestLen = best;
    *bestPos = bestAt;
    return steps;
  }

  // End of the run of equal bytes that starts at p (as far as the bytes are known).
  uint32_t runEndFrom(uint32_t p) const {
    unsigned char c = at<true>(p);
    size_t e = p + 1;
    uint64_t pattern = 0x0101010101010101ull * c;
    while (e + 8 <= n_) {
      uint64_t d = load64(in_ + e) ^ pattern;
      if (d != 0) return static_cast<uint32_t>(e + (__builtin_ctzll(d) >> 3));
      e += 8;
    }
    while (e < n_ + sizeof tail_ && at<true>(e) == c) ++e;
    return static_cast<uint32_t>(e);
  }

  // The byte at x, for x up to 252 past the end; later bytes only enter hashes, read as 0.
  template <bool kNearEnd>
  unsigned char at(size_t x) const {
    if constexpr (kNearEnd) return x < n_ ? in_[x] : x - n_ < sizeof tail_ ? tail_[x - n_] : 0;
    return in_[x];
  }

  template <bool kNearEnd>
  uint64_t load8(size_t x) const {
    if constexpr (!kNearEnd) return load64(in_ + x);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | at<true>(x + i);
    return v;
  }

  // Whether the string at q can be longer in common with p than `best`: the bytes up to
  // offset `best` must agree, so the last ones are looked at first.
  template <bool kNearEnd>
  bool mayBeat(uint32_t q, uint32_t p, uint32_t best) const {
    if constexpr (!kNearEnd) {
      if (best >= 3) {
        uint32_t a, b;
        std::memcpy(&a, in_ + q + best - 3, 4);
        std::memcpy(&b, in_ + p + best - 3, 4);
        return a == b;
      }
    }
    return at<kNearEnd>(q + best) == at<kNearEnd>(p + best);
  }

  // Common prefix of the strings at a and b (a < b), up to 253.
  template <bool kNearEnd>
  uint32_t extend(uint32_t a, uint32_t b) const {
    uint32_t k = 0;
    if constexpr (!kNearEnd) {
      const unsigned char* pa = in_ + a;
      const unsigned char* pb = in_ + b;
      while (k < kMaxLen) {
        uint64_t d = load64(pa + k) ^ load64(pb + k);
        if (d != 0) return std::min(kMaxLen, k + static_cast<uint32_t>(__builtin_ctzll(d) >> 3));
        k += 8;
      }
      return kMaxLen;
    }
    while (k < kMaxLen && at<true>(a + k) == at<true>(b + k)) ++k;
    return k;
  }

  const unsigned char* in_;
  size_t n_;
  LzTables& t_;
  uint32_t base_;
  unsigned char tail_[kMaxLen];
  Run run_;
  bool levels_ = false;
  uint64_t steps_ = 0;  // base chain steps counted since the last check
  uint32_t sample_ = 0;
  uint32_t checkFrom_ = 0;
  uint32_t nextCheck_ = kCheckEvery;
};

// Whether the stream of `in` is surely longer than `cap` bytes, found at a fraction of what
// packing costs: recorded sound and other noisy data pack to more than they hold, and would
// otherwise be packed in full only to be stored as they are.
//
// A byte can lie inside a match only if a pair of bytes holding it recurs within 255 positions
// (matches of 2 to 5 bytes at short distances) or three bytes holding it recur within the window
// (longer ones); every other byte is a literal. Each literal, and each stretch of the other
// bytes, takes at least one byte and one flag bit of the stream, which gives its least length.
// The last position of each pair is kept, with a chain to its earlier ones for finding the
// triples; a long chain is not walked to its end but taken as a triple found, which can only
// shorten the length.
struct LzFloorTables {
  uint32_t base = 0;  // positions are offset past every earlier scan's, like the finder's
  uint32_t pair[1 << 16];
  uint32_t prev[kRing];
};

// The least length of a stream of g literals and match stretches: one flag bit and one byte
// each, the end item's 2 bits and 3 bytes, and the flag words those bits fill.
constexpr size_t lzLeastStream(size_t g) { return 5 + g + 2 * ((g + 2) / 16); }

// Whether the bytes of `in` that may lie in a match, less the stretches they form, number
// `enough`: that is what they take off the least length (n less it is the number of literals and
// stretches). Each byte adds at most one, so the walk stops as soon as the answer is known.
bool lzSpares(const unsigned char* in, size_t n, size_t enough) {
  thread_local std::unique_ptr<LzFloorTables> tables;
  if (!tables) tables = std::make_unique<LzFloorTables>();
  LzFloorTables& t = *tables;
  if (static_cast<uint64_t>(t.base) + n + 2 * kRing >= 0xFFFFFFFFu) {
    std::memset(t.pair, 0, sizeof t.pair);
    t.base = 0;
  }
  // A table entry of 0, or one left by an earlier call, lies farther than any window.
  const uint32_t b = t.base + kRing;
  t.base = b + static_cast<uint32_t>(n);
  constexpr int kMostSteps = 8;
  size_t spared = 0;
  // Bit 0: the pair at s - 1 recurs near; bit 1: the triple at s - 1; bit 2: the triple at
  // s - 2; bit 3: byte s - 1 may lie in a match.
  uint32_t seen = 0;
  const size_t last = n - 2;  // triples start before it
  for (size_t s = 0; s < last;) {
    for (size_t stop = std::min(last, s + 64); s < stop; ++s) {
      uint32_t pos = b + static_cast<uint32_t>(s);
      uint32_t k = in[s] | static_cast<uint32_t>(in[s + 1]) << 8;
      uint32_t q = t.pair[k];
      t.pair[k] = pos;
      t.prev[s & (kRing - 1)] = q;
      uint32_t d = pos - q < 256;
      uint32_t r = 0;
      for (int steps = 0; pos - q <= kWindow; ++steps) {
        if (steps == kMostSteps || in[q - b + 2] == in[s + 2]) {
          r = 1;
          break;
        }
        q = t.prev[(q - b) & (kRing - 1)];
      }
      uint32_t may = (d | r | (seen & 7)) != 0;
      spared += may & seen >> 3;  // a possible byte after another: one more in the stretch
      seen = d | r << 1 | (seen & 2) << 1 | may << 3;
    }
    if (spared >= enough) return true;
    if (spared + (n - s) < enough) return false;
  }
  // The last two bytes are taken as possibly matched, which can only shorten the least length.
  return spared + (seen >> 3) + 1 >= enough;
}

bool lzSurelyLonger(const unsigned char* in, size_t n, size_t cap) {
  if (n < 64 || lzLeastStream(n) <= cap) return false;
  if (cap < lzLeastStream(1)) return true;
  // The stream fits when the literals and stretches number at most `most`.
  size_t most = (cap - 5) * 8 / 9;
  while (lzLeastStream(most + 1) <= cap) ++most;
  while (lzLeastStream(most) > cap) --most;
  return !lzSpares(in, n, n - most);
}

[[noreturn]] void malformed() { EXC_THROW(ERR_INVDATA); }

}  // namespace

int64_t lzPack(const void* src, size_t srcLen, void* dst, size_t dstSize) {
  return excGuardQuiet([&]() -> int64_t {
    if ((src == nullptr && srcLen != 0) || dst == nullptr) EXC_THROW(ERR_PARAM);
    // Packed already on a worker, by this very call's arguments.
    if (int64_t r = PkAhead::Take(PK_LZ, src, srcLen, dst, dstSize); r != PkAhead::kNoMatch) {
      if (r < 0) EXC_THROW(static_cast<int>(r));
      return r;
    }
    // No record holds more than 1 GiB.
    if (srcLen > (size_t{1} << 30)) EXC_THROW(ERR_LENGTH);
    auto* in = static_cast<const unsigned char*>(src);
    // Data that does not shrink comes in runs (a project's sounds): the cheap test is made only
    // where one of the last calls was refused, so that data that shrinks never pays for it.
    const bool refusedLately = (t_refused & 0xFF) != 0;
    t_refused <<= 1;
    LzWriter out(static_cast<unsigned char*>(dst), dstSize);
    if (srcLen == 0) return static_cast<int64_t>(out.finish());
    if (refusedLately && lzSurelyLonger(in, srcLen, dstSize)) refuse();
    LzMatcher finder(in, srcLen);
    uint32_t n = static_cast<uint32_t>(srcLen);
    uint32_t p = 0;
    while (p < n) {
      uint32_t len, at;
      finder.search(p, &len, &at);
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
      finder.skip(p + 1, p + step);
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
