// A queue that stands in for the GUI's CallAfter: functions posted from any thread wait here
// until the test runs them on its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace kvtest {

class PostQueue {
 public:
  // The poster to hand out (kv::Poster).
  std::function<void(std::function<void()>)> poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard<std::mutex> hold(lock_);
      jobs_.push_back(std::move(fn));
      ready_.notify_all();
    };
  }
  // Runs the next posted function, waiting for it up to `ms`; false when none came.
  bool runOne(int ms = 10000) {
    std::function<void()> fn;
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (!ready_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return !jobs_.empty(); }))
        return false;
      fn = std::move(jobs_.front());
      jobs_.pop_front();
    }
    fn();
    return true;
  }
  size_t pending() {
    std::lock_guard<std::mutex> hold(lock_);
    return jobs_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace kvtest
