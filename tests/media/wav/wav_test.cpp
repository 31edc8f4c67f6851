// WAV reader: sox's files (samples against what sox itself decodes, ADPCM counts against soxi),
// the parsed form, and RIFF images built here for the chunk walk, its bounds and the ADPCM count.
#include "media/wav/wav.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "platform/bytes.h"
#include "tests/media/support/fixtures.h"
#include "tests/media/support/pictures.h"

namespace {

using kvtest::codeOf;
using kvtest::mediaFixture;

TEST(WavFixtures, AcceptedFiles) {
  const struct {
    const char* name;
    uint16_t format, channels, bits;
  } cases[] = {
      {"pcm8_mono.wav", 1, 1, 8},       {"pcm8_stereo.wav", 1, 2, 8},
      {"pcm16_mono.wav", 1, 1, 16},     {"pcm16_stereo.wav", 1, 2, 16},
      {"msadpcm_mono.wav", 2, 1, 4},    {"msadpcm_stereo.wav", 2, 2, 4},
      // A plain PCM header with 24 bits passes the format rule (sox's own 24-bit files use the
      // extensible header and are refused below).
      {"pcm24_plain.wav", 1, 1, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = mediaFixture(c.name);
    std::vector<uint8_t> file = kvtest::readBytes(path);
    WavInfo w;
    ASSERT_EQ(codeOf([&] { wavParse(&w, file.data(), file.size()); }), 0);
    EXPECT_EQ(w.format, c.format);
    EXPECT_EQ(w.channels, c.channels);
    EXPECT_EQ(w.bitsPerSample, c.bits);
    EXPECT_EQ(w.sampleRate, 8000u);
    ASSERT_TRUE(w.data >= file.data() && w.data + w.dataLength <= file.data() + file.size());
    if (c.format == WAV_PCM) {
      // The samples are exactly what sox decodes from the file.
      std::vector<uint8_t> raw = kvtest::readBytes(path + ".raw");
      EXPECT_EQ(std::vector<uint8_t>(w.data, w.data + w.dataLength), raw);
      EXPECT_EQ(w.sampleCount, -1);
      EXPECT_EQ(w.extraSize, 0);
    } else {
      // sox's fact chunk holds the 800 samples written (0.1 s), which lies inside what the
      // blocks can hold, so it is kept.
      EXPECT_EQ(w.sampleCount, 800);
      EXPECT_EQ(w.extraSize, 32);  // samples a block, coefficient count, seven coefficients
      EXPECT_EQ(kv::getU16(w.fmtExt + 2), 7);
      // Without the fact chunk the count comes from the blocks, as sox itself counts them.
      std::vector<uint8_t> noFact = file;
      for (size_t i = 12; i + 4 <= noFact.size(); ++i)
        if (std::memcmp(&noFact[i], "fact", 4) == 0) noFact[i] = 'x';
      WavInfo b;
      wavParse(&b, noFact.data(), noFact.size());
      EXPECT_EQ(b.sampleCount, std::atoi(kvtest::readFile(path + ".count").c_str()));
    }
  }
}

TEST(WavFixtures, RefusedFormats) {
  for (const char* name : {"ima_adpcm.wav", "float32.wav", "pcm24.wav", "alaw.wav"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> file = kvtest::readBytes(mediaFixture(name));
    EXPECT_EQ(codeOf([&] { MemPtr<WavInfo> w(wavParse(nullptr, file.data(), file.size())); }),
              ERR_INVDATA);
    EXPECT_EQ(codeOf([&] { memFree(GetPcmFromWavFile(mediaFixture(name).c_str(), nullptr)); }),
              ERR_INVDATA);
  }
}

TEST(WavFixtures, ParsedForm) {
  // PCM: the first 26 bytes of the head, data-pointer field 0, then the samples.
  for (const char* name : {"pcm16_stereo.wav", "msadpcm_mono.wav"}) {
    SCOPED_TRACE(name);
    const std::string path = mediaFixture(name);
    std::vector<uint8_t> file = kvtest::readBytes(path);
    WavInfo w;
    wavParse(&w, file.data(), file.size());
    size_t size = 0;
    MemPtr<unsigned char> p(static_cast<unsigned char*>(GetPcmFromWavFile(path.c_str(), &size)));
    ASSERT_TRUE(p);
    const size_t head = w.format == WAV_PCM ? 26 : 62;
    ASSERT_EQ(size, head + w.dataLength);
    const unsigned char* h = p.get();
    EXPECT_EQ(kv::getU16(h + 0), w.format);
    EXPECT_EQ(kv::getU16(h + 2), w.channels);
    EXPECT_EQ(kv::getU32(h + 4), w.sampleRate);
    EXPECT_EQ(kv::getU32(h + 8), w.byteRate);
    EXPECT_EQ(kv::getU16(h + 12), w.blockAlign);
    EXPECT_EQ(kv::getU16(h + 14), w.bitsPerSample);
    EXPECT_EQ(kv::getU16(h + 16), w.extraSize);
    EXPECT_EQ(kv::getU32(h + 18), w.dataLength);
    EXPECT_EQ(kv::getU32(h + 22), 0u);
    if (head == 62) {
      EXPECT_EQ(kv::getI32(h + 26), w.sampleCount);
      EXPECT_EQ(std::memcmp(h + 30, w.fmtExt, 32), 0);
    }
    EXPECT_EQ(std::memcmp(h + head, w.data, w.dataLength), 0);
  }
  kvtest::TempDir dir;
  EXPECT_EQ(codeOf([&] { GetPcmFromWavFile(dir.file("none.wav").c_str(), nullptr); }), ERR_OPEN);
}

// ---- images built here ------------------------------------------------------------------------

struct Chunk {
  std::string id;
  std::vector<uint8_t> body;
  int64_t size = -1;  // the size field, when it is to differ from the body
};

std::vector<uint8_t> riff(const std::vector<Chunk>& chunks, int64_t riffSize = -1) {
  std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  for (const Chunk& c : chunks) {
    f.insert(f.end(), c.id.begin(), c.id.end());
    uint8_t s[4];
    kv::putU32(s, static_cast<uint32_t>(c.size >= 0 ? c.size : static_cast<int64_t>(c.body.size())));
    f.insert(f.end(), s, s + 4);
    f.insert(f.end(), c.body.begin(), c.body.end());
    if (c.body.size() % 2 == 1) f.push_back(0);
  }
  kv::putU32(&f[4], static_cast<uint32_t>(riffSize >= 0 ? riffSize : static_cast<int64_t>(f.size()) - 8));
  return f;
}

std::vector<uint8_t> fmtBody(uint16_t format, uint16_t channels, uint16_t align, uint16_t bits,
                             std::vector<uint8_t> tail = {}) {
  std::vector<uint8_t> b(16);
  kv::putU16(&b[0], format), kv::putU16(&b[2], channels), kv::putU32(&b[4], 22050);
  kv::putU32(&b[8], 22050u * align), kv::putU16(&b[12], align), kv::putU16(&b[14], bits);
  for (uint8_t x : tail) b.push_back(x);
  return b;
}

std::vector<uint8_t> u32le(uint32_t v) {
  std::vector<uint8_t> b(4);
  kv::putU32(b.data(), v);
  return b;
}

// An MS ADPCM fmt chunk with its 32-byte extension.
std::vector<uint8_t> adpcmFmt(uint16_t channels, uint16_t align) {
  std::vector<uint8_t> ext(34, 0);
  kv::putU16(&ext[0], 32);
  for (size_t i = 2; i < ext.size(); ++i) ext[i] = static_cast<uint8_t>(i);
  return fmtBody(WAV_MSADPCM, channels, align, 4, ext);
}

struct Parsed {
  int code;
  WavInfo w;
};

Parsed parse(const std::vector<uint8_t>& f) {
  Parsed p;
  p.code = codeOf([&] { wavParse(&p.w, f.data(), f.size()); });
  return p;
}

TEST(WavBuilt, PcmHeadsAndTheChunkWalk) {
  std::vector<uint8_t> samples = {1, 2, 3, 4, 5, 6};
  // A 16-byte fmt: no extension, no count, a 26-byte head.
  Parsed p = parse(riff({{"fmt ", fmtBody(1, 1, 2, 16)}, {"data", samples}}));
  ASSERT_EQ(p.code, 0);
  EXPECT_EQ(p.w.extraSize, 0);
  EXPECT_EQ(p.w.sampleCount, -1);
  EXPECT_EQ(wavHeadSize(p.w), 26u);
  EXPECT_EQ(p.w.dataLength, 6u);
  // An odd LIST chunk before the data is skipped with its pad byte; unknown chunks too; the fact
  // chunk's count is kept for PCM.
  std::vector<uint8_t> f = riff({{"LIST", {'I', 'N', 'F', 'O', 'x'}},
                                 {"fmt ", fmtBody(1, 2, 4, 16)},
                                 {"fact", u32le(77)},
                                 {"junk", std::vector<uint8_t>(9, 0xEE)},
                                 {"data", samples}});
  p = parse(f);
  ASSERT_EQ(p.code, 0);
  EXPECT_EQ(p.w.channels, 2);
  EXPECT_EQ(p.w.sampleCount, 77);
  EXPECT_EQ(std::vector<uint8_t>(p.w.data, p.w.data + p.w.dataLength), samples);
  // An 18-byte fmt keeps extension size 0; a 20-byte one copies it and the 2 bytes after it.
  p = parse(riff({{"fmt ", fmtBody(1, 1, 2, 16, {5, 0})}, {"data", samples}}));
  EXPECT_EQ(p.w.extraSize, 0);
  p = parse(riff({{"fmt ", fmtBody(1, 1, 2, 16, {2, 0, 0xAA, 0xBB})}, {"data", samples}}));
  EXPECT_EQ(p.w.extraSize, 2);
  EXPECT_EQ(p.w.fmtExt[0], 0xAA);
  EXPECT_EQ(p.w.fmtExt[1], 0xBB);
  EXPECT_EQ(p.w.fmtExt[2], 0);
  // The stored head of any format but PCM is 62 bytes, its data-pointer field 0.
  WavInfo a = p.w;
  a.format = WAV_MSADPCM;
  unsigned char head[62];
  std::memset(head, 0xFF, sizeof head);
  wavWriteHead(a, head);
  EXPECT_EQ(kv::getU32(head + 22), 0u);
  EXPECT_EQ(head[30], 0xAA);
  EXPECT_EQ(head[61], 0);
  // wavParse without a WavInfo makes one.
  MemPtr<WavInfo> made(wavParse(nullptr, f.data(), f.size()));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->sampleCount, 77);
}

TEST(WavBuilt, AdpcmSampleCount) {
  const struct {
    const char* what;
    uint16_t channels, align;
    size_t length;
    int64_t fact;  // -1: no fact chunk
    int32_t count;
  } cases[] = {
      // 3 whole blocks of 256 and 232 bytes: (250 x 3 + 226) x 2.
      {"mono", 1, 256, 1000, -1, 1952},
      {"mono, fact below", 1, 256, 1000, 1900, 1900},
      {"mono, fact above", 1, 256, 1000, 5000, 1952},
      {"mono, fact 0", 1, 256, 1000, 0, 1952},
      // A rest of 7 bytes or fewer holds no samples.
      {"mono, rest 7", 1, 256, 512 + 7, -1, 1000},
      {"mono, rest 8", 1, 256, 512 + 8, -1, 1004},
      // 2 blocks of 512: 500 samples a channel each.
      {"stereo", 2, 512, 1024, -1, 1000},
      {"stereo, rest 14", 2, 512, 1024 + 14, -1, 1000},
      {"stereo, rest 15", 2, 512, 1024 + 15, -1, 1003},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Chunk> chunks = {{"fmt ", adpcmFmt(c.channels, c.align)}};
    if (c.fact >= 0) chunks.push_back({"fact", u32le(static_cast<uint32_t>(c.fact))});
    chunks.push_back({"data", std::vector<uint8_t>(c.length, 0x11)});
    Parsed p = parse(riff(chunks));
    ASSERT_EQ(p.code, 0);
    EXPECT_EQ(p.w.sampleCount, c.count);
    EXPECT_EQ(p.w.extraSize, 32);
    EXPECT_EQ(p.w.fmtExt[0], 2);
    EXPECT_EQ(p.w.fmtExt[31], 33);
  }
}

TEST(WavBuilt, RefusedImages) {
  const std::vector<uint8_t> data(40, 0x22);
  const Chunk fmt{"fmt ", fmtBody(1, 1, 2, 16)};
  std::vector<uint8_t> f14 = fmtBody(1, 1, 2, 16);
  f14.resize(14);
  std::vector<uint8_t> f52 = fmtBody(1, 1, 2, 16, std::vector<uint8_t>(36, 0));
  const struct {
    const char* what;
    std::vector<uint8_t> image;
  } cases[] = {
      {"no RIFF tag", [&] { auto f = riff({fmt, {"data", data}}); f[0] = 'X'; return f; }()},
      {"no WAVE tag", [&] { auto f = riff({fmt, {"data", data}}); f[11] = 'X'; return f; }()},
      {"shorter than the tags", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}},
      {"fmt of 14 bytes", riff({{"fmt ", f14}, {"data", data}})},
      {"fmt of 52 bytes", riff({{"fmt ", f52}, {"data", data}})},
      {"IEEE float", riff({{"fmt ", fmtBody(3, 1, 4, 32)}, {"data", data}})},
      {"ADPCM of 3 bits", riff({{"fmt ", fmtBody(2, 1, 256, 3)}, {"data", data}})},
      {"no data chunk", riff({fmt})},
      {"data before fmt", riff({{"data", data}, fmt})},
      {"ADPCM block align 0", riff({{"fmt ", adpcmFmt(1, 0)}, {"data", data}})},
      // Blocks of 6 bytes or fewer hold no samples.
      {"ADPCM without samples", riff({{"fmt ", adpcmFmt(1, 6)}, {"data", data}})},
      // A chunk that claims more than the image holds.
      {"LIST past the end", riff({{"LIST", {1, 2, 3, 4}, 4000}, fmt, {"data", data}})},
      {"fmt past the end", riff({{"fmt ", fmtBody(1, 1, 2, 16), 0xFFFFFFF0}})},
      // The RIFF size cuts the walk short of the data.
      {"RIFF ends before the data", riff({fmt, {"data", data}}, 4 + 8 + 16)},
      {"header of a chunk cut", [&] { auto f = riff({fmt}); f.insert(f.end(), {'d', 'a', 't'}); return f; }()},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse(c.image).code, ERR_INVDATA);
    EXPECT_EQ(codeOf([&] { MemPtr<WavInfo> w(wavParse(nullptr, c.image.data(), c.image.size())); }),
              ERR_INVDATA);
  }
}

