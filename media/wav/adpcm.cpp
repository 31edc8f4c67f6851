// Microsoft ADPCM decoding.
#include "media/wav/adpcm.h"

#include <algorithm>

#include "lib/exc/exc.h"
#include "platform/bytes.h"

namespace {

// Indexed by the 4-bit code. expand multiplies the delta by the entry and shifts right by 8, so
// 256 would keep it: code 8 (entry 768) triples it, and codes 0-3 and 13-15 (entry 230) shrink it
// to about 0.9 of itself.
constexpr int32_t kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                768, 614, 512, 409, 307, 230, 230, 230};
// The delta grows by up to 3 a code; beyond this a damaged stream would overflow the products.
constexpr int32_t kDeltaMax = INT32_MAX / 768;

// Predicts from the last two samples with the channel's coefficient pair (scaled by 256), adds the
// signed code times the delta, and clamps to 16 bits. It then shifts the sample history and adapts
// the delta for the next code.
inline int16_t expand(AdpcmChannel& c, unsigned code) {
  const int64_t predicted = (int64_t{c.sample1} * c.coef1 + int64_t{c.sample2} * c.coef2) >> 8;
  // The nibble read as two's complement: code 13 has bit 8 set, so 13 - 16 = -3, while code 5
  // stays 5.
  const int32_t signedCode = static_cast<int32_t>(code) - static_cast<int32_t>((code & 8) << 1);
  int64_t s = predicted + int64_t{signedCode} * c.delta;
  s = std::clamp<int64_t>(s, -32768, 32767);
  c.sample2 = c.sample1;
  c.sample1 = static_cast<int32_t>(s);
  const int32_t d = (kAdapt[code] * c.delta) >> 8;
  // The floor of 16 also catches a negative delta loaded from a damaged block header.
  c.delta = d < 16 ? 16 : (d > kDeltaMax ? kDeltaMax : d);
  return static_cast<int16_t>(s);
}

// Reads the header of the block at d->blockStart; -5 for a coefficient index above 6.
int startBlock(AdpcmDecoder* d, uint32_t bytes) {
  // Header offsets for n channels: indices at 0..n-1, deltas at n, sample A at 3n, sample B at 5n.
  // For stereo these are indices 0-1, deltas 2 and 4, A at 6 and 8, B at 10 and 12, and the codes
  // start at 14.
  const unsigned char* b = d->data + d->blockStart;
  const uint32_t n = d->channels;
  // Every index is checked before any channel is touched, so a rejected block leaves the channel
  // state as it was.
  for (uint32_t c = 0; c < n; ++c)
    if (b[c] >= ADPCM_COEF_PAIRS) return ERR_INVDATA;
  for (uint32_t c = 0; c < n; ++c) {
    AdpcmChannel& ch = d->ch[c];
    ch.coef1 = d->coefs[b[c]][0];
    ch.coef2 = d->coefs[b[c]][1];
    ch.delta = kv::getI16(b + n + 2 * c);
    ch.sample1 = kv::getI16(b + 3 * n + 2 * c);
    ch.sample2 = kv::getI16(b + 5 * n + 2 * c);
  }
  // Two frames come from the header and each further byte holds two codes shared among the
  // channels: a 256-byte mono block gives 2 + 249 * 2 = 500. The caller guarantees bytes >= 7n.
  d->blockFrames = 2 + (bytes - 7 * n) * 2 / n;
  d->frameInBlock = 0;
  return 0;
}

}  // namespace

// The same count as startBlock per whole block, plus a trailing partial block when it holds at
// least a header. Length 1000 at align 256 mono gives 3 * 500 + (2 + 225 * 2) = 1952.
int64_t adpcmFramesIn(uint32_t length, uint32_t blockAlign, uint32_t channels) {
  if (blockAlign == 0 || channels == 0) return 0;
  const uint64_t head = 7ull * channels;
  if (blockAlign < head) return 0;
  const uint64_t whole = length / blockAlign, rest = length % blockAlign;
  const uint64_t perBlock = 2 + (blockAlign - head) * 2 / channels;
  return static_cast<int64_t>(whole * perBlock + (rest >= head ? 2 + (rest - head) * 2 / channels : 0));
}

