// The helper of bench/compile.sh: writes the generated sources of the large media project, reads
// and decodes the sources a manifest names (the floor that no compile can go below), and runs a
// command with its time and peak memory.
//
//   compile_floor meshes DIR COUNT     COUNT terrain meshes DIR/m00000.x ... (text .x files)
//   compile_floor images DIR COUNT     COUNT 8-bit pictures DIR/i00000.bmp ... (48 x 32, a colour
//                                      table and a pattern)
//   compile_floor sprites DIR COUNT    COUNT 8-bit sprite pictures DIR/p00000.bmp ... (32 x 32,
//                                      a shape on colour 0, the see-through colour)
//   compile_floor sounds DIR COUNT     COUNT sounds DIR/s00000.wav ... (16-bit mono PCM, 0.2 s)
//   compile_floor floor MANIFEST       reads and decodes every source of the manifest; prints
//                                      "<seconds> <sources>"
//   compile_floor exec CMD [ARG...]    runs CMD; prints "<seconds> <processor seconds> <peak
//                                      resident KiB>" (processor: user and system time), fails
//                                      with CMD's failure
//
// Manifest lines: "x <path>" a text mesh, scanned with the media-build lexer as the compiler
// reads it; "b <path>" a BMP picture, decoded into an 8-bit Dib as the compiler decodes it; "w
// <path>" a WAV file, read and parsed as the compiler reads a sound it stores parsed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/lex/lex.h"
#include "lib/mem/mem.h"
#include "media/img/img.h"
#include "media/wav/wav.h"
#include "platform/bytes.h"
#include "respak/rp_program.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: compile_floor meshes|images|sprites|sounds DIR COUNT | floor MANIFEST | "
               "exec CMD [ARG...]\n");
  return 2;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A terrain piece: a 10 x 10 grid of quads over 2 x 2 units with heights of a random walk,
// written as an exporter writes a mesh (a frame around it, templates, normals and texture
// coordinates), so that the compile reads every kind of block it meets in practice.
std::string meshText(std::mt19937& rng) {
  constexpr int N = 10;
  std::uniform_int_distribution<int> step(-3, 3);
  std::ostringstream o;
  o.setf(std::ios::fixed);
  o.precision(6);
  o << "xof 0303txt 0032\n\ntemplate Vector {\n  <3d82ab5e-62da-11cf-ab39-0020af71e433>\n"
       "  FLOAT x;\n  FLOAT y;\n  FLOAT z;\n}\n\nFrame piece {\n  FrameTransformMatrix {\n"
       "    1.000000, 0.000000, 0.000000, 0.000000,\n    0.000000, 1.000000, 0.000000, 0.000000,\n"
       "    0.000000, 0.000000, 1.000000, 0.000000,\n    0.000000, 0.000000, 0.000000, 1.000000;;\n"
       "  }\n  Mesh piece_mesh {\n    "
    << (N + 1) * (N + 1) << ";\n";
  int h = 0;
  for (int y = 0; y <= N; ++y)
    for (int x = 0; x <= N; ++x) {
      h = std::max(-40, std::min(40, h + step(rng)));
      const double z = h / 32.0;
      o << "    " << x * 0.2 << ";" << y * 0.2 << ";" << (z < 0 ? "-" : "") << std::abs(z)
        << (y == N && x == N ? ";;\n" : ";,\n");
    }
  o << "    " << 2 * N * N << ";\n";
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      const int a = y * (N + 1) + x, b = a + 1, c = a + N + 1, d = c + 1;
      const bool last = y == N - 1 && x == N - 1;
      o << "    3;" << a << "," << b << "," << d << ";,\n    3;" << a << "," << d << "," << c
        << (last ? ";;\n" : ";,\n");
    }
  o << "    MeshNormals {\n      1;\n      0.000000;0.000000;1.000000;;\n      1;\n      3;0,0,0;;\n"
       "    }\n    MeshTextureCoords {\n      "
    << (N + 1) * (N + 1) << ";\n";
  for (int y = 0; y <= N; ++y)
    for (int x = 0; x <= N; ++x)
      o << "      " << x / double(N) << ";" << y / double(N) << (y == N && x == N ? ";;\n" : ";,\n");
  o << "    }\n  }\n}\n";
  return o.str();
}

