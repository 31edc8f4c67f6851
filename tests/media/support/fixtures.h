// Fixtures made by the real encoders (tests/media/fixtures/make_fixtures.sh, run once per build
// into <build>/fixtures/media) and what the reference decoders made of them, with a plain PNM
// reader and the pixels of a Dib as RGB for comparing the two.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/dib/dib.h"
#include "platform/bytes.h"
#include "tests/support/testutil.h"

namespace kvtest {

inline std::string mediaFixture(const std::string& name) {
  return std::string(KV_BIN_DIR) + "/../fixtures/media/" + name;
}

// A picture as RGB triples, top row first.
struct Rgb {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  const uint8_t* at(int x, int y) const { return &px[3 * (static_cast<size_t>(y) * w + x)]; }
};

// A binary PGM or PPM with maxval 255 (what the reference decoders write for 8-bit data).
inline Rgb readPnm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no reference picture " + path);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  auto word = [&](auto& v) {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string skip;
      std::getline(in, skip);
      in >> std::ws;
    }
    in >> v;
  };
  word(magic);
  word(w);
  word(h);
  word(maxval);
  in.get();
  if ((magic != "P5" && magic != "P6") || maxval != 255)
    throw std::runtime_error("unexpected PNM " + path + ": " + magic);
  const int comps = magic == "P6" ? 3 : 1;
  std::vector<uint8_t> raw(static_cast<size_t>(w) * h * comps);
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  if (in.gcount() != static_cast<std::streamsize>(raw.size()))
    throw std::runtime_error("short PNM " + path);
  Rgb out{w, h, {}};
  if (comps == 3) {
    out.px = std::move(raw);
  } else {
    for (uint8_t g : raw) out.px.insert(out.px.end(), {g, g, g});
  }
  return out;
}

// The pixels of an 8-bit (through its colour table) or 24-bit Dib as RGB, top row first,
// addressed from the header alone.
inline Rgb dibToRgb(const Dib* d) {
  const unsigned char* b = dibBytes(d);
  const int w = kv::getI32(b + 4);
  const int32_t height = kv::getI32(b + 8);
  const int h = height < 0 ? -height : height;
  const int bits = kv::getU16(b + 14);
  const uint32_t used = kv::getU32(b + 32);
  const int64_t table = bits == 8 ? 4 * (used != 0 ? used : 256) : 4 * int64_t{used};
  const int64_t stride = (int64_t{w} * bits + 31) / 32 * 4;
  const unsigned char* bits0 = b + 40 + table;
  if (bits != 8 && bits != 24) throw std::logic_error("dibToRgb: depth");
  Rgb out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = bits0 + (height < 0 ? y : h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      uint8_t* o = &out.px[3 * (static_cast<size_t>(y) * w + x)];
      if (bits == 8) {
        const unsigned char* e = b + 40 + 4 * row[x];
        o[0] = e[2], o[1] = e[1], o[2] = e[0];
      } else {
        o[0] = row[3 * x + 2], o[1] = row[3 * x + 1], o[2] = row[3 * x];
      }
    }
  }
  return out;
}

// Empty when equal, else where the pictures first differ.
inline std::string rgbDifference(const Rgb& got, const Rgb& want) {
  if (got.w != want.w || got.h != want.h) {
    std::ostringstream s;
    s << "size " << got.w << "x" << got.h << ", expected " << want.w << "x" << want.h;
    return s.str();
  }
  for (int y = 0; y < got.h; ++y)
    for (int x = 0; x < got.w; ++x)
      for (int c = 0; c < 3; ++c)
        if (got.at(x, y)[c] != want.at(x, y)[c]) {
          std::ostringstream s;
          s << "pixel (" << x << "," << y << ") component " << c << ": "
            << int{got.at(x, y)[c]} << ", expected " << int{want.at(x, y)[c]};
          return s.str();
        }
  return "";
}

// The rectangle {x, y, w, h} of a picture (inside it).
inline Rgb rgbCut(const Rgb& p, int x, int y, int w, int h) {
  Rgb out{w, h, {}};
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out.px.insert(out.px.end(), p.at(x + i, y + j), p.at(x + i, y + j) + 3);
  return out;
}

}  // namespace kvtest
