// Sounds and a fake-device player for the player's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lib/mem/mem.h"
#include "media/wav/adpcm.h"
#include "media/wav/wav.h"
#include "platform/audio_fake.h"
#include "platform/bytes.h"
#include "soundlist/snd.h"
#include "tests/media/support/fixtures.h"

namespace kvtest {

// Deterministic samples in -20000..20000.
inline std::vector<int16_t> pattern(size_t n, uint32_t seed) {
  std::vector<int16_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& s : v) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<int16_t>(static_cast<int32_t>(x >> 16) % 20001);
  }
  return v;
}

// A stored PCM wave (the 26-byte head, then the samples).
inline std::vector<uint8_t> pcmRecord(uint32_t rate, uint16_t channels, uint16_t bits,
                                      const std::vector<uint8_t>& bytes) {
  WavInfo w;
  w.format = WAV_PCM;
  w.channels = channels;
  w.sampleRate = rate;
  w.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  w.byteRate = rate * w.blockAlign;
  w.bitsPerSample = bits;
  w.dataLength = static_cast<uint32_t>(bytes.size());
  std::vector<uint8_t> r(WAV_HEAD_PCM);
  wavWriteHead(w, r.data());
  r.insert(r.end(), bytes.begin(), bytes.end());
  return r;
}

inline std::vector<uint8_t> pcm16Record(uint32_t rate, uint16_t channels,
                                        const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) kv::putI16(&b[2 * i], samples[i]);
  return pcmRecord(rate, channels, 16, b);
}

inline SndSourcePtr pcm16(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> r = pcm16Record(rate, channels, samples);
  return sndSourceCopy(r.data(), r.size());
}

// The stored form of a fixture file.
inline std::vector<uint8_t> fixtureRecord(const std::string& name) {
  size_t size = 0;
  MemPtr<unsigned char> p(static_cast<unsigned char*>(
      GetPcmFromWavFile(mediaFixture(name).c_str(), &size)));
  return std::vector<uint8_t>(p.get(), p.get() + size);
}

// Our own decode of a stored ADPCM wave.
inline std::vector<int16_t> decodeRecord(const std::vector<uint8_t>& rec) {
  WavInfo w;
  wavReadStored(rec.data(), rec.size(), &w);
  AdpcmDecoder d;
  adpcmInit(&d, w, w.data, w.dataLength);
  std::vector<int16_t> out(static_cast<size_t>(w.sampleCount) * w.channels);
  adpcmDecode(&d, out.data(), static_cast<uint32_t>(w.sampleCount));
  return out;
}

// One channel of interleaved stereo output, from frame `from` for `n` frames (to the end for -1).
inline std::vector<int16_t> channel(const std::vector<int16_t>& out, int c, size_t from = 0,
                                    size_t n = SIZE_MAX) {
  std::vector<int16_t> v;
  for (size_t f = from; f < out.size() / 2 && v.size() < n; ++f) v.push_back(out[2 * f + c]);
  return v;
}

inline bool allZero(const std::vector<int16_t>& v) {
  return std::all_of(v.begin(), v.end(), [](int16_t s) { return s == 0; });
}

struct Notice {
  uint32_t wParam;
  int voice;
  size_t atFrame;  // output frames rendered when it arrived
  bool operator==(const Notice& o) const { return wParam == o.wParam && voice == o.voice; }
};

// The player on a fake device and clock, its passes run by the test.
class FakePlayer : public ::testing::Test {
 protected:
  static constexpr uint32_t kStep = 1102;  // output frames in 50 ms

  void SetUp() override { start(1, true); }
  void TearDown() override {
    sndShutdown();
    sndSetEnv({});
  }

  int start(int with3D, bool manual) {
    SndEnv env;
    env.openDevice = [this] { return fake.makeDevice(); };
    env.clock = [this] {
      std::lock_guard<std::mutex> lock(mutex);
      return clockMs;
    };
    env.manual = manual;
    sndSetEnv(env);
    return sndInit(
        [this](uint32_t w, uint32_t l) {
          const size_t at = fake.outputFrames();
          std::lock_guard<std::mutex> lock(mutex);
          EXPECT_EQ(l >> 16, SND_NOTICE_TAG);
          notices.push_back({w, static_cast<int>(l & 0xFFFF), at});
        },
        with3D);
  }

  // Renders `frames` frames 50 ms at a time, a pass after each step.
  void run(size_t frames, uint32_t step = kStep) {
    for (size_t done = 0; done < frames;) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(step, frames - done));
      fake.render(n);
      done += n;
      {
        std::lock_guard<std::mutex> lock(mutex);
        clockMs += 50;
      }
      sndPass();
    }
  }

  std::vector<Notice> takeNotices() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Notice> n;
    n.swap(notices);
    return n;
  }

  kv::FakeAudio fake;
  std::mutex mutex;
  uint32_t clockMs = 1000;
  std::vector<Notice> notices;
};

}  // namespace kvtest
