// Compiles arbitrary text as an AI script, its records kept in memory. Every compile must end;
// a failure carries a code and a place in the text, and what was stored or handed back must
// unpack or be whole.
//
// Input: one byte of settings, then the text; a line "===" starts the text of an include file,
// found as "inc".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ai/ai_obj.h"
#include "ai/ai_out.h"
#include "ai/ai_script.h"
#include "fuzz/support/script_input.h"
#include "lib/exc/exc.h"
#include "lib/lex/lex.h"
#include "lib/rdb/rdb.h"
#include "platform/strtable.h"

namespace {

struct Context {
  LexMemFiles files;
  int opens = 0;
};

// A stored AI object unpacks as one of the kinds.
void checkRecord(const std::vector<unsigned char>& d) {
  const void* p = d.data();
  size_t n = d.size();
  if (excRun([&] { FltDataUnpack(p, n); }) == 0 || excRun([&] { TactDataUnpack(p, n); }) == 0 ||
      excRun([&] { PlrDataUnpack(p, n); }) == 0 || excRun([&] { BossDataUnpack(p, n); }) == 0 ||
      excRun([&] { EventDataUnpack(p, n); }) == 0)
    return;
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool strings = [] {
    std::string err;
    return kv::loadStringTable(&err);
  }();
  (void)strings;
  ScriptInput in;
  if (!splitScriptInput(data, size, in)) return 0;

  Context ctx;
  ctx.files.files = {{"main", in.main}, {"inc", in.inc}};
  LexSource src = lexMemSource(&ctx.files);
  src.user = &ctx;
  src.open = [](const char* path, void* user) -> void* {
    auto* c = static_cast<Context*>(user);
    if (++c->opens > 8) return nullptr;  // includes that fan out are bounded here
    return lexMemSource(&c->files).open(path, &c->files);
  };

  AiMemStore store;
  AiCompileSetup setup;
  setup.store = &store;
  setup.source = &src;
  // Every token read calls this; the text and its includes hold a bounded number of tokens.
  size_t tokens = 0;
  const size_t bound = 64 * (size + 16);
  setup.progress = [&](const AiProgress&) {
    if (++tokens > bound) std::abort();  // a compile that does not end
    return (in.flags & 1) != 0 && tokens > size / 2 ? 1 : 0;
  };
  AiCompileOptions options;
  options.mainPath = "/game";
  options.env0 = in.flags >> 4;
  AiCompileError error;
  AiCompileResult r = AiScriptCompile("main", &options, &error, setup);

  if (r.kind == AI_RESULT_FAILED) {
    if (error.code == 0 || error.line < 0 || error.column < 0) std::abort();
    if ((in.flags & 1) == 0 && error.code == -101) std::abort();
  } else {
    bool known = r.kind == AI_RESULT_END || (r.kind >= AI_RESULT_FLEET && r.kind <= AI_RESULT_EVENTS) ||
                 r.kind == AI_RESULT_STRINGS || r.kind == AI_RESULT_UPDATES || r.kind == AI_RESULT_VIDEOS;
    if (!known) std::abort();
  }
  for (const auto& [key, rec] : store.records)
    if (key.first == M_AOBJ) checkRecord(rec.data);
  return 0;
}
