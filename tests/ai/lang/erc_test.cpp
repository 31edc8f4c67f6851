// Expression item arrays and the constant evaluator.
#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "ai/ai_erc.h"
#include "ai/ai_ercfmt.h"
#include "tests/ai/lang/lang_util.h"

namespace {

using aitest::F;
using aitest::I;
using aitest::NF;
using aitest::NI;
using aitest::NS;
using aitest::OP;
using aitest::S;

// Strings, integer and float constants by index; a tag-1 integer of 7777 raises `raise`.
class TestReader : public ErcReader {
 public:
  // Backs string items: each item's lo16 indexes this vector.
  std::vector<std::string> strs;
  // Values of named integer and float constants, read through the item's lo16 index.
  std::vector<int32_t> ints;
  std::vector<float> floats;
  // When nonzero, reading the literal integer 7777 raises this code, so reader failures can be
  // simulated mid-evaluation.
  int raise = 0;

  // Literal integers are returned as stored. Named ones are looked up by index, and an index past
  // the vector reads as 0.
  int32_t GetInt(const ErcItem& it) override {
    if (it.tag() == ERC_INT && it.i32() == 7777 && raise != 0) EXC_THROW(raise);
    if (it.tag() == ERC_INT) return it.i32();
    size_t k = static_cast<size_t>(it.lo16());
    return k < ints.size() ? ints[k] : 0;
  }
  float GetFloat(const ErcItem& it) override {
    if (it.tag() == ERC_FLOAT) return it.f32();
    size_t k = static_cast<size_t>(it.lo16());
    return k < floats.size() ? floats[k] : 0.0f;
  }
  // Returns nullptr for an index it does not hold. ReaderFailuresReachTheCaller relies on this to
  // show that a missing string evaluates as empty.
  const char* GetStr(const ErcItem& it) override {
    size_t k = static_cast<size_t>(it.lo16());
    return k < strs.size() ? strs[k].c_str() : nullptr;
  }
};

using Want = std::variant<int32_t, float, std::string>;

// Each check builds operands, appends one operator item and evaluates them. Failures report the
// name the evaluator left in the reader.
class Eval : public ::testing::Test {
 protected:
  // Operand items for string arguments are added to the reader's strings.
  ErcItem str(const std::string& s) {
    // Every call adds a new entry, even for repeated text, so equal strings can sit at different
    // indices.
    rd.strs.push_back(s);
    return S(static_cast<int16_t>(rd.strs.size() - 1));
  }

  // The operator item is placed at index n, right after the n operands, and n is what ErcEval
  // receives as the count. A count of 2 therefore means items 0 and 1 are operands and item 2 is
  // the operator.
  int run(std::vector<ErcItem> items, int op) {
    int n = static_cast<int>(items.size());
    items.push_back(OP(static_cast<int16_t>(op), static_cast<int16_t>(n)));
    // A nonzero index is planted before the call so the next check shows that ErcEval leaves it at
    // -1.
    rd.index = 5;
    int r = ErcEval(rd, items.data(), n, out);
    EXPECT_EQ(rd.index, -1);
    return r;
  }

  // The alternative in `want` selects the expected result code: 1 for an integer, 2 for a float, 3
  // for a string.
  void expectValue(std::vector<ErcItem> items, int op, const Want& want) {
    SCOPED_TRACE(testing::Message() << "operator " << op);
    int r = run(std::move(items), op);
    if (std::holds_alternative<int32_t>(want)) {
      ASSERT_EQ(r, 1) << rd.name;
      EXPECT_EQ(out.i, std::get<int32_t>(want));
    } else if (std::holds_alternative<float>(want)) {
      ASSERT_EQ(r, 2) << rd.name;
      float w = std::get<float>(want);
      // NaN never equals itself, so a NaN expectation is checked with isnan.
      if (std::isnan(w)) EXPECT_TRUE(std::isnan(out.f));
      else EXPECT_EQ(out.f, w);
    } else {
      ASSERT_EQ(r, 3) << rd.name;
      EXPECT_EQ(out.s, std::get<std::string>(want));
    }
  }

