// The mixer over ALSA's simple mixer elements of the "default" card.
//
// "Master" is the speakers line; the other playback elements are its sources: "PCM" the wave
// output, "Synth" or "MIDI" the synthesizer (driven through MIDI), "CD" the CD drive's audio, any
// other an auxiliary line under its own name. Volumes are scaled from the element's range to
// 0..65535; an element's playback switch is on when the line sounds, so mute is its inverse.
// At most the two front channels are read or set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/mixer.h"

namespace kv {

// What the adapter needs to know of one simple mixer element.
struct AlsaElement {
  std::string name;
  unsigned index = 0;
  bool active = true;
  bool hasVolume = false;  // playback volume
  bool hasSwitch = false;  // playback switch
  bool mono = false;
  bool hasRight = false;  // a front-right channel
  long min = 0;
  long max = 0;
};

// The few calls of ALSA's simple mixer the adapter makes; tests stand in for a sound card here.
// Codes are ALSA's (0 or a negative errno).
class AlsaSimpleMixer {
 public:
  virtual ~AlsaSimpleMixer() = default;
  virtual int open(const char* card) = 0;
  // Playback elements (with a volume or a switch), in the card's order.
  virtual int elements(std::vector<AlsaElement>* out) = 0;
  // `channel` 0 is front left (or the mono channel), 1 front right.
  virtual int getVolume(size_t element, int channel, long* raw) = 0;
  virtual int setVolume(size_t element, int channel, long raw) = 0;
  virtual int getSwitch(size_t element, int channel, int* on) = 0;
  virtual int setSwitch(size_t element, int on) = 0;  // every channel
};

// libasound itself; null in a build without ALSA.
std::unique_ptr<AlsaSimpleMixer> alsaSystemMixer();

class AlsaMixerBackend final : public MixerBackend {
 public:
  explicit AlsaMixerBackend(std::unique_ptr<AlsaSimpleMixer> alsa, std::string card = "default");
  int describe(std::string* deviceName, std::vector<MixerDestination>* destinations) override;
  int getValues(uint32_t control, uint32_t channels, uint32_t* values) override;
  int setValues(uint32_t control, uint32_t channels, const uint32_t* values) override;

 private:
  const AlsaElement* element(uint32_t control, bool* isMute) const;
  std::unique_ptr<AlsaSimpleMixer> alsa_;
  std::string card_;
  std::vector<AlsaElement> elements_;
};

constexpr uint32_t kMixerLevelMax = 65535;

// An element's raw volume as 0..65535 and back, rounded to the nearest step; out-of-range input
// is clamped. A range of at most 65536 steps survives the round trip exactly.
uint32_t alsaToLevel(long raw, long min, long max);
long alsaFromLevel(uint32_t level, long min, long max);

// The playback switch says "sounds"; the mixer's control says "muted".
inline uint32_t alsaSwitchToMute(int on) { return on != 0 ? 0u : 1u; }
inline int alsaMuteToSwitch(uint32_t mute) { return mute != 0 ? 0 : 1; }

}  // namespace kv
