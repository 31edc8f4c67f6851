// WAV reader: the RIFF chunk walk, the ADPCM sample count and the parsed form.
#include "media/wav/wav.h"

#include <cstring>
#include <new>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "media/src/mediasrc.h"
#include "platform/bytes.h"

namespace {

// Compares exactly four bytes; callers have already checked that they lie inside the image.
bool tagIs(const unsigned char* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Samples in an MS ADPCM stream: whole blocks and the samples of a last partial block (a block
// header holds 2 samples a channel in 7 bytes a channel, each further byte 2 nibbles).
int64_t adpcmSamples(const WavInfo& w) {
  // Counts samples per channel: a mono block gives 2 * (b - 6), which is two header samples plus
  // two per code byte. Any other channel count takes the stereo formula. An align too small for a
  // header makes the count non-positive, which parse rejects.
  const int64_t b = w.blockAlign, L = w.dataLength;
  const int64_t n = L / b, r = L % b;
  if (w.channels == 1) return ((b - 6) * n + (r > 7 ? r - 6 : 0)) * 2;
  return (b - 12) * n + (r > 14 ? r - 12 : 0);
}

void parse(WavInfo* w, const unsigned char* p, uint64_t length) {
  *w = WavInfo{};
  if (length < 12 || !tagIs(p, "RIFF") || !tagIs(p + 8, "WAVE")) EXC_THROW(ERR_INVDATA);
  // The RIFF size may claim more than the image holds: the walk stays inside both.
  uint64_t end = 8 + uint64_t{kv::getU32(p + 4)};
  if (end > length) end = length;
  bool haveFmt = false, haveData = false;
  uint64_t pos = 12;
  while (pos < end) {
    if (!kv::rangeInside(pos, 8, end)) EXC_THROW(ERR_INVDATA);
    const unsigned char* c = p + pos;
    const uint64_t size = kv::getU32(c + 4);
    const uint64_t body = pos + 8;
    if (tagIs(c, "data")) {
      if (!haveFmt) EXC_THROW(ERR_INVDATA);
      // A data chunk cut short keeps the samples that are there.
      w->dataLength = static_cast<uint32_t>(size <= length - body ? size : length - body);
      w->data = p + body;
      haveData = true;
      break;
    }
    if (!kv::rangeInside(body, size, end)) EXC_THROW(ERR_INVDATA);
    const unsigned char* d = p + body;
    if (tagIs(c, "fmt ")) {
      // The upper limit is 50 = 18 + 32, so the extension copied below always fits fmtExt.
      if (size < 16 || size > 50) EXC_THROW(ERR_INVDATA);
      w->format = kv::getU16(d);
      w->channels = kv::getU16(d + 2);
      w->sampleRate = kv::getU32(d + 4);
      w->byteRate = kv::getU32(d + 8);
      w->blockAlign = kv::getU16(d + 12);
      w->bitsPerSample = kv::getU16(d + 14);
      if (size > 18) {
        w->extraSize = kv::getU16(d + 16);
        std::memcpy(w->fmtExt, d + 18, static_cast<size_t>(size - 18));
      }
      if (w->format != WAV_PCM && !(w->format == WAV_MSADPCM && w->bitsPerSample == 4))
        EXC_THROW(ERR_INVDATA);
      haveFmt = true;
    } else if (tagIs(c, "fact") && size >= 4) {
      w->sampleCount = kv::getI32(d);
    }
    // Chunk bodies are padded to even length: a 5-byte body puts the next chunk 6 bytes on.
    pos = body + size + (size & 1);
  }
  if (!haveData) EXC_THROW(ERR_INVDATA);
  if (w->format == WAV_MSADPCM) {
    // Checked before adpcmSamples divides by the block align.
    if (w->blockAlign == 0) EXC_THROW(ERR_INVDATA);
    const int64_t samples = adpcmSamples(*w);
    if (samples < 1 || samples > INT32_MAX) EXC_THROW(ERR_INVDATA);
    // A missing fact count (-1), or one outside 1 up to the computed count, is replaced by the
    // computed count.
    if (w->sampleCount < 1 || w->sampleCount > samples)
      w->sampleCount = static_cast<int32_t>(samples);
  }
}

}  // namespace

// Builds all 62 bytes in a zeroed buffer and copies only the head size, so a PCM head stops before
// the sample count and extension.
void wavWriteHead(const WavInfo& w, unsigned char* out) {
  unsigned char h[WAV_INFO_SIZE] = {};
  kv::putU16(h + WAV_OFF_FORMAT, w.format);
  kv::putU16(h + WAV_OFF_CHANNELS, w.channels);
  kv::putU32(h + WAV_OFF_RATE, w.sampleRate);
  kv::putU32(h + WAV_OFF_BYTERATE, w.byteRate);
  kv::putU16(h + WAV_OFF_ALIGN, w.blockAlign);
  kv::putU16(h + WAV_OFF_BITS, w.bitsPerSample);
  kv::putU16(h + WAV_OFF_EXTRA, w.extraSize);
  kv::putU32(h + WAV_OFF_LENGTH, w.dataLength);
  kv::putU32(h + WAV_OFF_POINTER, 0);
  kv::putI32(h + WAV_OFF_SAMPLES, w.sampleCount);
  std::memcpy(h + WAV_OFF_EXT, w.fmtExt, sizeof w.fmtExt);
  std::memcpy(out, h, wavHeadSize(w));
}

WavInfo* wavParse(WavInfo* info, const void* image, size_t length) {
  return excGuard(EXC_HERE, "wavParse", [&]() -> WavInfo* {
    // Owns the block allocated here until parsing succeeds; a raised error frees it, while a
    // caller's info is never freed.
    MemPtr<WavInfo> made;
    if (info == nullptr) {
      made.reset(new (memAllocClear(sizeof(WavInfo))) WavInfo);
      info = made.get();
    }
    if (image == nullptr) EXC_THROW(ERR_INVDATA);
    parse(info, static_cast<const unsigned char*>(image), length);
    made.release();
    return info;
  });
}

void* GetPcmFromWavFile(const char* path, size_t* size) {
  return excGuard(EXC_HERE, "GetPcmFromWavFile", [&]() -> void* {
    size_t n = 0;
    MemPtr<unsigned char> file(static_cast<unsigned char*>(ReadAllFile(path, &n)));
    WavInfo w;
    // w.data points into the file block, so the samples are copied before that block is freed on
    // return.
    wavParse(&w, file.get(), n);
    const size_t head = wavHeadSize(w);
    auto* out = static_cast<unsigned char*>(memAllocClear(head + w.dataLength));
    wavWriteHead(w, out);
    std::memcpy(out + head, w.data, w.dataLength);
    if (size != nullptr) *size = head + w.dataLength;
    return out;
  });
}
