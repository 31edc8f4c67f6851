/*
 * Tests the mixer functions against a scripted fake device whose shared Script sets the lines, the
 * control values and the failures. open builds a single Speakers destination whose volume and mute
 * controls have ids 1 and 2, adds the given source lines and runs mixerInitWith, which fills one
 * slot each for master, wave, synthesizer and CD. Reads and writes then go through the ids in
 * those slots, and the Script records each device call. Each failure is written to a log in the
 * temporary folder, which logText closes and reads to check its error lines.
 */
#include "lib/snd/mixer.h"

#include <gtest/gtest.h>

#include "lib/exc/exc.h"
#include "platform/mixer_fake.h"
#include "tests/support/testutil.h"

namespace {

using kv::FakeMixer;
using kv::MixerLineKind;
using Kind = MixerLineKind;

// Reports of the mixer functions go to a log in a temporary folder.
class MixerTest : public ::testing::Test {
 protected:
  // Reports are enabled and the log is opened before each test, so every failure shows up in
  // logText.
  void SetUp() override {
    ExcSetGuardReports(true);
    ExcSetMode(1);
    ExcClearFirstRaise();
    ASSERT_EQ(ExcLogOpen(1, log.c_str(), 0), 0);
  }
  void TearDown() override {
    ExcLogClose();
    ExcSetGuardReports(false);
  }
  // The log is closed first so that everything written so far is in the file when it is read.
  std::string logText() {
    ExcLogClose();
    return kvtest::readFile(log);
  }

  MixerPtr open(std::vector<kv::MixerLine> sources, uint32_t masterChannels = 2) {
    kv::MixerDestination d;
    d.line = FakeMixer::line(Kind::Speakers, "Speakers", masterChannels, 1, 2);
    d.sources = std::move(sources);
    script->destinations = {d};
    MixerDev* m = nullptr;
    EXPECT_EQ(mixerInitWith(&m, nullptr, std::make_unique<FakeMixer>(script)), 0);
    return MixerPtr(m);
  }

