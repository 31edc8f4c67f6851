// Mixer volumes: finds the playback lines the game cares about (master output, wave output,
// synthesizer, CD audio) and reads and sets their volume and mute state.
//
// Each function raises its failures inside itself, reports them (when the program asks for
// reports) and returns -1; 0 on success.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/mixer.h"

enum : uint32_t { MIXER_HAS_VOLUME = 1, MIXER_HAS_MUTE = 2 };
enum : int { MIXER_MASTER = 0, MIXER_WAVE = 1, MIXER_SYNTH = 2, MIXER_CD = 3, MIXER_SLOTS = 4 };

struct MixerSlot {
  uint32_t flags;  // MIXER_HAS_VOLUME, MIXER_HAS_MUTE
  uint32_t volumeId;
  uint32_t muteId;
  uint32_t channels;
  uint32_t volumeMin;
  uint32_t volumeMax;
};

struct MixerDev {
  uint32_t device;    // always 0: the first mixer
  char name[32];      // the device's name
  void* window;       // the window named at init (kept; change notices are not delivered)
  std::unique_ptr<kv::MixerBackend> backend;
  MixerSlot slots[MIXER_SLOTS];
};

// Opens the system's mixer. On success *out is the new mixer; on failure (-4 when there is no
// mixer device or no speakers line, else the device's code, raised and reported) it is null.
int mixerInit(MixerDev** out, void* window);
// The same over a given backend (tests, or a program that chose one).
int mixerInitWith(MixerDev** out, void* window, std::unique_ptr<kv::MixerBackend> backend);

// Without a volume control both outputs are 0; a mono line fills only `left` (right is 0).
int mixerGetVolume(MixerDev* mixer, int slot, uint32_t* left, uint32_t* right);
// Sets the volume per channel when the slot has a volume control (a mono line takes `left`).
int mixerSetVolume(MixerDev* mixer, int slot, uint32_t left, uint32_t right);
// Reads or sets the mute control (1 muted) when the slot has one; without one *state is 0.
int mixerGetMute(MixerDev* mixer, int slot, uint32_t* state);
int mixerSetMute(MixerDev* mixer, int slot, uint32_t state);
void mixerFree(MixerDev* mixer);

struct MixerDeleter {
  void operator()(MixerDev* m) const { mixerFree(m); }
};
using MixerPtr = std::unique_ptr<MixerDev, MixerDeleter>;
