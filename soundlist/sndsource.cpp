// Sounds for the player, and the checks that make a description safe to play.
#include "soundlist/sndsource.h"

#include <new>
#include <vector>

#include "lib/exc/exc.h"
#include "media/wav/adpcm.h"

// For PCM, frames are whole blocks: 10 bytes of 16-bit stereo (block 4) give 2 frames, with the
// trailing 2 bytes ignored, and less than one block gives -5. Every other format goes to adpcmInit
// as a check only, and then the description's sampleCount is the count.
int64_t sndCheckInfo(const WavInfo& w, uint64_t available) {
  if (w.channels < 1 || w.channels > 2 || w.sampleRate == 0 || w.dataLength > available)
    return ERR_INVDATA;
  if (w.format == WAV_PCM) {
    if ((w.bitsPerSample != 8 && w.bitsPerSample != 16) ||
        w.blockAlign != w.channels * (w.bitsPerSample / 8))
      return ERR_INVDATA;
    const int64_t frames = w.dataLength / w.blockAlign;
    return frames >= 1 ? frames : int64_t{ERR_INVDATA};
  }
  AdpcmDecoder d;
  if (adpcmInit(&d, w, nullptr, w.dataLength) != 0) return ERR_INVDATA;
  return w.sampleCount;
}

SndSourcePtr sndSourceMake(const WavInfo& info, const unsigned char* samples, uint64_t available,
                           std::shared_ptr<const void> owner) {
  return excGuard(EXC_HERE, "sndSourceMake", [&] {
    const int64_t frames = sndCheckInfo(info, available);
    // SndSource keeps frames as int32, so a larger count is refused.
    if (frames < 0 || frames > INT32_MAX) EXC_THROW(ERR_INVDATA);
    WavInfo w = info;
    // Clears the description's data pointer so only the samples pointer reaches the sound.
    w.data = nullptr;
    return std::make_shared<const SndSource>(w, samples, static_cast<int32_t>(frames),
                                             std::move(owner));
  });
}

SndSourcePtr sndSourceFromRecord(const unsigned char* record, size_t length,
                                 std::shared_ptr<const void> owner) {
  return excGuard(EXC_HERE, "sndSourceFromRecord", [&] {
    WavInfo w;
    wavReadStored(record, length, &w);
    // The available bytes are those from the samples to the record's end.
    return sndSourceMake(w, w.data, length - static_cast<size_t>(w.data - record), std::move(owner));
  });
}

SndSourcePtr sndSourceCopy(const void* record, size_t length) {
  return excGuard(EXC_HERE, "sndSourceCopy", [&] {
    if (record == nullptr) EXC_THROW(ERR_INVDATA);
    const auto* b = static_cast<const unsigned char*>(record);
    // The vector is the owner, and the samples point into it, so they live as long as the sound
    // and its copies.
    auto copy = std::make_shared<const std::vector<unsigned char>>(b, b + length);
    const unsigned char* bytes = copy->data();
    return sndSourceFromRecord(bytes, length, std::move(copy));
  });
}
