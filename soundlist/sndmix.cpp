// The software mixer.
#include "soundlist/sndmix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>


namespace {

// 1.0 in 32.32 fixed point: a step_ equal to it means the source rate is the output rate, and kOne
// - 1 masks the fraction out of phase_.
constexpr uint64_t kOne = uint64_t{1} << 32;

// Turns hundredths of a decibel into a linear amplitude, 10^(v/2000); for example -600 gives about
// 0.501. At or below -10000 it returns exactly 0 rather than 10^-5, and at or above 0 it returns
// 1, so volume never boosts.
float gainOf(int32_t volume) {
  if (volume <= SND_VOLUME_MIN) return 0.0f;
  if (volume >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

// Clamps to 0..1 and scales to 16.16, so 1.0 becomes 65536 and 0.501 becomes about 32846.
int32_t fixed(float g) { return static_cast<int32_t>(std::lround(std::clamp(g, 0.0f, 1.0f) * 65536.0f)); }

}  // namespace

int32_t sndGain(int32_t volume) { return fixed(gainOf(volume)); }

// frames_ drops a trailing partial frame and is 0 for a zero block align. step_ is rate/22050 in
// 32.32, so 11025 Hz gives kOne/2 and 44100 Hz gives 2*kOne. Allocating (bytes+1)/2 samples covers
// an odd byte count; a failed allocation throws bad_alloc, which create catches.
SndRing::SndRing(const SndFormat& format, uint32_t bytes, bool positioned)
    : format_(format),
      bytes_(bytes),
      frames_(format.blockAlign() == 0 ? 0 : bytes / format.blockAlign()),
      positioned_(positioned),
      step_(format.rate == 0 ? 0 : (uint64_t{format.rate} << 32) / SND_OUT_RATE),
      samples_(new int16_t[(bytes + 1) / 2]) {
  // Silence: 0 for 16-bit samples, 128 for 8-bit ones.
  std::memset(samples_.get(), format.bits == 8 ? 128 : 0, bytes);
  // Sets the gains from the defaults before the ring is mixed. Volume 0 and pan 0, or a positioned
  // ring at the origin, give 65536 on both sides.
  updateGains();
}

void SndRing::play(bool loop) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A ring without frames never plays, so mixInto never reaches its modulo by frames_ with frames_
  // at 0.
  playing_ = frames_ > 0;
  looping_ = loop;
}

void SndRing::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  playing_ = false;
}

bool SndRing::playing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return playing_;
}

bool SndRing::looping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return looping_;
}

// The fractional phase is left out, so this is the start of the frame the cursor is in.
uint32_t SndRing::position() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cursor_ * format_.blockAlign();
}

// Rounds down to a whole frame, and a byte at or past the end goes to frame 0. The phase is reset
// so interpolation starts exactly on that frame.
void SndRing::setPosition(uint32_t byte) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t frame = byte / format_.blockAlign();
  cursor_ = frame < frames_ ? frame : 0;
  phase_ = 0;
}

void SndRing::setVolume(int32_t volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  volume_ = volume;
  updateGains();
}

void SndRing::setPan(int32_t pan) {
  std::lock_guard<std::mutex> lock(mutex_);
  pan_ = pan;
  updateGains();
}

void SndRing::setPosition3D(float x, float y, float z, float minDistance, float maxDistance) {
  std::lock_guard<std::mutex> lock(mutex_);
  x_ = x, y_ = y, z_ = z, min_ = minDistance, max_ = maxDistance;
  updateGains();
}

void SndRing::updateGains() {
  const float g = gainOf(volume_);
  float left = g, right = g;
  if (positioned_) {
    const float d = std::sqrt(x_ * x_ + y_ * y_ + z_ * z_);
    float dist = 1.0f;
    if (!(d <= max_)) {
      dist = 0.0f;  // muted past the maximum distance (and for positions that are not numbers)
    } else if (d > min_ && d > 0.0f) {
      // The gain falls as min/distance: with min 2 at distance 8 it is 0.25. A minimum of 0 or
      // less mutes every distance above 0.
      dist = min_ > 0.0f ? min_ / d : 0.0f;
    }
    // The balance is the x share of the direction, clamped to -1..1 against rounding.
    const float p = d > 0.0f ? std::clamp(x_ / d, -1.0f, 1.0f) : 0.0f;
    // Only the side away from the sound fades, linearly: p 0.5 halves the left and keeps the right
    // full.
    left *= dist * (p > 0.0f ? 1.0f - p : 1.0f);
    right *= dist * (p < 0.0f ? 1.0f + p : 1.0f);
  } else if (pan_ < 0) {
    // Pan fades the other side: pan -600 leaves right at about 0.501, and pan -10000 silences it.
    right *= gainOf(pan_);
  } else if (pan_ > 0) {
    left *= gainOf(-pan_);
  }
  gainLeft_ = fixed(left);
  gainRight_ = fixed(right);
}

