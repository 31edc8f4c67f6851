// The player's software mixer. Each voice plays from a ring: a byte buffer in the voice's own
// format (8- or 16-bit PCM, mono or stereo, any rate) with a play cursor that runs once to the end
// or round and round. The output renderer walks every playing ring at the output rate (22050 Hz,
// 16-bit stereo), resampling linearly, and sums them into 32-bit accumulators clamped at the end.
//
// Volume is in hundredths of a decibel (0 full, -10000 silent), pan from -10000 (left only) to
// 10000 (right only). A positioned (3D) ring takes its gain from its distance to the listener at
// the origin (full inside the minimum distance, falling as minimum / distance beyond it, muted past
// the maximum) and its balance from its x.
//
// Locks: the renderer holds the ring list while it mixes and each ring's own lock while it reads
// that ring; the player holds a ring's lock to fill it or to move its cursor. The mixer never
// takes the player's locks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio.h"

constexpr uint32_t SND_OUT_RATE = 22050;
constexpr uint32_t SND_OUT_CHANNELS = 2;
constexpr int32_t SND_VOLUME_MIN = -10000;
constexpr int32_t SND_PAN_LEFT = -10000, SND_PAN_RIGHT = 10000;

// The format of a ring: PCM with 8 or 16 bits and 1 or 2 channels.
struct SndFormat {
  uint32_t rate = 0;
  uint16_t bits = 16;
  uint16_t channels = 2;
  uint32_t blockAlign() const { return channels * (bits / 8u); }
  uint64_t bytesPerSecond() const { return uint64_t{rate} * blockAlign(); }
  bool operator==(const SndFormat& o) const {
    return rate == o.rate && bits == o.bits && channels == o.channels;
  }
};

class SndRing {
 public:
  SndRing(const SndFormat& format, uint32_t bytes, bool positioned);
  SndRing(const SndRing&) = delete;
  SndRing& operator=(const SndRing&) = delete;

  const SndFormat& format() const { return format_; }
  uint32_t size() const { return bytes_; }
  bool positioned() const { return positioned_; }

  // The ring's bytes, for as long as the lock lives; the renderer waits meanwhile.
  class Lock {
   public:
    explicit Lock(SndRing& r) : ring_(r), hold_(r.mutex_) {}
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(ring_.samples_.get()); }

   private:
    SndRing& ring_;
    std::lock_guard<std::mutex> hold_;
  };

  // Plays from the cursor: round and round, or once up to the end, where the ring stops and its
  // cursor goes back to 0. Changing the mode of a playing ring keeps its cursor.
  void play(bool loop);
  // Stops; the cursor stays where it is.
  void stop();
  bool playing() const;
  bool looping() const;
  // The play cursor in bytes (a whole frame).
  uint32_t position() const;
  void setPosition(uint32_t byte);
  void setVolume(int32_t volume);
  void setPan(int32_t pan);
  void setPosition3D(float x, float y, float z, float minDistance, float maxDistance);

  // The renderer's part: adds `frames` output frames of this ring to `acc` (stereo pairs).
  void mixInto(int32_t* acc, uint32_t frames);

 private:
  void updateGains();  // with the lock held
  int32_t sample(uint32_t frame, int channel) const;

  const SndFormat format_;
  const uint32_t bytes_;
  const uint32_t frames_;
  const bool positioned_;
  const uint64_t step_;  // source frames per output frame, 32.32
  std::unique_ptr<int16_t[]> samples_;

  mutable std::mutex mutex_;
  uint32_t cursor_ = 0;  // frame
  uint64_t phase_ = 0;   // fraction of a frame, 0.32
  bool playing_ = false, looping_ = false;
  int32_t volume_ = 0, pan_ = 0;
  float x_ = 0, y_ = 0, z_ = 0, min_ = 1, max_ = 1e9f;
  int32_t gainLeft_ = 65536, gainRight_ = 65536;  // 16.16
};

// The rings and the renderer the output device pulls from.
class SndMixer final : public kv::AudioRenderer {
 public:
  // A new ring of `bytes` bytes (a whole number of frames), silent and stopped, mixed from now on;
  // null when memory is short.
  std::shared_ptr<SndRing> create(const SndFormat& format, uint32_t bytes, bool positioned);
  // Takes the ring out of the mix; when it returns the renderer no longer reads it.
  void release(const std::shared_ptr<SndRing>& ring);
  size_t rings() const;

  void render(int16_t* out, uint32_t frames) override;

 private:
  mutable std::mutex listLock_;
  std::vector<std::shared_ptr<SndRing>> rings_;
  std::vector<int32_t> acc_;
};

// Linear gain of a volume in hundredths of a decibel, 16.16: 65536 at 0, 0 at -10000 and below.
int32_t sndGain(int32_t volume);
