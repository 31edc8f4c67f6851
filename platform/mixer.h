// What the mixer volumes module needs of a sound card's mixer: its playback lines, each with at
// most one volume and one mute control, and reading and setting a control's values.
//
// Three implementations: ALSA's simple mixer (mixer_alsa.h), none at all (a machine without a
// sound card: every open fails with -4), and a scripted fake for tests (mixer_fake.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv {

enum class MixerLineKind : uint8_t {
  Speakers,     // a destination: the output the sources play through
  WaveOut,      // digital audio played by programs
  Synthesizer,  // a synthesizer
  CompactDisc,  // a CD drive's analogue audio
  Auxiliary,    // any other input, told apart by its name
  Other,
};

struct MixerControl {
  bool present = false;
  uint32_t id = 0;   // passed back to get/setValues; never 0 for a present control
  uint32_t min = 0;  // bounds of a volume control
  uint32_t max = 0;
};

struct MixerLine {
  MixerLineKind kind = MixerLineKind::Other;
  std::string name;
  bool connected = true;
  bool midiTarget = false;  // a synthesizer that is driven through MIDI output
  uint32_t channels = 1;
  MixerControl volume;
  MixerControl mute;
};

struct MixerDestination {
  MixerLine line;
  std::vector<MixerLine> sources;
};

class MixerBackend {
 public:
  virtual ~MixerBackend() = default;
  // Opens the device and describes it. 0, -4 when there is no mixer device, or another code.
  virtual int describe(std::string* deviceName, std::vector<MixerDestination>* destinations) = 0;
  // Reads or sets `channels` values (1 or 2) of a control; a mute control has one value, 1 for
  // muted. 0 or a code.
  virtual int getValues(uint32_t control, uint32_t channels, uint32_t* values) = 0;
  virtual int setValues(uint32_t control, uint32_t channels, const uint32_t* values) = 0;
};

// A mixer for a machine without a sound card.
std::unique_ptr<MixerBackend> mixerNullBackend();

// The system's mixer: ALSA's "default" card (describe fails with -4 when there is none), or the
// null mixer in a build without ALSA.
std::unique_ptr<MixerBackend> mixerSystemBackend();

}  // namespace kv
