// The player on SDL2's own drivers: "dummy" plays nothing but runs like a sound card, "disk"
// writes what it plays to a file, which is read back here; a driver that does not exist gives
// no device.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "lib/exc/exc.h"
#include "platform/audio_sdl.h"
#include "platform/bytes.h"
#include "soundlist/snd.h"
#include "soundlist/sndmix.h"
#include "tests/soundlist/sndtest.h"
#include "tests/support/testutil.h"

namespace {

using kvtest::pcm16;

std::vector<int16_t> sine(uint32_t rate, double hz, double seconds) {
  std::vector<int16_t> s(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
  return s;
}

class Sdl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kv::audioSdlBuilt()) GTEST_SKIP() << "built without SDL2";
    sndSetEnv({});
  }
  void TearDown() override {
    sndShutdown();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  int init(const char* driver) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    return sndInit(
        [this](uint32_t w, uint32_t l) {
          std::lock_guard<std::mutex> lock(mutex_);
          notices_.push_back({w, static_cast<int>(l & 0xFFFF), 0});
          cv_.notify_all();
        },
        1);
  }
  // Plays the sound with a notice asked for and waits for it (bounded only against a hang).
  void playToTheEnd(const SndSourcePtr& s, int volume, int pan) {
    const size_t before = notices();
    const int v = sndPlay(s, 0, 0, volume, pan, 0, 31);
    ASSERT_GE(v, 0);
    ASSERT_EQ(sndNotifyEnd(v), 0);
    std::unique_lock<std::mutex> lock(mutex_);
    ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(30), [&] { return notices_.size() > before; }));
    EXPECT_EQ(notices_.back(), (kvtest::Notice{SND_ENDED, v, 0}));
  }
  size_t notices() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notices_.size();
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<kvtest::Notice> notices_;
};

TEST_F(Sdl, DummyDriverPlaysAndNotifies) {
  // The program still ends when it is told to: starting the sound output leaves SIGINT and
  // SIGTERM as they were (default, or ignored when the program was started in the background).
  const int signals[] = {SIGINT, SIGTERM};
  struct sigaction before[2] {};
  for (int i = 0; i < 2; ++i) ASSERT_EQ(sigaction(signals[i], nullptr, &before[i]), 0);
  ASSERT_EQ(init("dummy"), 0);
  for (int i = 0; i < 2; ++i) {
    struct sigaction now {};
    ASSERT_EQ(sigaction(signals[i], nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, before[i].sa_handler) << signals[i];
    EXPECT_EQ(now.sa_flags & SA_SIGINFO, before[i].sa_flags & SA_SIGINFO) << signals[i];
  }
  playToTheEnd(pcm16(SND_OUT_RATE, 1, sine(SND_OUT_RATE, 440, 0.2)), 0, 0);
  sndShutdown();
  // Again after a shutdown, as the pages do.
  ASSERT_EQ(init("dummy"), 0);
  playToTheEnd(pcm16(SND_OUT_RATE, 2, sine(SND_OUT_RATE, 440, 0.1)), 0, 0);
}

TEST_F(Sdl, NoDriverNoDevice) {
  EXPECT_EQ(init("no-such-driver"), -1);
  EXPECT_EQ(sndPlay(pcm16(SND_OUT_RATE, 1, sine(SND_OUT_RATE, 440, 0.1)), 0, 0, 0, 0, 0, 31),
            ERR_PARAM);
}

// Rising zero crossings of one channel of the disk driver's stereo output, and the frames that
// are not silent.
struct Heard {
  int rising = 0;
  size_t sounding = 0;
  bool otherSilent = true;
};

Heard listen(const std::string& path, int channel) {
  const std::vector<uint8_t> raw = kvtest::readBytes(path);
  Heard h;
  int16_t prev = 0;
  for (size_t f = 0; f + 4 <= raw.size(); f += 4) {
    const int16_t s = kv::getI16(&raw[f + 2 * channel]);
    if (kv::getI16(&raw[f + 2 * (1 - channel)]) != 0) h.otherSilent = false;
    if (s != 0) ++h.sounding;
    if (prev < 0 && s >= 0) ++h.rising;
    prev = s;
  }
  return h;
}

TEST_F(Sdl, DiskDriverWritesWhatWasPlayed) {
  kvtest::TempDir dir;
  const struct {
    const char* what;
    uint32_t rate;
    double seconds;
    int volume, pan, channel;
    int rising;       // expected crossings (440 a second)
    bool otherSilent; // the other channel
  } cases[] = {
      {"1 s of 440 Hz", SND_OUT_RATE, 1.0, 0, 0, 0, 440, false},
      {"silent", SND_OUT_RATE, 0.5, -10000, 0, 0, 0, true},
      {"left only", SND_OUT_RATE, 0.5, 0, -10000, 0, 220, true},
      {"11025 Hz keeps its pitch", SND_OUT_RATE / 2, 0.5, 0, 0, 1, 220, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir.file(std::string(c.what) + ".raw");
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    ASSERT_EQ(init("disk"), 0);
    playToTheEnd(pcm16(c.rate, 1, sine(c.rate, 440, c.seconds)), c.volume, c.pan);
    sndShutdown();
    const Heard h = listen(out, c.channel);
    EXPECT_NEAR(h.rising, c.rising, 1);
    EXPECT_EQ(h.otherSilent, c.otherSilent);
    if (c.rising > 0) {
      // The whole sound, once, at the output rate.
      EXPECT_NEAR(static_cast<double>(h.sounding), c.seconds * SND_OUT_RATE, 0.01 * SND_OUT_RATE);
    }
  }
}

}  // namespace
