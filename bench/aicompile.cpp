// The AI compiler's whole-compile speed on a generated script set: a main script that includes
// one file per strategy (each with two tactics of two fleets, orders and an event list with
// conditions, loops, assignments and actions) and a file of shared names.
//
// Rows:
//   Compile/N          in-process compile into a media database, N strategies (N, 4N and 16N:
//                      the time per strategy stays flat when the compile is linear)
//   CompileNoDb/N      the same compile with the records kept in memory (no database work)
//   KvAiMake           the kvaimake program as a whole process on the 16N set
//   Cpp                `cpp -P -undef -nostdinc` as a whole process on the same bytes, every file
//                      of the set joined into one (cpp does not follow the AI include lines)
// The summary prints lines per second and the cpp / kvaimake time ratio per byte.
//
// The scripts are generated once into the build folder (bench-data/aicompile/).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ai/ai_out.h"
#include "ai/ai_script.h"
#include "platform/strtable.h"

extern char** environ;

namespace {

constexpr int kBase = 100;  // N strategies

struct Set {
  std::string main;    // the main script
  std::string joined;  // every file joined, for cpp
  size_t bytes = 0, lines = 0;
};

std::string folder(int n) {
  return kv::programDir() + "../bench-data/aicompile/n" + std::to_string(n);
}

std::string strategy(int i) {
  char b[4096];
  std::string s;
  std::snprintf(b, sizeof b,
                "// Strategy %d: two tactics of two fleets, and the events that steer them.\n"
                "OpenStrateg(\"Strategy %d\", \"S%d\", KEY_ATTACK, SIDE_ANY)\n"
                "  MainEnemy(1, %d)\n  OffensiveStroke(1, 10, 20, 30, %d * SECONDS)\n",
                i, i, i % 1000, i % 7, i % 50);
  s += b;
  for (int t = 1; t <= 2; ++t) {
    std::snprintf(b, sizeof b, "  OpenTactic(\"Tactic %d.%d\", %d, %d)\n", i, t, t, 8 + t);
    s += b;
    for (int f = 1; f <= 2; ++f) {
      std::snprintf(b, sizeof b,
                    "    OpenFleet(\"Fleet %d.%d.%d\", KIND_LIGHT, %d, 12)\n"
                    "      PutInStaff(UNIT_SCOUT, 2, 6, 25)\n"
                    "      PutInStaff(UNIT_CRUISER, 1, 3, 30, -1, -1, -1, -1, \"Lead\")\n"
                    "      Raid(ORDER_ON, NO_LIMIT, 3, 1, 2, %d)\n"
                    "      SetPatrolPoint(%d, %d, 0, 4, 2, 1)\n"
                    "      SetZone(%d, %d, 0, 9, 9, 3)\n"
                    "      HomePosition(ORDER_ON, 30, 30, 0, 0, 5)\n"
                    "    CloseFleet()\n",
                    i, t, f, f + 2, i % 9, i % 64, f * 10, t * 5, f * 7);
      s += b;
    }
    s += "  CloseTactic()\n";
  }
  std::snprintf(b, sizeof b,
                "  OpenEvents(\"Events %d\")\n"
                "    EventInit(1) {\n      _RT1 := 0;\n      ActOnTimer(1, 60 * SECONDS, 1);\n    }\n"
                "    Event(GetTime() > %d * SECONDS && _RT1 < 3, 1) {\n"
                "      _RT1 += 1;\n"
                "      if (_RT1 == 3) {\n        ActStringMess(0, 1, \"Strike %d\");\n"
                "      } else {\n        ActExecTactic(1, 0, \"Tactic %d.1\");\n      }\n    }\n"
                "    EventPlObjKilled(GetPlObjT(1, 2, 3) > 4, %d) {\n"
                "      while (_RT2 < 5) {\n        _RT2 += 1;\n      }\n"
                "      ActSetVar(1, 2, 3, _PI0 + %d);\n    }\n"
                "  CloseEvents()\nCloseStrateg()\n",
                i, 60 + i % 100, i, i, i % 32, i);
  s += b;
  return s;
}

const char* kDefs =
    "// Names the strategies share.\n"
    "KEY_ATTACK = 1;\nSIDE_ANY = 3;\nSECONDS = 25;\nKIND_LIGHT = 1;\nUNIT_SCOUT = 11;\n"
    "UNIT_CRUISER = 12;\nORDER_ON = 1;\nNO_LIMIT = 0x3FFFFFFF;\n";

void write(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

size_t lineCount(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// Generates (once) the set of n strategies.
const Set& scriptSet(int n) {
  static std::map<int, Set> sets;
  auto it = sets.find(n);
  if (it != sets.end()) return it->second;
  Set& set = sets[n];
  std::string dir = folder(n);
  std::filesystem::create_directories(dir);
  std::string main = "// The strategies of the benchmark campaign.\ninclude [_curr_path]defs.dfn\n"
                     "create(_curr_path + \"bench\")\npack(1)\nname(\"STG\", 1, 4)\n";
  std::string joined = kDefs;
  for (int i = 1; i <= n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "stg_%04d.stg", i);
    std::string body = strategy(i);
    write(dir + "/" + name, body);
    main += "include [_curr_path]" + std::string(name) + "\n";
    joined += body;
  }
  main += "close()\n";
  joined = main + joined;
  write(dir + "/defs.dfn", kDefs);
  write(dir + "/main.arb", main);
  write(dir + "/joined.txt", joined);
  set.main = dir + "/main.arb";
  set.joined = dir + "/joined.txt";
  set.bytes = joined.size();
  set.lines = lineCount(joined);
  return set;
}

struct Timing {
  double seconds = 0;
  double cpu = 0;  // user + system time of the processes started
  size_t iterations = 0;
  double perRun() const { return iterations ? seconds / static_cast<double>(iterations) : 0; }
  double cpuPerRun() const { return iterations ? cpu / static_cast<double>(iterations) : 0; }
};
std::map<std::string, Timing> g_times;

// The processor time of this process so far.
double processCpu() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Elapsed and processor time of each run (the machine may be shared: processor time is the
// steadier figure).
template <class F>
void timed(benchmark::State& state, const std::string& key, F&& body) {
  Timing& t = g_times[key];
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = processCpu();
    body();
    t.cpu += processCpu() - c0;
    t.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++t.iterations;
  }
}

void compileRows(benchmark::State& state, bool database) {
  static bool strings = [] {
    std::string err;
    return kv::loadStringTable(&err);
  }();
  (void)strings;
  int n = static_cast<int>(state.range(0));
  const Set& set = scriptSet(n);
  AiCompileOptions o;
  timed(state, (database ? "db" : "mem") + std::to_string(n), [&] {
    AiMemStore mem;
    AiCompileSetup setup;
    if (!database) setup.store = &mem;
    AiCompileError e;
    AiCompileResult r = AiScriptCompile(set.main.c_str(), &o, &e, setup);
    if (r.kind != AI_RESULT_END) state.SkipWithError("the script did not compile");
  });
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(set.lines),
                                                 benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cpu_us/strategy"] =
      benchmark::Counter(1e6 * g_times[(database ? "db" : "mem") + std::to_string(n)].cpuPerRun() / n);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.bytes));
}

