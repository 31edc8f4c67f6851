// SDL2's default sound output. The driver is SDL's choice, or the one $SDL_AUDIODRIVER names
// ("dummy" plays nothing, "disk" writes the samples to $SDL_DISKAUDIOFILE).
#pragma once

#include <memory>
#include <string>

#include "platform/audio.h"

namespace kv {

// Whether this build has SDL2 at all.
bool audioSdlBuilt();

// The output device, or null with SDL's reason in `error` when no sound driver can start.
std::unique_ptr<AudioDevice> audioOpenSdl(std::string* error);

}  // namespace kv