  // The evaluator records the offending operator or function in rd.name. An empty name means the
  // error names nothing.
  void expectError(std::vector<ErcItem> items, int op, int code, const std::string& name) {
    SCOPED_TRACE(testing::Message() << "operator " << op);
    EXPECT_EQ(run(std::move(items), op), code);
    EXPECT_EQ(rd.name, name);
  }

  TestReader rd;
  ErcValue out;
};

// A zero-sized array starts with room for 10. After Init(3), the fourth append grows it by ten to
// 13.
TEST(ErcArray, GrowsByTenAndKeepsFreeSlotsZero) {
  ErcArray a(0);
  EXPECT_EQ(a.Capacity(), 10);
  EXPECT_EQ(a.Count(), 0);
  a.Init(3);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(a.Append(I(k)), k);
  EXPECT_EQ(a.Capacity(), 13);
  ASSERT_NE(a.Get(3), nullptr);
  EXPECT_EQ(*a.Get(3), I(3));
  EXPECT_EQ(a.Get(4), nullptr);
  EXPECT_EQ(a.Get(-1), nullptr);
  // Truncating past the count changes nothing and returns 0. Truncating below it returns the new
  // count and zeroes the released slots, which the loop below checks.
  EXPECT_EQ(a.Truncate(5), 0);
  EXPECT_EQ(a.Count(), 4);
  EXPECT_EQ(a.Truncate(1), 1);
  EXPECT_EQ(a.Count(), 1);
  for (int k = 1; k < a.Capacity(); ++k) EXPECT_EQ(a.Items()[k], ErcItem{}) << k;
  // Clear releases storage down to capacity 0, and the next Append restores the room for 10.
  a.Clear();
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Append(F(1.5f)), 0);
  EXPECT_EQ(a.Capacity(), 10);
}

// 32767 is the largest value a signed 16-bit field holds. 32768, a negative index and a token of
// 70000 must each raise -3 instead of wrapping.
TEST(ErcArray, IndicesAndCountsMustFitTheirSixteenBitFields) {
  EXPECT_EQ(ercIndexItem(ERC_STR, 32767), S(32767));
  EXPECT_EQ(ercOpItem(ERC_OP, 909, 32767), OP(909, 32767));
  EXPECT_EQ(excRun([] { ercIndexItem(ERC_STR, 32768); }), -3);
  EXPECT_EQ(excRun([] { ercIndexItem(ERC_NSTR, -1); }), -3);
  EXPECT_EQ(excRun([] { ercOpItem(ERC_OP, 909, 32768); }), -3);
  EXPECT_EQ(excRun([] { ercOpItem(ERC_EV_STMT, 70000, 1); }), -3);
}

// Integer division and remainder truncate toward zero: -7 / 2 is -3 and -7 % 2 is -1. A float
// operand promotes the result to float. % accepts integers only.
TEST_F(Eval, Arithmetic) {
  expectValue({I(7), I(2)}, AI_DIV, 3);
  expectValue({I(-7), I(2)}, AI_DIV, -3);
  expectValue({I(-7), I(2)}, AI_MOD, -1);
  expectValue({I(7), F(2.0f)}, AI_DIV, 3.5f);
  expectValue({I(1), F(2.0f)}, AI_PLUS, 3.0f);
  expectValue({F(1.5f), F(2.0f)}, AI_MUL, 3.0f);
  expectValue({F(1.5f), I(2)}, AI_MINUS, -0.5f);
  expectValue({str("Deep "), str("Sea")}, AI_PLUS, std::string("Deep Sea"));
  rd.ints = {3};  // named constants are read through the reader
  rd.floats = {2.5f};
  // NI(0) reads rd.ints[0] = 3 and NF(0) reads rd.floats[0] = 2.5, giving 5.5.
  expectValue({NI(0), NF(0)}, AI_PLUS, 5.5f);
  expectError({I(7), F(2.0f)}, AI_MOD, -118, "%");
  expectError({str("a"), I(1)}, AI_PLUS, -118, "+");
  expectError({str("a"), str("b")}, AI_MINUS, -118, "-");
  // Division by zero, including a float 0.0 or -0.0, raises -103 with no name.
  expectError({I(1), I(0)}, AI_DIV, -103, "");
  expectError({I(1), I(0)}, AI_MOD, -103, "");
  expectError({I(1), F(0.0f)}, AI_DIV, -103, "");
  expectError({F(1.0f), F(-0.0f)}, AI_DIV, -103, "");
}