int meshes(const char* dir, long count) {
  std::mt19937 rng(15);
  for (long i = 0; i < count; ++i) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s/m%05ld.x", dir, i);
    std::ofstream out(path, std::ios::binary);
    out << meshText(rng);
    if (!out) {
      std::fprintf(stderr, "compile_floor: cannot write %s\n", path);
      return 1;
    }
  }
  return 0;
}

bool writeAll(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out) return true;
  std::fprintf(stderr, "compile_floor: cannot write %s\n", path.c_str());
  return false;
}

std::string numbered(const char* dir, char letter, long i, const char* ext) {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%c%05ld.%s", dir, letter, i, ext);
  return path;
}

// An 8-bit BMP file of w x h pixels (w a multiple of 4), rows bottom-up, with a grey-and-colour
// table of 256 entries.
std::vector<unsigned char> bmpFile(int w, int h, const std::vector<unsigned char>& pixels) {
  const uint32_t bits = 14 + 40 + 1024;
  std::vector<unsigned char> f(bits + static_cast<size_t>(w) * h);
  f[0] = 'B';
  f[1] = 'M';
  kv::putU32(&f[2], static_cast<uint32_t>(f.size()));
  kv::putU32(&f[10], bits);
  kv::putU32(&f[14], 40);
  kv::putI32(&f[18], w);
  kv::putI32(&f[22], h);
  kv::putU16(&f[26], 1);
  kv::putU16(&f[28], 8);
  kv::putU32(&f[34], static_cast<uint32_t>(w) * h);
  kv::putU32(&f[46], 256);
  for (int c = 0; c < 256; ++c) {
    f[54 + 4 * c] = static_cast<unsigned char>(c);
    f[55 + 4 * c] = static_cast<unsigned char>(c * 7);
    f[56 + 4 * c] = static_cast<unsigned char>(255 - c);
  }
  for (int y = 0; y < h; ++y)
    std::memcpy(&f[bits + static_cast<size_t>(h - 1 - y) * w], &pixels[static_cast<size_t>(y) * w],
                static_cast<size_t>(w));
  return f;
}

// Pictures: soft bands of colour with noise, as a tile or an icon is drawn. Sprites: a filled
// ellipse of varying size and colours on the see-through colour 0, so that rows hold runs.
int pictures(const char* dir, long count, bool sprite) {
  std::mt19937 rng(sprite ? 16 : 17);
  const int w = sprite ? 32 : 48, h = 32;
  std::vector<unsigned char> px(static_cast<size_t>(w) * h);
  for (long i = 0; i < count; ++i) {
    const int base = static_cast<int>(rng() % 200) + 1;
    const int rx = 6 + static_cast<int>(rng() % 10), ry = 6 + static_cast<int>(rng() % 10);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        unsigned char v = static_cast<unsigned char>(base + (x + y) / 8 + (rng() % 4 == 0 ? 1 : 0));
        if (sprite) {
          const double dx = (x - 15.5) / rx, dy = (y - 15.5) / ry;
          if (dx * dx + dy * dy > 1.0) v = 0;
        }
        px[static_cast<size_t>(y) * w + x] = v;
      }
    if (!writeAll(numbered(dir, sprite ? 'p' : 'i', i, "bmp"), bmpFile(w, h, px))) return 1;
  }
  return 0;
}

// 16-bit mono PCM at 11,025 Hz, 0.2 s of a tone with a random pitch.
int sounds(const char* dir, long count) {
  std::mt19937 rng(18);
  constexpr uint32_t n = 2205, data = 2 * n;
  std::vector<unsigned char> f(44 + data);
  std::memcpy(&f[0], "RIFF", 4);
  kv::putU32(&f[4], 36 + data);
  std::memcpy(&f[8], "WAVEfmt ", 8);
  kv::putU32(&f[16], 16);
  kv::putU16(&f[20], 1);
  kv::putU16(&f[22], 1);
  kv::putU32(&f[24], 11025);
  kv::putU32(&f[28], 22050);
  kv::putU16(&f[32], 2);
  kv::putU16(&f[34], 16);
  std::memcpy(&f[36], "data", 4);
  kv::putU32(&f[40], data);
  for (long i = 0; i < count; ++i) {
    const double step = 0.05 + (rng() % 100) / 1000.0;
    for (uint32_t k = 0; k < n; ++k)
      kv::putU16(&f[44 + 2 * k], static_cast<uint16_t>(static_cast<int16_t>(
                                     8000.0 * std::sin(step * k) * (1.0 - double(k) / n))));
    if (!writeAll(numbered(dir, 's', i, "wav"), f)) return 1;
  }
  return 0;
}

