// The player on a fake device and clock, passes and frames stepped by hand: static and streamed
// sounds, notices, the voice rules, the queue, pausing, failures and the mixer's gains.
#include <gtest/gtest.h>

#include <cstring>

#include "lib/exc/exc.h"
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

using Player = kvtest::FakePlayer;

constexpr uint32_t kRate = SND_OUT_RATE;

TEST_F(Player, OneSecondStaticPlaysOnceOrLoopsWithNotices) {
  const std::vector<int16_t> s = pattern(kRate, 1);
  const SndSourcePtr src = pcm16(kRate, 1, s);
  ASSERT_EQ(sndPlay(src, 0, 0, 0, 0, 0, 31), 0);
  ASSERT_EQ(sndNotifyEnd(0), 0);
  SndVoiceInfo v = sndVoiceInfo(0);
  EXPECT_EQ(v.ringSize, 2 * kRate);  // exactly the sound
  EXPECT_TRUE(v.flags & SND_STATIC);
  run(kRate * 3 / 2);
  std::vector<int16_t> out = fake.takeOutput();
  EXPECT_EQ(channel(out, 0, 0, kRate), s);
  EXPECT_EQ(channel(out, 1, 0, kRate), s);
  EXPECT_TRUE(allZero(channel(out, 0, kRate)));
  std::vector<Notice> n = takeNotices();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0], (Notice{SND_ENDED, 0, 0}));
  EXPECT_GE(n[0].atFrame, kRate);
  EXPECT_LT(n[0].atFrame, kRate + 2 * Player::kStep);
  EXPECT_EQ(sndVoiceInfo(0).state, 0u);
  EXPECT_EQ(sndRings(), 0u);

  // Looping: the sound again and again, a notice at each end, the voice still playing.
  ASSERT_EQ(sndPlay(src, 0, SND_LOOP, 0, 0, 0, 31), 0);
  ASSERT_EQ(sndNotifyEnd(0), 0);
  run(3 * kRate + kRate / 4);
  out = fake.takeOutput();
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(channel(out, 0, round * size_t{kRate}, kRate), s) << round;
  n = takeNotices();
  ASSERT_EQ(n.size(), 3u);
  for (size_t i = 0; i < n.size(); ++i) {
    EXPECT_EQ(n[i], (Notice{SND_ENDED, 0, 0}));
    EXPECT_GE(n[i].atFrame, (i + 1) * kRate);
    EXPECT_LT(n[i].atFrame, (i + 1) * kRate + 2 * Player::kStep);
  }
  EXPECT_TRUE(sndVoiceInfo(0).state & SND_ACTIVE);
}

TEST_F(Player, TenSecondAdpcmStreamsAndNotifiesAfterItsLastSample) {
  const std::vector<uint8_t> rec = kvtest::fixtureRecord("adpcm_10s.wav");
  const std::vector<int16_t> want = kvtest::decodeRecord(rec);
  const SndSourcePtr src = sndSourceCopy(rec.data(), rec.size());
  ASSERT_TRUE(src);
  ASSERT_EQ(sndPlay(src, 0, 0, 0, 0, 0, 31), 0);
  ASSERT_EQ(sndNotifyEnd(0), 0);
  const SndVoiceInfo v = sndVoiceInfo(0);
  EXPECT_EQ(v.ringSize, 4 * kRate);  // two seconds of 16-bit mono
  EXPECT_FALSE(v.flags & SND_STATIC);
  const size_t frames = want.size();
  ASSERT_GT(frames, 10u * kRate - 100);
  run(frames + kRate);
  const std::vector<int16_t> out = fake.takeOutput();
  EXPECT_EQ(channel(out, 0, 0, frames), want);
  EXPECT_EQ(channel(out, 1, 0, frames), want);
  EXPECT_TRUE(allZero(channel(out, 0, frames)));
  const std::vector<Notice> n = takeNotices();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0], (Notice{SND_ENDED, 0, 0}));
  // After the last sample, not at the end of a ring half.
  EXPECT_GE(n[0].atFrame, frames);
  EXPECT_LT(n[0].atFrame, frames + 2 * Player::kStep);
}

