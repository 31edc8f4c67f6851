// Sounds made from stored waves: the descriptions the player refuses, and what it keeps.
#include <gtest/gtest.h>

#include "lib/exc/exc.h"
#include "platform/bytes.h"
#include "soundlist/sndsource.h"
#include "tests/soundlist/sndtest.h"

namespace {

// Each fixture is read as a stored record and copied into a sound source, which must report 800
// frames and leave info().data null, so nothing in its description points back into the caller's
// record.
TEST(SndSource, AcceptedWaves) {
  const struct {
    const char* name;
    int32_t frames;
  } cases[] = {
      {"pcm8_mono.wav", 800},      {"pcm8_stereo.wav", 800},        {"pcm16_mono.wav", 800},
      {"pcm16_stereo.wav", 800},   {"msadpcm_mono.wav", 800},       {"msadpcm_stereo.wav", 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> rec = kvtest::fixtureRecord(c.name);
    const SndSourcePtr s = sndSourceCopy(rec.data(), rec.size());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frames(), c.frames);
    EXPECT_EQ(s->info().data, nullptr);
    // The samples sit right behind the stored head, in the sound's own copy.
    const size_t head = s->info().format == WAV_PCM ? 26 : 62;
    // The kept sample bytes must equal everything after the stored head: 26 bytes for PCM and 62
    // for these ADPCM fixtures, whose head is longer.
    EXPECT_EQ(std::vector<uint8_t>(s->samples(), s->samples() + s->length()),
              std::vector<uint8_t>(rec.begin() + static_cast<std::ptrdiff_t>(head), rec.end()));
    // A different address from the record's own samples shows that the source holds a copy, so the
    // caller may free its record afterwards.
    EXPECT_NE(s->samples(), rec.data() + head);
  }
}

// Each case starts from a valid record and changes one head field at its byte offset: 0 form, 2
// channels, 4 rate, 12 block align, 14 bits, 18 data length. For example, the PCM base is 26 + 200
// bytes (100 stereo 16-bit samples), so a data length of 401 runs past the record, and 3 bytes is
// less than one 4-byte frame.
TEST(SndSource, RefusedDescriptions) {
  const std::vector<uint8_t> pcm = kvtest::pcm16Record(22050, 2, kvtest::pattern(100, 1));
  const std::vector<uint8_t> adpcm = kvtest::fixtureRecord("msadpcm_stereo.wav");
  using Edit = void (*)(std::vector<uint8_t>&);
  const struct {
    const char* what;
    const std::vector<uint8_t>* base;
    Edit edit;
  } cases[] = {
      {"no channels", &pcm, [](std::vector<uint8_t>& r) { kv::putU16(&r[2], 0); }},
      {"3 channels", &pcm, [](std::vector<uint8_t>& r) { kv::putU16(&r[2], 3); }},
      {"rate 0", &pcm, [](std::vector<uint8_t>& r) { kv::putU32(&r[4], 0); }},
      {"PCM 12-bit", &pcm, [](std::vector<uint8_t>& r) { kv::putU16(&r[14], 12); }},
      {"PCM 24-bit", &pcm,
       [](std::vector<uint8_t>& r) { kv::putU16(&r[14], 24), kv::putU16(&r[12], 6); }},
      {"PCM block align 2 for stereo 16-bit", &pcm, [](std::vector<uint8_t>& r) { kv::putU16(&r[12], 2); }},
      {"PCM block align 0", &pcm, [](std::vector<uint8_t>& r) { kv::putU16(&r[12], 0); }},
      {"data past the record", &pcm, [](std::vector<uint8_t>& r) { kv::putU32(&r[18], 401); }},
      {"no whole frame", &pcm, [](std::vector<uint8_t>& r) { kv::putU32(&r[18], 3); }},
      {"head cut", &pcm, [](std::vector<uint8_t>& r) { r.resize(25); }},
      {"ADPCM head cut", &adpcm, [](std::vector<uint8_t>& r) { r.resize(61); }},
      {"IEEE float", &pcm, [](std::vector<uint8_t>& r) { kv::putU16(&r[0], 3); }},
      {"ADPCM 3-bit", &adpcm, [](std::vector<uint8_t>& r) { kv::putU16(&r[14], 3); }},
      {"ADPCM block align 13", &adpcm, [](std::vector<uint8_t>& r) { kv::putU16(&r[12], 13); }},
      {"ADPCM 6 coefficient pairs", &adpcm, [](std::vector<uint8_t>& r) { kv::putU16(&r[32], 6); }},
      {"ADPCM no frames", &adpcm, [](std::vector<uint8_t>& r) { kv::putI32(&r[26], 0); }},
      {"ADPCM frames past the data", &adpcm,
       [](std::vector<uint8_t>& r) { kv::putI32(&r[26], 1 << 20); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> r = *c.base;
    c.edit(r);
    // A refused record gives null from a plain call, and under excRun the call ends with
    // ERR_INVDATA.
    EXPECT_EQ(sndSourceCopy(r.data(), r.size()), nullptr);
    EXPECT_EQ(excRun([&] { sndSourceCopy(r.data(), r.size()); }), ERR_INVDATA);
  }
  // A null record of size zero is refused the same way.
  EXPECT_EQ(excRun([] { sndSourceCopy(nullptr, 0); }), ERR_INVDATA);
}

}  // namespace