TEST(WavBuilt, LyingSizesStayInsideTheImage) {
  const Chunk fmt{"fmt ", fmtBody(1, 1, 2, 16)};
  std::vector<uint8_t> data(40, 0x33);
  // A RIFF size far beyond the image: the walk ends at the image's end.
  std::vector<uint8_t> f = riff({fmt, {"data", data}}, 0xFFFFFFF0);
  Parsed p = parse(f);
  ASSERT_EQ(p.code, 0);
  EXPECT_EQ(p.w.dataLength, 40u);
  // A data chunk claiming more than is there keeps the bytes that are.
  f = riff({fmt, {"data", data, 100000}});
  p = parse(f);
  ASSERT_EQ(p.code, 0);
  EXPECT_EQ(p.w.dataLength, 40u);
  EXPECT_EQ(p.w.data + p.w.dataLength, f.data() + f.size());
  // The same through the parsed form: nothing from beyond the file is copied.
  kvtest::TempDir dir;
  f.resize(f.size() - 10);
  kvtest::writeBytes(dir.file("cut.wav"), f);
  size_t size = 0;
  MemPtr<unsigned char> pcm(static_cast<unsigned char*>(GetPcmFromWavFile(dir.file("cut.wav").c_str(), &size)));
  ASSERT_TRUE(pcm);
  EXPECT_EQ(size, 26u + 30u);
  EXPECT_EQ(kv::getU32(pcm.get() + 18), 30u);
  EXPECT_EQ(std::vector<uint8_t>(pcm.get() + 26, pcm.get() + size), std::vector<uint8_t>(30, 0x33));
}

}  // namespace
