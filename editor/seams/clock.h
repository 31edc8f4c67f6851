// Time as the editor reads it: a millisecond counter that wraps at 2^32, like the multimedia
// timer the stored stamps and tick rules were written for. Tests replace it with a fake.
#pragma once

#include <cstdint>

class IClock {
 public:
  virtual ~IClock() = default;
  virtual uint32_t Milliseconds() = 0;
};

// Wrap-safe "at least ms have passed since then".
inline bool ClockElapsed(uint32_t now, uint32_t then, uint32_t ms) {
  return static_cast<uint32_t>(now - then) >= ms;
}

// The process's clock: a steady counter. ClockSet replaces it (null puts the steady one back)
// and returns the one it replaced; the caller keeps ownership.
IClock& ClockGet();
IClock* ClockSet(IClock* clock);

// A clock a test moves by hand.
class FakeClock : public IClock {
 public:
  explicit FakeClock(uint32_t start = 0) : now_(start) {}
  uint32_t Milliseconds() override { return now_; }
  void Advance(uint32_t ms) { now_ += ms; }
  void Set(uint32_t ms) { now_ = ms; }

 private:
  uint32_t now_;
};
