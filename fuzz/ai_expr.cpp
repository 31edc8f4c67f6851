// Parses arbitrary script text as a run of AI expressions, folding constants on the way. Every
// parse must end, and every expression it accepts must be whole postfix code: each operator finds
// its operands, one value is left, and every string index names an entry of the table.
//
// Input: one byte of settings, then the text; a line "===" starts the text of an include file,
// found as "inc" and through "[lib]inc".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ai/ai_expr.h"
#include "ai/ai_sym.h"
#include "ai/ai_tok.h"
#include "lib/exc/exc.h"
#include "fuzz/support/script_input.h"
#include "lib/lex/lex.h"

namespace {

struct Context {
  LexMemFiles files;
  AiSymbols* sym = nullptr;
  int opens = 0;
};

LexSource source(Context& ctx) {
  LexSource mem = lexMemSource(&ctx.files);
  LexSource s = mem;
  s.open = [](const char* path, void* user) -> void* {
    auto* c = static_cast<Context*>(user);
    if (++c->opens > 8) return nullptr;  // includes that fan out are bounded here
    return lexMemSource(&c->files).open(path, &c->files);
  };
  s.lookup = [](const char* name, void* user) -> const char* {
    return static_cast<Context*>(user)->sym->LexLookup(name);
  };
  s.notify = [](const char* file, int flag, void* user) {
    static_cast<Context*>(user)->sym->IncludeNotify(file, flag);
  };
  s.user = &ctx;
  return s;
}

void checkPostfix(const ErcArray& a, const AiSymbols& sym) {
  long depth = 0;
  for (int k = 0; k < a.Count(); ++k) {
    const ErcItem& it = *a.Get(k);
    switch (it.tag()) {
      case ERC_INT:
      case ERC_FLOAT: ++depth; break;
      case ERC_STR:
      case ERC_NSTR:
        if (it.lo16() < 0 || it.lo16() >= sym.StrCount()) std::abort();
        ++depth;
        break;
      case ERC_OP:
        if (it.hi16() < 0 || depth < it.hi16()) std::abort();
        depth -= it.hi16() - 1;
        break;
      default: std::abort();  // the parser writes no other tag
    }
  }
  if (depth != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScriptInput in;
  if (!splitScriptInput(data, size, in)) return 0;

  AiSymbols sym;
  sym.DefinePredefined("/game/", "/game/EDITOR/", "/game/CUSTOM/", 1, 2, 3);
  sym.StrSet("lib", "lib");
  sym.StrSet("title", "Deep");
  sym.IntSet("count", 5);
  sym.FloatSet("rate", 0.5f);
  auto late = std::make_unique<ErcArray>();
  late->Append(ErcItem::ofPair(ERC_OP, AI_GetTime, 0));
  sym.ExparSet("late", std::move(late));

  Context ctx;
  ctx.sym = &sym;
  ctx.files.files = {{"main", in.main}, {"inc", in.inc}, {"lib/inc", in.inc}};
  Lexer lx;
  if (excRun([&] { lx.Push("main", source(ctx)); }) != 0) return 0;
  AiLexConfigure(lx);
  AiExpr expr(lx, sym);
  expr.strict = (in.flags & 1) == 0;

  // Each round uses up at least one token, and the text and its includes hold a bounded number.
  const size_t bound = 16 * (size + 16);
  int token = 0;
  for (size_t round = 0; round < bound; ++round) {
    token = lx.Scan();
    if (token == ERR_EOF) break;
    if (token < 0) continue;
    if (token == AI_EOI) break;
    ErcArray array;
    if (excRun([&] { expr.Parse(array, token); }) == 0) checkPostfix(array, sym);
    if (lx.Token() == AI_EOI) break;
  }
  while (lx.Pop() > 0) {
  }
  return 0;
}
