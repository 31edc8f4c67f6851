// The WAV parser on arbitrary bytes: whatever it accepts points inside the image, and its stored
// head is written without the address.
#include <cstdint>
#include <cstdlib>

#include "lib/exc/exc.h"
#include "media/wav/wav.h"
#include "platform/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WavInfo w;
  if (excRun([&] { wavParse(&w, data, size); }) != 0) return 0;
  if (w.data < data || w.dataLength > size || w.data + w.dataLength > data + size) std::abort();
  if (w.format == WAV_MSADPCM && (w.blockAlign == 0 || w.sampleCount < 1)) std::abort();
  unsigned char head[WAV_INFO_SIZE];
  wavWriteHead(w, head);
  if (kv::getU32(head + WAV_OFF_POINTER) != 0) std::abort();
  return 0;
}
