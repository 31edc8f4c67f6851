// The editor's two clocks of the main loop, as rules without a window: the 40 ms tick that
// animates the active view, and the pacing of a long operation's progress display.
#pragma once

#include <cstdint>
#include <functional>

class IClock;

// The tick: a 40 ms timer event. Every event counts (the count wraps); the tick reaches the active
// view only while the main frame is the active window, so a modal dialog or another program stops
// the delivery but not the count.
class CIdleTick {
 public:
  static constexpr int kPeriodMs = 40;

  // One timer event: the count to send to the active view, or -1 when the frame is not active.
  int OnTimer(bool frameActive);
  int Count() const { return count_; }

 private:
  int count_ = 0;
};

// How a wait is made; tests move a fake clock.
using SleepFn = std::function<void(uint32_t ms)>;
// A real sleep of the calling thread.
void SleepMilliseconds(uint32_t ms);

// The pacing of a progress display: two steps lie at least the interval apart, measured from the
// time the previous step was entered (before its own wait), so a run of quick steps alternates
// between waiting and not waiting.
class CProgressTimer {
 public:
  // The clock and the wait; null and empty take the process's clock and a real sleep.
  explicit CProgressTimer(IClock* clock = nullptr, SleepFn sleep = {});

  void Begin(uint32_t intervalMs);
  // Nothing while no display runs; else waits out the rest of the interval. True when it stepped.
  bool Step();
  void End() { running_ = false; }
  bool Running() const { return running_; }

 private:
  uint32_t now() const;

  IClock* clock_;
  SleepFn sleep_;
  uint32_t interval_ = 0;
  uint32_t lastStep_ = 0;
  bool running_ = false;
};