TEST_F(Player, ASoundOfExactlyTwoSecondsStreamsOnceAndEnds) {
  // It fills the whole ring at the start: no refill ever runs out, so the ring's first fill
  // sets its end.
  const std::vector<int16_t> s = pattern(2 * kRate, 30);
  ASSERT_EQ(sndPlay(pcm16(kRate, 1, s), 0, 0, 0, 0, 0, 31), 0);
  ASSERT_EQ(sndNotifyEnd(0), 0);
  EXPECT_FALSE(sndVoiceInfo(0).flags & SND_STATIC);
  run(3 * kRate);
  const std::vector<int16_t> out = fake.takeOutput();
  EXPECT_EQ(channel(out, 0, 0, s.size()), s);
  EXPECT_TRUE(allZero(channel(out, 0, s.size())));
  const std::vector<Notice> n = takeNotices();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_LT(n[0].atFrame, s.size() + 2 * Player::kStep);
  EXPECT_EQ(sndVoiceInfo(0).state, 0u);
}

TEST_F(Player, AtMostFiveEqualVoicesAndNoDoubles) {
  const SndSourcePtr a = pcm16(kRate, 1, pattern(1000, 2));
  const SndSourcePtr b = pcm16(kRate, 1, pattern(1000, 2));  // equal bytes, another sound
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sndPlay(a, 3, 0, 0, 0, 0, 31), i);
  EXPECT_EQ(sndPlay(a, 3, 0, 0, 0, 0, 31), -1);
  EXPECT_EQ(sndVoiceInfo(5).state, 0u);
  // Another priority or another sound is not equal.
  EXPECT_EQ(sndPlay(a, 4, 0, 0, 0, 0, 31), 5);
  EXPECT_EQ(sndPlay(b, 3, 0, 0, 0, 0, 31), 6);
  // Five equal voices are counted in the range only.
  EXPECT_EQ(sndPlay(a, 3, 0, 0, 0, 10, 12), 10);
  // Flag 2 looks at all voices.
  EXPECT_EQ(sndPlay(b, 3, SND_NO_DOUBLE, 0, 0, 20, 20), -1);
  EXPECT_EQ(sndPlay(b, 9, SND_NO_DOUBLE, 0, 0, 20, 20), 20);
  EXPECT_EQ(sndPlay(b, 9, SND_NO_DOUBLE, 0, 0, 21, 21), -1);
}

TEST_F(Player, FullRangeRefusesEqualPriorityAndReplacesTheEarliest) {
  std::vector<SndSourcePtr> sounds;
  for (int i = 0; i < SND_VOICES; ++i) {
    sounds.push_back(pcm16(kRate, 1, pattern(30000, 3)));
    clockMs = i == 17 ? 500 : 2000 + static_cast<uint32_t>(i);
    ASSERT_EQ(sndPlay(sounds.back(), 5, 0, 0, 0, 0, 31), i);
  }
  const SndSourcePtr more = pcm16(kRate, 1, pattern(30000, 4));
  EXPECT_EQ(sndPlay(more, 5, 0, 0, 0, 0, 31), ERR_NOTFOUND);
  EXPECT_EQ(sndPlay(more, 4, 0, 0, 0, 0, 31), ERR_NOTFOUND);
  EXPECT_EQ(sndPlay(more, 6, 0, 0, 0, 0, 31), 17);
  EXPECT_EQ(sndVoiceInfo(17).source, more);
  EXPECT_EQ(sndRings(), size_t{SND_VOICES});
  // Inside a range; on a full tie the first voice of the range goes.
  EXPECT_EQ(sndPlay(more, 7, 0, 0, 0, 20, 23), 20);
  EXPECT_EQ(sndPlay(more, 7, 0, 0, 0, 21, 23), 21);
  // The lowest priority goes first, whatever its start.
  EXPECT_EQ(sndPlay(more, 8, 0, 0, 0, 20, 23), 22);
}

