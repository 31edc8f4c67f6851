// MS ADPCM decoding against sox's own decode of sox's files, in one piece and in pieces of odd
// sizes, with lying fact counts, a bad coefficient index and refused descriptions.
#include "media/wav/adpcm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "platform/bytes.h"
#include "tests/media/support/fixtures.h"

namespace {

using kvtest::mediaFixture;

// The parsed WavInfo points into `file` (CoefficientIndexSevenIsInvalid takes `w.data -
// file.data()`), so the bytes and their description are kept together in one value.
struct Sound {
  std::vector<uint8_t> file;
  WavInfo w;
};

Sound load(const std::string& name) {
  Sound s;
  s.file = kvtest::readBytes(mediaFixture(name));
  wavParse(&s.w, s.file.data(), s.file.size());
  return s;
}

// Reads the fixture's companion `.s16` file as little-endian 16-bit samples, interleaved by
// channel for stereo; an odd trailing byte would be dropped by the halving.
std::vector<int16_t> soxDecode(const std::string& name) {
  std::vector<uint8_t> raw = kvtest::readBytes(mediaFixture(name + ".s16"));
  std::vector<int16_t> out(raw.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = kv::getI16(&raw[2 * i]);
  return out;
}

// Decodes the whole sound in pieces of `piece` frames (0: at once).
std::vector<int16_t> decode(const WavInfo& w, uint32_t piece = 0) {
  // A fresh decoder each call, so the whole-sound and piecewise runs start from the same state and
  // can be compared.
  AdpcmDecoder d;
  EXPECT_EQ(adpcmInit(&d, w, w.data, w.dataLength), 0);
  // The 16 spare samples and the 0x5555 fill give an overrunning decoder room to write inside the
  // vector; the resize at the end drops them again.
  std::vector<int16_t> out(static_cast<size_t>(w.sampleCount) * w.channels + 16, 0x5555);
  size_t at = 0;
  for (;;) {
    // In one-piece mode the request is 5 frames more than the sound, so a decoder that ignores the
    // fact count and hands out the block's remaining samples shows up in the checks below.
    const uint32_t ask = piece == 0 ? static_cast<uint32_t>(w.sampleCount) + 5 : piece;
    const int64_t got = adpcmDecode(&d, out.data() + at * w.channels, ask);
    EXPECT_GE(got, 0);
    // Zero ends a finished sound; a negative code also stops the loop, already flagged by the
    // EXPECT_GE above.
    if (got <= 0) break;
    at += static_cast<size_t>(got);
  }
  EXPECT_EQ(at, static_cast<size_t>(w.sampleCount));
  EXPECT_EQ(d.framesLeft, 0);
  out.resize(at * w.channels);
  return out;
}

// Clipped to the reference's size, so a reference shorter than the decode fails the comparison
// instead of reading past its end.
std::vector<int16_t> head(const std::vector<int16_t>& v, size_t n) {
  return std::vector<int16_t>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size())));
}

TEST(Adpcm, EqualsSoxDecode) {
  const struct {
    const char* name;
    uint16_t channels, align;
  } cases[] = {
      {"adpcm_8000_mono.wav", 1, 256},     {"adpcm_22050_mono.wav", 1, 512},
      {"adpcm_44100_mono.wav", 1, 1024},   {"adpcm_22050_stereo.wav", 2, 1024},
      {"adpcm_cut.wav", 1, 256},  // the last block cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sound s = load(c.name);
    ASSERT_EQ(s.w.channels, c.channels);
    ASSERT_EQ(s.w.blockAlign, c.align);
    const std::vector<int16_t> sox = soxDecode(c.name);
    // sox decodes every sample of the blocks; the sound is the fact chunk's count of them.
    ASSERT_LE(static_cast<size_t>(s.w.sampleCount) * c.channels, sox.size());
    const std::vector<int16_t> whole = decode(s.w);
    // sox decodes every sample the blocks hold, past the fact count, so only its first sampleCount
    // frames are compared.
    EXPECT_EQ(whole, head(sox, whole.size()));
    // Odd piece sizes make requests end in the middle of blocks, so state carried between calls
    // must match the one-piece decode exactly.
    for (uint32_t piece : {1u, 3u, 7u, 333u}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(decode(s.w, piece), whole);
    }
  }
}

