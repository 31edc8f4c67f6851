// The player thread on a fake device: it starts with the first play, sleeps when nothing plays,
// is woken by a play that races its sleep, and ends cleanly however it is found by the shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "soundlist/snd.h"
#include "soundlist/sndmix.h"
#include "tests/soundlist/sndtest.h"

namespace {

using kvtest::pattern;
using kvtest::pcm16;

// Waits for the player's thread: generous bounds that only end a test that would hang.
constexpr auto kPatience = std::chrono::seconds(30);

struct Event {
  int event;
  bool busy;
};

class PlayerThread : public ::testing::Test {
 protected:
  void SetUp() override {
    SndEnv env;
    env.openDevice = [this] { return fake.makeDevice(); };
    env.threadEvent = [this](int e, bool busy) {
      std::function<void(int, bool)> hook;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({e, busy});
        hook = onEvent;
      }
      cv_.notify_all();
      if (hook) hook(e, busy);
    };
    env.pass = [this] {
      std::function<void()> hook;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        hook = inPass;
      }
      if (hook) hook();
    };
    sndSetEnv(env);
    ASSERT_EQ(sndInit(
                  [this](uint32_t w, uint32_t l) {
                    {
                      std::lock_guard<std::mutex> lock(mutex_);
                      notices_.push_back({w, static_cast<int>(l & 0xFFFF), 0});
                    }
                    cv_.notify_all();
                  },
                  1),
              0);
  }
  void TearDown() override {
    sndShutdown();
    sndSetEnv({});
  }

  // Index of the first event from `from` on that matches; fails the test after kPatience.
  size_t waitEvent(size_t from, int event, int busy = -1) {
    std::unique_lock<std::mutex> lock(mutex_);
    size_t at = SIZE_MAX;
    auto found = [&] {
      for (size_t i = from; i < events_.size(); ++i)
        if (events_[i].event == event && (busy < 0 || events_[i].busy == (busy == 1))) {
          at = i;
          return true;
        }
      return false;
    };
    EXPECT_TRUE(cv_.wait_for(lock, kPatience, found)) << "no event " << event;
    return at;
  }
  size_t waitNotices(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    EXPECT_TRUE(cv_.wait_for(lock, kPatience, [&] { return notices_.size() >= count; }));
    return notices_.size();
  }
  std::vector<Event> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  void setOnEvent(std::function<void(int, bool)> f) {
    std::lock_guard<std::mutex> lock(mutex_);
    onEvent = std::move(f);
  }
  void setInPass(std::function<void()> f) {
    std::lock_guard<std::mutex> lock(mutex_);
    inPass = std::move(f);
  }

  kv::FakeAudio fake;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
  std::vector<kvtest::Notice> notices_;
  std::function<void(int, bool)> onEvent;
  std::function<void()> inPass;
};

TEST_F(PlayerThread, StartsWithTheFirstPlaySleepsAndWakes) {
  EXPECT_FALSE(sndThreadRunning());
  const SndSourcePtr s = pcm16(SND_OUT_RATE, 1, pattern(1000, 1));
  ASSERT_EQ(sndPlay(s, 0, 0, 0, 0, 0, 31), 0);
  ASSERT_EQ(sndNotifyEnd(0), 0);
  EXPECT_TRUE(sndThreadRunning());
  fake.render(2000);
  EXPECT_EQ(waitNotices(1), 1u);
  const size_t slept = waitEvent(0, SND_EV_SLEEP);
  // Asleep: a play wakes it, and it plays on.
  ASSERT_EQ(sndPlay(s, 0, 0, 0, 0, 0, 31), 0);
  ASSERT_EQ(sndNotifyEnd(0), 0);
  const size_t woke = waitEvent(slept, SND_EV_WAKE);
  waitEvent(woke, SND_EV_PASS, 1);
  fake.render(2000);
  EXPECT_EQ(waitNotices(2), 2u);
  waitEvent(woke, SND_EV_SLEEP);
}

TEST_F(PlayerThread, APlayRacingTheSleepWakesIt) {
  const SndSourcePtr s = pcm16(SND_OUT_RATE, 1, pattern(1000, 2));
  // The first idle pass plays again from the thread itself, between its pass and its sleep.
  bool raced = false;
  setOnEvent([&](int e, bool busy) {
    if (e == SND_EV_PASS && !busy && !raced) {
      raced = true;
      EXPECT_EQ(sndPlay(s, 0, 0, 0, 0, 0, 31), 0);
      EXPECT_EQ(sndNotifyEnd(0), 0);
    }
  });
  ASSERT_EQ(sndPlay(s, 0, 0, 0, 0, 0, 31), 0);
  fake.render(2000);
  const size_t idle = waitEvent(0, SND_EV_PASS, 0);
  // The next thing it does is a busy pass, not a sleep.
  const size_t next = waitEvent(idle + 1, SND_EV_PASS);
  const std::vector<Event> ev = events();
  for (size_t i = idle + 1; i < next; ++i) EXPECT_NE(ev[i].event, SND_EV_SLEEP) << i;
  EXPECT_TRUE(ev[next].busy);
  setOnEvent(nullptr);
  fake.render(2000);
  EXPECT_EQ(waitNotices(1), 1u);
  waitEvent(next, SND_EV_SLEEP);
}

TEST_F(PlayerThread, ShutdownIdleAsleepAndMidPass) {
  // Idle: no thread was ever started.
  sndShutdown();
  EXPECT_EQ(fake.devicesAlive(), 0);
  EXPECT_TRUE(events().empty() || events().back().event == SND_EV_STOPPING);

  // Asleep.
  ASSERT_EQ(sndInit(nullptr, 1), 0);
  const SndSourcePtr s = pcm16(SND_OUT_RATE, 1, pattern(1000, 3));
  ASSERT_EQ(sndPlay(s, 0, 0, 0, 0, 0, 31), 0);
  fake.render(2000);
  const size_t slept = waitEvent(0, SND_EV_SLEEP);
  sndShutdown();
  waitEvent(slept, SND_EV_EXIT);
  EXPECT_FALSE(sndThreadRunning());
  EXPECT_EQ(fake.devicesAlive(), 0);

  // In the middle of a pass, with voices playing: the shutdown waits for the pass to end, then
  // frees the voices and the device.
  ASSERT_EQ(sndInit(nullptr, 1), 0);
  std::mutex gate;
  std::condition_variable gateCv;
  bool entered = false, release = false;
  const size_t before = events().size();
  ASSERT_EQ(sndPlay(pcm16(SND_OUT_RATE, 2, pattern(100000, 4)), 0, SND_LOOP, 0, 0, 0, 31), 0);
  ASSERT_EQ(sndPlay(s, 0, SND_LOOP, 0, 0, 0, 31), 1);
  setInPass([&] {
    std::unique_lock<std::mutex> lock(gate);
    entered = true;
    gateCv.notify_all();
    gateCv.wait_for(lock, kPatience, [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> lock(gate);
    ASSERT_TRUE(gateCv.wait_for(lock, kPatience, [&] { return entered; }));
  }
  std::thread closer([] { sndShutdown(); });
  waitEvent(before, SND_EV_STOPPING);
  {
    std::lock_guard<std::mutex> lock(gate);
    release = true;
  }
  gateCv.notify_all();
  closer.join();
  setInPass(nullptr);
  waitEvent(before, SND_EV_EXIT);
  EXPECT_FALSE(sndThreadRunning());
  EXPECT_EQ(sndRings(), 0u);
  EXPECT_EQ(fake.devicesAlive(), 0);
  EXPECT_FALSE(fake.started());
}

}  // namespace