// Integer arithmetic wraps to 32 bits and never traps.
TEST_F(Eval, IntegerOverflowWraps) {
  expectValue({I(INT_MAX), I(1)}, AI_PLUS, INT_MIN);
  expectValue({I(INT_MIN), I(1)}, AI_MINUS, INT_MAX);
  expectValue({I(65536), I(65536)}, AI_MUL, 0);
  // INT_MIN * -1 and INT_MIN / -1 both give INT_MIN, and INT_MIN % -1 gives 0. These are the cases
  // where native division would trap.
  expectValue({I(INT_MIN), I(-1)}, AI_MUL, INT_MIN);
  expectValue({I(INT_MIN), I(-1)}, AI_DIV, INT_MIN);
  expectValue({I(INT_MIN), I(-1)}, AI_MOD, 0);
  expectValue({I(5), I(-1)}, AI_MOD, 0);
  expectValue({I(INT_MIN)}, AI_NEG, INT_MIN);
  // The average of three INT_MAX values stays INT_MAX, so the sum must not wrap in 32 bits.
  expectValue({I(INT_MAX), I(INT_MAX), I(INT_MAX)}, AI__averageint, INT_MAX);
  expectValue({I(INT_MIN), I(INT_MIN)}, AI__averageint, INT_MIN);
}

TEST_F(Eval, ComparisonsAndLogic) {
  expectValue({I(1), I(2)}, AI_LT, 1);
  expectValue({I(2), I(2)}, AI_LE, 1);
  expectValue({I(2), I(2)}, AI_GT, 0);
  expectValue({F(2.5f), F(2.5f)}, AI_GE, 1);
  expectValue({F(2.5f), F(2.0f)}, AI_EQ, 0);
  // NaN compares unequal to everything, itself included, and is not less than 1.
  expectValue({F(NAN), F(NAN)}, AI_NE, 1);
  expectValue({F(NAN), F(1.0f)}, AI_LT, 0);
  expectValue({str("a"), str("b")}, AI_LT, 1);
  // Upper-case 'B' (0x42) sorts before lower-case 'a' (0x61).
  expectValue({str("B"), str("a")}, AI_LT, 1);        // case-sensitive byte order
  // 0xE0 above 'z' (0x7A) only holds if bytes are compared as unsigned.
  expectValue({str("\xE0"), str("z")}, AI_GT, 1);     // bytes compare unsigned
  ErcItem ab = str("ab");
  // The named string refers to the same table entry as `ab`, while the literal is a separate
  // entry. Equality therefore compares text, not indices.
  expectValue({str("ab"), NS(ab.lo16())}, AI_EQ, 1);
  expectValue({str("ab"), str("abc")}, AI_NE, 1);
  expectError({I(1), F(2.0f)}, AI_LT, -118, "<");
  expectError({str("1"), I(1)}, AI_EQ, -118, "==");

  // Logical operators yield 0 or 1 and treat any nonzero integer as true, so 2 && 3 is 1 and 3 ^^
  // 0 is 1.
  expectValue({I(1), I(0)}, AI_AND, 0);
  expectValue({I(2), I(3)}, AI_AND, 1);
  expectValue({I(0), I(5)}, AI_OR, 1);
  expectValue({I(3), I(0)}, AI_XOR, 1);
  expectValue({I(3), I(4)}, AI_XOR, 0);
  expectValue({I(12), I(10)}, AI_BITAND, 8);
  expectValue({I(12), I(10)}, AI_BITOR, 14);
  expectValue({I(12), I(10)}, AI_BITXOR, 6);
  expectValue({I(0)}, AI_BITNOT, -1);
  expectValue({I(0)}, AI_NOT, 1);
  expectValue({I(-4)}, AI_NOT, 0);
  expectValue({F(2.5f)}, AI_NEG, -2.5f);
  expectValue({I(4)}, AI_NEG, -4);
  expectError({I(1), F(1.0f)}, AI_AND, -118, "&&");
  expectError({F(1.0f), I(1)}, AI_BITOR, -118, "|");
  expectError({F(1.5f)}, AI_BITNOT, -118, "~");
  expectError({str("a")}, AI_NEG, -118, "-");

  // The branches of ?: may differ in type, and the chosen one is returned as is. The condition
  // must be an integer, and -1 counts as true.
  expectValue({I(1), str("yes"), F(2.5f)}, AI_QUESTION, std::string("yes"));
  expectValue({I(0), str("yes"), F(2.5f)}, AI_QUESTION, 2.5f);
  expectValue({I(-1), I(7), I(8)}, AI_QUESTION, 7);
  expectError({F(1.0f), I(7), I(8)}, AI_QUESTION, -118, "?");
}

