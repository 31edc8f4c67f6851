#include "platform/audio_sdl.h"

#ifndef KV_HAVE_SDL2
#define KV_HAVE_SDL2 0
#endif
#if KV_HAVE_SDL2
#include <SDL.h>
#endif

namespace kv {

bool audioSdlBuilt() { return KV_HAVE_SDL2 != 0; }

#if KV_HAVE_SDL2

namespace {

class SdlAudio final : public AudioDevice {
 public:
  SdlAudio() = default;
  ~SdlAudio() override {
    stop();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Positions are mixed in software, so every output takes them.
  bool supports3D() const override { return true; }

  int start(uint32_t rate, uint32_t channels, AudioRenderer* renderer) override {
    if (device_ != 0 || renderer == nullptr) return -1;
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    // About 23 ms at 22050 Hz: well inside the player's 50 ms pass.
    want.samples = 512;
    want.callback = &SdlAudio::callback;
    want.userdata = this;
    renderer_ = renderer;
    channels_ = channels;
    // No changes allowed: SDL converts to whatever the hardware takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      renderer_ = nullptr;
      return -1;
    }
    SDL_PauseAudioDevice(device_, 0);
    return 0;
  }

  void stop() override {
    if (device_ == 0) return;
    // Waits for a callback in progress; none follows.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    renderer_ = nullptr;
  }

  bool lost() const override {
    return device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED;
  }

 private:
  static void callback(void* user, Uint8* stream, int length) {
    auto* self = static_cast<SdlAudio*>(user);
    const uint32_t frameBytes = 2 * self->channels_;
    self->renderer_->render(reinterpret_cast<int16_t*>(stream),
                            static_cast<uint32_t>(length) / frameBytes);
  }

  SDL_AudioDeviceID device_ = 0;
  AudioRenderer* renderer_ = nullptr;
  uint32_t channels_ = 2;
};

}  // namespace

std::unique_ptr<AudioDevice> audioOpenSdl(std::string* error) {
  // SIGINT and SIGTERM stay the program's: SDL's own handlers would only queue a quit event that
  // nobody reads, and a program playing a sound would no longer end when asked to.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error != nullptr) *error = SDL_GetError();
    return nullptr;
  }
  return std::make_unique<SdlAudio>();
}

#else

std::unique_ptr<AudioDevice> audioOpenSdl(std::string* error) {
  if (error != nullptr) *error = "built without SDL2";
  return nullptr;
}

#endif

}  // namespace kv
