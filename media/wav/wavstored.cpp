// Sounds in the parsed form as records hold them: the head and the samples behind it.
#include <cstring>

#include "lib/exc/exc.h"
#include "media/wav/wav.h"
#include "platform/bytes.h"

// Samples start right after the head. A PCM head is WAV_HEAD_PCM bytes long, and any other format
// has the longer WAV_INFO_SIZE head. Nothing is checked here, so the head must already have passed
// wavReadStored.
const unsigned char* wavSamples(const void* head) {
  const auto* p = static_cast<const unsigned char*>(head);
  return p + (kv::getU16(p + WAV_OFF_FORMAT) == WAV_PCM ? WAV_HEAD_PCM : WAV_INFO_SIZE);
}

int wavReadStored(const void* data, size_t length, WavInfo* info) {
  return excGuard(EXC_HERE, "wavReadStored", [&]() -> int {
    const auto* p = static_cast<const unsigned char*>(data);
    // The PCM head is the shorter of the two, so this length is enough to read the format and
    // length fields. The range check below then covers the longer head of any other format too.
    if (p == nullptr || length < WAV_HEAD_PCM) EXC_THROW(ERR_INVDATA);
    const uint16_t format = kv::getU16(p + WAV_OFF_FORMAT);
    if (format != WAV_PCM && format != WAV_MSADPCM) EXC_THROW(ERR_INVDATA);
    const size_t head = format == WAV_PCM ? WAV_HEAD_PCM : WAV_INFO_SIZE;
    const uint32_t dataLength = kv::getU32(p + WAV_OFF_LENGTH);
    // The dataLength sample bytes must lie wholly after the head. With raise -5 on failure, a
    // caller can trust dataLength bytes from w.data.
    if (!kv::rangeInside(head, dataLength, length)) EXC_THROW(ERR_INVDATA);
    if (info != nullptr) {
      WavInfo w;
      w.format = format;
      w.channels = kv::getU16(p + WAV_OFF_CHANNELS);
      w.sampleRate = kv::getU32(p + WAV_OFF_RATE);
      w.byteRate = kv::getU32(p + WAV_OFF_BYTERATE);
      w.blockAlign = kv::getU16(p + WAV_OFF_ALIGN);
      w.bitsPerSample = kv::getU16(p + WAV_OFF_BITS);
      w.extraSize = kv::getU16(p + WAV_OFF_EXTRA);
      w.dataLength = dataLength;
      w.data = p + head;
      // The PCM head ends before the sample count and the fmt extension.
      if (head == WAV_INFO_SIZE) {
        w.sampleCount = kv::getI32(p + WAV_OFF_SAMPLES);
        std::memcpy(w.fmtExt, p + WAV_OFF_EXT, sizeof w.fmtExt);
      }
      *info = w;
    }
    return 0;
  });
}
