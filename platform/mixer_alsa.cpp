/*
 * Adapts a card's simple-mixer elements to MixerBackend. describe opens the card, keeps the
 * element list in elements_, and builds one Speakers destination from the index-0 element named
 * Master, with every other element as a source. Control ids encode element position and kind
 * (volume 2i+1, mute 2i+2), so getValues and setValues decode them against the list from the last
 * describe, which must run first. Volumes are converted with rounding between each element's raw
 * range and 0..kMixerLevelMax. With KV_HAVE_ALSA, LibAsoundMixer drives libasound; without it, the
 * system backend is the null mixer.
 */
#include "platform/mixer_alsa.h"

#include <cerrno>

#include "platform/syserr.h"

#ifdef KV_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace kv {

namespace {

constexpr int kNoDevice = -4;
constexpr int kInvalidParam = -52;

// Folds ASCII letters only.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whole-string, case-insensitive equality: "pcm" matches "PCM", but "PCM Front" does not.
bool sameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return i == a.size() && b[i] == '\0';
}

// ALSA's negative errno as one of our codes; a card that is not there is "no mixer device".
int alsaCode(int err) {
  // Accepts the error with either sign.
  int e = err < 0 ? -err : err;
  if (e == ENOENT || e == ENODEV || e == ENXIO) return kNoDevice;
  return sysErrToCode(e);
}

// Element 0 yields volume 1 and mute 2, element 3 yields 7 and 8; an id is therefore never 0, as
// the header requires.
uint32_t volumeId(size_t element) { return static_cast<uint32_t>(element * 2 + 1); }
uint32_t muteId(size_t element) { return static_cast<uint32_t>(element * 2 + 2); }

// The reported volume bounds are the common 0..kMixerLevelMax scale, not the element's raw range.
// A line is stereo only when the element has a right channel and is not mono.
MixerLine lineOf(const AlsaElement& e, size_t index, MixerLineKind kind) {
  MixerLine line;
  line.kind = kind;
  line.name = e.name;
  line.connected = e.active;
  line.midiTarget = kind == MixerLineKind::Synthesizer;
  line.channels = (e.mono || !e.hasRight) ? 1 : 2;
  if (e.hasVolume) line.volume = MixerControl{true, volumeId(index), 0, kMixerLevelMax};
  if (e.hasSwitch) line.mute = MixerControl{true, muteId(index), 0, 1};
  return line;
}

MixerLineKind sourceKind(const AlsaElement& e) {
  // Only index-0 elements are recognised by name; a second "PCM" with index 1 is Auxiliary.
  if (e.index != 0) return MixerLineKind::Auxiliary;
  if (sameName(e.name, "PCM")) return MixerLineKind::WaveOut;
  if (sameName(e.name, "Synth") || sameName(e.name, "MIDI")) return MixerLineKind::Synthesizer;
  if (sameName(e.name, "CD")) return MixerLineKind::CompactDisc;
  return MixerLineKind::Auxiliary;
}

}  // namespace

// Rounds to the nearest level: (off·L·2 + range) / (range·2) equals off·L/range plus one half,
// truncated. 128-bit arithmetic keeps the product of a wide raw range and the level scale from
// overflowing. A degenerate range reads as 0.
uint32_t alsaToLevel(long raw, long min, long max) {
  if (max <= min) return 0;
  if (raw <= min) return 0;
  if (raw >= max) return kMixerLevelMax;
  __int128 range = static_cast<__int128>(max) - min;
  __int128 off = static_cast<__int128>(raw) - min;
  return static_cast<uint32_t>((off * kMixerLevelMax * 2 + range) / (range * 2));
}

// The same rounding in reverse: level 0 gives min, and any level at or above kMixerLevelMax gives
// max.
long alsaFromLevel(uint32_t level, long min, long max) {
  if (max <= min) return min;
  if (level >= kMixerLevelMax) return max;
  __int128 range = static_cast<__int128>(max) - min;
  return static_cast<long>(min + (range * level * 2 + kMixerLevelMax) / (2 * kMixerLevelMax));
}

AlsaMixerBackend::AlsaMixerBackend(std::unique_ptr<AlsaSimpleMixer> alsa, std::string card)
    : alsa_(std::move(alsa)), card_(std::move(card)) {}

