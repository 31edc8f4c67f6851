#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/pk/pk.h"
#include "tests/lib/pk/pk_samples.h"

namespace {

using pksamples::Bytes;

Bytes pack(const Bytes& in) {
  Bytes out(pksamples::packRoom(in.size()));
  int64_t n = fastpkPack(in.data(), in.size(), out.data(), out.size());
  EXPECT_GE(n, 0);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

int64_t unpack(const Bytes& s, size_t cap, Bytes* out = nullptr) {
  Bytes buf(cap);
  int64_t n = fastpkUnpack(s.data(), s.size(), buf.data(), buf.size());
  if (out != nullptr && n >= 0) *out = Bytes(buf.begin(), buf.begin() + n);
  return n;
}

// Layer B written out plainly: token bytes to a stream, and a stream back to its token bytes.
Bytes encodeTokens(const Bytes& tokens) {
  std::vector<uint8_t> table(65536, 0);
  Bytes s = {1};
  int h1 = 0, h2 = 0;
  for (size_t g = 0; g < tokens.size(); g += 8) {
    uint8_t flags = 0;
    Bytes stored;
    for (size_t i = g; i < tokens.size() && i < g + 8; ++i) {
      uint8_t& e = table[h1 + 256 * h2];
      if (e == tokens[i]) {
        flags |= static_cast<uint8_t>(1 << (i - g));
      } else {
        e = tokens[i];
        stored.push_back(tokens[i]);
      }
      h2 = h1;
      h1 = tokens[i];
    }
    s.push_back(flags);
    s.insert(s.end(), stored.begin(), stored.end());
  }
  return s;
}

// Token bytes of a well-formed stream up to and with the end token.
Bytes decodeTokens(const Bytes& s) {
  std::vector<uint8_t> table(65536, 0);
  Bytes tokens;
  size_t p = 1;
  int h1 = 0, h2 = 0, bit = 8, flags = 0;
  auto next = [&] {
    if (bit == 8) {
      flags = s.at(p++);
      bit = 0;
    }
    uint8_t& e = table[h1 + 256 * h2];
    if (!((flags >> bit++) & 1)) e = s.at(p++);
    h2 = h1;
    h1 = e;
    tokens.push_back(e);
    return e;
  };
  for (;;) {
    int k = next();
    if (k == 0) break;
    int count = k & 0x3F;
    if (k & 0x40) count = count * 256 + next();
    if (k & 0x80) {
      for (int i = 0; i < count; ++i) next();
    } else {
      next();
    }
  }
  return tokens;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
Bytes seq(size_t n, uint8_t from) {  // literal bytes without three equal in a row
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(from + i % 7);
  return b;
}

TEST(Fastpk, ExampleStreams) {
  // Five equal bytes: a run (5, fill), then the end token, which the predictor already knows.
  Bytes five(5, 0x41);
  EXPECT_EQ(decodeTokens(pack(five)), (Bytes{0x05, 0x41, 0x00}));
  EXPECT_EQ(pack(five), (Bytes{0x01, 0x04, 0x05, 0x41}));
  // 1, 2, 3: a literal stretch.
  Bytes abc = {1, 2, 3};
  EXPECT_EQ(decodeTokens(pack(abc)), (Bytes{0x83, 1, 2, 3, 0}));
  EXPECT_EQ(pack(abc), (Bytes{0x01, 0x10, 0x83, 0x01, 0x02, 0x03}));
  // The end token alone, stored or predicted.
  EXPECT_EQ(unpack(Bytes{1, 0x00, 0x00}, 0), 0);
  EXPECT_EQ(unpack(Bytes{1, 0x01}, 10), 0);
  EXPECT_EQ(pack(Bytes{}), (Bytes{0x01, 0x01}));
  Bytes out;
  ASSERT_EQ(unpack(Bytes{0x01, 0x04, 0x05, 0x41}, 5, &out), 5);
  EXPECT_EQ(out, five);
}

TEST(Fastpk, HandAssembledGroups) {
  // Ten bytes ABAB...: once the predictor has seen "AB" and "BA" every byte is predicted; the
  // second group's flag byte follows the first group's stored bytes, and the end token is
  // stored because its context last held 'A'.
  Bytes in = {'A', 'B', 'A', 'B', 'A', 'B', 'A', 'B', 'A', 'B'};
  Bytes s = {0x01, 0xE0, 0x8A, 'A', 'B', 'A', 'B', 0x07, 0x00};
  EXPECT_EQ(pack(in), s);
  Bytes out;
  ASSERT_EQ(unpack(s, 10, &out), 10);
  EXPECT_EQ(out, in);

  // Each token kind, assembled by hand and unpacked.
  struct Case {
    const char* what;
    Bytes tokens;
    Bytes out;
  };
  std::vector<Case> cases = {
      {"short run", {0x03, 'x', 0}, Bytes(3, 'x')},
      {"run of 63", {0x3F, 0, 0}, Bytes(63, 0)},
      {"long run of 64", {0x40, 0x40, 7, 0}, Bytes(64, 7)},
      {"long run of 16383", {0x7F, 0xFF, 9, 0}, Bytes(16383, 9)},
      {"run of 1 and 2", {0x01, 'a', 0x02, 'b', 0}, {'a', 'b', 'b'}},
      {"short literal", {0x82, 'p', 'q', 0}, {'p', 'q'}},
      {"long literal of 64", cat({{0xC0, 0x40}, seq(64, 10), {0}}), seq(64, 10)},
      {"literal of 16383", cat({{0xFF, 0xFF}, seq(16383, 3), {0}}), seq(16383, 3)},
      {"count 0 tokens do nothing", {0x80, 0x40, 0x00, 'z', 0x81, 'k', 0}, {'k'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(unpack(encodeTokens(c.tokens), c.out.size(), &out),
              static_cast<int64_t>(c.out.size()));
    EXPECT_EQ(out, c.out);
  }
}

// How the packer splits runs and literal stretches, at the token boundaries.
TEST(Fastpk, TokensAtTheirBoundaries) {
  struct Case {
    const char* what;
    Bytes in;
    Bytes tokens;
  };
  std::vector<Case> cases = {
      {"two equal bytes are literals", {5, 5}, {0x82, 5, 5, 0}},
      {"three equal bytes are a run", {5, 5, 5}, {0x03, 5, 0}},
      {"run after a literal", {1, 2, 2, 2, 2}, {0x81, 1, 0x04, 2, 0}},
      {"two equal at the end stay literal", {1, 1, 1, 2, 2}, {0x03, 1, 0x82, 2, 2, 0}},
      {"run of 63", Bytes(63, 4), {0x3F, 4, 0}},
      {"run of 64", Bytes(64, 4), {0x40, 64, 4, 0}},
      {"run of 16383", Bytes(16383, 4), {0x7F, 0xFF, 4, 0}},
      {"run of 16384", Bytes(16384, 4), {0x7F, 0xFF, 4, 0x01, 4, 0}},
      {"run of 16386", Bytes(16386, 4), {0x7F, 0xFF, 4, 0x03, 4, 0}},
      {"run of 32766", Bytes(32766, 4), {0x7F, 0xFF, 4, 0x7F, 0xFF, 4, 0}},
      {"literal of 63", seq(63, 1), cat({{0xBF}, seq(63, 1), {0}})},
      {"literal of 64", seq(64, 1), cat({{0xC0, 64}, seq(64, 1), {0}})},
      {"literal of 16383", seq(16383, 1), cat({{0xFF, 0xFF}, seq(16383, 1), {0}})},
      {"literal of 16384", seq(16384, 1),
       cat({{0xFF, 0xFF}, seq(16383, 1), {0x81}, Bytes{seq(16384, 1).back()}, {0}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes s = pack(c.in);
    EXPECT_EQ(decodeTokens(s), c.tokens);
    EXPECT_EQ(s, encodeTokens(c.tokens));
    Bytes out;
    ASSERT_EQ(unpack(s, c.in.size(), &out), static_cast<int64_t>(c.in.size()));
    EXPECT_EQ(out, c.in);
  }
}

TEST(Fastpk, RoundTrips) {
  std::vector<std::pair<std::string, Bytes>> t = {
      {"empty", {}},
      {"one byte", {0}},
      {"text", pksamples::scriptText(30000, 1)},
      {"sprites", pksamples::sprites8(60000, 2)},
      {"image16", pksamples::image16(30000, 3)},
      {"sound16", pksamples::sound16(30000, 4)},
      {"random", pksamples::randomBytes(30000, 5)},
      {"long runs", cat({Bytes(40000, 0), seq(20000, 9), Bytes(16384 * 3 + 1, 0xFF)})},
  };
  pksamples::Rng r(6);
  for (int i = 0; i < 30; ++i) {
    Bytes b(r.below(3000));
    for (auto& c : b) c = static_cast<uint8_t>(r.below(1 + i % 4));
    t.push_back({"small alphabet " + std::to_string(i), b});
  }
  for (const auto& [name, in] : t) {
    SCOPED_TRACE(name);
    Bytes s = pack(in), out;
    ASSERT_EQ(unpack(s, in.size(), &out), static_cast<int64_t>(in.size()));
    EXPECT_EQ(out, in);
    // The packer's stream is exactly layer B over its own tokens.
    EXPECT_EQ(encodeTokens(decodeTokens(s)), s);
  }
  // Sprites with their transparent runs shrink a lot; random bytes grow.
  EXPECT_LT(pack(pksamples::sprites8(60000, 2)).size(), 60000u / 2);
  Bytes rnd = pksamples::randomBytes(4096, 7), buf(4096);
  EXPECT_EQ(fastpkPack(rnd.data(), rnd.size(), buf.data(), buf.size()), ERR_LENGTH);
}

TEST(Fastpk, MalformedAndOverlongStreamsAreRejected) {
  EXPECT_EQ(unpack(Bytes{}, 10), ERR_INVDATA);
  EXPECT_EQ(unpack(Bytes{0, 0, 0}, 10), ERR_INVDATA);  // first byte must be 1
  EXPECT_EQ(unpack(Bytes{2, 0, 0}, 10), ERR_INVDATA);
  EXPECT_EQ(unpack(Bytes{1, 0x00, 0x00, 0x00}, 10), ERR_INVDATA);  // after the end token
  // A run or a stretch larger than the output.
  EXPECT_EQ(unpack(encodeTokens({0x05, 'a', 0}), 4), ERR_LENGTH);
  EXPECT_EQ(unpack(encodeTokens({0x83, 1, 2, 3, 0}), 2), ERR_LENGTH);
  for (const Bytes& in : {pksamples::sprites8(3000, 8), pksamples::scriptText(1000, 9),
                          pksamples::randomBytes(200, 10)}) {
    Bytes s = pack(in);
    for (size_t cut = 0; cut < s.size(); ++cut)
      ASSERT_EQ(unpack(Bytes(s.begin(), s.begin() + cut), in.size() + 100), ERR_INVDATA) << cut;
    Bytes longer = s;
    longer.push_back(0);
    EXPECT_EQ(unpack(longer, in.size() + 100), ERR_INVDATA);
    for (size_t cap : {size_t{0}, in.size() / 2, in.size() - 1}) {
      Bytes buf(cap + 16, 0xCC);
      EXPECT_EQ(fastpkUnpack(s.data(), s.size(), buf.data(), cap), ERR_LENGTH);
      for (size_t i = cap; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xCC);
    }
  }
}

TEST(Fastpk, PackNeverWritesPastTheDestination) {
  for (const Bytes& in :
       {pksamples::sprites8(6000, 11), pksamples::randomBytes(1500, 12), Bytes(100000, 3)}) {
    size_t full = pack(in).size();
    for (size_t size = 0; size < full; size += (size < 40 ? 1 : 53)) {
      Bytes buf(size + 16, 0xCC);
      ASSERT_EQ(fastpkPack(in.data(), in.size(), buf.data(), size), ERR_LENGTH) << size;
      for (size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xCC) << size;
    }
    Bytes buf(full);
    EXPECT_EQ(fastpkPack(in.data(), in.size(), buf.data(), full), static_cast<int64_t>(full));
  }
}

// The predictor starts from zeros on every call, also after a call that failed half-way.
TEST(Fastpk, EveryCallStartsWithAFreshPredictor) {
  Bytes big = pksamples::scriptText(20000, 13), small = {1, 2, 3};
  Bytes first = pack(small);
  Bytes tiny(10);
  EXPECT_EQ(fastpkPack(big.data(), big.size(), tiny.data(), tiny.size()), ERR_LENGTH);
  Bytes s = pack(big);
  Bytes cut(s.begin(), s.begin() + s.size() / 2), out(big.size());
  EXPECT_EQ(fastpkUnpack(cut.data(), cut.size(), out.data(), out.size()), ERR_INVDATA);
  EXPECT_EQ(pack(small), first);
  Bytes back;
  ASSERT_EQ(unpack(first, 3, &back), 3);
  EXPECT_EQ(back, small);
}

}  // namespace