// Mono returns channel 0 for both sides. An 8-bit sample is unsigned around 128, so 200 becomes
// 72*256 = 18432.
int32_t SndRing::sample(uint32_t frame, int channel) const {
  const uint32_t c = format_.channels == 2 ? static_cast<uint32_t>(channel) : 0;
  if (format_.bits == 8) {
    const auto* b = reinterpret_cast<const unsigned char*>(samples_.get());
    return (static_cast<int32_t>(b[frame * format_.channels + c]) - 128) * 256;
  }
  return samples_[frame * format_.channels + c];
}

void SndRing::mixInto(int32_t* acc, uint32_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!playing_) return;
  const int32_t gl = gainLeft_, gr = gainRight_;
  // The fast path needs no leftover fraction, or it would drop the phase that the interpolating
  // path keeps.
  if (step_ == kOne && phase_ == 0 && format_.bits == 16) {
    // The output's own rate: no resampling.
    while (frames > 0) {
      const uint32_t n = std::min(frames, frames_ - cursor_);
      if (format_.channels == 2) {
        const int16_t* s = samples_.get() + 2 * size_t{cursor_};
        for (uint32_t i = 0; i < n; ++i) {
          // 32767*65536 and -32768*65536 still fit in int32, so the 16.16 product cannot overflow.
          acc[2 * i] += (s[2 * i] * gl) >> 16;
          acc[2 * i + 1] += (s[2 * i + 1] * gr) >> 16;
        }
      } else {
        const int16_t* s = samples_.get() + cursor_;
        for (uint32_t i = 0; i < n; ++i) {
          acc[2 * i] += (s[i] * gl) >> 16;
          acc[2 * i + 1] += (s[i] * gr) >> 16;
        }
      }
      acc += 2 * size_t{n};
      frames -= n;
      cursor_ += n;
      // The cursor goes back to 0 at the end for looping and one-shot rings alike.
      if (cursor_ == frames_) {
        cursor_ = 0;
        if (!looping_) {
          playing_ = false;
          return;
        }
      }
    }
    return;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    // At the last frame a looping ring interpolates toward frame 0; a one-shot ring repeats its
    // last frame instead of reading past the end.
    const uint32_t next = cursor_ + 1 < frames_ ? cursor_ + 1 : (looping_ ? 0 : cursor_);
    // 0x80000000 gives 32768, halfway between the two frames.
    const int32_t frac = static_cast<int32_t>(phase_ >> 16);  // 0.16
    for (int c = 0; c < 2; ++c) {
      const int32_t a = sample(cursor_, c), b = sample(next, c);
      // With a=1000, b=2000 and frac 32768 this gives 1500. The difference times frac can exceed
      // int32, hence int64.
      const int32_t v = a + static_cast<int32_t>((int64_t{b - a} * frac) >> 16);
      acc[2 * i + c] += (v * (c == 0 ? gl : gr)) >> 16;
    }
    phase_ += step_;
    // With step kOne/2 the cursor advances one source frame every two output frames; with 2*kOne
    // it advances two frames each time.
    const uint64_t ahead = uint64_t{cursor_} + (phase_ >> 32);
    phase_ &= kOne - 1;
    if (ahead < frames_) {
      cursor_ = static_cast<uint32_t>(ahead);
    } else if (looping_) {
      // A large step can carry the cursor more than one frame past the end, so it wraps with a
      // modulo.
      cursor_ = static_cast<uint32_t>(ahead % frames_);
    } else {
      // The rest of acc is left untouched, so this ring adds silence there.
      cursor_ = 0;
      phase_ = 0;
      playing_ = false;
      return;
    }
  }
}

std::shared_ptr<SndRing> SndMixer::create(const SndFormat& format, uint32_t bytes, bool positioned) {
  try {
    auto ring = std::make_shared<SndRing>(format, bytes, positioned);
    std::lock_guard<std::mutex> lock(listLock_);
    rings_.push_back(ring);
    return ring;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Ignores null and unknown rings. Because render holds listLock_ for its whole mix, this waits for
// a render in progress. Lock order is list then ring, so a caller holding a ring's Lock must not
// call create, release or rings.
void SndMixer::release(const std::shared_ptr<SndRing>& ring) {
  if (!ring) return;
  std::lock_guard<std::mutex> lock(listLock_);
  auto it = std::find(rings_.begin(), rings_.end(), ring);
  if (it != rings_.end()) rings_.erase(it);
}

size_t SndMixer::rings() const {
  std::lock_guard<std::mutex> lock(listLock_);
  return rings_.size();
}

// Two full-scale rings summing to 30000 + 30000 = 60000 are clamped to 32767.
void SndMixer::render(int16_t* out, uint32_t frames) {
  std::lock_guard<std::mutex> lock(listLock_);
  // Grows once to the device's period and stays; the device's thread is the only one here.
  if (acc_.size() < 2 * size_t{frames}) acc_.resize(2 * size_t{frames});
  int32_t* acc = acc_.data();
  std::fill(acc, acc + 2 * size_t{frames}, 0);
  for (const auto& ring : rings_) ring->mixInto(acc, frames);
  for (size_t i = 0; i < 2 * size_t{frames}; ++i)
    out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
}