// Both outputs are reset first, and elements_ is emptied on failure so that old control ids then
// fail as invalid.
int AlsaMixerBackend::describe(std::string* deviceName, std::vector<MixerDestination>* out) {
  out->clear();
  elements_.clear();
  if (!alsa_) return kNoDevice;
  if (int err = alsa_->open(card_.c_str()); err != 0) return alsaCode(err);
  if (int err = alsa_->elements(&elements_); err != 0) {
    elements_.clear();
    return alsaCode(err);
  }
  *deviceName = card_;
  // size() marks "not found"; if several index-0 Master elements exist, the last one wins.
  size_t master = elements_.size();
  for (size_t i = 0; i < elements_.size(); ++i)
    if (elements_[i].index == 0 && sameName(elements_[i].name, "Master")) master = i;
  // Without a master element there is no speakers line to hang the others on.
  if (master == elements_.size()) return 0;
  MixerDestination d;
  d.line = lineOf(elements_[master], master, MixerLineKind::Speakers);
  for (size_t i = 0; i < elements_.size(); ++i)
    if (i != master) d.sources.push_back(lineOf(elements_[i], i, sourceKind(elements_[i])));
  out->push_back(std::move(d));
  return 0;
}

// Control 7 decodes to element 3, volume; control 8 to element 3, mute. Id 0, an out-of-range
// element, or a control kind the element lacks all give null.
const AlsaElement* AlsaMixerBackend::element(uint32_t control, bool* isMute) const {
  if (control == 0) return nullptr;
  size_t index = (control - 1) / 2;
  if (index >= elements_.size()) return nullptr;
  const AlsaElement& e = elements_[index];
  *isMute = (control - 1) % 2 == 1;
  if (*isMute ? !e.hasSwitch : !e.hasVolume) return nullptr;
  return &e;
}

int AlsaMixerBackend::getValues(uint32_t control, uint32_t channels, uint32_t* values) {
  bool isMute = false;
  const AlsaElement* e = element(control, &isMute);
  if (e == nullptr || channels == 0) return kInvalidParam;
  size_t index = (control - 1) / 2;
  // A mute reads only the first channel's switch and writes one value.
  if (isMute) {
    int on = 0;
    if (int err = alsa_->getSwitch(index, 0, &on); err != 0) return alsaCode(err);
    values[0] = alsaSwitchToMute(on);
    return 0;
  }
  // Two values are read only when two are asked for and the element is stereo; otherwise only
  // values[0] is written.
  int n = (channels >= 2 && !e->mono && e->hasRight) ? 2 : 1;
  for (int c = 0; c < n; ++c) {
    long raw = 0;
    if (int err = alsa_->getVolume(index, c, &raw); err != 0) return alsaCode(err);
    values[c] = alsaToLevel(raw, e->min, e->max);
  }
  return 0;
}

int AlsaMixerBackend::setValues(uint32_t control, uint32_t channels, const uint32_t* values) {
  bool isMute = false;
  const AlsaElement* e = element(control, &isMute);
  if (e == nullptr || channels == 0) return kInvalidParam;
  size_t index = (control - 1) / 2;
  if (isMute) {
    // The switch is set on every channel at once.
    if (int err = alsa_->setSwitch(index, alsaMuteToSwitch(values[0])); err != 0)
      return alsaCode(err);
    return 0;
  }
  // Mirrors getValues: a request for two channels on a mono element sets only the first.
  int n = (channels >= 2 && !e->mono && e->hasRight) ? 2 : 1;
  for (int c = 0; c < n; ++c) {
    if (int err = alsa_->setVolume(index, c, alsaFromLevel(values[c], e->min, e->max)); err != 0)
      return alsaCode(err);
  }
  return 0;
}

#ifdef KV_HAVE_ALSA

namespace {

// libasound writes its own complaints to stderr; a missing card is an ordinary answer here.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

class LibAsoundMixer final : public AlsaSimpleMixer {
 public:
  ~LibAsoundMixer() override { close(); }

