// A sound the player plays: a checked WAV description and its samples, kept alive by an owner
// that every voice and queued request playing it shares. A record deleted or a file closed while
// its sound plays does not pull the samples away. "The same sound" is the same object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/wav/wav.h"

class SndSource {
 public:
  const WavInfo& info() const { return info_; }
  // The first sample byte; the description's data-pointer field is never used for it.
  const unsigned char* samples() const { return samples_; }
  uint32_t length() const { return info_.dataLength; }
  // Frames of sound: the sample count for ADPCM, whole blocks for PCM.
  int32_t frames() const { return frames_; }

  SndSource(const WavInfo& info, const unsigned char* samples, int32_t frames,
            std::shared_ptr<const void> owner)
      : info_(info), samples_(samples), frames_(frames), owner_(std::move(owner)) {}

 private:
  WavInfo info_;
  const unsigned char* samples_;
  int32_t frames_;
  std::shared_ptr<const void> owner_;
};

using SndSourcePtr = std::shared_ptr<const SndSource>;

// Frames of a description whose `available` sample bytes follow it, or -5 unless it has 1 or 2
// channels and a rate above 0 and is 8- or 16-bit PCM with a block align of channels x bytes,
// or 4-bit MS ADPCM with a block align of at least 7 bytes a channel and 7 coefficient pairs,
// with a data length inside `available` and at least one frame (for ADPCM: a sample count the
// blocks hold).
int64_t sndCheckInfo(const WavInfo& info, uint64_t available);

// A sound over a description whose samples lie at `samples` (`available` bytes there); `owner`
// keeps them alive. Raises -5 for a description sndCheckInfo refuses.
SndSourcePtr sndSourceMake(const WavInfo& info, const unsigned char* samples, uint64_t available,
                           std::shared_ptr<const void> owner);
// A sound over a stored wave (form 1: the 26- or 62-byte head, then the samples) of `length`
// bytes. Raises -5 for a head cut short or refused.
SndSourcePtr sndSourceFromRecord(const unsigned char* record, size_t length,
                                 std::shared_ptr<const void> owner);
// The same over a private copy of the record.
SndSourcePtr sndSourceCopy(const void* record, size_t length);
