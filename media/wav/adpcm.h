// Microsoft ADPCM (4 bits a sample) decoded to 16-bit PCM, in pieces of any size: a decoder keeps
// its place inside a block, so a sound can be streamed through a buffer half by half.
//
// A block starts with a 7-byte header per channel, the channels' fields interleaved: predictor
// (coefficient) index as a byte, then 16-bit words for the delta, sample A and sample B; the
// block's first frame is B and its second is A. Two 4-bit codes follow per byte, high nibble
// first, alternating left and right for stereo.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/wav/wav.h"

constexpr int ADPCM_COEF_PAIRS = 7;

struct AdpcmChannel {
  int32_t coef1 = 0, coef2 = 0;
  int32_t delta = 0;
  int32_t sample1 = 0, sample2 = 0;
};

struct AdpcmDecoder {
  // The stream.
  const unsigned char* data = nullptr;
  uint32_t dataLength = 0;
  uint32_t channels = 0;
  uint32_t blockAlign = 0;
  int32_t frames = 0;  // frames the whole sound holds
  int16_t coefs[ADPCM_COEF_PAIRS][2] = {};
  // Where it stands.
  uint32_t blockStart = 0;   // offset of the current block
  uint32_t blockFrames = 0;  // frames the current block holds; 0 before the first block
  uint32_t frameInBlock = 0;
  int32_t framesLeft = 0;
  AdpcmChannel ch[2];
};

// Frames the blocks of `length` bytes hold (a last block cut short holds fewer).
int64_t adpcmFramesIn(uint32_t length, uint32_t blockAlign, uint32_t channels);

// Sets the decoder up for the described sound whose `length` data bytes start at `data`, at its
// beginning. -5 unless the description is 4-bit MS ADPCM with 1 or 2 channels, a block align of
// at least 7 bytes a channel, 7 coefficient pairs and a frame count (the description's sample
// count) of 1 up to what the data holds; 0 otherwise.
int adpcmInit(AdpcmDecoder* d, const WavInfo& info, const unsigned char* data, uint32_t length);
// Back to the first frame.
void adpcmRewind(AdpcmDecoder* d);
// Decodes up to `frames` frames (interleaved 16-bit samples) into `out` and returns how many were
// written: fewer only when the sound ends. -5 for a block whose coefficient index is above 6; the
// frames before it are written and the decoder stays at that block.
int64_t adpcmDecode(AdpcmDecoder* d, int16_t* out, uint32_t frames);
