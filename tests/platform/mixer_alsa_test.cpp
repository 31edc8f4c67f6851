/*
 * Tests the ALSA backend of the mixer against a fake simple-mixer interface. FakeAlsa answers each
 * call from a FakeCard, which holds the card's elements, raw volumes and switch states, and logs
 * the open and every write so tests can check what reached the card. The tests cover scaling
 * between raw ranges and the 0..65535 level, how elements become lines under one speakers
 * destination, the results when there is no card or no Master, and mute and volume through
 * mixerInitWith and the MixerDev calls. The last test opens the machine's real mixer.
 */
#include "platform/mixer_alsa.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "lib/snd/mixer.h"

namespace {

using kv::AlsaElement;

// A sound card as the simple mixer would show it.
struct FakeCard {
  // Returned by open; a nonzero value makes the backend see no card.
  int openError = 0;
  std::vector<AlsaElement> elements;
  // std::map::operator[] makes unset volumes and switches read as 0.
  std::map<std::pair<size_t, int>, long> volume;  // (element, channel) -> raw
  std::map<size_t, int> switches;                 // element -> on
  // Only open and the setters append, so the back of the log is always the latest write.
  std::vector<std::string> log;
};

class FakeAlsa final : public kv::AlsaSimpleMixer {
 public:
  explicit FakeAlsa(FakeCard* card) : card_(card) {}
  int open(const char* card) override {
    card_->log.push_back(std::string("open ") + card);
    return card_->openError;
  }
  int elements(std::vector<AlsaElement>* out) override {
    *out = card_->elements;
    return 0;
  }
  int getVolume(size_t e, int ch, long* raw) override {
    *raw = card_->volume[{e, ch}];
    return 0;
  }
  int setVolume(size_t e, int ch, long raw) override {
    card_->log.push_back("volume " + std::to_string(e) + "." + std::to_string(ch) + "=" +
                         std::to_string(raw));
    card_->volume[{e, ch}] = raw;
    return 0;
  }
  // The channel is ignored, so a switch is per element.
  int getSwitch(size_t e, int, int* on) override {
    *on = card_->switches[e];
    return 0;
  }
  int setSwitch(size_t e, int on) override {
    card_->log.push_back("switch " + std::to_string(e) + "=" + std::to_string(on));
    card_->switches[e] = on;
    return 0;
  }

