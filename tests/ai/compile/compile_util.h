// Compiling AI scripts held in memory, with the records kept in memory, and reading what came out.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai_out.h"
#include "ai/ai_script.h"
#include "ai/ai_tok.h"
#include "lib/lex/lex.h"
#include "platform/bytes.h"
#include "platform/strtable.h"
#include "tests/ai/lang/lang_util.h"

namespace ctest {

using aitest::itemsOf;

// Items of event code.
inline ErcItem EI(int32_t v) { return ErcItem::ofInt(ERC_EV_INT, v); }
// Items of expected event code: ES takes a string-table index, ST a statement token and a count,
// END the end-of-line operator.
inline ErcItem EF(float v) { return ErcItem::ofFloat(ERC_EV_FLOAT, v); }
inline ErcItem ES(int16_t index) { return ErcItem::ofPair(ERC_EV_STR, index, 0); }
inline ErcItem ST(int16_t token, int16_t n) { return ErcItem::ofPair(ERC_EV_STMT, token, n); }
inline ErcItem END() { return ErcItem::ofPair(ERC_OP, AI_EOL, 0); }

// store is held by pointer so the address handed to the compiler stays the same when a Run is
// returned or moved.
struct Run {
  AiCompileResult result;
  AiCompileError error;
  std::unique_ptr<AiMemStore> store = std::make_unique<AiMemStore>();
  int kind() const { return result.kind; }
  int code() const { return error.code; }
  // A stored record's data.
  const std::vector<unsigned char>& rec(int type, const std::string& name) const {
    // A static empty vector gives a missing record a reference that stays valid.
    static const std::vector<unsigned char> none;
    auto it = store->records.find({type, name});
    return it == store->records.end() ? none : it->second.data;
  }
};

// Compiles `text` as "main.ai"; further files can be included by their names.
inline Run compile(const std::string& text,
                   std::vector<std::pair<std::string, std::string>> more = {},
                   AiCompileOptions options = {}, AiProgressFn progress = nullptr) {
  aitest::loadStrings();
  std::vector<std::pair<std::string, std::string>> files{{"main.ai", text}};
  for (auto& f : more) files.push_back(f);
  // The memory files keep c_str() pointers into `files`, which lives until the compile has
  // returned. main.ai is put first.
  LexMemFiles mem;
  for (auto& f : files) mem.files.push_back({f.first.c_str(), f.second});
  LexSource src = lexMemSource(&mem);
  Run r;
  AiCompileSetup setup;
  setup.store = r.store.get();
  setup.source = &src;
  setup.progress = std::move(progress);
  r.result = AiScriptCompile("main.ai", &options, &r.error, setup);
  return r;
}

// Compiles and expects success: the kind.
inline Run ok(const std::string& text) {
  Run r = compile(text);
  // On failure the message reports the error's code, name, line and line text.
  EXPECT_NE(r.kind(), 0) << "code " << r.code() << " name '" << r.error.name << "' line "
                         << r.error.line << ": " << r.error.lineText;
  return r;
}

// These read a field at byte offset `at` of a head such as a fleet's.
inline int32_t i32(const unsigned char* h, size_t at) { return kv::getI32(h + at); }
inline int16_t i16(const unsigned char* h, size_t at) { return kv::getI16(h + at); }
inline uint8_t u8(const unsigned char* h, size_t at) { return h[at]; }

}  // namespace ctest
