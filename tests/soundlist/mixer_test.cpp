// The player's set-up and its failures, the mixer's gains, pans, positions and resampling, the
// sounds it refuses, WAV file objects and notices that may call the player back.
#include <gtest/gtest.h>

#include <cmath>

#include "lib/exc/exc.h"
#include "platform/bytes.h"
#include "soundlist/snd.h"
#include "soundlist/sndmix.h"
#include "tests/soundlist/sndtest.h"
#include "tests/support/testutil.h"

namespace {

using kvtest::allZero;
using kvtest::channel;
using kvtest::Notice;
using kvtest::pattern;
using kvtest::pcm16;

using Mixer = kvtest::FakePlayer;
constexpr uint32_t kRate = SND_OUT_RATE;

// A sound of one constant sample value.
SndSourcePtr constant(int16_t value, size_t frames) {
  return pcm16(kRate, 1, std::vector<int16_t>(frames, value));
}

TEST(PlayerInit, FailuresLeaveNothingAndThe3DModeDropsForGood) {
  kv::FakeAudio fake;
  SndEnv env;
  env.openDevice = [&] { return fake.makeDevice(); };
  env.manual = true;
  sndSetEnv(env);
  // No device; a device that cannot start.
  fake.failOpen = true;
  EXPECT_EQ(sndInit(nullptr, 1), -1);
  fake.failOpen = false;
  fake.failStart = true;
  EXPECT_EQ(sndInit(nullptr, 1), -1);
  EXPECT_EQ(fake.devicesMade(), 1);
  EXPECT_EQ(fake.devicesAlive(), 0);
  EXPECT_EQ(sndPlay(constant(1, 10), 0, 0, 0, 0, 0, 31), ERR_PARAM);
  EXPECT_EQ(sndNotifyEnd(0), ERR_PARAM);
  EXPECT_EQ(sndPause(SND_ALL_VOICES, 1), ERR_PARAM);
  EXPECT_EQ(sndVoiceState(0, nullptr, nullptr), ERR_PARAM);
  sndShutdown();  // without a device: nothing
  // An output without positions: the second try goes without 3D, and 3D stays off.
  fake.failStart = false;
  fake.with3D = false;
  EXPECT_EQ(sndMode3D(), 1);
  ASSERT_EQ(sndInit(nullptr, 1), 0);
  EXPECT_EQ(sndMode3D(), 0);
  EXPECT_TRUE(fake.started());
  EXPECT_EQ(fake.rate(), kRate);
  EXPECT_EQ(fake.channels(), 2u);
  // A second start does nothing.
  EXPECT_EQ(sndInit(nullptr, 1), 0);
  EXPECT_EQ(fake.devicesMade(), 2);
  sndShutdown();
  EXPECT_EQ(fake.devicesAlive(), 0);
  EXPECT_FALSE(fake.started());
  fake.with3D = true;
  ASSERT_EQ(sndInit(nullptr, 1), 0);
  EXPECT_EQ(sndMode3D(), 0);
  sndShutdown();
  sndSetEnv({});
  EXPECT_EQ(sndMode3D(), 1);
}

TEST_F(Mixer, VolumePanAndPositions) {
  const struct {
    const char* what;
    int volume, pan;
    uint32_t flags;
    float x, y, z, minD, maxD;
    int left, right;
  } cases[] = {
      {"full", 0, 0, 0, 0, 0, 0, 0, 0, 16000, 16000},
      {"silent", -10000, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"below silent", -20000, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"-20 dB", -2000, 0, 0, 0, 0, 0, 0, 0, 1600, 1600},
      {"left only", 0, -10000, 0, 0, 0, 0, 0, 0, 16000, 0},
      {"right only", 0, 10000, 0, 0, 0, 0, 0, 0, 0, 16000},
      {"right -20 dB", 0, -2000, 0, 0, 0, 0, 0, 0, 16000, 1600},
      {"3D inside the minimum", 0, 10000, SND_3D, 0, 0.5f, 0, 1, 100, 16000, 16000},
      {"3D at twice the minimum, right", 0, 0, SND_3D, 2, 0, 0, 1, 100, 0, 8000},
      {"3D at four times, left", 0, 0, SND_3D, -4, 0, 0, 1, 100, 4000, 0},
      {"3D ahead", -2000, 0, SND_3D, 0, 0, 2, 1, 100, 800, 800},
      {"3D past the maximum", 0, 0, SND_3D, 0, 150, 0, 1, 100, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int v = sndPlayEx(constant(16000, 100), 0, c.flags, c.volume, c.pan, c.x, c.y, c.z,
                            c.minD, c.maxD, 0, 0);
    ASSERT_EQ(v, 0);
    fake.render(1);
    const std::vector<int16_t> out = fake.takeOutput();
    EXPECT_NEAR(out[0], c.left, 1);
    EXPECT_NEAR(out[1], c.right, 1);
    sndStop(0);
  }
  // Sums are clamped, not wrapped.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(sndPlay(constant(-30000, 100), 0, 0, 0, 0, 0, 31), i);
  fake.render(1);
  EXPECT_EQ(fake.takeOutput(), (std::vector<int16_t>{-32768, -32768}));
}

TEST_F(Mixer, ThreeDFlagIsDroppedWithoutThe3DMode) {
  sndShutdown();
  ASSERT_EQ(start(0, true), 0);
  ASSERT_EQ(sndPlayEx(constant(16000, 100), 0, SND_3D, 0, -10000, 150, 0, 0, 1, 100, 0, 0), 0);
  EXPECT_FALSE(sndVoiceInfo(0).flags & SND_3D);
  fake.render(1);
  EXPECT_EQ(fake.takeOutput(), (std::vector<int16_t>{16000, 0}));  // the pan counts, not x
}

TEST_F(Mixer, EightBitStereoAtHalfTheRateIsInterpolated) {
  // 8-bit samples are unsigned around 128; each source frame gives two output frames, the second
  // halfway to the next.
  const std::vector<uint8_t> bytes = {128 + 10, 128 - 10, 128 + 20, 128 - 20, 128 + 40, 128};
  const std::vector<uint8_t> rec = kvtest::pcmRecord(kRate / 2, 2, 8, bytes);
  ASSERT_EQ(sndPlay(sndSourceCopy(rec.data(), rec.size()), 0, 0, 0, 0, 0, 31), 0);
  fake.render(8);
  EXPECT_EQ(fake.takeOutput(), (std::vector<int16_t>{2560, -2560, 3840, -3840, 5120, -5120, 7680,
                                                     -2560, 10240, 0, 10240, 0, 0, 0, 0, 0}));
  sndPass();  // the stopped ring ends its voice
  // 11025 Hz keeps its pitch: a period of 10 source frames takes 20 output frames.
  std::vector<int16_t> s(1000);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i % 10 < 5 ? 1000 : -1000);
  ASSERT_EQ(sndPlay(pcm16(kRate / 2, 1, s), 0, 0, 0, 0, 0, 31), 0);
  fake.render(2000);
  const std::vector<int16_t> l = channel(fake.takeOutput(), 0);
  int rising = 0;
  for (size_t i = 1; i < l.size(); ++i) rising += l[i - 1] < 0 && l[i] >= 0;
  EXPECT_EQ(rising, 99);
}

TEST_F(Mixer, DamagedAdpcmFailsAtStartOrInTheStream) {
  std::vector<uint8_t> rec = kvtest::fixtureRecord("adpcm_10s.wav");
  const size_t data = WAV_INFO_SIZE;
  const uint16_t align = kv::getU16(rec.data() + 12);
  // The first block: the start fails with -5 and nothing is left.
  std::vector<uint8_t> first = rec;
  first[data] = 7;
  EXPECT_EQ(sndPlay(sndSourceCopy(first.data(), first.size()), 0, 0, 0, 0, 0, 31), ERR_INVDATA);
  EXPECT_EQ(sndVoiceInfo(0).state, 0u);
  EXPECT_EQ(sndRings(), 0u);
  // A block five seconds in: the stream ends there as failed.
  rec[data + 110u * align] = 7;
  ASSERT_EQ(sndPlay(sndSourceCopy(rec.data(), rec.size()), 0, 0, 0, 0, 0, 31), 0);
  ASSERT_EQ(sndNotifyEnd(0), 0);
  run(8 * kRate);
  const std::vector<Notice> n = takeNotices();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0], (Notice{SND_FAILED, 0, 0}));
  EXPECT_LT(n[0].atFrame, 6u * kRate);
  EXPECT_EQ(sndRings(), 0u);
}

