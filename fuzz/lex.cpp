// Scans arbitrary script text with an include file: the scan must end, and every token must
// move on from the one before.
//
// Input: one byte of settings, then the main text; a line "===" starts the text of the include
// file, which is found as "inc", as "lib/inc" (through the lookup of "[inc]") and as
// "lib/sub/inc".
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

#include "fuzz/support/script_input.h"
#include "lib/lex/lex.h"

namespace {

const LexWord kAiWords[] = {{"include", 36}, {"macro", 42}, {"while", 66}, {"if", 35}, {"#if", 950}};
const LexWord kMediaWords[] = {{"include", 49}, {"macro", 69}, {"putimage", 200}};

constexpr int kMaxOpens = 8;
constexpr size_t kGrowth = 4096;

struct Context {
  LexMemFiles files;
  int opens = 0;
};

void* countedOpen(const char* path, void* user) {
  auto* ctx = static_cast<Context*>(user);
  // Includes that fan out (a file including itself twice) grow exponentially; the harness
  // bounds the work, the lexer bounds the depth.
  if (++ctx->opens > kMaxOpens) return nullptr;
  return lexMemSource(&ctx->files).open(path, &ctx->files);
}

size_t countLines(std::string_view s) {
  size_t n = 1;
  for (char c : s) n += c == '\n';
  return n;
}

size_t longestLine(std::string_view s) {
  size_t best = 0, cur = 0;
  for (char c : s) {
    cur = c == '\n' ? 0 : cur + 1;
    if (cur > best) best = cur;
  }
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptInput in;
  if (!splitScriptInput(data, size, in)) return 0;
  const uint8_t flags = in.flags;
  const std::string_view main = in.main, inc = in.inc;

  Context ctx;
  ctx.files.files = {{"main", main}, {"inc", inc}, {"lib/inc", inc}, {"lib/sub/inc", inc}};
  LexSource src = lexMemSource(&ctx.files);
  src.open = countedOpen;
  src.user = &ctx;
  src.lookup = [](const char* name, void*) -> const char* {
    return std::string_view(name) == "inc" ? "lib" : nullptr;
  };
  src.notify = [](const char*, int, void*) {};

  const bool media = flags & 1;
  LexTable table{};
  if (media) {
    table = LexTable{3, 0, 0, lexMediaClasses(), kMediaWords, nullptr, nullptr,
                     lexMediaOps1, lexMediaOps2, nullptr};
  } else {
    table = LexTable{5, 0, 0, lexAiClasses(), kAiWords, nullptr, nullptr,
                     lexAiOps1, lexAiOps2, nullptr};
  }
  Lexer lx(media ? lexCodesMedia : lexCodesAi);
  lx.SetTable(&table);
  lx.SetCase((flags & 16) ? 0 : 1);
  lx.SetMaxGrowth(kGrowth);
  if (lx.Push("main", src) != 0) return 0;
  lx.SetOption(LEX_OPT_EOL, (flags & 2) ? 0 : 1);
  lx.SetOption(LEX_OPT_COMMENTS, (flags & 4) ? 1 : 0);
  lx.SetOption(LEX_OPT_KEEP_CASE, (flags & 8) ? 0 : 1);
  lx.SetOption(LEX_OPT_SKIP_DIRECTIVES, (flags & 32) ? 1 : 0);
  lx.SetOption(LEX_OPT_DEFINE, (flags & 64) ? 0 : 1);

  // Every token, error or line end uses up at least a byte or a line of some source, and a line
  // is at most its text plus the growth defines may add.
  const size_t perSource = (countLines(main) + countLines(inc) + 2) *
                           (std::max(longestLine(main), longestLine(inc)) + kGrowth + 4);
  const size_t bound = (kMaxOpens + 2) * perSource + 64;
  const int eoi = lx.Codes().endOfInput;

  // Within one opening of a source, tokens only move forward; a new opening starts afresh.
  std::tuple<int, size_t, int, size_t> last{-1, 0, -1, 0};
  for (size_t calls = 0;; ++calls) {
    if (calls > bound) std::abort();  // no end in sight
    int code = (flags & 128) && calls % 7 == 3 ? lx.GetChar() : lx.Scan();
    if ((flags & 128) && calls % 7 == 3) {
      if (code == -1) break;
      continue;
    }
    if (code == eoi || code == -14) break;
    if (code < 0) continue;
    std::tuple<int, size_t, int, size_t> here{ctx.opens, lx.Depth(), lx.Line(), lx.Column()};
    if (here == last) std::abort();  // a token that did not move on
    last = here;
  }
  // The end stays the end (after a token put back before the raw reading reached it).
  int after = lx.Scan();
  if (after == eoi || after == lx.Codes().endOfLine) after = lx.Scan();
  if (after != -14) std::abort();
  while (lx.Pop() > 0) {
  }
  if (lx.Active() || lx.Scan() != -14) std::abort();
  return 0;
}