TEST_F(Player, QueuedRequestTakesTheEndedVoiceWithoutItsNotice) {
  const SndSourcePtr longer = pcm16(kRate, 1, pattern(kRate, 5));
  const std::vector<int16_t> shortSamples = pattern(kRate / 4, 6);
  const SndSourcePtr shorter = pcm16(kRate, 1, shortSamples);
  const SndSourcePtr queued = pcm16(kRate, 1, pattern(kRate / 2, 7));
  const SndSourcePtr own = pcm16(kRate, 1, pattern(kRate / 2, 8));
  ASSERT_EQ(sndPlay(longer, 0, 0, 0, 0, 0, 1), 0);
  ASSERT_EQ(sndPlay(shorter, 0, 0, -1000, -2000, 0, 1), 1);
  ASSERT_EQ(sndNotifyEnd(0), 0);
  ASSERT_EQ(sndNotifyEnd(1), 0);
  EXPECT_EQ(sndPlay(queued, 0, SND_QUEUE | SND_TAKE_VOLUME | SND_TAKE_PAN, 0, 0, 0, 1), -1);
  EXPECT_EQ(sndPlay(own, 0, SND_QUEUE, -300, 400, 1, 1), -1);
  EXPECT_EQ(sndQueueLength(), 2);
  // Without flag 8 a full range of equal priority refuses.
  EXPECT_EQ(sndPlay(own, 0, 0, 0, 0, 0, 1), ERR_NOTFOUND);
  run(kRate / 2);
  // Voice 1 ended and took the first request, with its volume and pan; no notice for it.
  SndVoiceInfo v = sndVoiceInfo(1);
  EXPECT_EQ(v.source, queued);
  EXPECT_EQ(v.volume, -1000);
  EXPECT_EQ(v.pan, -2000);
  EXPECT_TRUE(v.state & SND_NOTIFY);
  EXPECT_TRUE(takeNotices().empty());
  run(kRate / 2);
  // Voice 0 ended at 1 s with its notice; voice 1 ended again and took the second request with
  // its own values; the first request, used, stays queued until the next request or stop.
  std::vector<Notice> n = takeNotices();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0], (Notice{SND_ENDED, 0, 0}));
  v = sndVoiceInfo(1);
  EXPECT_EQ(v.source, own);
  EXPECT_EQ(v.volume, -300);
  EXPECT_EQ(v.pan, 400);
  run(kRate);
  n = takeNotices();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0], (Notice{SND_ENDED, 1, 0}));
  EXPECT_EQ(sndQueueLength(), 2);
  // A new queued request drops the used ones.
  ASSERT_EQ(sndPlay(longer, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(sndPlay(own, 0, SND_QUEUE, 0, 0, 0, 0), -1);
  EXPECT_EQ(sndQueueLength(), 1);
}

TEST_F(Player, ContinuationFollowsWithoutAGapInTheSameFormatOnly) {
  const std::vector<int16_t> a = pattern(kRate * 5 / 2, 9), b = pattern(kRate * 6 / 5, 10);
  const SndSourcePtr first = pcm16(kRate, 1, a), next = pcm16(kRate, 1, b);
  ASSERT_EQ(sndPlay(first, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(sndNotifyEnd(0), 0);
  EXPECT_EQ(sndPlay(next, 2, SND_QUEUE | SND_CONTINUE, 0, 0, 0, 0), -1);
  run(4 * kRate);
  std::vector<int16_t> out = fake.takeOutput();
  EXPECT_EQ(channel(out, 0, 0, a.size()), a);
  EXPECT_EQ(channel(out, 0, a.size(), b.size()), b);
  EXPECT_TRUE(allZero(channel(out, 0, a.size() + b.size())));
  std::vector<Notice> n = takeNotices();
  ASSERT_EQ(n.size(), 1u);  // one voice, ended once, after the second sound
  EXPECT_GE(n[0].atFrame, a.size() + b.size());
  EXPECT_EQ(sndVoiceInfo(0).state, 0u);

  // Another output format (half the rate) cannot go on in that ring: it waits for the voice to
  // end and starts in it then, on a ring of its own.
  const SndSourcePtr slower = pcm16(kRate / 2, 1, pattern(kRate / 2, 11));
  ASSERT_EQ(sndPlay(first, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(sndPlay(slower, 0, SND_QUEUE | SND_CONTINUE, 0, 0, 0, 0), -1);
  run(a.size() + 2 * Player::kStep);
  EXPECT_EQ(sndVoiceInfo(0).source, slower);
  EXPECT_EQ(sndVoiceInfo(0).ringSize, kRate);
  out = fake.takeOutput();
  EXPECT_EQ(channel(out, 0, 0, a.size()), a);
  EXPECT_EQ(out[2 * a.size()], 0);  // the gap before the pass that started it
}

TEST_F(Player, PauseAndResumeContinueSampleForSample) {
  // 4.5 s: the sound runs out in the ring's first half while the cursor is in the second; a pause
  // there must still play the last half second after the resume.
  const std::vector<int16_t> s = pattern(kRate * 9 / 2, 12);
  const std::vector<int16_t> st = pattern(kRate, 13);
  const std::vector<int16_t> two = pattern(2 * kRate, 31);
  const struct {
    const char* what;
    const std::vector<int16_t>* samples;
    std::vector<size_t> pauses;  // output frames before each pause
  } cases[] = {
      {"stream", &s, {33 * Player::kStep, 72 * Player::kStep, 77 * Player::kStep}},
      {"static", &st, {10 * Player::kStep}},
      {"two seconds exactly, its end at the ring's", &two, {30 * Player::kStep}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(sndPlay(pcm16(kRate, 1, *c.samples), 0, 0, 0, 0, 0, 31), 0);
    ASSERT_EQ(sndNotifyEnd(0), 0);
    std::vector<int16_t> heard;
    size_t played = 0;
    auto keep = [&] {
      std::vector<int16_t> out = fake.takeOutput();
      std::vector<int16_t> l = channel(out, 0);
      heard.insert(heard.end(), l.begin(), l.end());
    };
    for (size_t p : c.pauses) {
      run(p - played);
      played = p;
      keep();
      ASSERT_EQ(sndPause(SND_ALL_VOICES, 1), 0);
      int active = 0, paused = 0;
      ASSERT_EQ(sndVoiceState(0, &active, &paused), 0);
      EXPECT_EQ(active, 1);
      EXPECT_EQ(paused, 1);
      run(5 * Player::kStep);
      EXPECT_TRUE(allZero(fake.takeOutput()));
      ASSERT_EQ(sndPause(0, 0), 0);
    }
    run(c.samples->size() + kRate - played);
    keep();
    EXPECT_EQ(std::vector<int16_t>(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(c.samples->size())),
              *c.samples);
    EXPECT_TRUE(allZero(std::vector<int16_t>(heard.begin() + static_cast<std::ptrdiff_t>(c.samples->size()), heard.end())));
    EXPECT_EQ(takeNotices().size(), 1u);
  }
}

TEST_F(Player, DeferredStartWaitsForThePass) {
  const std::vector<int16_t> s = pattern(5000, 14);
  ASSERT_EQ(sndPlay(pcm16(kRate, 1, s), 0, SND_DEFERRED, 0, 0, 3, 31), 3);
  SndVoiceInfo v = sndVoiceInfo(3);
  EXPECT_EQ(v.state, uint32_t{SND_ACTIVE | SND_START_LATER});
  EXPECT_EQ(v.ringSize, 0u);
  fake.render(100);
  EXPECT_TRUE(allZero(fake.takeOutput()));
  sndPass();
  EXPECT_EQ(sndVoiceInfo(3).ringSize, 10000u);
  fake.render(5000);
  EXPECT_EQ(channel(fake.takeOutput(), 0), s);
}

TEST_F(Player, StopDropsTheRequestsOfItsVoiceAndTheUsedOnes) {
  const SndSourcePtr s = pcm16(kRate, 1, pattern(kRate, 15));
  ASSERT_EQ(sndPlay(s, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(sndPlay(s, 0, 0, 0, 0, 1, 1), 1);
  ASSERT_EQ(sndNotifyEnd(1), 0);
  EXPECT_EQ(sndPlay(s, 0, SND_QUEUE, 0, 0, 0, 1), -1);
  EXPECT_EQ(sndPlay(s, 0, SND_QUEUE, 0, 0, 1, 1), -1);
  EXPECT_EQ(sndPlay(s, 0, SND_QUEUE, 0, 0, 0, 0), -1);
  EXPECT_EQ(sndQueueLength(), 3);
  sndStop(1);
  EXPECT_EQ(sndQueueLength(), 1);
  EXPECT_EQ(sndVoiceInfo(1).state, 0u);
  run(3 * Player::kStep);
  EXPECT_TRUE(takeNotices().empty());
  // Stopping a voice that is not active changes nothing; numbers outside 0..31 are ignored.
  sndStop(1);
  sndStop(-1);
  sndStop(32);
  EXPECT_EQ(sndQueueLength(), 1);
  sndStop(0);
  EXPECT_EQ(sndQueueLength(), 0);
}

TEST_F(Player, VoiceNumbersOutsideTheRange) {
  ASSERT_EQ(sndPlay(pcm16(kRate, 1, pattern(1000, 16)), 0, 0, 0, 0, 0, 31), 0);
  int active = 7, paused = 7;
  for (int v : {-1, 32, 254, 255, 100000}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(sndNotifyEnd(v), ERR_NOTFOUND);
    EXPECT_EQ(sndVoiceState(v, &active, &paused), ERR_NOTFOUND);
    if (v != SND_ALL_VOICES) {
      EXPECT_EQ(sndPause(v, 1), ERR_NOTFOUND);
    }
  }
  EXPECT_EQ(active, 7);
  EXPECT_EQ(sndNotifyEnd(1), ERR_NOTFOUND);
  EXPECT_EQ(sndPause(1, 1), ERR_NOTFOUND);
  EXPECT_EQ(sndVoiceState(1, &active, &paused), 0);
  EXPECT_EQ(active, 0);
  // The range is clamped: a first below 0 is 0, a last past 31 is 31.
  EXPECT_EQ(sndPlay(pcm16(kRate, 1, pattern(1000, 16)), 0, 0, 0, 0, -5, 99), 1);
  EXPECT_EQ(sndPlay(nullptr, 0, 0, 0, 0, 0, 31), ERR_PARAM);
}

TEST_F(Player, LostDeviceFailsVoicesAndPauses) {
  const SndSourcePtr s = pcm16(kRate, 1, pattern(kRate, 17));
  ASSERT_EQ(sndPlay(s, 0, 0, 0, 0, 0, 31), 0);
  ASSERT_EQ(sndPlay(s, 0, 0, 0, 0, 0, 31), 1);
  ASSERT_EQ(sndNotifyEnd(1), 0);
  fake.setLost(true);
  // The pause's failure is raised; without a frame it is the result, and the voice lock is free.
  EXPECT_EQ(sndPause(SND_ALL_VOICES, 1), ERR_IO);
  EXPECT_EQ(excRun([] { sndPause(SND_ALL_VOICES, 0); }), ERR_IO);
  int active = 0;
  EXPECT_EQ(sndVoiceState(0, &active, nullptr), 0);
  EXPECT_EQ(active, 1);
  sndPass();
  EXPECT_EQ(takeNotices(), (std::vector<Notice>{{SND_FAILED, 1, 0}}));
  EXPECT_EQ(sndVoiceInfo(0).state, 0u);
  EXPECT_EQ(sndRings(), 0u);
}

}  // namespace
