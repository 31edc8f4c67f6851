// The sample AI scripts compile to the kinds of object their sections make.
#include <gtest/gtest.h>

#include <unistd.h>

#include "ai/ai_out.h"
#include "lib/rdb/rdb.h"
#include "tests/ai/compile/compile_util.h"
#include "tests/support/testutil.h"

namespace {

TEST(Samples, EachKindOfScript) {
  aitest::loadStrings();
  struct Case {
    const char* file;
    int kind;
  };
  const Case cases[] = {
      {"fleets.flt", AI_RESULT_FLEET},      {"tactics.tct", AI_RESULT_TACTIC},
      {"strateg.stg", AI_RESULT_STRATEGY},  {"strings.str", AI_RESULT_STRINGS},
      {"videos.vid", AI_RESULT_VIDEOS},     {"updates.upd", AI_RESULT_UPDATES},
      {"ai.arb", AI_RESULT_END},
  };
  for (const Case& c : cases) {
    std::string path = kvtest::sourcePath(std::string("samples/ai/") + c.file);
    AiMemStore store;
    AiCompileSetup setup;
    setup.store = &store;
    AiCompileOptions o;
    AiCompileError e;
    AiCompileResult r = AiScriptCompile(path.c_str(), &o, &e, setup);
    EXPECT_EQ(r.kind, c.kind) << c.file << ": " << e.code << " " << e.name << " line " << e.line;
    if (c.kind == AI_RESULT_END) {
      // Strategies, a tactic, fleets and the arbiter as objects, the texts as a string table.
      EXPECT_EQ(store.order.size(), 7u);
      EXPECT_EQ(store.records.count({M_AOBJ, "AISTG002"}), 1u);
      EXPECT_EQ(store.records.count({M_AOBJ, "AIBOSS00"}), 1u);
      EXPECT_EQ(store.records.at({M_SAR, "STRINGS"}).params[0], 3);
    }
  }
}

}  // namespace
