// Shared pieces of the AI-language tests: item builders, and a fixture that reads script text
// from a file through the AI lexer, symbol tables and expression parser.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ai/ai_erc.h"
#include "ai/ai_expr.h"
#include "ai/ai_sym.h"
#include "ai/ai_tok.h"
#include "lib/exc/exc.h"
#include "lib/lex/lex.h"
#include "platform/strtable.h"
#include "tests/support/testutil.h"

inline bool operator==(const ErcItem& a, const ErcItem& b) {
  for (int k = 0; k < kErcItemSize; ++k)
    if (a.b[k] != b.b[k]) return false;
  return true;
}

inline void PrintTo(const ErcItem& it, std::ostream* os) {
  switch (it.tag()) {
    case ERC_INT: *os << "{1," << it.i32() << "}"; break;
    case ERC_FLOAT: *os << "{2," << it.f32() << "}"; break;
    case ERC_OP: *os << "{7," << it.lo16() << "," << it.hi16() << "}"; break;
    default: *os << "{" << int(it.tag()) << "," << it.lo16() << "," << it.hi16() << "}"; break;
  }
}

namespace aitest {

inline ErcItem I(int32_t v) { return ErcItem::ofInt(ERC_INT, v); }
inline ErcItem F(float v) { return ErcItem::ofFloat(ERC_FLOAT, v); }
inline ErcItem S(int16_t index) { return ErcItem::ofPair(ERC_STR, index, 0); }
inline ErcItem NS(int16_t index) { return ErcItem::ofPair(ERC_NSTR, index, 0); }
inline ErcItem NI(int16_t index) { return ErcItem::ofPair(ERC_NINT, index, 0); }
inline ErcItem NF(int16_t index) { return ErcItem::ofPair(ERC_NFLOAT, index, 0); }
inline ErcItem OP(int16_t token, int16_t n) { return ErcItem::ofPair(ERC_OP, token, n); }

inline std::vector<ErcItem> itemsOf(const ErcArray& a) {
  return std::vector<ErcItem>(a.Items(), a.Items() + a.Count());
}

// The program's string table, for the texts that name tokens in messages.
inline void loadStrings() {
  static const bool loaded = [] {
    std::string err;
    return kv::loadStringTable(&err);
  }();
  ASSERT_TRUE(loaded);
}

class Lang : public ::testing::Test {
 protected:
  Lang() : expr(lx, sym) { loadStrings(); }

  std::string write(const std::string& name, const std::string& text) {
    std::string path = dir.file(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    kvtest::writeFile(path, text);
    return path;
  }

  // Starts reading `text` as the main script.
  void open(const std::string& text) {
    std::string path = write("main.ai", text);
    sym.SetMainScript(path.c_str());
    ASSERT_EQ(lx.Push(path.c_str(), AiLexSource(sym)), 0);
    AiLexConfigure(lx);
  }

  struct Parsed {
    int code = 0;                 // 0, or the raised code
    std::vector<ErcItem> items;
    int next = 0;                 // the token after the expression
    std::string name;             // the offending name of a failure
  };

  // Parses the next expression of the open script.
  Parsed parseNext() {
    Parsed p;
    ErcArray array;
    p.code = excRun([&] {
      int first = lx.Scan();
      if (first < 0) EXC_THROW(first);
      p.next = expr.Parse(array, first);
    });
    p.items = itemsOf(array);
    if (p.code != 0) p.name = sym.ErrorName();
    return p;
  }

  // Parses `text` as the first expression of a fresh script.
  Parsed parse(const std::string& text) {
    open(text);
    return parseNext();
  }

  kvtest::TempDir dir;
  Lexer lx;
  AiSymbols sym;
  AiExpr expr;
};

}  // namespace aitest