TEST_F(Eval, NumberBuiltIns) {
  // 2.5 counts as 3, so (1 + 3) / 2 = 2. For -1 and -2, -3 / 2 truncates to -1.
  expectValue({I(1), F(2.5f)}, AI__averageint, 2);  // a real counts as its ceiling
  expectValue({I(-1), I(-2)}, AI__averageint, -1);
  expectValue({I(1), I(2)}, AI__averagedbl, 1.5f);
  // (1 + 2.5) / 2 = 1.75; no ceiling is applied here.
  expectValue({I(1), F(2.5f)}, AI__averagedbl, 1.75f);
  expectValue({I(3)}, AI__inttodbl, 3.0f);
  expectValue({F(2.7f)}, AI__floor, 2);
  expectValue({F(-2.5f)}, AI__floor, -3);
  expectValue({F(2.1f)}, AI__ceil, 3);
  expectValue({F(-2.5f)}, AI__ceil, -2);
  // -2147483648.0f is exactly INT_MIN, so it fits and is accepted.
  expectValue({F(-2147483648.0f)}, AI__floor, INT_MIN);
  // A coordinate equal to the far bound (2 here, or 5 for x in the isin2D cases) counts as
  // outside.
  expectValue({I(1), I(1), I(1), I(0), I(0), I(0), I(2), I(2), I(2)}, AI__isin3D, 1);
  expectValue({I(1), I(2), I(1), I(0), I(0), I(0), I(2), I(2), I(2)}, AI__isin3D, 0);
  expectValue({I(5), I(5), I(0), I(0), I(5), I(6)}, AI__isin2D, 0);
  expectValue({I(0), I(5), I(0), I(0), I(5), I(6)}, AI__isin2D, 1);
  // Adding 10 to INT_MAX - 2 would pass INT_MAX, yet the point still counts as inside, so the
  // check must not wrap.
  expectValue({I(INT_MAX - 1), I(0), I(INT_MAX - 2), I(0), I(10), I(1)}, AI__isin2D, 1);

  // Reals that do not fit an integer name the function.
  expectError({F(3e9f)}, AI__floor, -120, "_floor");
  // 2147483648.0f is 2^31, one past INT_MAX.
  expectError({F(2147483648.0f)}, AI__ceil, -120, "_ceil");
  expectError({F(NAN)}, AI__ceil, -120, "_ceil");
  expectError({F(INFINITY)}, AI__floor, -120, "_floor");
  expectError({I(1), F(-INFINITY)}, AI__averageint, -120, "_averageint");
  expectError({I(1), F(NAN)}, AI__averageint, -120, "_averageint");
  // An operand of the wrong type is reported as -120 with the function's name, like a value out of
  // range.
  expectError({I(1), str("2")}, AI__averagedbl, -120, "_averagedbl");
  expectError({I(1)}, AI__floor, -120, "_floor");
  expectError({F(1.0f)}, AI__inttodbl, -120, "_inttodbl");
  expectError({I(1), I(1), I(0), I(0), F(5.0f), I(6)}, AI__isin2D, -120, "_isin2D");
}

