/*
 * A backend for builds without a sound mixer: describe, getValues and setValues each fail with
 * kNoDevice and report nothing.
 */
#include "platform/mixer.h"

namespace kv {

namespace {

constexpr int kNoDevice = -4;

class NullMixer final : public MixerBackend {
 public:
  int describe(std::string*, std::vector<MixerDestination>*) override { return kNoDevice; }
  int getValues(uint32_t, uint32_t, uint32_t*) override { return kNoDevice; }
  int setValues(uint32_t, uint32_t, const uint32_t*) override { return kNoDevice; }
};

}  // namespace

std::unique_ptr<MixerBackend> mixerNullBackend() { return std::make_unique<NullMixer>(); }

}  // namespace kv
