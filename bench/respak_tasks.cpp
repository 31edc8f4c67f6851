// The media compiler on long task lists: a script of n timed commands compiled in a dry run, its
// times in statement order beside the same script with the times reversed, which the list must
// sort end to end before it is stored. A sort that stays fast keeps the two rows close.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/lex/lex.h"
#include "platform/strtable.h"
#include "respak/rp.h"
#include "respak/rp_program.h"

namespace {

std::string script(int n, bool reversed) {
  std::string s = "name(\"TASKS\")\ninittask(\"t\")\n";
  char line[64];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "Time(%d) ScrollTask(%d)\n", reversed ? n - i : i + 1, i);
    s += line;
  }
  return s + "puttask()\n";
}

void compileTasks(benchmark::State& st, bool reversed) {
  static const bool loaded = [] {
    std::string error;
    if (!kv::loadStringTable(&error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    return true;
  }();
  (void)loaded;
  const int n = static_cast<int>(st.range(0));
  const std::string text = script(n, reversed);  // the source refers to it
  LexMemFiles files{{{"tasks.rps", text}}};
  for (auto _ : st) {
    rpOptionsReset();
    rpWriteEnable(false);
    rpSetQuietReport(true);
    LexSource src = lexMemSource(&files);
    if (rpCompile("tasks.rps", &src) != 1) {
      st.SkipWithError(("the compile failed: " + std::to_string(rpReportGet().code)).c_str());
      break;
    }
  }
  st.SetItemsProcessed(st.iterations() * n);
}

void BM_task_list_in_order(benchmark::State& st) { compileTasks(st, false); }
void BM_task_list_reversed(benchmark::State& st) { compileTasks(st, true); }

BENCHMARK(BM_task_list_in_order)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_task_list_reversed)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
