#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/pk/pk.h"
#include "tests/lib/pk/lz_reference.h"
#include "tests/lib/pk/pk_samples.h"
#include "tests/support/testutil.h"

namespace {

using pksamples::Bytes;

Bytes pack(const Bytes& in) {
  Bytes out(pksamples::packRoom(in.size()));
  int64_t n = lzPack(in.data(), in.size(), out.data(), out.size());
  EXPECT_GE(n, 0);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

// Unpacks into exactly `cap` bytes; the result or the code.
int64_t unpack(const Bytes& s, size_t cap, Bytes* out = nullptr) {
  Bytes buf(cap);
  int64_t n = lzUnpack(s.data(), s.size(), buf.data(), buf.size());
  if (out != nullptr && n >= 0) *out = Bytes(buf.begin(), buf.begin() + n);
  return n;
}

// Builds streams item by item. Flag bits fill 16-bit words from the lowest bit; the slot of
// the next word follows as soon as a word is full.
class Asm {
 public:
  Asm() { s_.assign(2, 0); }
  Asm& lit(uint8_t c) { return bits({1}).bytes({c}); }
  Asm& shortM(int len, uint8_t d) { return bits({0, 0, (len - 2) >> 1, (len - 2) & 1}).bytes({d}); }
  Asm& longW(uint16_t w) { return bits({0, 1}).bytes({uint8_t(w), uint8_t(w >> 8)}); }
  Asm& longB(uint16_t w, uint8_t b) { return longW(w).bytes({b}); }
  Asm& end() { return longB(0xF000, 0); }
  Asm& bits(std::initializer_list<int> bs) {
    for (int b : bs) {
      s_[wordPos_] |= static_cast<uint8_t>(b << (n_ & 7)) * (n_ < 8);
      s_[wordPos_ + 1] |= static_cast<uint8_t>(b << (n_ & 7)) * (n_ >= 8);
      if (++n_ == 16) {
        wordPos_ = s_.size();
        s_.push_back(0);
        s_.push_back(0);
        n_ = 0;
      }
    }
    return *this;
  }
  Asm& bytes(std::initializer_list<uint8_t> bs) {
    s_.insert(s_.end(), bs);
    return *this;
  }
  const Bytes& get() const { return s_; }

 private:
  Bytes s_;
  size_t wordPos_ = 0;
  int n_ = 0;
};

// Long-match word for a distance of 1..8192 and L (0..7).
uint16_t longWord(int dist, int l) {
  int x = 8192 - dist;
  return static_cast<uint16_t>(((x >> 8) << 11) | (l << 8) | (x & 0xFF));
}

// The items of a packed stream, for checking the packer's choices.
struct Item {
  char kind;  // 'L' literal, 'S' short match, 'M' long match
  int len;
  int dist;
  size_t at;  // output position
};
std::vector<Item> items(const Bytes& s) {
  std::vector<Item> v;
  size_t p = 2, o = 0;
  uint32_t flags = s[0] | s[1] << 8 | 0x10000;
  auto take = [&] {
    int b = flags & 1;
    flags >>= 1;
    if (flags == 1) {
      flags = s[p] | s[p + 1] << 8 | 0x10000;
      p += 2;
    }
    return b;
  };
  for (;;) {
    if (take()) {
      v.push_back({'L', 1, 0, o++});
      ++p;
    } else if (take()) {
      int w = s[p] | s[p + 1] << 8;
      p += 2;
      int dist = 8192 - (((w >> 11) << 8) | (w & 0xFF));
      int len = (w >> 8) & 7;
      if (len == 0) {
        int b = s[p++];
        if (b == 0) break;
        len = b + 1;
      } else {
        len += 2;
      }
      v.push_back({'M', len, dist, o});
      o += len;
    } else {
      int x = take(), y = take();
      v.push_back({'S', 2 + 2 * x + y, 256 - s[p++], o});
      o += 2 + 2 * x + y;
    }
  }
  return v;
}

Bytes str(const char* s) { return Bytes(s, s + std::strlen(s)); }

TEST(LzUnpack, EndOnlyStreamYieldsNothing) {
  Bytes s = {0x02, 0x00, 0x00, 0xF0, 0x00};
  EXPECT_EQ(unpack(s, 0), 0);
  EXPECT_EQ(unpack(s, 100), 0);
  EXPECT_EQ(Asm().end().get(), s);
  Bytes empty;
  EXPECT_EQ(pack(empty), s);
}

TEST(LzPack, ThousandEqualBytesGoldenStream) {
  Bytes in(1000, 'A');
  // One literal, three long matches of 253 and one of 240 at distance 1, the end item.
  Bytes golden = {0x55, 0x05,        // flag bits 1, then 0 1 five times
                  'A',               // the literal
                  0xFF, 0xF8, 0xFC,  // 253 bytes at distance 1
                  0xFF, 0xF8, 0xFC,  // again
                  0xFF, 0xF8, 0xFC,  // again
                  0xFF, 0xF8, 0xEF,  // the last 240
                  0x00, 0xF0, 0x00};  // end
  EXPECT_EQ(pack(in), golden);
  EXPECT_EQ(lzref::pack(in.data(), in.size()), golden);
  Bytes out;
  ASSERT_EQ(unpack(golden, 1000, &out), 1000);
  EXPECT_EQ(out, in);
}

// Every item kind at its boundaries, as hand-built streams.
TEST(LzUnpack, ItemKindsAtTheirBoundaries) {
  struct Case {
    const char* what;
    Bytes stream;
    std::string out;
  };
  std::vector<Case> cases = {
      {"literals", Asm().lit('a').lit('b').end().get(), "ab"},
      {"short 2 at distance 1", Asm().lit('a').shortM(2, 255).end().get(), "aaa"},
      {"short 3", Asm().lit('a').lit('b').shortM(3, 254).end().get(), "ababa"},
      {"short 4", Asm().lit('a').lit('b').shortM(4, 254).end().get(), "ababab"},
      {"short 5", Asm().lit('x').shortM(5, 255).end().get(), "xxxxxx"},
      {"long 3 (L=1)", Asm().lit('a').lit('b').longW(longWord(2, 1)).end().get(), "ababa"},
      {"long 9 (L=7)", Asm().lit('q').longW(longWord(1, 7)).end().get(), std::string(10, 'q')},
      {"long with byte 2 is length 3", Asm().lit('z').longB(longWord(1, 0), 2).end().get(), "zzzz"},
      {"long with byte 255 is length 256", Asm().lit('z').longB(longWord(1, 0), 255).end().get(),
       std::string(257, 'z')},
      {"no-op item", Asm().lit('a').longB(0x1034, 1).lit('b').end().get(), "ab"},
      {"no-op ignores its distance", Asm().longB(0x00AB, 1).lit('c').end().get(), "c"},
  };
  // Distance 256 for a short match and 8192 for a long one: the farthest each can reach.
  {
    Asm a;
    std::string want;
    for (int i = 0; i < 256; ++i) {
      a.lit(static_cast<uint8_t>(i));
      want += static_cast<char>(i);
    }
    a.shortM(2, 0);
    want += std::string("\x00\x01", 2);
    cases.push_back({"short at distance 256", a.end().get(), want});
  }
  {
    Asm a;
    std::string want;
    for (int i = 0; i < 8192; ++i) {
      a.lit(static_cast<uint8_t>(i * 7 + i / 256));
      want += static_cast<char>(i * 7 + i / 256);
    }
    a.longW(longWord(8192, 3));
    want += want.substr(0, 5);
    cases.push_back({"long at distance 8192", a.end().get(), want});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out;
    ASSERT_EQ(unpack(c.stream, c.out.size(), &out), static_cast<int64_t>(c.out.size()));
    EXPECT_EQ(std::string(out.begin(), out.end()), c.out);
  }
}

// The next flag word is read as soon as the 16th bit is taken, before the bytes of the item
// that bit belongs to.
TEST(LzUnpack, FlagWordsSplitInsideItems) {
  // Sixteen literals: the 16th literal's byte comes after the second word.
  Bytes lit16 = {0xFF, 0xFF};
  for (int i = 0; i < 15; ++i) lit16.push_back(static_cast<uint8_t>('a' + i));
  Bytes tail = {0x02, 0x00, 'p', 0x00, 0xF0, 0x00};
  lit16.insert(lit16.end(), tail.begin(), tail.end());
  Bytes out;
  ASSERT_EQ(unpack(lit16, 16, &out), 16);
  EXPECT_EQ(std::string(out.begin(), out.end()), "abcdefghijklmnop");

  // Fifteen literals, then a long match whose two bits straddle the words: the word comes before
  // the match's own word.
  Bytes split = {0xFF, 0x7F};
  for (int i = 0; i < 15; ++i) split.push_back(static_cast<uint8_t>('a' + i));
  Bytes rest = {0x05, 0x00, 0xF1, 0xFF, 0x00, 0xF0, 0x00};  // bits 1 | 0,1 ; W = len 9, dist 15
  split.insert(split.end(), rest.begin(), rest.end());
  ASSERT_EQ(unpack(split, 24, &out), 24);
  EXPECT_EQ(std::string(out.begin(), out.end()), "abcdefghijklmnoabcdefghi");

  // A short match with 1, 2, 3 or 4 of its bits in the first word.
  for (int lits = 12; lits <= 15; ++lits) {
    SCOPED_TRACE(lits);
    Asm a;
    std::string want;
    for (int i = 0; i < lits; ++i) {
      a.lit(static_cast<uint8_t>('A' + i));
      want += static_cast<char>('A' + i);
    }
    a.shortM(5, 256 - 3);  // length 5, distance 3
    for (int i = 0; i < 5; ++i) want += want[want.size() - 3];
    Bytes s = a.end().get();
    if (lits == 12) {
      // By hand: the last bit of the match is the 16th, so the next word precedes its byte.
      Bytes hand = {0xFF, 0xCF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L',
                    0x02, 0x00, 0xFD, 0x00, 0xF0, 0x00};
      EXPECT_EQ(s, hand);
    }
    ASSERT_EQ(unpack(s, want.size(), &out), static_cast<int64_t>(want.size()));
    EXPECT_EQ(std::string(out.begin(), out.end()), want);
  }
}

TEST(LzUnpack, MalformedAndOverlongStreamsAreRejected) {
  // A match may not reach before the first byte produced.
  EXPECT_EQ(unpack(Asm().shortM(2, 255).end().get(), 10), ERR_INVDATA);
  EXPECT_EQ(unpack(Asm().lit('a').shortM(2, 254).end().get(), 10), ERR_INVDATA);
  EXPECT_EQ(unpack(Asm().lit('a').longW(longWord(2, 1)).end().get(), 10), ERR_INVDATA);
  // Nothing after the end item, and no stream without one.
  Bytes ok = Asm().lit('a').lit('b').end().get();
  ASSERT_EQ(unpack(ok, 2), 2);
  Bytes longer = ok;
  longer.push_back(0);
  EXPECT_EQ(unpack(longer, 10), ERR_INVDATA);
  EXPECT_EQ(unpack(Bytes{}, 10), ERR_INVDATA);
  EXPECT_EQ(unpack(Bytes{0xFF}, 10), ERR_INVDATA);

  // Every cut of real streams is rejected as malformed, whatever the room.
  for (const Bytes& in : {str("abcabcabcabcabc the quick brown fox"), Bytes(5000, 7),
                          pksamples::scriptText(3000, 1), pksamples::randomBytes(300, 2)}) {
    Bytes s = pack(in);
    for (size_t cut = 0; cut < s.size(); ++cut) {
      Bytes t(s.begin(), s.begin() + cut);
      ASSERT_EQ(unpack(t, in.size() + 100), ERR_INVDATA) << cut;
    }
    // The full stream into too small an output: -51, never a write past it.
    for (size_t cap : {size_t{0}, in.size() / 2, in.size() - 1}) {
      Bytes buf(cap + 16, 0xCC);
      EXPECT_EQ(lzUnpack(s.data(), s.size(), buf.data(), cap), ERR_LENGTH);
      for (size_t i = cap; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xCC);
    }
  }
}

// Inputs for the round trips and for comparing with the plain packer.
std::vector<std::pair<std::string, Bytes>> inputTable() {
  std::vector<std::pair<std::string, Bytes>> t;
  t.push_back({"empty", {}});
  t.push_back({"one byte", {0x5A}});
  t.push_back({"two bytes", {1, 1}});
  for (size_t n : {3, 252, 253, 254, 255, 506, 507, 8192, 20000}) t.push_back({"run", Bytes(n, 9)});
  t.push_back({"text", pksamples::scriptText(40000, 3)});
  t.push_back({"sprites", pksamples::sprites8(40000, 4)});
  t.push_back({"image16", pksamples::image16(40000, 5)});
  t.push_back({"sound16", pksamples::sound16(40000, 6)});
  t.push_back({"random", pksamples::randomBytes(20000, 7)});
  t.push_back({"hash defeat", pksamples::hashDefeat(30000, 8)});
  // Repeats at the window's edge: 7939 back is reached, 7940 is not.
  for (size_t gap : {7938, 7939, 7940, 8192}) {
    Bytes b = pksamples::randomBytes(gap, 10 + gap);
    Bytes head(b.begin(), b.begin() + 300);
    b.insert(b.end(), head.begin(), head.end());
    t.push_back({"repeat at " + std::to_string(gap), b});
  }
  // Runs of one byte of many lengths with different bytes after them, and runs of a pair.
  {
    pksamples::Rng r(12);
    Bytes b, b2;
    while (b.size() < 30000) {
      b.insert(b.end(), 2 + r.below(r.below(8) == 0 ? 400 : 40), 0);
      b.push_back(static_cast<uint8_t>(1 + r.below(3)));
    }
    while (b2.size() < 20000) {
      uint8_t x = static_cast<uint8_t>(r.below(3)), y = static_cast<uint8_t>(r.below(3));
      for (uint32_t k = 2 + r.below(30); k > 0; --k) b2.insert(b2.end(), {x, y});
      b2.push_back(9);
    }
    t.push_back({"runs", b});
    t.push_back({"pair runs", b2});
  }
  // Data that makes the finder take up its longer chains, then drop them again.
  {
    Bytes b = pksamples::hashDefeat(20000, 13);
    Bytes text = pksamples::scriptText(40000, 14);
    b.insert(b.end(), text.begin(), text.end());
    t.push_back({"hash defeat, then text", b});
  }
  // Records of a few kilobytes where the same few 32-bit values recur in fields (mesh-like:
  // coordinates from a short list, then index triples with flags), the shape where short inputs
  // take the longer chains from the start.
  {
    pksamples::Rng r(15);
    const uint32_t values[] = {0, 0x3E4CCCCD, 0x3F800000, 0x0000199A, 0x00004CCD, 0xBDF5C28F};
    for (size_t n : {600, 7073, 16384, 16385}) {
      Bytes b;
      while (b.size() < n) {
        uint32_t v = r.below(4) == 0 ? r.next() : values[r.below(6)];
        if (b.size() > n / 2) v = (v & 0xFFFF00FF) | (r.below(40) << 8);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
      }
      b.resize(n);
      t.push_back({"fields of recurring values, size " + std::to_string(n), b});
    }
  }
  // Small alphabets give many matches of every length and distance, and tails of every length.
  pksamples::Rng r(11);
  for (int i = 0; i < 40; ++i) {
    size_t n = r.below(i < 20 ? 600 : 12000);
    uint32_t k = 2 + r.below(i % 5 == 0 ? 2 : 30);
    Bytes b(n);
    for (auto& c : b) c = static_cast<uint8_t>('a' + r.below(k));
    t.push_back({"alphabet " + std::to_string(k) + " size " + std::to_string(n), b});
  }
  return t;
}

TEST(LzPack, SameBytesAsThePlainChainWalk) {
  for (const auto& [name, in] : inputTable()) {
    SCOPED_TRACE(name);
    ASSERT_EQ(pack(in), lzref::pack(in.data(), in.size()));
  }
}

TEST(LzPack, RoundTrips) {
  for (const auto& [name, in] : inputTable()) {
    SCOPED_TRACE(name);
    Bytes s = pack(in), out;
    ASSERT_EQ(unpack(s, in.size(), &out), static_cast<int64_t>(in.size()));
    EXPECT_EQ(out, in);
  }
}

TEST(LzPack, ChoosesTheLongestNearestMatch) {
  // The window reaches 7939 bytes back and no farther.
  for (size_t gap : {7939, 7940}) {
    Bytes b = pksamples::randomBytes(gap, 10 + gap);
    Bytes head(b.begin(), b.begin() + 300);
    b.insert(b.end(), head.begin(), head.end());
    auto v = items(pack(b));
    bool found = false;
    for (const auto& it : v)
      if (it.at == gap) found = it.kind == 'M' && it.dist == static_cast<int>(gap) && it.len == 253;
    EXPECT_EQ(found, gap == 7939) << gap;
  }
  // Two bytes 300 back are two literals; two bytes 255 back a short match.
  for (int gap : {300, 255}) {
    // Random bytes where the pair at `gap` occurs only at 0 and no longer match exists.
    Bytes b;
    for (uint64_t seed = 1;; ++seed) {
      b = pksamples::randomBytes(static_cast<size_t>(gap) + 40, seed);
      b[gap] = b[0];
      b[gap + 1] = b[1];
      bool unique = b[gap + 2] != b[2];
      for (int i = 1; i + 1 < gap + 40; ++i)
        for (int j = 0; j < i && unique; ++j)
          if (b[i] == b[j] && b[i + 1] == b[j + 1] && !(i == gap && j == 0)) unique = false;
      if (unique) break;
    }
    auto v = items(pack(b));
    const Item* at = nullptr;
    for (const auto& it : v)
      if (it.at == static_cast<size_t>(gap)) at = &it;
    ASSERT_NE(at, nullptr);
    if (gap == 300) {
      EXPECT_EQ(at->kind, 'L');
    } else {
      EXPECT_EQ(at->kind, 'S');
      EXPECT_EQ(at->dist, 255);
    }
  }
  // Equal lengths: the nearest wins.
  Bytes b = str("xyzw-xyzw+xyzw");
  auto v = items(pack(b));
  ASSERT_EQ(v.back().kind, 'S');
  EXPECT_EQ(v.back().dist, 5);
  EXPECT_EQ(v.back().len, 4);
}

TEST(LzPack, NeverWritesPastTheDestination) {
  for (const Bytes& in :
       {pksamples::scriptText(5000, 12), pksamples::randomBytes(2000, 13), Bytes(3000, 0)}) {
    size_t full = pack(in).size();
    for (size_t size = 0; size < full; size += (size < 64 ? 1 : 97)) {
      Bytes buf(size + 16, 0xCC);
      ASSERT_EQ(lzPack(in.data(), in.size(), buf.data(), size), ERR_LENGTH) << size;
      for (size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xCC) << size;
    }
    Bytes buf(full);
    EXPECT_EQ(lzPack(in.data(), in.size(), buf.data(), full), static_cast<int64_t>(full));
  }
  // Random data does not shrink: into a buffer of its own size it does not fit.
  Bytes rnd = pksamples::randomBytes(4096, 14);
  Bytes buf(rnd.size());
  EXPECT_EQ(lzPack(rnd.data(), rnd.size(), buf.data(), buf.size()), ERR_LENGTH);
}

// Data that does not shrink is refused without being packed in full. A stream exactly as long as
// the destination must still be written, however many matches only just pay for themselves:
// pairs at short distances, triples at the far end of the window, longer copies, at the start and
// at the very end of the input.
TEST(LzPack, DataThatDoesNotShrinkIsRefusedOnlyWhenItCannotFit) {
  auto plant = [](Bytes b, size_t every, size_t len, uint32_t dmin, uint32_t dmax, uint64_t seed) {
    pksamples::Rng r(seed);
    for (size_t i = dmax; i + len <= b.size(); i += every + r.below(static_cast<uint32_t>(every))) {
      uint32_t d = dmin + r.below(dmax - dmin + 1);
      for (size_t k = 0; k < len; ++k) b[i + k] = b[i + k - d];
    }
    return b;
  };
  // Bytes in which no two neighbours recur: nothing matches, so the stream's length is known to
  // the byte; then the same again ending in a copy of three bytes far back, or two near.
  auto distinctPairs = [](size_t n, uint64_t seed) {
    pksamples::Rng r(seed);
    std::vector<bool> used(65536);
    Bytes b{0};
    while (b.size() < n) {
      uint32_t x = b.back(), y = r.below(256);
      while (used[x << 8 | y]) y = (y + 1) & 255;
      used[x << 8 | y] = true;
      b.push_back(static_cast<uint8_t>(y));
    }
    return b;
  };
  Bytes rnd = pksamples::randomBytes(4096, 21), big = pksamples::randomBytes(12000, 22);
  Bytes plain = distinctPairs(4096, 23), tail = plain, tail2 = plain;
  std::copy(tail.begin() + 100, tail.begin() + 103, tail.end() - 3);
  std::copy(tail2.begin() + 4000, tail2.begin() + 4002, tail2.end() - 2);
  const std::vector<std::pair<const char*, Bytes>> table = {
      {"random", rnd},
      {"no pair twice", plain},
      {"pairs 200-255 back", plant(rnd, 12, 2, 200, 255, 1)},
      {"pairs 1-40 back", plant(rnd, 12, 2, 1, 40, 2)},
      {"triples 7000-7939 back", plant(big, 14, 3, 7000, 7939, 3)},
      {"six bytes 300-8000 back", plant(big, 40, 6, 300, 7939, 4)},
      {"triple at the end", tail},
      {"pair at the end", tail2},
      {"sound", pksamples::sound16(6000, 5)},
      {"short", pksamples::randomBytes(64, 6)},
  };
  for (const auto& [name, in] : table) {
    SCOPED_TRACE(name);
    const size_t full = pack(in).size();
    Bytes buf(full);
    // A refusal just before: the packer tries its cheap refusal on the calls after one.
    ASSERT_EQ(lzPack(in.data(), in.size(), buf.data(), 1), ERR_LENGTH);
    EXPECT_EQ(lzPack(in.data(), in.size(), buf.data(), full), static_cast<int64_t>(full));
    EXPECT_EQ(lzPack(in.data(), in.size(), buf.data(), full - 1), ERR_LENGTH);
    if (full > in.size()) {
      EXPECT_EQ(lzPack(in.data(), in.size(), buf.data(), in.size()), ERR_LENGTH);
    }
  }
}

TEST(LzPack, RaisesInsideAFrame) {
  Bytes in(100, 1), out(4);
  EXPECT_EQ(excRun([&] { lzPack(in.data(), in.size(), out.data(), out.size()); }), ERR_LENGTH);
  Bytes bad = {0x00, 0x00};
  EXPECT_EQ(excRun([&] { lzUnpack(bad.data(), bad.size(), out.data(), out.size()); }), ERR_INVDATA);
}

// A record that does not shrink is stored unpacked: an everyday answer, not worth a log entry.
TEST(Packers, AnOutputThatDoesNotFitWritesNoReport) {
  kvtest::TempDir dir;
  std::string log = dir.file("pk.log");
  ASSERT_EQ(ExcLogOpen(1, log.c_str(), 0), 0);
  ExcSetGuardReports(true);
  Bytes rnd = pksamples::randomBytes(512, 3), out(rnd.size());
  EXPECT_EQ(excRun([&] { lzPack(rnd.data(), rnd.size(), out.data(), out.size()); }), ERR_LENGTH);
  EXPECT_EQ(excRun([&] { fastpkPack(rnd.data(), rnd.size(), out.data(), out.size()); }),
            ERR_LENGTH);
  ExcSetGuardReports(false);
  ExcLogClose();
  EXPECT_EQ(kvtest::readFile(log), "");
}

}  // namespace
