// The player's two inner loops beside well-known peers, in the same run:
//   - MS ADPCM decoding of whole files held in memory, ours beside libsndfile's (the files are
//     made by libsndfile's own encoder; both decoders read the same bytes and must agree);
//   - mixing 32 voices of 16-bit stereo at the output rate, ours beside 32 SDL_MixAudioFormat
//     calls into the same output buffer.
// The ratios printed at the end are time(ours) / time(peer): below 1.0 is faster.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "media/wav/adpcm.h"
#include "media/wav/wav.h"
#include "soundlist/sndmix.h"

namespace {

// ---- ADPCM files in memory ----------------------------------------------------------------------

struct MemFile {
  // A growable byte buffer with a cursor. It backs libsndfile's virtual I/O both when encoding
  // (writes) and when decoding (reads).
  std::vector<unsigned char> bytes;
  sf_count_t at = 0;
};

sf_count_t vLength(void* u) { return static_cast<sf_count_t>(static_cast<MemFile*>(u)->bytes.size()); }
// The cursor is set without bounds checks; it may pass the end, and vRead and vWrite handle that.
sf_count_t vSeek(sf_count_t offset, int whence, void* u) {
  auto* f = static_cast<MemFile*>(u);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : vLength(u);
  f->at = base + offset;
  return f->at;
}
// Reads are cut to the bytes left. With 100 bytes, the cursor at 90 and 20 asked for, 10 are
// copied; a cursor past the end copies 0.
sf_count_t vRead(void* p, sf_count_t n, void* u) {
  auto* f = static_cast<MemFile*>(u);
  const sf_count_t left = vLength(u) - f->at;
  if (n > left) n = left < 0 ? 0 : left;
  std::memcpy(p, f->bytes.data() + f->at, static_cast<size_t>(n));
  f->at += n;
  return n;
}
// Writing beyond the end grows the vector first, so a gap left by seeking past the end is filled
// with zeros.
sf_count_t vWrite(const void* p, sf_count_t n, void* u) {
  auto* f = static_cast<MemFile*>(u);
  if (static_cast<size_t>(f->at + n) > f->bytes.size()) f->bytes.resize(static_cast<size_t>(f->at + n));
  std::memcpy(f->bytes.data() + f->at, p, static_cast<size_t>(n));
  f->at += n;
  return n;
}
sf_count_t vTell(void* u) { return static_cast<MemFile*>(u)->at; }
// The callback order is length, seek, read, write, tell; one table serves the encoder and every
// libsndfile decode.
SF_VIRTUAL_IO kVio = {vLength, vSeek, vRead, vWrite, vTell};

struct AdpcmInput {
  const char* name;
  int channels;
  std::vector<unsigned char> file;
  // frames stays 0 when encoding or parsing fails, and BM_adpcm then skips that input.
  size_t frames = 0;
};

// 30 seconds of a chord with some noise at 22050 Hz, encoded by libsndfile.
std::vector<unsigned char> encode(int channels) {
  // 30 s at 22050 Hz is 661,500 frames, so the stereo buffer holds 1,323,000 samples.
  const int rate = 22050, frames = 30 * rate;
  std::vector<short> pcm(static_cast<size_t>(frames) * channels);
  uint32_t x = 12345;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      // A 32-bit linear congruential step from a fixed seed, so every run encodes identical files.
      x = x * 1664525u + 1013904223u;
      const double t = static_cast<double>(i) / rate;
      // Channel c carries a (440 + 110 c) Hz tone plus 660 Hz and noise in -512..511. The peak
      // magnitude is at most 9000 + 5000 + 512 = 14512, inside the short range.
      pcm[static_cast<size_t>(i) * channels + c] = static_cast<short>(
          9000 * std::sin(2 * M_PI * (440 + 110 * c) * t) + 5000 * std::sin(2 * M_PI * 660 * t) +
          static_cast<int>(x >> 22) - 512);
    }
  MemFile f;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM;
  // If the open fails, the empty result leaves the input with 0 frames.
  SNDFILE* s = sf_open_virtual(&kVio, SFM_WRITE, &info, &f);
  if (s == nullptr) return {};
  sf_writef_short(s, pcm.data(), frames);
  // Closing writes out the rest of the data and the header before the bytes are taken.
  sf_close(s);
  return f.bytes;
}

std::vector<AdpcmInput>& adpcmInputs() {
  // Built once on first use. Benchmarks hold pointers to its elements, so the vector must not
  // change afterwards.
  static std::vector<AdpcmInput> v = [] {
    std::vector<AdpcmInput> in = {{"mono", 1, encode(1)}, {"stereo", 2, encode(2)}};
    for (auto& i : in) {
      WavInfo w;
      // The frame count comes from our own parser's sampleCount; libsndfile's decoder is then
      // checked against it.
      if (!i.file.empty() && wavParse(&w, i.file.data(), i.file.size()) != nullptr)
        i.frames = static_cast<size_t>(w.sampleCount);
    }
    return in;
  }();
  return v;
}

// Returns the number of frames decoded, or 0 on any parse, init or decode failure (a negative
// count included).
size_t decodeOurs(const AdpcmInput& in, std::vector<short>& out) {
  WavInfo w;
  if (wavParse(&w, in.file.data(), in.file.size()) == nullptr) return 0;
  AdpcmDecoder d;
  if (adpcmInit(&d, w, w.data, w.dataLength) != 0) return 0;
  const int64_t n = adpcmDecode(&d, out.data(), static_cast<uint32_t>(out.size() / in.channels));
  return n < 0 ? 0 : static_cast<size_t>(n);
}

