// A sound output for tests: nothing pulls by itself; the test calls render(frames), which runs the
// renderer on the test's thread and keeps what it wrote. Its failures are set by the test.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio.h"

namespace kv {

class FakeAudio {
 public:
  // What the test sets before the device is made.
  bool failOpen = false;   // makeDevice gives null, as when no driver starts
  bool failStart = false;  // start gives -1
  bool with3D = true;      // supports3D

  // A device over this fake (null when failOpen is set). The fake must outlive it.
  std::unique_ptr<AudioDevice> makeDevice();

  // Pulls `frames` frames from the renderer when the device is started and appends them to the
  // output; a stopped device adds nothing. Returns the frames added.
  uint32_t render(uint32_t frames);
  // Marks the started output as gone.
  void setLost(bool lost);

  bool started() const;
  uint32_t rate() const;
  uint32_t channels() const;
  int devicesMade() const;
  int devicesAlive() const;
  // Everything rendered so far, interleaved; taken away with takeOutput.
  std::vector<int16_t> takeOutput();
  size_t outputFrames() const;

 private:
  friend class FakeAudioDevice;
  mutable std::mutex mutex_;
  AudioRenderer* renderer_ = nullptr;
  uint32_t rate_ = 0, channels_ = 0;
  bool lost_ = false;
  int made_ = 0, alive_ = 0;
  std::vector<int16_t> output_;
};

}  // namespace kv
