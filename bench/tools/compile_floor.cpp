// The helper of bench/compile.sh: writes the generated sources of the large media project, reads
// and decodes the sources a manifest names (the floor that no compile can go below), and runs a
// command with its time and peak memory.
//
//   compile_floor meshes DIR COUNT     COUNT terrain meshes DIR/m00000.x ... (text .x files)
//   compile_floor floor MANIFEST       reads and decodes every source of the manifest; prints
//                                      "<seconds> <sources>"
//   compile_floor exec CMD [ARG...]    runs CMD; prints "<seconds> <processor seconds> <peak
//                                      resident KiB>" (processor: user and system time), fails
//                                      with CMD's failure
//
// Manifest lines: "x <path>" a text mesh, scanned with the media-build lexer as the compiler
// reads it.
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
#include "respak/rp_program.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: compile_floor meshes DIR COUNT | floor MANIFEST | exec CMD [ARG...]\n");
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
  uint64_t tokens = 0;
  Lexer lex(lexCodesMedia);
  lex.SetCase(1);
  lex.SetTable(rpLexTable());
  for (const auto& [kind, path] : sources) {
    bool ok = false;
    if (kind == "x") ok = scanMesh(lex, path, tokens);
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
  if (argc == 3 && std::strcmp(argv[1], "floor") == 0) return floor(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "exec") == 0) return exec(argv + 2);
  return usage();
}