TEST_F(Eval, TextBuiltIns) {
  // Leading blanks and a sign are accepted and trailing text is ignored. Out-of-range values clamp
  // to INT_MAX or INT_MIN, and text with no leading digits gives 0.
  expectValue({str(" -42abc")}, AI__strtoint, -42);
  expectValue({str("+7")}, AI__strtoint, 7);
  expectValue({str("99999999999")}, AI__strtoint, INT_MAX);
  expectValue({str("-99999999999")}, AI__strtoint, INT_MIN);
  expectValue({str("x1")}, AI__strtoint, 0);
  // Only decimal forms are read: an incomplete exponent is dropped ("3e" gives 3), "inf" and hex
  // give 0, and overflow gives infinity.
  expectValue({str(" 2.5e1x")}, AI__strtodbl, 25.0f);
  expectValue({str("-.5")}, AI__strtodbl, -0.5f);
  expectValue({str("3e")}, AI__strtodbl, 3.0f);
  expectValue({str("inf")}, AI__strtodbl, 0.0f);
  expectValue({str("0x10")}, AI__strtodbl, 0.0f);
  expectValue({str("1e999")}, AI__strtodbl, INFINITY);

  expectValue({I(255), I(16)}, AI__inttostr, std::string("ff"));
  // The radix is clamped to 2..36: 100 becomes 36 (255 = 7*36 + 3) and 1 becomes 2.
  expectValue({I(255), I(100)}, AI__inttostr, std::string("73"));  // radix 36
  expectValue({I(5), I(1)}, AI__inttostr, std::string("101"));     // radix 2
  expectValue({I(-255), I(16)}, AI__inttostr, std::string("-ff"));
  expectValue({I(INT_MIN), I(10)}, AI__inttostr, std::string("-2147483648"));
  // INT_MIN is printed in full, with its 31 zero bits after the leading 1.
  expectValue({I(INT_MIN), I(2)}, AI__inttostr, "-1" + std::string(31, '0'));

  // Fewer than 2 significant digits are raised to 2. 100 digits print the exact binary value of
  // 0.1f. Large values switch to exponent form, as %g does.
  expectValue({F(3.14159f), I(1)}, AI__dbltostr, std::string("3.1"));  // at least 2 digits
  expectValue({F(0.5f), I(5)}, AI__dbltostr, std::string("0.5"));
  expectValue({F(-2.5f), I(10)}, AI__dbltostr, std::string("-2.5"));
  expectValue({F(1e10f), I(3)}, AI__dbltostr, std::string("1e+10"));
  expectValue({F(123456.0f), I(3)}, AI__dbltostr, std::string("1.23e+05"));
  expectValue({F(0.1f), I(100)}, AI__dbltostr, std::string("0.100000001490116119384765625"));

  expectError({I(5)}, AI__strtoint, -120, "_strtoint");
  expectError({F(5.0f)}, AI__strtodbl, -120, "_strtodbl");
  expectError({F(5.0f), I(10)}, AI__inttostr, -120, "_inttostr");
  expectError({I(5), I(10)}, AI__dbltostr, -120, "_dbltostr");
}