  int open(const char* card) override {
    close();
    // The handler is libasound's process-wide setting, so it silences the library's messages for
    // every user in the process.
    snd_lib_error_set_handler(quietAlsa);
    snd_mixer_t* h = nullptr;
    if (int err = snd_mixer_open(&h, 0); err < 0) return err;
    int err = snd_mixer_attach(h, card);
    if (err >= 0) err = snd_mixer_selem_register(h, nullptr, nullptr);
    if (err >= 0) err = snd_mixer_load(h);
    // On any failure after snd_mixer_open, the new handle is closed and handle_ stays null, so
    // elements then reports -ENODEV.
    if (err < 0) {
      snd_mixer_close(h);
      return err;
    }
    handle_ = h;
    return 0;
  }

  int elements(std::vector<AlsaElement>* out) override {
    out->clear();
    elems_.clear();
    if (handle_ == nullptr) return -ENODEV;
    for (snd_mixer_elem_t* el = snd_mixer_first_elem(handle_); el != nullptr;
         el = snd_mixer_elem_next(el)) {
      AlsaElement e;
      e.hasVolume = snd_mixer_selem_has_playback_volume(el) != 0;
      e.hasSwitch = snd_mixer_selem_has_playback_switch(el) != 0;
      // Elements with neither a playback volume nor a switch are skipped, and out and elems_ grow
      // together, so one position indexes both.
      if (!e.hasVolume && !e.hasSwitch) continue;
      const char* name = snd_mixer_selem_get_name(el);
      e.name = name != nullptr ? name : "";
      e.index = snd_mixer_selem_get_index(el);
      e.active = snd_mixer_selem_is_active(el) != 0;
      e.mono = snd_mixer_selem_is_playback_mono(el) != 0;
      e.hasRight = snd_mixer_selem_has_playback_channel(el, SND_MIXER_SCHN_FRONT_RIGHT) != 0;
      if (e.hasVolume) snd_mixer_selem_get_playback_volume_range(el, &e.min, &e.max);
      out->push_back(std::move(e));
      elems_.push_back(el);
    }
    return 0;
  }

  int getVolume(size_t element, int channel, long* raw) override {
    // Positions are checked against the pointers from the last elements call.
    if (element >= elems_.size()) return -EINVAL;
    return snd_mixer_selem_get_playback_volume(elems_[element], channelOf(channel), raw);
  }
  int setVolume(size_t element, int channel, long raw) override {
    if (element >= elems_.size()) return -EINVAL;
    return snd_mixer_selem_set_playback_volume(elems_[element], channelOf(channel), raw);
  }
  int getSwitch(size_t element, int channel, int* on) override {
    if (element >= elems_.size()) return -EINVAL;
    return snd_mixer_selem_get_playback_switch(elems_[element], channelOf(channel), on);
  }
  int setSwitch(size_t element, int on) override {
    if (element >= elems_.size()) return -EINVAL;
    return snd_mixer_selem_set_playback_switch_all(elems_[element], on);
  }

 private:
  static snd_mixer_selem_channel_id_t channelOf(int channel) {
    // Channel 0 is front left; any other channel is front right.
    return channel == 0 ? SND_MIXER_SCHN_FRONT_LEFT : SND_MIXER_SCHN_FRONT_RIGHT;
  }
  void close() {
    // The element pointers belong to the handle, so they are dropped before it is closed.
    elems_.clear();
    if (handle_ != nullptr) snd_mixer_close(handle_);
    handle_ = nullptr;
  }
  snd_mixer_t* handle_ = nullptr;
  std::vector<snd_mixer_elem_t*> elems_;
};

}  // namespace

std::unique_ptr<AlsaSimpleMixer> alsaSystemMixer() { return std::make_unique<LibAsoundMixer>(); }

std::unique_ptr<MixerBackend> mixerSystemBackend() {
  return std::make_unique<AlsaMixerBackend>(alsaSystemMixer());
}

#else

// With no libasound, an AlsaMixerBackend built on this null mixer reports kNoDevice from describe.
std::unique_ptr<AlsaSimpleMixer> alsaSystemMixer() { return nullptr; }

std::unique_ptr<MixerBackend> mixerSystemBackend() { return mixerNullBackend(); }

#endif

}  // namespace kv
