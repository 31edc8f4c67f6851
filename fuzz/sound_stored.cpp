// Stored waves (head, then samples) through the player's checks, the ADPCM decoder in pieces of
// the sizes the input names, and a ring of the mixer: whatever is accepted decodes exactly its
// frames or fails with -5, and mixes without reading outside its ring.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/exc/exc.h"
#include "media/wav/adpcm.h"
#include "soundlist/sndmix.h"
#include "soundlist/sndsource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first two bytes pick the decoding pieces; the rest is the record.
  if (size < 2) return 0;
  const uint32_t piece = 1 + (data[0] | (data[1] << 8)) % 4000;
  data += 2, size -= 2;
  SndSourcePtr s;
  if (excRun([&] { s = sndSourceCopy(data, size); }) != 0) return 0;
  const WavInfo& w = s->info();
  if (s->frames() < 1 || s->length() > size) std::abort();
  SndFormat f{w.sampleRate, static_cast<uint16_t>(w.format == WAV_PCM ? w.bitsPerSample : 16),
              w.channels};
  // At most a second of the sound into the ring.
  const uint32_t frames = std::min<uint32_t>(static_cast<uint32_t>(s->frames()), 22050);
  SndRing ring(f, frames * f.blockAlign(), false);
  {
    SndRing::Lock lock(ring);
    if (w.format == WAV_PCM) {
      std::memcpy(lock.bytes(), s->samples(), frames * f.blockAlign());
    } else {
      AdpcmDecoder d;
      if (adpcmInit(&d, w, s->samples(), s->length()) != 0) std::abort();
      std::vector<int16_t> out(static_cast<size_t>(piece) * w.channels);
      int64_t total = 0;
      for (;;) {
        const int64_t n = adpcmDecode(&d, out.data(), piece);
        if (n == ERR_INVDATA) break;
        if (n < 0 || n > piece) std::abort();
        if (n == 0) {
          if (total != s->frames()) std::abort();
          break;
        }
        const int64_t room = std::max<int64_t>(0, std::min<int64_t>(n, frames - total));
        std::memcpy(lock.bytes() + total * f.blockAlign(), out.data(), static_cast<size_t>(room) * f.blockAlign());
        total += n;
      }
    }
  }
  ring.setVolume(-300);
  ring.setPan(2000);
  ring.play(data[0] & 1);
  std::vector<int32_t> acc(2 * 4096);
  ring.mixInto(acc.data(), 4096);
  return 0;
}