TEST_F(Eval, StrfFormatsEachArgumentByItsType) {
  expectValue({str("%d-%s-%.2f"), I(7), str("x"), F(2.5f)}, AI__strf, std::string("7-x-2.50"));
  expectValue({str("%%%i%%"), I(1)}, AI__strf, std::string("%1%"));
  expectValue({str("%ld %lf %lx"), I(-1), F(2.0f), I(255)}, AI__strf, std::string("-1 2.000000 ff"));
  // Length modifiers narrow the value: 70000 as short is 70000 - 65536 = 4464, and 300 as unsigned
  // char is 44.
  expectValue({str("%hd|%hhu"), I(70000), I(300)}, AI__strf, std::string("4464|44"));
  // %c of 0 writes a NUL, and the result is the text before it.
  expectValue({str("a%cb"), I(0)}, AI__strf, std::string("a"));  // a NUL ends the text
  char want[128];
  // The expected text comes from the C library's own formatting, with floats passed as double.
  std::snprintf(want, sizeof want, "%+5.1f|%-4d|%x|%#X|%o|%c|%u|%e|%G|%08.3f|% d", 2.25, 3, 255u,
                255u, 8u, 'Q', 4294967295u, 12345.678, 0.0001, -1.5, 42);
  expectValue({str("%+5.1f|%-4d|%x|%#X|%o|%c|%u|%e|%G|%08.3f|% d"), F(2.25f), I(3), I(255), I(255),
               I(8), I('Q'), I(-1), F(12345.678f), F(0.0001f), F(-1.5f), I(42)},
              AI__strf, std::string(want));
  // Outputs that a guessed buffer would not hold are measured.
  expectValue({str("%4096d"), I(1)}, AI__strf, std::string(4095, ' ') + "1");
  std::snprintf(want, sizeof want, "%.60f", static_cast<double>(1e30f));
  expectValue({str("%.60f"), F(1e30f)}, AI__strf, std::string(want));

  // Conversions that do not match their argument, and formats the arguments cannot serve.
  struct Bad {
    const char* format;
    std::vector<ErcItem> args;
  };
  const Bad bad[] = {
      {"%d", {F(1.5f)}},   {"%f", {I(1)}},       {"%s", {I(1)}},        {"%c", {F(1.0f)}},
      {"%x", {}},          {"%n", {I(1)}},       {"%*d", {I(3), I(1)}}, {"%.*f", {I(3), F(1.0f)}},
      {"%d %d", {I(1)}},   {"%d", {I(1), I(2)}}, {"abc", {I(1)}},       {"%lld", {I(1)}},
      {"%Lf", {F(1.0f)}},  {"%ls", {}},          {"%lc", {I(65)}},      {"%p", {I(1)}},
      {"%", {I(1)}},       {"%5", {I(1)}},       {"%4097d", {I(1)}},    {"%.4097f", {F(1.0f)}},
      {"%jd", {I(1)}},     {"%zd", {I(1)}},      {"%I64d", {I(1)}},     {"%5%", {I(1)}},
  };
  // Each case gets at least one argument, adding a string when none is listed, so that "%x" and
  // "%ls" meet a string of the wrong type. An argument-count error would otherwise come before the
  // format check.
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.format);
    std::vector<ErcItem> items{str(b.format)};
    items.insert(items.end(), b.args.begin(), b.args.end());
    if (items.size() < 2) items.push_back(str("x"));
    expectError(items, AI__strf, -120, "_strf");
  }
  // The first argument must be a string format.
  expectError({I(1), I(2)}, AI__strf, -120, "_strf");
}

// Numbers are written and read in the C locale, whatever locale the program chose. The test makes
// a locale whose decimal point is a comma.
TEST_F(Eval, NumbersIgnoreTheProgramsLocale) {
  // Builds a locale with a comma decimal point in a temporary directory using localedef, then
  // selects it through LOCPATH. A failed build only leads to a skip.
  kvtest::TempDir dir;
  kvtest::writeFile(dir.file("comma.src"),
                    "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\n"
                    "END LC_NUMERIC\n");
  std::string cmd = "localedef -c -i '" + dir.file("comma.src") + "' -f ANSI_X3.4-1968 '" +
                    dir.file("kv_comma") + "' >/dev/null 2>&1";
  (void)std::system(cmd.c_str());
  const char* oldPath = std::getenv("LOCPATH");
  std::string keepPath = oldPath ? oldPath : "";
  // The previous numeric locale and LOCPATH are saved so both can be restored before the test ends
  // or skips.
  std::string keepLocale = std::setlocale(LC_NUMERIC, nullptr);
  setenv("LOCPATH", dir.path().c_str(), 1);
  bool comma = std::setlocale(LC_NUMERIC, "kv_comma") != nullptr;
  char probe[16] = {};
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  // The checks only run if the C library really formats 2.5 as "2,5" under the new locale.
  if (comma && std::string(probe) == "2,5") {
    expectValue({str("%.1f"), F(2.5f)}, AI__strf, std::string("2.5"));
    expectValue({str("2.5")}, AI__strtodbl, 2.5f);
    expectValue({F(2.5f), I(5)}, AI__dbltostr, std::string("2.5"));
  }
  // Restoration happens before GTEST_SKIP, which ends the test, so the environment is put back on
  // every path.
  std::setlocale(LC_NUMERIC, keepLocale.c_str());
  if (oldPath) setenv("LOCPATH", keepPath.c_str(), 1);
  else unsetenv("LOCPATH");
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma could be made";
  EXPECT_EQ(std::string(probe), "2,5");
}