size_t decodeSndfile(const AdpcmInput& in, std::vector<short>& out) {
  // Each call copies the file into a fresh MemFile, and that copy falls inside every timed
  // libsndfile decode.
  MemFile f{in.file, 0};
  SF_INFO info{};
  SNDFILE* s = sf_open_virtual(&kVio, SFM_READ, &info, &f);
  if (s == nullptr) return 0;
  const sf_count_t n = sf_readf_short(s, out.data(), static_cast<sf_count_t>(out.size() / in.channels));
  sf_close(s);
  return static_cast<size_t>(n);
}

// Both decoders must return the full frame count and identical samples before any timing.
// Otherwise the run is marked as an error and left out of the ratios.
void BM_adpcm(benchmark::State& st, const AdpcmInput* in, bool ours) {
  std::vector<short> out(in->frames * in->channels), check(out.size());
  if (in->frames == 0 || decodeOurs(*in, out) != in->frames || decodeSndfile(*in, check) != in->frames ||
      out != check) {
    st.SkipWithError("the two decoders disagree");
    return;
  }
  for (auto _ : st) {
    benchmark::DoNotOptimize(ours ? decodeOurs(*in, out) : decodeSndfile(*in, out));
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * in->frames));
}

// ---- mixing -------------------------------------------------------------------------------------

constexpr int kVoices = 32;
// 1024 frames of 16-bit stereo are 4096 bytes per render.
constexpr uint32_t kFrames = 1024;  // one device period
constexpr int kVolume = -600;       // about half: 16-bit sums that mostly stay inside the range

// Each voice holds 2 * SND_OUT_RATE samples, that is SND_OUT_RATE stereo frames. Each raw sample
// in -32768..32767 is divided by 8 to give -4096..4095. The fixed seed gives both mixers identical
// input.
std::vector<std::vector<int16_t>> voiceSamples() {
  std::vector<std::vector<int16_t>> v(kVoices, std::vector<int16_t>(2 * SND_OUT_RATE));
  uint32_t x = 99;
  for (auto& s : v)
    for (auto& a : s) {
      x = x * 1664525u + 1013904223u;
      a = static_cast<int16_t>(static_cast<int32_t>(x >> 16) - 32768) / 8;
    }
  return v;
}

void BM_mixOurs(benchmark::State& st) {
  const auto samples = voiceSamples();
  SndMixer mixer;
  const SndFormat f{SND_OUT_RATE, 16, 2};
  std::vector<std::shared_ptr<SndRing>> rings;
  for (const auto& s : samples) {
    // Each voice's ring holds its whole sample, at 2 bytes per value.
    auto r = mixer.create(f, static_cast<uint32_t>(s.size() * 2), false);
    {
      // The lock is scoped so it is released before volume and play are set.
      SndRing::Lock lock(*r);
      std::memcpy(lock.bytes(), s.data(), s.size() * 2);
    }
    r->setVolume(kVolume);
    r->play(true);
    rings.push_back(r);
  }
  std::vector<int16_t> out(2 * kFrames);
  for (auto _ : st) {
    mixer.render(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * kFrames));
}

void BM_mixSdl(benchmark::State& st) {
  const auto samples = voiceSamples();
  // The same gain as a volume of -600 (0.5012 of full) in SDL's 0..128 scale.
  const int volume = static_cast<int>(std::lround(128 * std::pow(10.0, kVolume / 2000.0)));
  std::vector<uint32_t> cursor(kVoices, 0);
  std::vector<int16_t> out(2 * kFrames);
  const Uint32 bytes = 4 * kFrames;
  for (auto _ : st) {
    // SDL_MixAudioFormat adds into its destination, so the output is zeroed each period as a fresh
    // mix would start.
    std::memset(out.data(), 0, bytes);
    for (int v = 0; v < kVoices; ++v) {
      // The voices' rings wrap as ours do; the period fits twice before the end of the ring.
      const int16_t* src = samples[v].data() + 2 * size_t{cursor[v]};
      SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(src),
                         AUDIO_S16SYS, bytes, volume);
      // The largest start is SND_OUT_RATE - kFrames - 1, so a period read from it ends inside the
      // voice's SND_OUT_RATE frames.
      cursor[v] = (cursor[v] + kFrames) % (SND_OUT_RATE - kFrames);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * kFrames));
}

// Prints as usual and also records items_per_second by benchmark name. Errored runs are left out,
// so their later lookups read 0.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> perSecond;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end() && !r.error_occurred) perSecond[r.benchmark_name()] = it->second;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (auto& in : adpcmInputs()) {
    benchmark::RegisterBenchmark((std::string("adpcm/ours/") + in.name).c_str(), BM_adpcm, &in, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("adpcm/libsndfile/") + in.name).c_str(), BM_adpcm, &in,
                                 false)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("mix32/ours", BM_mixOurs)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("mix32/SDL_MixAudioFormat", BM_mixSdl)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  RateReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);

  // Time is the inverse of rate, so the time ratio is the peer's rate over ours: ours at 2e6
  // items/s against a peer at 1e6 gives 0.5. A missing entry for ours gives 0.
  auto ratio = [&](const std::string& ours, const std::string& peer) {
    const double a = rep.perSecond[ours], b = rep.perSecond[peer];
    return a > 0 ? b / a : 0.0;  // time(ours) / time(peer)
  };
  // Each goal is printed in parentheses after its ratio.
  std::printf("\ntime ours / time peer (goal)\n");
  for (const auto& in : adpcmInputs())
    std::printf("  adpcm %-6s vs libsndfile      %.2f (1.0)\n", in.name,
                ratio(std::string("adpcm/ours/") + in.name, std::string("adpcm/libsndfile/") + in.name));
  std::printf("  mix 32 voices vs SDL_MixAudioFormat %.2f (1.5)\n",
              ratio("mix32/ours", "mix32/SDL_MixAudioFormat"));
  benchmark::Shutdown();
  return 0;
}