 private:
  FakeCard* card_;
};

// The defaults give a stereo element with range 0..31, a switch, index 0, and active set; mono
// clears hasRight.
AlsaElement elem(const char* name, bool mono = false, long min = 0, long max = 31,
                 bool hasSwitch = true, unsigned index = 0, bool active = true) {
  AlsaElement e;
  e.name = name;
  e.index = index;
  e.active = active;
  e.hasVolume = true;
  e.hasSwitch = hasSwitch;
  e.mono = mono;
  e.hasRight = !mono;
  e.min = min;
  e.max = max;
  return e;
}

TEST(AlsaMixer, ScalesVolumesToTheFullRangeAndBack) {
  // The level rounds to the nearest value: 16 on 0..31 gives 16 * 65535 / 31 = 33824.5, which
  // becomes 33825, and the -6400..0 midpoint gives 32767.5, which becomes 32768. Raw values
  // outside the range clamp to 0 or 65535, and an empty range (min == max) gives 0.
  struct {
    long raw, min, max;
    uint32_t level;
  } cases[] = {{0, 0, 31, 0},         {31, 0, 31, 65535},     {16, 0, 31, 33825},
               {15, 0, 31, 31710},    {-6400, -6400, 0, 0},   {0, -6400, 0, 65535},
               {-3200, -6400, 0, 32768}, {-1, 0, 31, 0},      {99, 0, 31, 65535},
               {5, 5, 5, 0},          {1, 0, 1, 65535},       {0, 0, 65535, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(kv::alsaToLevel(c.raw, c.min, c.max), c.level) << c.raw << " " << c.min;
  // alsaFromLevel clamps as well: a level above 65535 gives max, and an empty range gives min.
  EXPECT_EQ(kv::alsaFromLevel(70000, 0, 31), 31);
  EXPECT_EQ(kv::alsaFromLevel(0, -6400, 0), -6400);
  EXPECT_EQ(kv::alsaFromLevel(100, 5, 5), 5);
  // Every raw step of ranges up to 65536 steps survives the round trip.
  for (auto [min, max] : {std::pair<long, long>{0, 31}, {-6400, 0}, {0, 255}, {0, 65535}, {-3, 7}})
    for (long raw = min; raw <= max; ++raw)
      ASSERT_EQ(kv::alsaFromLevel(kv::alsaToLevel(raw, min, max), min, max), raw)
          << min << ".." << max;
}

TEST(AlsaMixer, DescribesTheCardsElementsAsLines) {
  FakeCard card;
  // Sources keep the card's order, with Master taken out as the destination. Headphone loses its
  // volume control, the second PCM has index 1, CD is mono and MIDI is inactive.
  card.elements = {elem("Headphone"), elem("PCM"),  elem("Master"),
                   elem("Synth"),     elem("CD", true), elem("PCM", false, 0, 31, true, 1),
                   elem("MIDI", false, 0, 31, true, 0, false)};
  card.elements[0].hasVolume = false;
  kv::AlsaMixerBackend backend(std::make_unique<FakeAlsa>(&card));
  std::string name;
  std::vector<kv::MixerDestination> d;
  ASSERT_EQ(backend.describe(&name, &d), 0);
  EXPECT_EQ(card.log.front(), "open default");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].line.kind, kv::MixerLineKind::Speakers);
  EXPECT_EQ(d[0].line.name, "Master");
  EXPECT_EQ(d[0].line.volume.max, 65535u);
  ASSERT_EQ(d[0].sources.size(), 6u);
  struct {
    kv::MixerLineKind kind;
    const char* name;
    bool midi, connected, volume;
    uint32_t channels;
  } expect[] = {
      {kv::MixerLineKind::Auxiliary, "Headphone", false, true, false, 2},
      {kv::MixerLineKind::WaveOut, "PCM", false, true, true, 2},
      {kv::MixerLineKind::Synthesizer, "Synth", true, true, true, 2},
      {kv::MixerLineKind::CompactDisc, "CD", false, true, true, 1},
      {kv::MixerLineKind::Auxiliary, "PCM", false, true, true, 2},
      {kv::MixerLineKind::Synthesizer, "MIDI", true, false, true, 2},
  };
  // Only the first PCM becomes WaveOut; the one with index 1 is an auxiliary line. Synth and MIDI
  // are synthesizers marked as MIDI targets, the inactive MIDI is not connected, and every source
  // has a mute control.
  for (size_t i = 0; i < 6; ++i) {
    const kv::MixerLine& s = d[0].sources[i];
    EXPECT_EQ(s.kind, expect[i].kind) << i;
    EXPECT_EQ(s.name, expect[i].name) << i;
    EXPECT_EQ(s.midiTarget, expect[i].midi) << i;
    EXPECT_EQ(s.connected, expect[i].connected) << i;
    EXPECT_EQ(s.volume.present, expect[i].volume) << i;
    EXPECT_TRUE(s.mute.present) << i;
    EXPECT_EQ(s.channels, expect[i].channels) << i;
  }
}

TEST(AlsaMixer, NoCardOrNoMasterMeansNoMixer) {
  FakeCard none;
  none.openError = -ENOENT;
  kv::AlsaMixerBackend b1(std::make_unique<FakeAlsa>(&none));
  std::string name;
  std::vector<kv::MixerDestination> d;
  // The results are as shown: -ENOENT from open gives -4, -EACCES gives 5, and a backend built
  // with nullptr also gives -4.
  EXPECT_EQ(b1.describe(&name, &d), -4);
  none.openError = -EACCES;
  EXPECT_EQ(b1.describe(&name, &d), 5);

  FakeCard noMaster;
  noMaster.elements = {elem("PCM")};
  MixerDev* m = nullptr;
  // Without a Master element, init fails and leaves m null.
  EXPECT_EQ(mixerInitWith(&m, nullptr,
                          std::make_unique<kv::AlsaMixerBackend>(std::make_unique<FakeAlsa>(&noMaster))),
            -1);
  EXPECT_EQ(m, nullptr);
  kv::AlsaMixerBackend b2(nullptr);
  EXPECT_EQ(b2.describe(&name, &d), -4);
}

TEST(AlsaMixer, MuteIsTheInverseOfThePlaybackSwitch) {
  EXPECT_EQ(kv::alsaSwitchToMute(1), 0u);
  EXPECT_EQ(kv::alsaSwitchToMute(0), 1u);
  EXPECT_EQ(kv::alsaMuteToSwitch(1), 0);
  EXPECT_EQ(kv::alsaMuteToSwitch(0), 1);

  FakeCard card;
  card.elements = {elem("Master"), elem("PCM", true, 0, 255)};
  // Element 0 (Master) has its switch on; element 1 (PCM) has it off.
  card.switches[0] = 1;
  card.switches[1] = 0;
  MixerDev* raw = nullptr;
  ASSERT_EQ(mixerInitWith(&raw, nullptr,
                          std::make_unique<kv::AlsaMixerBackend>(std::make_unique<FakeAlsa>(&card))),
            0);
  MixerPtr m(raw);
  uint32_t state = 9;
  ASSERT_EQ(mixerGetMute(m.get(), MIXER_MASTER, &state), 0);
  EXPECT_EQ(state, 0u);  // switch on: sounding
  ASSERT_EQ(mixerGetMute(m.get(), MIXER_WAVE, &state), 0);
  EXPECT_EQ(state, 1u);  // switch off: muted
  ASSERT_EQ(mixerSetMute(m.get(), MIXER_MASTER, 1), 0);
  // Mute 1 on the master writes switch 0 off.
  EXPECT_EQ(card.log.back(), "switch 0=0");
  ASSERT_EQ(mixerSetMute(m.get(), MIXER_WAVE, 0), 0);
  EXPECT_EQ(card.log.back(), "switch 1=1");

  // Volumes through the same path: the master's two channels, the mono PCM's one.
  card.volume[{0, 0}] = 31;
  // The master reads full left and silent right. The PCM is mono on 0..255, so raw 128 gives 128 *
  // 65535 / 255 = 128 * 257 = 32896, and right reads 0.
  card.volume[{0, 1}] = 0;
  card.volume[{1, 0}] = 128;
  uint32_t l = 0, r = 0;
  ASSERT_EQ(mixerGetVolume(m.get(), MIXER_MASTER, &l, &r), 0);
  EXPECT_EQ(l, 65535u);
  EXPECT_EQ(r, 0u);
  ASSERT_EQ(mixerGetVolume(m.get(), MIXER_WAVE, &l, &r), 0);
  EXPECT_EQ(l, 32896u);
  EXPECT_EQ(r, 0u);
  // Setting a volume writes left, then right. 32768 on 0..31 is about 15.5 and rounds to 16; 65535
  // gives 31. The mono PCM gets only channel 0.
  ASSERT_EQ(mixerSetVolume(m.get(), MIXER_MASTER, 32768, 65535), 0);
  EXPECT_EQ(card.log[card.log.size() - 2], "volume 0.0=16");
  EXPECT_EQ(card.log.back(), "volume 0.1=31");
  ASSERT_EQ(mixerSetVolume(m.get(), MIXER_WAVE, 65535, 0), 0);
  EXPECT_EQ(card.log.back(), "volume 1.0=255");
}

}  // namespace

namespace {

// Whatever sound hardware the machine has (none on a build machine), opening the system's mixer
// either works or reports that there is no mixer; it never crashes or leaks.
TEST(AlsaMixer, SystemMixerOpensOrSaysThereIsNone) {
  // A non-null sentinel lets the failure branch prove that init clears m.
  MixerDev* m = reinterpret_cast<MixerDev*>(1);
  int r = mixerInit(&m, nullptr);
  if (r != 0) {
    EXPECT_EQ(r, -1);
    EXPECT_EQ(m, nullptr);
    return;
  }
  MixerPtr owned(m);
  // The values start above the range, so a successful read must replace them with levels no
  // greater than 65535.
  uint32_t l = 70000, rr = 70000;
  if (mixerGetVolume(m, MIXER_MASTER, &l, &rr) == 0) {
    EXPECT_LE(l, 65535u);
    EXPECT_LE(rr, 65535u);
  }
}

}  // namespace
