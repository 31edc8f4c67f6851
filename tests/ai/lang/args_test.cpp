// Argument tables of the built-ins and queries.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ai/ai_args.h"
#include "ai/ai_tok.h"
#include "tests/ai/lang/lang_util.h"

namespace {

using aitest::I;
using aitest::S;

// {token, number of arguments} of every callee, as the language defines them.
const std::pair<int, int> kCounts[] = {
    {2007, 0}, {2010, 0}, {2012, 0}, {2020, 0}, {2025, 0}, {2027, 0}, {2029, 0}, {2121, 0},
    {2122, 0}, {2123, 0}, {2124, 0}, {2125, 0}, {800, 1}, {801, 1}, {900, 1}, {901, 1}, {902, 1},
    {903, 1}, {906, 1}, {907, 1}, {908, 1}, {2002, 1}, {2004, 1}, {2005, 1}, {2006, 1}, {2013, 1},
    {2014, 1}, {2021, 1}, {2023, 1}, {2024, 1}, {2026, 1}, {2028, 1}, {2070, 1}, {2071, 1},
    {2072, 1}, {2120, 1}, {904, 2}, {905, 2}, {909, 2}, {2000, 2}, {2001, 2}, {2003, 2}, {2022, 2},
    {2074, 2}, {2077, 2}, {2093, 2}, {2033, 3}, {2034, 3}, {2035, 3}, {2036, 3}, {2044, 3},
    {2073, 3}, {2075, 3}, {2076, 3}, {2090, 3}, {2096, 3}, {2091, 4}, {2092, 4}, {2062, 5},
    {2063, 5}, {911, 6}, {2060, 6}, {2061, 6}, {2064, 6}, {2097, 6}, {2037, 7}, {2043, 7},
    {2040, 8}, {2041, 8}, {2095, 8}, {910, 9}, {2030, 10}, {2031, 10}, {2032, 10}, {2038, 10},
    {2039, 10}, {2042, 11}, {2094, 12},
};

// Defaults by argument index, written as the language lists them: "first-last: value", "text"
// for the empty string.
const std::pair<std::vector<int>, const char*> kDefaults[] = {
    {{904}, "1: 10"},
    {{905}, "1: 5"},
    {{910}, "6-8: 1"},
    {{911}, "4-5: 1"},
    {{2030, 2031, 2032}, "3: -1; 4-6: 0; 7-9: -1"},
    {{2037, 2043}, "1-3: 0; 4-6: -1"},
    {{2038, 2039}, "2: 0; 3: text; 4-6: 0; 7-9: -1"},
    {{2040}, "0: 0; 1: text; 2-4: 0; 5-7: -1"},
    {{2041}, "0: -1; 1: text; 2-4: 0; 5-7: -1"},
    {{2042}, "1: -1; 2: 0; 3: -1; 4: text; 5-7: 0; 8-10: -1"},
    {{2060, 2061, 2064}, "2-5: 0"},
    {{2062, 2063}, "1-4: 0"},
    {{2073, 2075, 2076}, "2: 1"},
    {{2077}, "1: 1"},
    {{2090}, "2: text"},
    {{2091}, "3: -1"},
    {{2092}, "2: 0x3FFFFFFF; 3: -1"},
    {{2094}, "2: 0x3FFFFFFF; 3: 0; 4: -1; 5: text; 6-8: 0; 9-11: -1"},
    {{2095}, "4: 0x3FFFFFFF; 5: 0; 6: -1; 7: text"},
};

// Turns a default spec into a map from argument index to expected item. The spec is split on ';'
// and each range is expanded inclusively, so "4-6: 0" fills indices 4, 5 and 6 with I(0). The word
// text becomes S(0). Other values go through std::stol with base 0, so "0x3FFFFFFF" reads as hex
// and "-1" as decimal.
std::map<int, ErcItem> parseDefaults(const std::string& spec) {
  std::map<int, ErcItem> out;
  std::stringstream ss(spec);
  for (std::string part; std::getline(ss, part, ';');) {
    int first = 0, last = 0;
    char value[32] = {};
    // The range form is tried first. For a single index such as "3: -1", sscanf stops at ':' where
    // it expects '-', returns 1, and the part is read again in the single form.
    if (std::sscanf(part.c_str(), " %d-%d: %31s", &first, &last, value) != 3) {
      // A part that fits neither form fails the test here and is named in the message.
      EXPECT_EQ(std::sscanf(part.c_str(), " %d: %31s", &first, value), 2) << part;
      last = first;
    }
    // Both ends are included, so a single index gives one entry because last equals first.
    for (int k = first; k <= last; ++k)
      out[k] = std::string(value) == "text" ? S(0) : I(static_cast<int32_t>(std::stol(value, nullptr, 0)));
  }
  return out;
}

// Every counted callee must report its count. Keyword codes outside kCounts must report -1, and
// every code in the query range must appear in kCounts.
TEST(AiArgs, CountOfEveryCalleeAndNoneForOtherTokens) {
  std::map<int, int> expected(std::begin(kCounts), std::end(kCounts));
  for (const auto& [token, count] : expected) EXPECT_EQ(AiArgClass(token), count) << token;
  // Every query of the keyword table is in the table; statements and operators are not.
  for (int k = 0; k < kAiKeywordCount; ++k) {
    // The keyword table is scanned by index up to kAiKeywordCount. Its text is printed when a
    // check fails.
    int code = aiKeywords[k].code;
    if (expected.count(code) == 0) {
      EXPECT_EQ(AiArgClass(code), -1) << aiKeywords[k].text;
    }
    if (code >= kAiFirstQuery && code <= kAiLastQuery) {
      EXPECT_EQ(expected.count(code), 1u) << code;
    }
  }
  // Tokens outside any callee must report -1: a statement, an action, an operator, the name token,
  // 0, -1, and 2126, the code just past the largest query in kCounts.
  for (int code : {int{AI_OpenFleet}, int{AI_ActNone}, int{AI_PLUS}, int{AI_NAME}, 0, -1, 2126}) EXPECT_EQ(AiArgClass(code), -1);
}

// Scans every token below 2200. Only 900, 901 and 909 are variadic, and exactly 900 through 911
// are intrinsic.
TEST(AiArgs, VariadicAndIntrinsicCallees) {
  for (int t = 0; t < 2200; ++t) {
    EXPECT_EQ(AiArgIsVariadic(t), t == 900 || t == 901 || t == 909) << t;
    EXPECT_EQ(AiIsIntrinsic(t), t >= 900 && t <= 911) << t;
  }
}

// A callee missing from kDefaults gets an empty map through operator[], so every argument probe
// must then report no default.
TEST(AiArgs, DefaultsOfEveryArgument) {
  std::map<int, std::map<int, ErcItem>> expected;
  for (const auto& [tokens, spec] : kDefaults)
    for (int t : tokens) expected[t] = parseDefaults(spec);
  for (const auto& [token, count] : kCounts) {
    const auto& want = expected[token];
    // Probes from -1 through 12, so a negative index and indices past the largest count are
    // checked too. The largest callee, 2094, has indices 0 to 11.
    for (int k = -1; k <= 12; ++k) {
      // The preset value is only compared when AiArgDefault reports a default.
      ErcItem got = I(12345);
      int has = AiArgDefault(token, k, &got);
      auto it = want.find(k);
      if (it == want.end()) {
        EXPECT_EQ(has, 0) << token << " argument " << k;
      } else {
        EXPECT_EQ(has, 1) << token << " argument " << k;
        EXPECT_EQ(got, it->second) << token << " argument " << k;
        // A default may only exist for an index below the callee's argument count.
        EXPECT_LT(k, count);
      }
    }
  }
}

}  // namespace
