// WAV files: RIFF WAVE images with PCM or 4-bit Microsoft ADPCM sound, parsed into a WavInfo,
// and the parsed form that sound records store: the WavInfo head (26 bytes for PCM, 62 for other
// formats, little-endian, data-pointer field 0) followed by the sample bytes.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint16_t { WAV_PCM = 1, WAV_MSADPCM = 2 };

// Stored head layout.
enum : size_t {
  WAV_OFF_FORMAT = 0,
  WAV_OFF_CHANNELS = 2,
  WAV_OFF_RATE = 4,
  WAV_OFF_BYTERATE = 8,
  WAV_OFF_ALIGN = 12,
  WAV_OFF_BITS = 14,
  WAV_OFF_EXTRA = 16,
  WAV_OFF_LENGTH = 18,
  WAV_OFF_POINTER = 22,  // held a sample address once; always 0 when stored
  WAV_OFF_SAMPLES = 26,
  WAV_OFF_EXT = 30,
  WAV_HEAD_PCM = 26,
  WAV_INFO_SIZE = 62,
};
static_assert(WAV_OFF_EXT + 32 == WAV_INFO_SIZE, "stored WavInfo is 62 bytes");

struct WavInfo {
  uint16_t format = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;  // the fmt chunk's extension size (0 for chunks of 18 bytes or fewer)
  uint32_t dataLength = 0;
  // The first sample byte inside the parsed image; kept apart from the stored head, which
  // always holds 0 in its place.
  const unsigned char* data = nullptr;
  int32_t sampleCount = -1;  // from the fact chunk, computed for ADPCM, -1 when unknown
  unsigned char fmtExt[32] = {};
};

// Bytes of the stored head: 26 for PCM, 62 for any other format.
inline size_t wavHeadSize(const WavInfo& info) {
  return info.format == WAV_PCM ? WAV_HEAD_PCM : WAV_INFO_SIZE;
}
// Writes the stored head (wavHeadSize bytes) with the data-pointer field 0.
void wavWriteHead(const WavInfo& info, unsigned char* out);

// The first sample byte of a sound in the parsed form: right behind its head, 26 bytes on for
// PCM, 62 for any other format. Readers use this, never the stored data-pointer field (an address
// does not fit it, so it stays 0 in records and in private copies of them).
const unsigned char* wavSamples(const void* head);
// Checks that `length` bytes hold a sound in the parsed form: a head of format 1 or 2 with its
// data length of sample bytes behind it. Fills `info` (when given) from the head, its data
// pointing at the samples. Returns 0, or raises -5 and leaves `info` as it was.
int wavReadStored(const void* data, size_t length, WavInfo* info);

// Walks the file image of `length` bytes and fills `info` (cleared first), or a new WavInfo that
// the caller frees with memFree. Raises -5 for any file it does not take: no RIFF/WAVE tags, a
// chunk that crosses the end (the data chunk is cut to the bytes present instead), no fmt chunk
// before the data, an fmt size outside 16-50, a format other than PCM or 4-bit MS ADPCM, an
// ADPCM block align of 0 or a stream without samples, no data chunk.
WavInfo* wavParse(WavInfo* info, const void* image, size_t length);

// The parsed form of a WAV file in a new block; its length goes to `size` when given.
void* GetPcmFromWavFile(const char* path, size_t* size);
