// The depth-tested sprite blitter RleBlitZ on sprites of 32 to 256 pixels square, beside memcpy
// of the bytes it touches (the row tokens and the depth words it reads and the destination bytes
// it writes, copied as one block of that many bytes), in the same run. Long runs: every row one
// 63-pixel literal after another; short runs: 2 to 8 pixels, half transparent. The terrain is
// behind the whole sprite ("in front") or in front of every other 16-pixel stretch ("half
// hidden"). RleBlitZClip on the middle half of the columns and RleBlitZ67 are shown for
// comparison. The table at the end gives time / memcpy (best of 15 runs each).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/besttime.h"
#include "display/rledraw.h"
#include "media/dib/dib.h"
#include "media/rle/rle.h"
#include "scene3d/s3dblit.h"

namespace {

const int kSides[] = {32, 64, 128, 256};
enum Kind { LongRuns, ShortRuns, KindCount };
const char* const kKindNames[] = {"long runs", "2-8 px runs"};
enum Cover { InFront, HalfHidden, CoverCount };
const char* const kCoverNames[] = {"in front", "half hidden"};
enum Member { BlitZ, BlitZClip, BlitZ67, MemberCount };
const char* const kMemberNames[] = {"RleBlitZ", "RleBlitZClip (middle half)", "RleBlitZ67"};

struct Work {
  int side;
  Member member;
  RleSpritePtr sprite;
  const unsigned char* tokens = nullptr;
  size_t tokenBytes = 0;
  std::vector<uint8_t> dst;
  std::vector<uint16_t> depth;
  std::vector<uint8_t> from, copy;
  SceneDrawState st;

  Work(Kind kind, Cover cover, int s, Member m) : side(s), member(m) {
    std::mt19937 rng(static_cast<unsigned>(s * 7 + kind));
    DibPtr dib(dibCreate(side, -side, 8, 0, 1));
    for (int y = 0; y < side; ++y) {
      auto* row = static_cast<uint8_t*>(dibPixelPtr(dib.get(), nullptr, 0, y));
      bool clear = false;
      for (int x = 0; x < side;) {
        const int len = kind == LongRuns ? side : 2 + static_cast<int>(rng() % 7);
        for (int k = 0; k < len && x < side; ++k, ++x)
          row[x] = clear ? 0 : static_cast<uint8_t>(1 + rng() % 255);
        if (kind == ShortRuns) clear = !clear;
      }
    }
    RleSprite* sp = nullptr;
    if (rlePack(&sp, dib.get(), nullptr, 0) != 0) std::abort();
    sprite.reset(sp);
    tokens = rleRows(sprite.get());
    tokenBytes = rleSize(sprite.get()) - static_cast<size_t>(tokens - rleBytes(sprite.get()));
    dst.assign(static_cast<size_t>(side) * side, 0);
    depth.assign(static_cast<size_t>(side) * side, 30000);
    if (cover == HalfHidden)
      for (size_t i = 0; i < depth.size(); ++i)
        if ((i / 16) % 2) depth[i] = 100;
    const size_t touched = tokenBytes + depth.size() * 2 + dst.size();
    from.assign(touched, 1);
    copy.assign(touched, 0);
  }
  void draw() {
    st.hidden = 0;
    switch (member) {
      case BlitZ:
        RleBlitZ(st, dst.data(), side, depth.data(), 2 * side, 500, tokens, side, side);
        break;
      case BlitZClip:
        RleBlitZClip(st, dst.data(), side, depth.data(), 2 * side, 500, tokens, side, side / 4,
                     side / 2, side);
        break;
      case BlitZ67:
        RleBlitZ67(st, dst.data(), side, depth.data(), 2 * side, 500, tokens, side, 0, side, side,
                   0, 0);
        break;
      default:
        break;
    }
  }
  void memcpyFloor() { std::memcpy(copy.data(), from.data(), copy.size()); }
};

int repsFor(int side) { return std::max(1, (1 << 20) / (side * side)); }

void BM_blit(benchmark::State& st) {
  const auto kind = static_cast<Kind>(st.range(0));
  const auto cover = static_cast<Cover>(st.range(1));
  const int side = static_cast<int>(st.range(2));
  const auto member = static_cast<Member>(st.range(3));
  const bool floor = st.range(4) != 0;
  Work w(kind, cover, side, member);
  st.SetLabel(std::string(kMemberNames[member]) + ", " + kKindNames[kind] + ", " +
              kCoverNames[cover] + " " + std::to_string(side) +
              (floor ? " [memcpy of the touched bytes]" : ""));
  for (auto _ : st) {
    if (floor)
      w.memcpyFloor();
    else
      w.draw();
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(w.copy.size()));
}

// Time / memcpy of the touched bytes, both in this call.
double ratio(int kind, int cover, int side, int member) {
  Work w(static_cast<Kind>(kind), static_cast<Cover>(cover), side, static_cast<Member>(member));
  const int reps = repsFor(side);
  auto timed = [&](auto&& fn) {
    return benchtime::bestOf(15, [&] {
      for (int r = 0; r < reps; ++r) {
        fn();
        benchmark::ClobberMemory();
      }
    });
  };
  const double ours = timed([&] { w.draw(); });
  const double floor = timed([&] { w.memcpyFloor(); });
  return ours / floor;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int k = 0; k < KindCount; ++k)
    for (int side : kSides)
      for (int floor = 0; floor < 2; ++floor)
        benchmark::RegisterBenchmark("BM_blit", BM_blit)->Args({k, 0, side, 0, floor});
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\ntime / memcpy of the touched bytes (goal for RleBlitZ on long runs: within 2):\n");
  std::printf("  %-50s", "");
  for (int side : kSides) std::printf("  %6d", side);
  std::printf("\n");
  for (int m = 0; m < MemberCount; ++m)
    for (int k = 0; k < KindCount; ++k)
      for (int c = 0; c < CoverCount; ++c) {
        std::printf("  %-50s", (std::string(kMemberNames[m]) + ", " + kKindNames[k] + ", " +
                                kCoverNames[c]).c_str());
        for (int side : kSides) std::printf("  %6.2f", ratio(k, c, side, m));
        std::printf("\n");
      }
  benchmark::Shutdown();
  return 0;
}
