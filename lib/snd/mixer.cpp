/*
 * Wraps a mixer backend. Init asks the backend to describe its destinations, takes the first
 * speakers destination and records it and up to three of its connected sources into fixed slots
 * holding control ids, a channel count and flags for the controls present. The get and set calls
 * look up a slot by index and pass its control ids to the backend, doing nothing when the control
 * is absent. The init, get and set calls each run in mixerGuard, so failures are reported and
 * returned as -1 instead of reaching the caller. A mixer from a successful init belongs to the
 * caller until mixerFree.
 */
#include "lib/snd/mixer.h"

#include <cstring>
#include <string>
#include <vector>

#include "lib/exc/exc.h"

namespace {

// Runs `body` in its own frame: a raised code is reported (when the program asks for reports)
// and becomes -1; it never reaches the caller's frames.
template <class Body>
int mixerGuard(int line, const char* function, Body&& body) {
  return excGuardWith(
      [&] {
        // The body returns nothing, so finishing it without a raise counts as success.
        body();
        return 0;
      },
      [&](int code) {
        ExcConsume(code, __FILE__, line, function);
        return -1;
      });
}

void record(MixerSlot& slot, const kv::MixerLine& line) {
  // Resetting clears the flags and ids, so a slot recorded twice keeps nothing from the first
  // line.
  slot = MixerSlot{};
  // The read and write buffers hold two values.
  slot.channels = line.channels == 0 ? 1 : (line.channels > 2 ? 2 : line.channels);
  if (line.volume.present) {
    slot.flags |= MIXER_HAS_VOLUME;
    slot.volumeId = line.volume.id;
    slot.volumeMin = line.volume.min;
    slot.volumeMax = line.volume.max;
  }
  if (line.mute.present) {
    slot.flags |= MIXER_HAS_MUTE;
    slot.muteId = line.mute.id;
  }
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

MixerSlot& slotOf(MixerDev* mixer, int slot) {
  // A mixer without a backend is rejected as well as a null mixer or a slot index outside 0..3.
  if (mixer == nullptr || !mixer->backend || slot < 0 || slot >= MIXER_SLOTS) EXC_THROW(ERR_PARAM);
  return mixer->slots[slot];
}

void check(int code) {
  if (code != 0) EXC_THROW(code);
}

}  // namespace

int mixerInitWith(MixerDev** out, void* window, std::unique_ptr<kv::MixerBackend> backend) {
  // Cleared first, so *out is null on every failure path.
  if (out != nullptr) *out = nullptr;
  MixerPtr mixer;
  int r = mixerGuard(__LINE__, "mixerInit", [&] {
    if (out == nullptr || !backend) EXC_THROW(ERR_PARAM);
    // MixerPtr owns the mixer, so a raise from here on frees it through mixerFree.
    mixer.reset(new MixerDev{});
    mixer->window = window;
    mixer->backend = std::move(backend);
    std::string name;
    std::vector<kv::MixerDestination> destinations;
    check(mixer->backend->describe(&name, &destinations));
    // At most 31 bytes are copied; the value-initialized MixerDev leaves the last byte NUL.
    std::strncpy(mixer->name, name.c_str(), sizeof mixer->name - 1);

    const kv::MixerDestination* speakers = nullptr;
    for (const auto& d : destinations) {
      if (d.line.kind == kv::MixerLineKind::Speakers) {
        speakers = &d;
        break;
      }
    }
    if (speakers == nullptr) EXC_THROW(ERR_NOTFOUND);
    record(mixer->slots[MIXER_MASTER], speakers->line);

    bool cdFound = false;
    for (const kv::MixerLine& src : speakers->sources) {
      // Sources that are not connected are skipped.
      if (!src.connected) continue;
      switch (src.kind) {
        case kv::MixerLineKind::CompactDisc:
          record(mixer->slots[MIXER_CD], src);
          cdFound = true;
          break;
        case kv::MixerLineKind::WaveOut:
          record(mixer->slots[MIXER_WAVE], src);
          break;
        case kv::MixerLineKind::Synthesizer:
          // Only a synthesizer line with midiTarget set fills the synth slot.
          if (src.midiTarget) record(mixer->slots[MIXER_SYNTH], src);
          break;
        case kv::MixerLineKind::Auxiliary:
          // Some cards bring the CD in as an auxiliary line.
          if (!cdFound && startsWith(src.name, "CD Audio")) record(mixer->slots[MIXER_CD], src);
          break;
        default:
          break;
      }
    }
  });
  // Ownership passes to the caller only on success; on failure MixerPtr frees the mixer as it
  // leaves scope.
  if (r == 0) *out = mixer.release();
  return r;
}

int mixerInit(MixerDev** out, void* window) {
  return mixerInitWith(out, window, kv::mixerSystemBackend());
}

int mixerGetVolume(MixerDev* mixer, int slot, uint32_t* left, uint32_t* right) {
  // Zeroed before the guard, so both outputs read 0 after a failure or when the slot has no volume
  // control.
  if (left != nullptr) *left = 0;
  if (right != nullptr) *right = 0;
  return mixerGuard(__LINE__, "mixerGetVolume", [&] {
    MixerSlot& s = slotOf(mixer, slot);
    if (left == nullptr || right == nullptr) EXC_THROW(ERR_PARAM);
    // Returning here ends the body, so the call reports success.
    if ((s.flags & MIXER_HAS_VOLUME) == 0) return;
    uint32_t v[2] = {0, 0};
    check(mixer->backend->getValues(s.volumeId, s.channels, v));
    *left = v[0];
    // On a mono line `right` stays 0.
    if (s.channels > 1) *right = v[1];
  });
}

int mixerSetVolume(MixerDev* mixer, int slot, uint32_t left, uint32_t right) {
  return mixerGuard(__LINE__, "mixerSetVolume", [&] {
    MixerSlot& s = slotOf(mixer, slot);
    if ((s.flags & MIXER_HAS_VOLUME) == 0) return;
    // The backend is given the slot's channel count, so a mono line uses only `left`.
    uint32_t v[2] = {left, right};
    check(mixer->backend->setValues(s.volumeId, s.channels, v));
  });
}

int mixerGetMute(MixerDev* mixer, int slot, uint32_t* state) {
  if (state != nullptr) *state = 0;
  return mixerGuard(__LINE__, "mixerGetMute", [&] {
    MixerSlot& s = slotOf(mixer, slot);
    if (state == nullptr) EXC_THROW(ERR_PARAM);
    if ((s.flags & MIXER_HAS_MUTE) == 0) return;
    uint32_t v = 0;
    check(mixer->backend->getValues(s.muteId, 1, &v));
    *state = v;
  });
}

int mixerSetMute(MixerDev* mixer, int slot, uint32_t state) {
  return mixerGuard(__LINE__, "mixerSetMute", [&] {
    MixerSlot& s = slotOf(mixer, slot);
    if ((s.flags & MIXER_HAS_MUTE) == 0) return;
    // Any non-zero state is stored as 1.
    uint32_t v = state != 0 ? 1 : 0;
    check(mixer->backend->setValues(s.muteId, 1, &v));
  });
}

// Deleting also destroys the owned backend; a null mixer does nothing.
void mixerFree(MixerDev* mixer) { delete mixer; }