TEST_F(Mixer, NoticesMayCallThePlayer) {
  // The sink runs after the voice lock is left: asking the player from it does not block.
  sndShutdown();
  SndEnv env;
  env.openDevice = [this] { return fake.makeDevice(); };
  env.manual = true;
  sndSetEnv(env);
  int active = -1;
  ASSERT_EQ(sndInit([&](uint32_t, uint32_t l) { sndVoiceState(static_cast<int>(l & 0xFFFF), &active, nullptr); }, 1), 0);
  ASSERT_EQ(sndPlay(constant(5, 500), 0, 0, 0, 0, 4, 31), 4);
  ASSERT_EQ(sndNotifyEnd(4), 0);
  fake.render(600);
  sndPass();
  EXPECT_EQ(active, 0);
}

TEST_F(Mixer, WavFileObjects) {
  SndObject* o = sndObjFromFile(kvtest::mediaFixture("pcm16_stereo.wav").c_str());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->flags, uint32_t{SND_OBJ_MAPPED});
  EXPECT_EQ(o->voice, -1);
  EXPECT_EQ(sndObjPlay(o, 0, 0, 0, 0, 2, 31), 2);
  EXPECT_EQ(o->voice, 2);
  const std::vector<uint8_t> raw = kvtest::readBytes(kvtest::mediaFixture("pcm16_stereo.wav.raw"));
  // The voice ends; another sound takes voice 2; freeing the object leaves that one alone.
  run(kRate);
  std::vector<int16_t> out = fake.takeOutput();
  // 8000 Hz resampled: the first output frame is the first sample exactly.
  EXPECT_EQ(out[0], kv::getI16(raw.data()));
  EXPECT_EQ(out[1], kv::getI16(raw.data() + 2));
  ASSERT_EQ(sndPlay(constant(3, 30000), 0, 0, 0, 0, 2, 31), 2);
  sndObjFree(o);
  EXPECT_TRUE(sndVoiceInfo(2).state & SND_ACTIVE);
  // Its own sound is stopped; the mapped file stays while the voice holds it, until then.
  o = sndObjFromFile(kvtest::mediaFixture("pcm16_mono.wav").c_str());
  ASSERT_EQ(sndObjPlay(o, 0, 0, 0, 0, 0, 31), 0);
  const SndSourcePtr held = sndVoiceInfo(0).source;
  sndObjFree(o);
  EXPECT_EQ(sndVoiceInfo(0).state, 0u);
  EXPECT_EQ(held.use_count(), 1);
  // Files it does not take.
  kvtest::TempDir dir;
  kvtest::writeFile(dir.file("text.wav"), "not a sound");
  kvtest::writeFile(dir.file("empty.wav"), "");
  const struct {
    std::string path;
    int code;
  } bad[] = {
      {dir.file("none.wav"), ERR_FILE_NOT_FOUND},
      {dir.file("text.wav"), ERR_INVDATA},
      {dir.file("empty.wav"), ERR_INVDATA},
      {kvtest::mediaFixture("pcm24_plain.wav"), ERR_INVDATA},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.path);
    EXPECT_EQ(sndObjFromFile(b.path.c_str()), nullptr);
    EXPECT_EQ(excRun([&] { sndObjFromFile(b.path.c_str()); }), b.code);
  }
  EXPECT_EQ(sndObjPlay(nullptr, 0, 0, 0, 0, 0, 31), ERR_PARAM);
  sndObjFree(nullptr);
}

}  // namespace