int adpcmInit(AdpcmDecoder* d, const WavInfo& w, const unsigned char* data, uint32_t length) {
  *d = AdpcmDecoder{};
  // The word at fmtExt + 2 must give 7 pairs. Their 28 bytes, read from fmtExt + 4 on, end exactly
  // at the 32-byte extension. Capping the frame count at what the data holds keeps decoding within
  // the blocks present.
  if (w.format != WAV_MSADPCM || w.bitsPerSample != 4 || w.channels < 1 || w.channels > 2 ||
      w.blockAlign < 7u * w.channels || kv::getU16(w.fmtExt + 2) != ADPCM_COEF_PAIRS ||
      w.sampleCount < 1 || w.sampleCount > adpcmFramesIn(length, w.blockAlign, w.channels))
    return ERR_INVDATA;
  d->data = data;
  d->dataLength = length;
  d->channels = w.channels;
  d->blockAlign = w.blockAlign;
  d->frames = w.sampleCount;
  for (int i = 0; i < ADPCM_COEF_PAIRS; ++i) {
    d->coefs[i][0] = kv::getI16(w.fmtExt + 4 + 4 * i);
    d->coefs[i][1] = kv::getI16(w.fmtExt + 6 + 4 * i);
  }
  adpcmRewind(d);
  return 0;
}

// A blockFrames of 0 makes the next decode load the block at offset 0 rather than the one after
// blockStart; the channels are reloaded from that header.
void adpcmRewind(AdpcmDecoder* d) {
  d->blockStart = 0;
  d->blockFrames = 0;
  d->frameInBlock = 0;
  d->framesLeft = d->frames;
  d->ch[0] = d->ch[1] = AdpcmChannel{};
}

int64_t adpcmDecode(AdpcmDecoder* d, int16_t* out, uint32_t frames) {
  const uint32_t n = d->channels;
  uint32_t done = 0;
  while (done < frames && d->framesLeft > 0) {
    if (d->frameInBlock >= d->blockFrames) {
      const uint32_t next = d->blockFrames == 0 ? 0 : d->blockStart + d->blockAlign;
      // The frame count was checked against the data, so a block with frames is always there.
      if (next >= d->dataLength || d->dataLength - next < 7 * n) {
        d->framesLeft = 0;
        break;
      }
      // A last block cut short is read only up to the data's end, so its frame count covers just
      // the codes present.
      const uint32_t bytes = std::min(d->blockAlign, d->dataLength - next);
      // On failure frameInBlock still reaches blockFrames, so the next call retries the same block
      // and fails the same way.
      const uint32_t oldStart = d->blockStart, oldFrames = d->blockFrames;
      d->blockStart = next;
      if (startBlock(d, bytes) != 0) {
        d->blockStart = oldStart;
        d->blockFrames = oldFrames;
        return ERR_INVDATA;
      }
    }
    // A step stops at the request, the sound's end or the block's end, whichever comes first.
    uint32_t todo = std::min({frames - done, static_cast<uint32_t>(d->framesLeft),
                              d->blockFrames - d->frameInBlock});
    d->framesLeft -= static_cast<int32_t>(todo);
    done += todo;
    uint32_t f = d->frameInBlock;
    d->frameInBlock += todo;
    // The two starting samples.
    for (; todo > 0 && f < 2; --todo, ++f)
      for (uint32_t c = 0; c < n; ++c)
        *out++ = static_cast<int16_t>(f == 0 ? d->ch[c].sample2 : d->ch[c].sample1);
    if (todo == 0) continue;
    const unsigned char* codes = d->data + d->blockStart + 7 * n;
    if (n == 2) {
      AdpcmChannel& l = d->ch[0];
      AdpcmChannel& r = d->ch[1];
      // Stereo uses one byte per frame: frame f reads byte f - 2, high nibble left and low nibble
      // right.
      const unsigned char* p = codes + (f - 2);
      for (; todo > 0; --todo, ++p) {
        *out++ = expand(l, *p >> 4);
        *out++ = expand(r, *p & 15);
      }
    } else {
      AdpcmChannel& m = d->ch[0];
      // Mono packs two frames per byte, with code k at byte k / 2, high nibble for even k.
      // Resuming at f = 5 gives k = 3, which first takes byte 1's low nibble.
      uint32_t k = f - 2;  // index of the code
      const unsigned char* p = codes + k / 2;
      if (k & 1) {
        *out++ = expand(m, *p++ & 15);
        --todo;
      }
      for (; todo >= 2; todo -= 2, ++p) {
        *out++ = expand(m, *p >> 4);
        *out++ = expand(m, *p & 15);
      }
      // A lone trailing code uses the high nibble; frameInBlock makes the next call start at its
      // low one.
      if (todo == 1) *out++ = expand(m, *p >> 4);
    }
  }
  return done;
}