void BM_Compile(benchmark::State& state) { compileRows(state, true); }
void BM_CompileNoDb(benchmark::State& state) { compileRows(state, false); }

// A whole process, timed from its start to its end.
void spawnRows(benchmark::State& state, const std::string& key, std::vector<std::string> args,
               const std::string& cwd) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string old = std::filesystem::current_path().string();
  std::filesystem::current_path(cwd);
  Timing& t = g_times[key];
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 &&
        posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start the program");
      break;
    }
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    t.cpu += static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
             1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
    t.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++t.iterations;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the program failed");
  }
  std::filesystem::current_path(old);
}

void BM_KvAiMake(benchmark::State& state) {
  const Set& set = scriptSet(16 * kBase);
  ::setenv("KV_STRING", (kv::programDir() + "kv_string.txt").c_str(), 0);
  spawnRows(state, "kvaimake", {kv::programDir() + "kvaimake", set.main}, folder(16 * kBase));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.bytes));
}

void BM_Cpp(benchmark::State& state) {
  const Set& set = scriptSet(16 * kBase);
  spawnRows(state, "cpp", {"cpp", "-P", "-undef", "-nostdinc", set.joined, "-o", "/dev/null"},
            folder(16 * kBase));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set.bytes));
}

BENCHMARK(BM_Compile)->Arg(kBase)->Arg(4 * kBase)->Arg(16 * kBase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompileNoDb)->Arg(kBase)->Arg(4 * kBase)->Arg(16 * kBase)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KvAiMake)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cpp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  for (int n : {kBase, 4 * kBase, 16 * kBase}) {
    const Timing& db = g_times["db" + std::to_string(n)];
    const Timing& mem = g_times["mem" + std::to_string(n)];
    if (!db.iterations || !mem.iterations) continue;
    const Set& set = scriptSet(n);
    std::printf("%5d strategies, %6zu lines: into a database %7.0f lines/s (%5.0f us per strategy, "
                "%5.0f us of processor time); into memory %7.0f lines/s (%5.0f us, %5.0f us)\n",
                n, set.lines, static_cast<double>(set.lines) / db.perRun(), 1e6 * db.perRun() / n,
                1e6 * db.cpuPerRun() / n, static_cast<double>(set.lines) / mem.perRun(),
                1e6 * mem.perRun() / n, 1e6 * mem.cpuPerRun() / n);
  }
  const Timing& ours = g_times["kvaimake"];
  const Timing& cpp = g_times["cpp"];
  if (ours.iterations && cpp.iterations) {
    const Set& set = scriptSet(16 * kBase);
    std::printf("kvaimake %.1f ms (%.1f ms of processor time), cpp -P %.1f ms (%.1f ms) on the same "
                "%zu bytes\nkvaimake / cpp time ratio: %.2f elapsed, %.2f processor time (goal: at "
                "most 3)\n",
                ours.perRun() * 1e3, ours.cpuPerRun() * 1e3, cpp.perRun() * 1e3,
                cpp.cpuPerRun() * 1e3, set.bytes, ours.perRun() / cpp.perRun(),
                ours.cpuPerRun() / cpp.cpuPerRun());
  }
  return 0;
}
