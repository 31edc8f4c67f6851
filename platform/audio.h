// Sound output: a device that pulls interleaved 16-bit frames from a renderer on a thread of its
// own. Two kinds: SDL2's default output (audio_sdl.h) and a fake that a test drives by hand
// (audio_fake.h).
#pragma once

#include <cstdint>

namespace kv {

// Called on the device's thread; fills `frames` whole frames of 16-bit samples, channels
// interleaved, at the rate the device was started with.
class AudioRenderer {
 public:
  virtual ~AudioRenderer() = default;
  virtual void render(int16_t* out, uint32_t frames) = 0;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Whether the output can take positioned (3D) voices.
  virtual bool supports3D() const = 0;
  // Opens the output for `rate` Hz and `channels` 16-bit channels and starts pulling from the
  // renderer: 0, or -1 when the output cannot be opened.
  virtual int start(uint32_t rate, uint32_t channels, AudioRenderer* renderer) = 0;
  // Stops pulling; when it returns, the renderer is no longer called. Closing stops too.
  virtual void stop() = 0;
  // True once a started output has gone away (a device unplugged).
  virtual bool lost() const = 0;
};

}  // namespace kv
