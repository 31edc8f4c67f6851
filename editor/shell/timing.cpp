/*
 * Counts the main loop's view ticks and paces progress steps against an injectable clock and
 * sleep.
 */
#include "editor/shell/timing.h"

#include <chrono>
#include <thread>

#include "editor/seams/clock.h"

int CIdleTick::OnTimer(bool frameActive) {
  // Incrementing as unsigned avoids signed overflow when the count wraps.
  count_ = static_cast<int>(static_cast<uint32_t>(count_) + 1u);
  return frameActive ? count_ : -1;
}

void SleepMilliseconds(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

CProgressTimer::CProgressTimer(IClock* clock, SleepFn sleep)
    : clock_(clock), sleep_(sleep ? std::move(sleep) : SleepFn(SleepMilliseconds)) {}

uint32_t CProgressTimer::now() const {
  return clock_ != nullptr ? clock_->Milliseconds() : ClockGet().Milliseconds();
}

void CProgressTimer::Begin(uint32_t intervalMs) {
  interval_ = intervalMs;
  lastStep_ = now();
  running_ = true;
}

bool CProgressTimer::Step() {
  if (!running_) return false;
  const uint32_t entered = now();
  const uint32_t passed = entered - lastStep_;
  if (passed < interval_) sleep_(interval_ - passed);
  // With an interval of 100, a previous step entered at 30 and this one at 90, the step waits 40.
  // It then records 90, its entry time, not the wake-up time.
  lastStep_ = entered;
  return true;
}