TEST(Adpcm, FactCountsAndRewind) {
  Sound s = load("adpcm_8000_mono.wav");
  const std::vector<int16_t> sox = soxDecode("adpcm_8000_mono.wav");
  // A fact count below the blocks' is the sound's length; one above is cut to what they hold.
  for (uint32_t fact : {100u, 2999u, 99999u}) {
    SCOPED_TRACE(fact);
    std::vector<uint8_t> f = s.file;
    // Overwrites the 4-byte body of each "fact" chunk, which follows the 4-byte id and 4-byte
    // size, with the chosen count.
    for (size_t i = 12; i + 12 <= f.size(); ++i)
      if (std::memcmp(&f[i], "fact", 4) == 0) kv::putU32(&f[i + 8], fact);
    WavInfo w;
    wavParse(&w, f.data(), f.size());
    // The mono blocks hold 3000 frames (RefusedDescriptions asserts this), so 100 and 2999 are
    // kept and 99999 is cut to 3000.
    EXPECT_EQ(w.sampleCount, static_cast<int32_t>(std::min<size_t>(fact, sox.size())));
    EXPECT_EQ(decode(w, 97), head(sox, static_cast<size_t>(w.sampleCount)));
  }
  // Rewinding starts the same sound again.
  AdpcmDecoder d;
  ASSERT_EQ(adpcmInit(&d, s.w, s.w.data, s.w.dataLength), 0);
  std::vector<int16_t> a(700), b(700);
  ASSERT_EQ(adpcmDecode(&d, a.data(), 700), 700);
  adpcmRewind(&d);
  ASSERT_EQ(adpcmDecode(&d, b.data(), 700), 700);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, head(sox, 700));
}

TEST(Adpcm, CoefficientIndexSevenIsInvalid) {
  Sound s = load("adpcm_22050_stereo.wav");
  std::vector<uint8_t> f = s.file;
  const size_t data = static_cast<size_t>(s.w.data - s.file.data());
  // The right channel's index of the second block.
  f[data + s.w.blockAlign + 1] = 7;
  WavInfo w;
  wavParse(&w, f.data(), f.size());
  AdpcmDecoder d;
  ASSERT_EQ(adpcmInit(&d, w, w.data, w.dataLength), 0);
  std::vector<int16_t> out(4 * static_cast<size_t>(w.sampleCount));
  const int64_t perBlock = adpcmFramesIn(w.blockAlign, w.blockAlign, 2);
  // The first block decodes; the second fails, and keeps failing.
  EXPECT_EQ(adpcmDecode(&d, out.data(), static_cast<uint32_t>(perBlock)), perBlock);
  EXPECT_EQ(adpcmDecode(&d, out.data(), 10), ERR_INVDATA);
  EXPECT_EQ(adpcmDecode(&d, out.data(), 10), ERR_INVDATA);
  // The failed calls deliver nothing, so only the first block's frames are counted off.
  EXPECT_EQ(d.framesLeft, w.sampleCount - perBlock);
}

TEST(Adpcm, RefusedDescriptions) {
  const Sound s = load("adpcm_8000_mono.wav");
  const int64_t holds = adpcmFramesIn(s.w.dataLength, s.w.blockAlign, 1);
  const struct {
    const char* what;
    void (*change)(WavInfo&);
  } cases[] = {
      {"PCM", [](WavInfo& w) { w.format = WAV_PCM; }},
      {"3 bits", [](WavInfo& w) { w.bitsPerSample = 3; }},
      {"no channels", [](WavInfo& w) { w.channels = 0; }},
      {"3 channels", [](WavInfo& w) { w.channels = 3; }},
      {"block align 6", [](WavInfo& w) { w.blockAlign = 6; }},
      {"stereo, block align 13", [](WavInfo& w) { w.channels = 2, w.blockAlign = 13; }},
      {"6 coefficient pairs", [](WavInfo& w) { kv::putU16(w.fmtExt + 2, 6); }},
      {"8 coefficient pairs", [](WavInfo& w) { kv::putU16(w.fmtExt + 2, 8); }},
      {"no frames", [](WavInfo& w) { w.sampleCount = 0; }},
      {"frames past the data", [](WavInfo& w) { w.sampleCount = 3001; }},
  };
  // Checked so that "frames past the data" at 3001 is exactly one frame more than the blocks hold.
  ASSERT_EQ(holds, 3000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WavInfo w = s.w;
    c.change(w);
    AdpcmDecoder d;
    EXPECT_EQ(adpcmInit(&d, w, w.data, w.dataLength), ERR_INVDATA);
  }
  // A mono block header is 7 bytes and yields 2 frames, then each byte yields 2: 256 bytes give 2
  // + 249 × 2 = 500, a 7-byte remainder adds 2 frames, and a 6-byte one adds none.
  EXPECT_EQ(adpcmFramesIn(256 + 7, 256, 1), 500 + 2);
  EXPECT_EQ(adpcmFramesIn(256 + 6, 256, 1), 500);
  // A stereo header needs 14 bytes, so 13-byte blocks hold no frames at all.
  EXPECT_EQ(adpcmFramesIn(100, 13, 2), 0);
}

}  // namespace