TEST_F(Eval, MisplacedItemsCountsAndUnknownOperators) {
  ErcItem items[3] = {I(1), I(2), OP(AI_PLUS, 2)};
  // Only the first n items are operands; the operator item must sit at index n.
  EXPECT_EQ(ErcEval(rd, items, 2, out), 1);
  EXPECT_EQ(out.i, 3);
  // An operator item in an operand slot, a non-operator at index n, or an event-kind item all give
  // -105.
  ErcItem opFirst[3] = {OP(2010, 0), I(2), OP(AI_PLUS, 2)};
  EXPECT_EQ(ErcEval(rd, opFirst, 2, out), -105);
  ErcItem noOp[3] = {I(1), I(2), I(3)};
  EXPECT_EQ(ErcEval(rd, noOp, 2, out), -105);
  ErcItem eventConst[3] = {ErcItem::ofInt(ERC_EV_INT, 1), I(2), OP(AI_PLUS, 2)};
  EXPECT_EQ(ErcEval(rd, eventConst, 2, out), -105);
  ErcItem stmt[2] = {I(1), ErcItem::ofPair(ERC_EV_STMT, AI_NEG, 1)};
  EXPECT_EQ(ErcEval(rd, stmt, 1, out), -105);
  // The operator's stored count must equal the count passed in, and a negative count is refused,
  // both with -107.
  ErcItem wrongCount[3] = {I(1), I(2), OP(AI_PLUS, 1)};
  EXPECT_EQ(ErcEval(rd, wrongCount, 2, out), -107);
  EXPECT_EQ(ErcEval(rd, items, -1, out), -107);

  // Wrong arity gives -107 with no name. Tokens that cannot be folded as constants, such as the
  // left-and marker or a query, give -117 with their name. The unknown token 999 gives -117 with
  // no name.
  expectError({I(1)}, AI_PLUS, -107, "");
  expectError({I(1), I(2)}, AI_NOT, -107, "");
  expectError({I(1), I(2)}, AI_QUESTION, -107, "");
  expectError({str("1"), str("2")}, AI__strtoint, -107, "");
  expectError({}, AI__averageint, -107, "");
  expectError({str("%d")}, AI__strf, -107, "");
  expectError({I(1), I(1), I(1), I(1), I(1)}, AI__isin2D, -107, "");
  expectError({I(1)}, AI__LEFT_AND_, -117, "_LEFT_AND_");
  expectError({}, AI_GetTime, -117, "GetTime");
  expectError({I(1), I(2)}, 999, -117, "");
}

TEST_F(Eval, ReaderFailuresReachTheCaller) {
  // A positive code raised inside the reader is reported as -107. A negative code such as -2
  // passes through unchanged.
  rd.raise = 5;  // a system code from deep inside: an internal inconsistency here
  EXPECT_EQ(run({I(7777), I(1)}, AI_PLUS), -107);
  rd.raise = -2;
  EXPECT_EQ(run({I(7777), I(1)}, AI_PLUS), -2);
  EXPECT_EQ(run({str("x")}, AI__strtoint), 1);  // the reader still works afterwards
  // A string the reader does not have reads as empty.
  expectValue({S(50), str("a")}, AI_PLUS, std::string("a"));
}

}  // namespace
