/*
 * Plays back a test's Script: describe hands out the scripted device name and lines, getValues and
 * setValues read and write the per-control value lists after logging each call, and line builds
 * lines for a script.
 */
#include "platform/mixer_fake.h"

namespace kv {

namespace {
constexpr int kInvalidParam = -52;
}

int FakeMixer::describe(std::string* deviceName, std::vector<MixerDestination>* destinations) {
  if (script_->describeCode != 0) return script_->describeCode;
  *deviceName = script_->deviceName;
  *destinations = script_->destinations;
  return 0;
}

int FakeMixer::getValues(uint32_t control, uint32_t channels, uint32_t* values) {
  // Logged before any failure check, so reads that fail or are refused still appear in calls.
  script_->calls.push_back({false, control, channels, {}});
  if (auto f = script_->failGet.find(control); f != script_->failGet.end()) return f->second;
  auto it = script_->values.find(control);
  if (it == script_->values.end() || channels == 0 || channels > 2) return kInvalidParam;
  // A control holding fewer values than asked for reads 0 on the missing channels.
  for (uint32_t c = 0; c < channels; ++c) values[c] = c < it->second.size() ? it->second[c] : 0;
  return 0;
}

int FakeMixer::setValues(uint32_t control, uint32_t channels, const uint32_t* values) {
  // Values are copied only for 1 or 2 channels, so a bad count is logged without reading past the
  // caller's array.
  std::vector<uint32_t> v(values, values + (channels <= 2 ? channels : 0));
  script_->calls.push_back({true, control, channels, v});
  if (auto f = script_->failSet.find(control); f != script_->failSet.end()) return f->second;
  if (channels == 0 || channels > 2) return kInvalidParam;
  std::vector<uint32_t>& held = script_->values[control];
  if (held.size() < channels) held.resize(channels);
  for (uint32_t c = 0; c < channels; ++c) held[c] = values[c];
  return 0;
}

MixerLine FakeMixer::line(MixerLineKind kind, std::string name, uint32_t channels,
                          uint32_t volumeId, uint32_t muteId) {
  MixerLine l;
  l.kind = kind;
  l.name = std::move(name);
  l.channels = channels;
  if (volumeId != 0) l.volume = MixerControl{true, volumeId, 0, 65535};
  if (muteId != 0) l.mute = MixerControl{true, muteId, 0, 1};
  return l;
}

}  // namespace kv