// A BMP picture decoded as the compile decodes a source picture for an 8-bit record.
bool decodeBmp(const std::string& path, uint64_t& pixels) {
  Dib* dib = nullptr;
  excRun([&] { dib = imgGetDib(path.c_str(), 0, 0, 0, 0, IMG_NO_STRETCH, 8, nullptr, 0); });
  if (dib == nullptr) return false;
  pixels += static_cast<uint64_t>(dibWidth(dib)) * static_cast<uint64_t>(std::abs(dibHeight(dib)));
  memFreeNull(dib);
  return true;
}

// A WAV file read and parsed as the compile reads a sound it stores parsed.
bool decodeWav(const std::string& path, uint64_t& bytes) {
  void* pcm = nullptr;
  size_t size = 0;
  excRun([&] { pcm = GetPcmFromWavFile(path.c_str(), &size); });
  if (pcm == nullptr) return false;
  bytes += size;
  memFreeNull(pcm);
  return true;
}

// Every token of a text mesh, through one lexer set up as the compile sets up its own.
bool scanMesh(Lexer& lex, const std::string& path, uint64_t& tokens) {
  if (excRun([&] { lex.Push(path.c_str(), lexFileSource()); }) != 0) return false;
  lex.SetOption(LEX_OPT_EOL, 1);
  lex.SetOption(LEX_OPT_KEEP_CASE, 1);
  bool ok = false;
  for (;;) {
    const int t = lex.Scan();
    if (t < 0) break;
    if (t == lexCodesMedia.endOfInput) {
      ok = true;
      break;
    }
    ++tokens;
  }
  excRun([&] { lex.Pop(); });
  return ok;
}

int floor(const char* manifest) {
  std::ifstream in(manifest);
  if (!in) return usage();
  std::vector<std::pair<std::string, std::string>> sources;
  for (std::string kind, path; in >> kind >> path;) sources.emplace_back(kind, path);
  const auto t0 = std::chrono::steady_clock::now();
  uint64_t tokens = 0, decoded = 0;
  Lexer lex(lexCodesMedia);
  lex.SetCase(1);
  lex.SetTable(rpLexTable());
  for (const auto& [kind, path] : sources) {
    bool ok = false;
    if (kind == "x") ok = scanMesh(lex, path, tokens);
    if (kind == "b") ok = decodeBmp(path, decoded);
    if (kind == "w") ok = decodeWav(path, decoded);
    if (!ok) {
      std::fprintf(stderr, "compile_floor: cannot decode %s %s\n", kind.c_str(), path.c_str());
      return 1;
    }
  }
  std::printf("%.6f %zu\n", seconds(t0), sources.size());
  return 0;
}

int exec(char** argv) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    // Only this program's figures go to the standard output.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  struct rusage use {};
  if (wait4(pid, &status, 0, &use) != pid) return 1;
  const double t = seconds(t0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "compile_floor: %s failed\n", argv[0]);
    return 1;
  }
  const double cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                     static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  std::printf("%.6f %.6f %ld\n", t, cpu, use.ru_maxrss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "meshes") == 0) return meshes(argv[2], std::atol(argv[3]));
  if (argc >= 4 && std::strcmp(argv[1], "images") == 0)
    return pictures(argv[2], std::atol(argv[3]), false);
  if (argc >= 4 && std::strcmp(argv[1], "sprites") == 0)
    return pictures(argv[2], std::atol(argv[3]), true);
  if (argc >= 4 && std::strcmp(argv[1], "sounds") == 0) return sounds(argv[2], std::atol(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "floor") == 0) return floor(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "exec") == 0) return exec(argv + 2);
  return usage();
}
