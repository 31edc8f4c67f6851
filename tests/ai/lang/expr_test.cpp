// The expression parser: postfix items, folding, and its errors.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_expr.h"
#include "tests/ai/lang/lang_util.h"

namespace {

using aitest::F;
using aitest::I;
using aitest::Lang;
using aitest::NS;
using aitest::OP;
using aitest::S;

using Items = std::vector<ErcItem>;

// Adds a way to read back the folded string result of a parse.
class Expr : public Lang {
 protected:
  // The single string item of a parse, as its text.
  std::string text(const Parsed& p) {
    // Only a parse folded down to one literal string item has text. Anything else returns a marker
    // that no expected text matches.
    if (p.items.size() != 1 || p.items[0].tag() != ERC_STR) return "<not one string>";
    const char* v = sym.StrValue(p.items[0].lo16());
    return v ? v : "<absent>";
  }
};

TEST_F(Expr, ParsesToPostfixItems) {
  struct Case {
    const char* text;
    Items items;
    int next;
  };
  // `next` is the token after the expression. The parse stops at the first token it cannot
  // continue with, such as the second < in "1 < 2 < 3".
  const Case cases[] = {
      {"7 / 2;", {I(3)}, AI_SEMICOLON},
      {"7 / 2.0;", {F(3.5f)}, AI_SEMICOLON},
      {"1 + 2 * 3,", {I(7)}, AI_COMMA},
      {"(1 + 2) * 3)", {I(9)}, AI_RPAREN},
      {"10 - 4 - 3;", {I(3)}, AI_SEMICOLON},
      {"100 / 10 / 5;", {I(2)}, AI_SEMICOLON},
      {"2 * -3;", {I(-6)}, AI_SEMICOLON},
      {"+-3;", {I(-3)}, AI_SEMICOLON},
      {"!0 + ~0 + -2.5;", {F(-2.5f)}, AI_SEMICOLON},
      {"1 | 2 ^ 3 & 6;", {I(1 | (2 ^ (3 & 6)))}, AI_SEMICOLON},
      {"1 + 1 == 2 & 1;", {I(1)}, AI_SEMICOLON},
      {"1 < 2 < 3;", {I(1)}, AI_LT},  // comparisons do not chain
      {"1 ^^ 0;", {I(1)}, AI_SEMICOLON},
      {"1 && 0;", {I(1), OP(800, 1), I(0), OP(3, 2)}, AI_SEMICOLON},
      {"1 || 0;", {I(1), OP(801, 1), I(0), OP(52, 2)}, AI_SEMICOLON},
      {"1 && 2 || 3;", {I(1), OP(800, 1), I(2), OP(3, 2), OP(801, 1), I(3), OP(52, 2)}, AI_SEMICOLON},
      {"-_RT3;", {I(9), I(3), OP(2001, 2), OP(65, 1)}, AI_SEMICOLON},
      {"_RT5x;", {I(9), I(5), OP(2001, 2)}, AI_SEMICOLON},
      {"_GL7 + 1;", {I(7), OP(2002, 1), I(1), OP(1, 2)}, AI_SEMICOLON},
      {"_PI32;", {I(32), OP(2004, 1)}, AI_SEMICOLON},
      {"_PS3;", {I(3), OP(2005, 1)}, AI_SEMICOLON},
      {"GetTime();", {OP(2010, 0)}, AI_SEMICOLON},
      {"1 + GetTime();", {I(1), OP(2010, 0), OP(1, 2)}, AI_SEMICOLON},
      {"GetRnd(1, 6) * 2;", {I(1), I(6), OP(2003, 2), I(2), OP(48, 2)}, AI_SEMICOLON},
      {"GetArt();", {I(0), S(0), I(0), I(0), I(0), I(-1), I(-1), I(-1), OP(2040, 8)}, AI_SEMICOLON},
      {"IsTechDev(1, 2);", {I(1), I(2), I(1), OP(2073, 3)}, AI_SEMICOLON},
      {"_isin2D(0, 0, 0, 0) + _isin2D(1, 0, 0, 0);", {I(1)}, AI_SEMICOLON},
      {"_averageint(1, 2.5, GetTime());", {I(1), F(2.5f), OP(2010, 0), OP(900, 3)}, AI_SEMICOLON},
      {"_ceil(2.5) + _floor(2.5);", {I(5)}, AI_SEMICOLON},
      {"1 ? 2 : 3;", {I(2)}, AI_SEMICOLON},
      {"0 ? 2 : 1 ? 3 : 4;", {I(3)}, AI_SEMICOLON},
      {"GetTime() ? 1 : 2.5;", {OP(2010, 0), I(1), F(2.5f), OP(19, 3)}, AI_SEMICOLON},
      {"\"b\" > \"a\";", {I(1)}, AI_SEMICOLON},
      {"1 +\n\n 2\n ;", {I(3)}, AI_SEMICOLON},  // line ends inside an expression are skipped
      {"\n 4)", {I(4)}, AI_RPAREN},
      {"GetRnd(\n1,\n6\n)", {I(1), I(6), OP(2003, 2)}, AI_EOI},
      {"0x7FFFFFFF + 1;", {I(INT_MIN)}, AI_SEMICOLON},  // integers wrap
      {"65536 * 65536 + 5 % -1;", {I(0)}, AI_SEMICOLON},
  };
  for (const Case& c : cases) {
    // Drops the previous case's script from the lexer before parse opens a fresh one.
    lx.Pop();
    Parsed p = parse(c.text);
    ASSERT_EQ(p.code, 0) << c.text << " " << p.name;
    EXPECT_EQ(p.items, c.items) << c.text;
    EXPECT_EQ(p.next, c.next) << c.text;
  }
}

// Each folded string becomes a named constant of the symbol table; the first is named
// "__CONST__001". The later parses continue the same script, so the lexer ends on the last ';'.
TEST_F(Expr, StringsBecomeConstantsOfTheTable) {
  Parsed p = parse("\"abc\"; \"a\" + \"b\"; _inttostr(255, 16); _dbltostr(2.5); "
                   "_strf(\"%d-%s-%.1f\", 7, \"x\", 0.25); 1 ? \"yes\" : \"no\";");
  ASSERT_EQ(p.code, 0) << p.name;
  ASSERT_EQ(p.items.size(), 1u);
  EXPECT_EQ(text(p), "abc");
  EXPECT_STREQ(sym.StrName(p.items[0].lo16()), "__CONST__001");
  for (const char* want : {"ab", "ff", "2.5", "7-x-0.2", "yes"}) {
    p = parseNext();
    ASSERT_EQ(p.code, 0) << want << " " << p.name;
    EXPECT_EQ(text(p), want);
  }
  EXPECT_EQ(lx.Token(), AI_SEMICOLON);
}

// Integer and float names fold into constants, and a string name stays a named item unless it is
// combined with a literal. An expression name is spliced in whole at each use, so `late && late`
// repeats its three items on both sides.
TEST_F(Expr, NamesPutInTheirValuesAndExpressions) {
  sym.IntSet("count", 5);
  sym.FloatSet("rate", 0.5f);
  int title = sym.StrSet("title", "Deep");
  auto later = std::make_unique<ErcArray>();
  later->Append(OP(2010, 0));
  later->Append(I(100));
  later->Append(OP(AI_GT, 2));
  sym.ExparSet("late", std::move(later));
  open("count * 2; rate + count; title; title + \"!\"; late && late; _env_var0;");
  EXPECT_EQ(parseNext().items, Items{I(10)});
  EXPECT_EQ(parseNext().items, Items{F(5.5f)});
  EXPECT_EQ(parseNext().items, Items{NS(static_cast<int16_t>(title))});
  EXPECT_EQ(text(parseNext()), "Deep!");
  EXPECT_EQ(parseNext().items, (Items{OP(2010, 0), I(100), OP(AI_GT, 2), OP(800, 1), OP(2010, 0),
                                      I(100), OP(AI_GT, 2), OP(3, 2)}));
  Parsed p = parseNext();
  // _env_var0 is not defined, so it fails as an unknown name.
  EXPECT_EQ(p.code, -115);
  EXPECT_EQ(p.name, "_env_var0");
}

// Outside strict mode (an `#if` condition) an unknown name counts as 0 and is defined so.
TEST_F(Expr, UnknownNamesCountAsZeroOutsideStrictMode) {
  // The first parse defines Undefined as an integer in the symbol table. The strict parse after it
  // therefore finds the name and folds it to 0.
  expr.strict = false;
  Parsed p = parse("Undefined + 1; Undefined;");
  ASSERT_EQ(p.code, 0);
  EXPECT_EQ(p.items, Items{I(1)});
  EXPECT_EQ(sym.Kind("Undefined"), AI_KIND_INT);
  expr.strict = true;
  p = parseNext();
  ASSERT_EQ(p.code, 0);
  EXPECT_EQ(p.items, Items{I(0)});
}

// Each case resets the error name, so a name left over from a previous case cannot satisfy the
// check.
TEST_F(Expr, ErrorsNameWhatWentWrong) {
  struct Case {
    const char* text;
    int code;
    const char* name;
  };
  const Case cases[] = {
      {"7 % 2.0;", -118, "%"},
      {"1 / 0;", -103, ""},
      {"\"a\" + 1;", -118, "+"},
      {"1 < 2.0;", -118, "<"},
      {"undefinedName + 1;", -115, "undefinedName"},
      {"If(1);", -115, "If"},
      {"_LEFT_AND_(1);", -109, "_LEFT_AND_"},
      {"_LEFT_OR_(1);", -109, "_LEFT_OR_"},
      {"_IF_CLOSE_;", -109, "_IF_CLOSE_"},
      {"OpenFleet(1);", -109, "OpenFleet"},
      {"ActNone();", -109, "ActNone"},
      {"- -1;", -109, "-"},
      {"!!1;", -109, "!"},
      {"1 + ;", -109, ";"},
      {"1 + @;", -109, "@"},
      {"", -111, "end of file"},
      {"1 +", -111, "end of file"},
      {"(1 + 2;", -112, ";"},
      {"(1 + 2", -112, "end of file"},
      {"GetTime + 1;", -112, "+"},
      {"1 ? 2 3;", -112, "3"},
      {"GetRnd(1 2);", -113, "2"},
      {"GetRnd(1, );", -109, ")"},
      {"_inttostr(1, 2, 3);", -121, "_inttostr"},
      {"GetPlObjT(1, 2);", -122, "GetPlObjT"},
      {"_strtoint();", -122, "_strtoint"},
      {"_strf(\"x\");", -122, "_strf"},
      {"_floor(3e9);", -120, "_floor"},
      {"_ceil(1.0 / 0.5 * 2e9);", -120, "_ceil"},
      {"_strf(\"%n\", 1);", -120, "_strf"},
      {"_strf(\"%d %d\", 1);", -120, "_strf"},
      {"_strf(\"%s\", 1.5);", -120, "_strf"},
      {"\"abc", -210, ""},
  };
  for (const Case& c : cases) {
    lx.Pop();
    sym.SetErrorName("");
    Parsed p = parse(c.text);
    EXPECT_EQ(p.code, c.code) << c.text;
    EXPECT_EQ(p.name, c.name) << c.text;
  }
}

TEST_F(Expr, DeepNestingIsRefused) {
  // Nesting kMaxDepth + 5 parentheses deep is refused with -102, while 100 levels parse and fold
  // to 1.
  std::string text = std::string(AiExpr::kMaxDepth + 5, '(') + "1" + std::string(AiExpr::kMaxDepth + 5, ')');
  EXPECT_EQ(parse(text).code, -102);
  lx.Pop();
  text = std::string(100, '(') + "1" + std::string(100, ')') + ";";
  Parsed p = parse(text);
  EXPECT_EQ(p.code, 0);
  EXPECT_EQ(p.items, Items{I(1)});
}

// Indices and counts that would wrap in their 16-bit fields raise -3.
TEST_F(Expr, SixteenBitLimits) {
  while (sym.StrCount() <= 32767) sym.StrConst("x");
  EXPECT_EQ(parse("\"one too many\";").code, -3);

  // GetTime() keeps the call from folding, so it reaches 32768 arguments, one more than a 16-bit
  // count holds.
  std::string call = "_averageint(GetTime()";
  for (int k = 0; k < 32767; ++k) call += ",1";
  lx.Pop();
  EXPECT_EQ(parse(call + ");").code, -3);

  // An expression name holding kMaxItems + 1 items is refused when spliced.
  auto big = std::make_unique<ErcArray>();
  for (int k = 0; k < AiExpr::kMaxItems + 1; ++k) big->Append(OP(2010, 0));
  sym.ExparSet("big", std::move(big));
  lx.Pop();
  EXPECT_EQ(parse("big;").code, -3);
}

TEST_F(Expr, StepsForTheCompiler) {
  ErcArray array;
  expr.SetArray(&array);
  // Reducing with no operands in the array fails with -107. The array is then emptied before the
  // real steps.
  EXPECT_EQ(excRun([&] { expr.Reduce(AI_PLUS, 2); }), -107);
  array.Truncate(0);
  // Emit returns the new item's index. Reduce then folds the two constants in place, leaving only
  // I(6).
  EXPECT_EQ(expr.Emit(I(2)), 0);
  EXPECT_EQ(expr.Emit(I(3)), 1);
  EXPECT_EQ(excRun([&] { expr.Reduce(AI_MUL, 2); }), 0);
  EXPECT_EQ(aitest::itemsOf(array), Items{I(6)});
  EXPECT_EQ(expr.EmitOp(AI__LEFT_AND_, 1), 1);
  EXPECT_EQ(aitest::itemsOf(array), (Items{I(6), OP(800, 1)}));

  // The hook before each token can stop the parse (the compiler's Cancel).
  int tokens = 0;
  // The hook runs before each token; throwing on the third stops the parse with that code, and no
  // further token is read.
  expr.beforeToken = [&] {
    if (++tokens == 3) EXC_THROW(-101);
  };
  Parsed p = parse("1 + 2 + 3;");
  EXPECT_EQ(p.code, -101);
  EXPECT_EQ(tokens, 3);
}

}  // namespace