  kvtest::TempDir dir;
  std::string log = dir.file("mixer.log");
  // The fake device keeps this same Script, so values set after open are what it reads and its
  // calls can be inspected afterwards.
  std::shared_ptr<FakeMixer::Script> script = std::make_shared<FakeMixer::Script>();
};

// By default a line is connected, not a MIDI target and stereo.
kv::MixerLine line(Kind kind, const char* name, uint32_t volumeId, bool connected = true,
                   bool midi = false, uint32_t channels = 2) {
  kv::MixerLine l = FakeMixer::line(kind, name, channels, volumeId);
  l.connected = connected;
  l.midiTarget = midi;
  return l;
}

TEST_F(MixerTest, AssignsTheSlotsByTheLinesFound) {
  struct {
    const char* what;
    std::vector<kv::MixerLine> sources;
    uint32_t wave, synth, cd;  // volume control ids of the slots, 0 for none
  } cases[] = {
      {"each kind once",
       {line(Kind::WaveOut, "Wave", 10), line(Kind::Synthesizer, "SW Synth", 20, true, true),
        line(Kind::CompactDisc, "CD Player", 30)},
       10, 20, 30},
      {"a CD line wins over a later CD Audio auxiliary",
       {line(Kind::CompactDisc, "CD", 30), line(Kind::Auxiliary, "CD Audio", 40)}, 0, 0, 30},
      {"an earlier CD Audio auxiliary is overwritten by the CD line",
       {line(Kind::Auxiliary, "CD Audio In", 40), line(Kind::CompactDisc, "CD", 30)}, 0, 0, 30},
      {"a card whose CD input is an auxiliary line",
       {line(Kind::WaveOut, "Wave", 10), line(Kind::Auxiliary, "CD Audio", 40)}, 10, 0, 40},
      {"other auxiliary names are not CD audio",
       {line(Kind::Auxiliary, "Line In", 40), line(Kind::Auxiliary, "cd audio", 41),
        line(Kind::Auxiliary, "Aux CD Audio", 42)},
       0, 0, 0},
      {"a synthesizer not driven through MIDI is left out",
       {line(Kind::Synthesizer, "FM", 20, true, false)}, 0, 0, 0},
      {"disconnected lines are skipped",
       {line(Kind::WaveOut, "Wave", 10, false), line(Kind::CompactDisc, "CD", 30, false),
        line(Kind::Auxiliary, "CD Audio", 40)},
       0, 0, 40},
      {"a later line of the same slot overwrites",
       {line(Kind::WaveOut, "Wave", 10), line(Kind::WaveOut, "Wave 2", 11),
        line(Kind::Other, "Mic", 50)},
       11, 0, 0},
  };
  // Each case opens its own mixer; the master slot always gets the Speakers controls 1 and 2.
  for (const auto& c : cases) {
    MixerPtr m = open(c.sources);
    ASSERT_TRUE(m) << c.what;
    EXPECT_EQ(m->slots[MIXER_MASTER].volumeId, 1u) << c.what;
    EXPECT_EQ(m->slots[MIXER_MASTER].muteId, 2u) << c.what;
    EXPECT_EQ(m->slots[MIXER_MASTER].flags, MIXER_HAS_VOLUME | MIXER_HAS_MUTE) << c.what;
    EXPECT_EQ(m->slots[MIXER_WAVE].volumeId, c.wave) << c.what;
    EXPECT_EQ(m->slots[MIXER_SYNTH].volumeId, c.synth) << c.what;
    EXPECT_EQ(m->slots[MIXER_CD].volumeId, c.cd) << c.what;
    // The CD slot has flags only when a CD line or an auxiliary named exactly CD Audio was found.
    EXPECT_EQ(m->slots[MIXER_CD].flags != 0, c.cd != 0) << c.what;
  }
}

// The Recording destination comes first with its own wave source, yet only the Speakers
// destination fills the slots.
TEST_F(MixerTest, FindsTheSpeakersAmongTheDestinations) {
  kv::MixerDestination rec;
  rec.line = FakeMixer::line(Kind::Other, "Recording", 2, 90);
  rec.sources = {line(Kind::WaveOut, "Wave In", 91)};
  kv::MixerDestination out;
  out.line = FakeMixer::line(Kind::Speakers, "Speakers", 2, 1);
  out.sources = {line(Kind::WaveOut, "Wave", 10)};
  script->destinations = {rec, out};
  MixerDev* m = nullptr;
  ASSERT_EQ(mixerInitWith(&m, nullptr, std::make_unique<FakeMixer>(script)), 0);
  MixerPtr owned(m);
  EXPECT_EQ(m->slots[MIXER_MASTER].volumeId, 1u);
  EXPECT_EQ(m->slots[MIXER_WAVE].volumeId, 10u);
  // The device name is the one the fake backend reports.
  EXPECT_STREQ(m->name, "fake");
}

TEST_F(MixerTest, VolumesOfStereoMonoAndWideLines) {
  kv::MixerLine wide = line(Kind::WaveOut, "Wave", 10, true, false, 6);
  kv::MixerLine mono = line(Kind::CompactDisc, "CD", 30, true, false, 1);
  MixerPtr m = open({wide, mono, line(Kind::Synthesizer, "FM", 20)});
  script->values[1] = {1000, 2000};
  script->values[10] = {300, 400};
  script->values[30] = {5000};
  uint32_t l = 9, r = 9;
  EXPECT_EQ(mixerGetVolume(m.get(), MIXER_MASTER, &l, &r), 0);
  EXPECT_EQ(l, 1000u);
  EXPECT_EQ(r, 2000u);
  EXPECT_EQ(mixerGetVolume(m.get(), MIXER_CD, &l, &r), 0);
  EXPECT_EQ(l, 5000u);
  // A mono line gives its single value as left and 0 as right.
  EXPECT_EQ(r, 0u);
  // A line with six channels is read and set through its first two.
  EXPECT_EQ(m->slots[MIXER_WAVE].channels, 2u);
  EXPECT_EQ(mixerGetVolume(m.get(), MIXER_WAVE, &l, &r), 0);
  EXPECT_EQ(script->calls.back().channels, 2u);
  // No synthesizer slot: 0, 0 and no call to the device.
  size_t calls = script->calls.size();
  l = r = 9;
  EXPECT_EQ(mixerGetVolume(m.get(), MIXER_SYNTH, &l, &r), 0);
  EXPECT_EQ(l, 0u);
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(mixerSetVolume(m.get(), MIXER_SYNTH, 1, 1), 0);
  EXPECT_EQ(script->calls.size(), calls);

  EXPECT_EQ(mixerSetVolume(m.get(), MIXER_MASTER, 111, 222), 0);
  EXPECT_EQ(script->values[1], (std::vector<uint32_t>{111, 222}));
  EXPECT_EQ(mixerSetVolume(m.get(), MIXER_CD, 777, 888), 0);
  // Setting the mono CD line sends one channel, so only the left value 777 is stored.
  EXPECT_EQ(script->calls.back().channels, 1u);
  EXPECT_EQ(script->values[30], (std::vector<uint32_t>{777}));
}

TEST_F(MixerTest, MuteIsOneValueAndAbsentControlsReadZero) {
  MixerPtr m = open({line(Kind::WaveOut, "Wave", 10)});
  script->values[2] = {0};
  uint32_t state = 9;
  EXPECT_EQ(mixerSetMute(m.get(), MIXER_MASTER, 5), 0);
  // Any nonzero mute state is written as 1.
  EXPECT_EQ(script->calls.back().values, (std::vector<uint32_t>{1}));
  EXPECT_EQ(mixerGetMute(m.get(), MIXER_MASTER, &state), 0);
  EXPECT_EQ(state, 1u);
  size_t calls = script->calls.size();
  // The wave slot has no mute control: it reads 0, and setting it makes no device call.
  EXPECT_EQ(mixerGetMute(m.get(), MIXER_WAVE, &state), 0);
  EXPECT_EQ(state, 0u);
  EXPECT_EQ(mixerSetMute(m.get(), MIXER_WAVE, 1), 0);
  EXPECT_EQ(script->calls.size(), calls);
}

TEST_F(MixerTest, DeviceFailuresAreReportedAndBecomeMinusOne) {
  MixerPtr m = open({line(Kind::WaveOut, "Wave", 10)});
  // Reading control 10 fails with 5, and writing control 1 fails with -253.
  script->failGet[10] = 5;
  script->failSet[1] = -253;
  uint32_t l = 9, r = 9;
  EXPECT_EQ(mixerGetVolume(m.get(), MIXER_WAVE, &l, &r), -1);
  // A failed read still sets both outputs to 0.
  EXPECT_EQ(l, 0u);
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(mixerSetVolume(m.get(), MIXER_MASTER, 1, 1), -1);
  // Slot 4 and a null mixer are refused with -1 as well.
  EXPECT_EQ(mixerGetVolume(m.get(), 4, &l, &r), -1);
  EXPECT_EQ(mixerGetVolume(nullptr, 0, &l, &r), -1);
  // An outer frame never sees these failures.
  EXPECT_EQ(excRun([&] { EXPECT_EQ(mixerSetMute(m.get(), 7, 1), -1); }), 0);
  std::string text = logText();
  // Each log entry gives the code in hex and in decimal, followed by the name of the function.
  EXPECT_NE(text.find("Error Code: 0x00000005 (5)\nmixerGetVolume"), std::string::npos) << text;
  EXPECT_NE(text.find("Error Code: 0xFFFFFF03 (-253)\nmixerSetVolume"), std::string::npos);
  EXPECT_NE(text.find("Error Code: 0xFFFFFFCC (-52)\nmixerSetMute"), std::string::npos);
}

TEST_F(MixerTest, WithoutASoundCardEveryInitFails) {
  // The pointer starts as non-null to show that a failed init sets it to null.
  MixerDev* m = reinterpret_cast<MixerDev*>(1);
  EXPECT_EQ(mixerInitWith(&m, nullptr, kv::mixerNullBackend()), -1);
  EXPECT_EQ(m, nullptr);
  // No speakers line is the same answer.
  script->destinations.clear();
  m = reinterpret_cast<MixerDev*>(1);
  EXPECT_EQ(mixerInitWith(&m, nullptr, std::make_unique<FakeMixer>(script)), -1);
  EXPECT_EQ(m, nullptr);
  // A device that refuses to be read.
  script->describeCode = 5;
  EXPECT_EQ(mixerInitWith(&m, nullptr, std::make_unique<FakeMixer>(script)), -1);
  std::string text = logText();
  // The two earlier failed inits leave at least two -4 entries, and the third leaves the device's
  // 5.
  size_t first = text.find("Error Code: 0xFFFFFFFC (-4)\nmixerInit");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("Error Code: 0xFFFFFFFC (-4)\nmixerInit", first + 1), std::string::npos);
  EXPECT_NE(text.find("Error Code: 0x00000005 (5)\nmixerInit"), std::string::npos);
}

}  // namespace
