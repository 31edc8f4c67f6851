// The script lexer's speed on a generated 10 MB AI script, beside the C preprocessor
// (`cpp -P -undef -nostdinc`, a whole process) on the same bytes, and beside the floor of reading
// the lines alone. Every side is timed by the processor time it used (user + system; for cpp
// that of the child), so that the ratio does not move with the load on the machine.
//
// The script is generated once into the build folder (bench-data/lex_10mb.ai).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "lib/fio/fio.h"
#include "lib/lex/lex.h"
#include "platform/strtable.h"

extern char** environ;

namespace {

constexpr size_t kScriptBytes = 10u << 20;

std::string scriptPath() { return kv::programDir() + "../bench-data/lex_10mb.ai"; }

// Statements in the shape of real AI scripts: calls, assignments, conditions, strings, numbers
// of every base and both comment forms. Nothing the C preprocessor would treat as a directive.
void generateScript(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) >= kScriptBytes) return;
  std::string folder = path.substr(0, path.rfind('/'));
  ::mkdir(folder.c_str(), 0755);
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* calls[] = {"OpenFleet", "PutString", "GetVar", "ActSetVar", "GetPlObjT", "SetZone"};
  std::string out;
  out.reserve(kScriptBytes + 256);
  char line[256];
  while (out.size() < kScriptBytes) {
    switch (pick(6)) {
      case 0:
        std::snprintf(line, sizeof line, "%s(fleet_%d, 0x%X, %d, %d.%02d);  // order %d\n",
                      calls[pick(6)], pick(1000), pick(65536), pick(100000), pick(100), pick(100),
                      pick(50));
        break;
      case 1:
        std::snprintf(line, sizeof line, "var_%d := value_%d + %d * (limit_%d - %d) / 2;\n",
                      pick(500), pick(500), pick(1000), pick(40), pick(9));
        break;
      case 2:
        std::snprintf(line, sizeof line,
                      "if (GetVar(%d) >= %d && flag_%d != 0 || mode_%d == 0b101) {\n", pick(256),
                      pick(5000), pick(30), pick(8));
        break;
      case 3:
        std::snprintf(line, sizeof line, "  PutString(\"message %d for player %d\\n\");\n}\n",
                      pick(10000), pick(8));
        break;
      case 4:
        std::snprintf(line, sizeof line, "/* block %d: the fleet gathers here */ x_%d += 1.5e%d;\n",
                      pick(1000), pick(100), pick(9));
        break;
      default:
        std::snprintf(line, sizeof line, "while (count_%d < %d) { count_%d += 1; }\n", pick(20),
                      pick(300), pick(20));
        break;
    }
    out += line;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

// A keyword table of the AI table's size: the words used above among filler words.
struct Keywords {
  std::vector<std::string> texts;
  std::vector<LexWord> words;
  Keywords() {
    const char* real[] = {"if", "while", "else", "for", "OpenFleet", "PutString", "GetVar",
                          "ActSetVar", "GetPlObjT", "SetZone", "include", "macro"};
    for (const char* r : real) texts.emplace_back(r);
    for (int i = 0; texts.size() < 292; ++i) texts.push_back("Keyword" + std::to_string(i));
    for (size_t i = 0; i < texts.size(); ++i)
      words.push_back({texts[i].c_str(), static_cast<int32_t>(i == 10 ? 36 : i == 11 ? 42 : 1000 + i)});
  }
};

struct Timing {
  double seconds = 0;
  size_t iterations = 0;
  double perRun() const { return iterations ? seconds / static_cast<double>(iterations) : 0; }
};
Timing g_lex, g_cpp, g_lines;
uint64_t g_tokens = 0;

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Times each run by this process's processor time, or by what `body` returns when it measured a
// child (a value >= 0).
template <class F>
void timed(benchmark::State& state, Timing& t, F&& body) {
  for (auto _ : state) {
    double t0 = cpuSeconds();
    double child = body();
    double s = child >= 0 ? child : cpuSeconds() - t0;
    state.SetIterationTime(s);
    t.seconds += s;
    ++t.iterations;
  }
}

void BM_LexScan(benchmark::State& state) {
  std::string path = scriptPath();
  generateScript(path);
  static Keywords kw;
  LexTable table{static_cast<uint32_t>(kw.words.size()), 0, 0, lexAiClasses(), kw.words.data(),
                 nullptr, nullptr, lexAiOps1, lexAiOps2, nullptr};
  Lexer lx;
  lx.SetTable(&table);
  lx.SetCase(1);
  uint64_t tokens = 0;
  timed(state, g_lex, [&] {
    if (lx.Push(path.c_str(), lexFileSource()) != 0) {
      state.SkipWithError("cannot open the script");
      return -1.0;
    }
    lx.SetOption(LEX_OPT_KEEP_CASE, 1);
    for (int c; (c = lx.Scan()) != lexCodesAi.endOfInput;) {
      if (c < 0) {
        state.SkipWithError("lexer error");
        break;
      }
      ++tokens;
    }
    lx.Pop();
    return -1.0;
  });
  g_tokens = tokens / (state.iterations() ? state.iterations() : 1);
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kScriptBytes));
}

void BM_ReadLines(benchmark::State& state) {
  std::string path = scriptPath();
  generateScript(path);
  std::string line;
  timed(state, g_lines, [&] {
    FILE* f = std::fopen(path.c_str(), "r");
    size_t bytes = 0;
    while (fReadLine(f, line) >= 0) bytes += line.size();
    fClose(f);
    benchmark::DoNotOptimize(bytes);
    return -1.0;
  });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kScriptBytes));
}

void BM_Cpp(benchmark::State& state) {
  std::string path = scriptPath();
  generateScript(path);
  std::vector<std::string> args = {"cpp", "-P", "-undef", "-nostdinc", path, "-o", "/dev/null"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  timed(state, g_cpp, [&] {
    pid_t pid;
    if (posix_spawnp(&pid, "cpp", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cpp is not installed");
      return 0.0;
    }
    int status = 0;
    rusage ru{};
    // The child's own user and system time (cpp runs its compiler proper as a grandchild, whose
    // times reach the child when it is waited for).
    ::wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("cpp failed");
    auto sec = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec * 1e-6; };
    return sec(ru.ru_utime) + sec(ru.ru_stime);
  });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kScriptBytes));
}

BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LexScan)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Cpp)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_lex.iterations && g_cpp.iterations) {
    std::printf("\n10 MB script, %llu tokens, processor time: lexer %.1f ms (%.1f M tokens/s), "
                "cpp -P %.1f ms, line reading alone %.1f ms\n",
                static_cast<unsigned long long>(g_tokens), g_lex.perRun() * 1e3,
                static_cast<double>(g_tokens) / g_lex.perRun() / 1e6, g_cpp.perRun() * 1e3,
                g_lines.perRun() * 1e3);
    std::printf("cpp / lexer time ratio: %.2f (above 1: the lexer is faster)\n",
                g_cpp.perRun() / g_lex.perRun());
  }
  return 0;
}
