// The script interpreter: argument lists, variables, expressions, conditional lines, errors with
// their lines, and the end of the input.
#include <sys/stat.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "respak/rp_vars.h"
#include "tests/respak/rptest.h"

namespace {

using rptest::Call;
using rptest::q;
using Ints = std::vector<int32_t>;
using Strs = std::vector<std::string>;

class Interp : public rptest::RespakTest {};

// Each argument lands in the list of its own type, and `kinds` keeps their order as type codes: 16
// → 2, "pal.bmp" → 1, 2.5 → 3, "x" → 1, 7 → 2, giving {2, 1, 3, 1, 2}.
TEST_F(Interp, ArgumentsGoToOneListPerKind) {
  ASSERT_EQ(compile("inittmap(16, \"pal.bmp\", 2.5, \"x\", 7)\n"), 1);
  auto c = callsOf("inittmap");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].s, (Strs{"pal.bmp", "x"}));
  EXPECT_EQ(c[0].i, (Ints{16, 7}));
  EXPECT_EQ(c[0].r, (std::vector<double>{2.5}));
  EXPECT_EQ(c[0].kinds, (std::vector<int>{2, 1, 3, 1, 2}));
  EXPECT_EQ(report().code, 0);
}

// What a script passes to a statement: the integers, strings and reals it received, or the error.
struct ExprCase {
  const char* what;
  std::string script;  // ends with a probe `inittmap(...)` unless it fails
  Ints ints = {};
  Strs strs = {};
  std::vector<double> reals = {};
  // 0 means the script must compile and reach the probe; any other value is the error code the
  // report must hold, together with `text` and `line`.
  int code = 0;
  const char* text = "";
  // The line the report names, counted from 1 within the script.
  int line = 1;
};

// Lets a failing case show its description in the test output instead of a dump of its fields.
void PrintTo(const ExprCase& c, std::ostream* os) { *os << c.what; }

class Expressions : public rptest::RespakTest, public ::testing::WithParamInterface<ExprCase> {};

TEST_P(Expressions, GiveTheirValuesOrTheirError) {
  const ExprCase& c = GetParam();
  int r = compile(c.script);
  // A failing case must make compile return 0 and leave the code, the text and the line in the
  // report.
  if (c.code != 0) {
    EXPECT_EQ(r, 0);
    EXPECT_EQ(report().code, c.code);
    EXPECT_EQ(reportText(), c.text);
    EXPECT_EQ(report().line, c.line);
    return;
  }
  // On an unexpected failure the streamed code and text show which error stopped the script.
  ASSERT_EQ(r, 1) << report().code << " " << reportText();
  auto calls = callsOf("inittmap");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].i, c.ints);
  EXPECT_EQ(calls[0].s, c.strs);
  EXPECT_EQ(calls[0].r, c.reals);
}

// One character longer than the longest name (127) and the longest string (1023) that the cases
// below accept.
const std::string kLongName(128, 'n');
const std::string kLongText(1024, 't');

// Some traces of the cases: z = 1 + x * 2 reads as (1 + 5) * 2 = 12; in 7 / -2 the sign replaces
// the slash, so it is 7 - 2 = 5; 65536 * 65536 wraps to 0; 2147483600 + 47 gives 0x7FFFFFFF, the
// missing marker, so it is refused; a bare 2147483647 in an argument list is passed as a real.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Expressions,
    ::testing::Values(
        ExprCase{"strictly left to right", "x = 5; y = x * 2 + 1; z = 1 + x * 2; inittmap(y, z)",
                 {11, 12}},
        ExprCase{"signs work on an integer 0", "inittmap(-3, - 4 * 2, +5)", {-3, -8, 5}},
        ExprCase{"operands without operators each give a value", "inittmap(1 2 3)", {1, 2, 3}},
        ExprCase{"two strings share one argument variable", "inittmap(\"a\" \"b\")", {}, {"b", "b"}},
        ExprCase{"an operator stays until the next", "x = 1 + 2 3; inittmap(x)", {6}},
        ExprCase{"parentheses are ignored, the first ) ends the list", "inittmap((1+2)*3)", {3}},
        ExprCase{"an empty list", "inittmap()", {}},
        ExprCase{"a comma at the end", "inittmap(1,)", {1}},
        ExprCase{"strings join", "s = \"ab\" + \"cd\"; s = s + s; inittmap(s)", {}, {"abcdabcd"}},
        ExprCase{"reals", "r = 1.5; r = r * 2.0 - 0.5; inittmap(r / 2.0)", {}, {}, {1.25}},
        ExprCase{"a string variable hides an integer of its name", "x = 1; x = \"s\"; inittmap(x)",
                 {}, {"s"}},
        ExprCase{"variables keep their values", "a = 7; b = a; a = 1; inittmap(b, a)", {7, 1}},
        // A sign only stands at the start: later it replaces the operator before it.
        ExprCase{"division truncates toward zero", "m = -2; inittmap(-7 / 2, 7 / m, 7 / -2)",
                 {-3, -3, 5}},
        ExprCase{"overflow wraps in 32 bits",
                 "x = 65536 * 65536; y = 2147483600 + 100; z = 0 - 2147483600 - 100; inittmap(x, y, z)",
                 {0, -2147483596, 2147483596}},
        ExprCase{"the lowest integer divided by -1 wraps",
                 "x = -2147483600 - 48; m = -1; y = x / m; inittmap(x, y)", {INT_MIN, INT_MIN}},
        ExprCase{"a minus sign before a real", "inittmap(-1.5)", {}, {}, {}, -105, "inittmap"},
        ExprCase{"a comma at the start", "inittmap(,1)", {}, {}, {}, -105, "inittmap"},
        ExprCase{"an unknown variable", "x = 1;\n\ninittmap(nope)", {}, {}, {}, -115, "nope", 3},
        ExprCase{"a string in an integer expression", "s = \"a\";\nx = 1 + s;", {}, {}, {}, -116, "s", 2},
        ExprCase{"an integer joined to a string", "s = \"a\"; x = 1; s = s + x;", {}, {}, {}, -116, "x"},
        ExprCase{"an integer literal after a real", "x = 1.5 + 1;", {}, {}, {}, -105, "x"},
        ExprCase{"strings cannot be subtracted", "s = \"a\" - \"b\";", {}, {}, {}, -105, "s"},
        ExprCase{"a comma in an assignment", "x = 1, 2;", {}, {}, {}, -105, "x"},
        ExprCase{"a semicolon in an argument", "inittmap(1;)", {}, {}, {}, -105, "inittmap"},
        ExprCase{"an operator at the start", "x = * 2;", {}, {}, {}, -105, "x"},
        ExprCase{"no = after a name", "x 5", {}, {}, {}, -112, "="},
        ExprCase{"no ( after a keyword", "\ntransp 1)", {}, {}, {}, -112, "( ", 2},
        ExprCase{"the missing marker cannot be stored", "x = 0x7FFFFFFF;", {}, {}, {}, -2, ""},
        ExprCase{"a result equal to the missing marker", "x = 2147483600 + 47;", {}, {}, {}, -105, "x"},
        ExprCase{"large numbers are reals", "inittmap(2147483647)", {}, {}, {2147483647.0}},
        ExprCase{"integer division by zero", "x = 1 / 0;", {}, {}, {}, -105, "x"},
        ExprCase{"division by zero in an argument", "inittmap(5 / 0)", {}, {}, {}, -105, "inittmap"},
        ExprCase{"real division by zero", "r = 1.0 / 0.0;", {}, {}, {}, -105, "r"},
        ExprCase{"a name longer than 127 characters", kLongName + " = 1;", {}, {}, {}, -105,
                 kLongName.c_str()},
        ExprCase{"a string longer than 1023 characters", "s = " + q(kLongText) + ";", {}, {}, {}, -105,
                 "s"},
        ExprCase{"a literal not closed", "x = 1;\ns = \"abc\n", {}, {}, {}, -104, "", 2}),
    [](const ::testing::TestParamInfo<ExprCase>& info) {
      // Test names may only hold letters, digits and underscores, so every other character of the
      // description becomes '_'.
      std::string n;
      for (char ch : std::string(info.param.what)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// The commas make this one statement with 51 string arguments; the refusal names the statement,
// not any one argument.
TEST_F(Interp, TooManyArgumentsOfAKindAreRefused) {
  std::string list;
  for (int k = 0; k < 51; ++k) list += std::string(k ? "," : "") + "\"s\"";
  EXPECT_EQ(compile("inittmap(" + list + ")"), 0);
  EXPECT_EQ(report().code, -105);
  EXPECT_EQ(reportText(), "inittmap");
}

// Type codes: 0 unknown, 1 string, 2 integer, 3 real. Reading a name that is not set gives the
// sentinel of each type rather than failing.
TEST_F(Interp, VariablesOfThreeTypesWithTheirSentinels) {
  rpVarsInit();
  EXPECT_EQ(rpVarType("__EMPTY__"), 1);
  EXPECT_STREQ(rpStrVarGet("__EMPTY__"), "");
  EXPECT_EQ(rpStrVarGet("v"), nullptr);
  EXPECT_EQ(rpIntVarGet("v"), RP_INT_MISSING);
  EXPECT_EQ(rpIntVarAdd("v", 1), RP_INT_MISSING);
  EXPECT_EQ(rpDblVarGet("v"), RP_DBL_MISSING);
  EXPECT_EQ(rpStrVarCat("v", "x"), nullptr);
  EXPECT_EQ(rpVarType("v"), 0);
  // Setting a real creates the name; rpIntVarNew and rpStrVarSet then retype the same name.
  EXPECT_EQ(rpDblVarSet("v", 2.0), 2.0);
  EXPECT_EQ(rpVarType("v"), 3);
  EXPECT_EQ(rpIntVarNew("v"), 0);
  EXPECT_EQ(rpVarType("v"), 2);
  rpStrVarSet("v", "s");
  EXPECT_EQ(rpVarType("v"), 1);
  EXPECT_EQ(rpVarType("V"), 0);  // names keep their case
  // The real set earlier is still read back after the name became a string: each type keeps its
  // own value, and the type reported is the last one set.
  EXPECT_EQ(rpDblVarGet("v"), 2.0);
  // Parameter names carry the number as three digits with leading zeros.
  EXPECT_STREQ(rpParamName(7), "__PARAM__007");
  // A string lookup of an unknown name falls back to the value of __EMPTY__, so changing that
  // variable changes the fallback.
  EXPECT_STREQ(rpStrVarLookup("none"), "");
  rpStrVarSet("__EMPTY__", "E");
  EXPECT_STREQ(rpStrVarLookup("none"), "E");
  EXPECT_STREQ(rpStrVarLookup("v"), "s");
  // After rpVarsFree no name is known, not even one set above.
  rpVarsFree();
  EXPECT_EQ(rpVarType("v"), 0);
}

TEST_F(Interp, StringDefaultsComeFromEmpty) {
  // bitpixel's missing string argument takes the value of __EMPTY__, so "dflt" is opened as a
  // palette file and reported with -12.
  ASSERT_EQ(compile("__EMPTY__ = \"dflt\"; bitpixel(8)"), 0);  // the default names a palette file
  EXPECT_EQ(report().code, -12);
  EXPECT_EQ(reportText(), "dflt");
}

// The first integer of each recorded transp call, in call order; at(0) throws if a transp call has
// no integer.
std::vector<int32_t> transps() {
  std::vector<int32_t> out;
  for (const Call& c : rptest::calls())
    if (c.keyword == "transp") out.push_back(c.i.at(0));
  return out;
}

struct IfCase {
  const char* what;
  const char* script;
  Ints ran;  // the transp statements that ran
};

void PrintTo(const IfCase& c, std::ostream* os) { *os << c.what; }

class Conditions : public rptest::RespakTest, public ::testing::WithParamInterface<IfCase> {};

TEST_P(Conditions, RunTheRightLines) {
  // The error code is streamed so that a failed compile shows why.
  ASSERT_EQ(compile(GetParam().script), 1) << report().code;
  EXPECT_EQ(report().code, 0);
  EXPECT_EQ(transps(), GetParam().ran);
}

// A string condition takes the #else branch. Input that ends inside an open #if, an argument list
// or an assignment still compiles, and only the statements completed before the end run.
INSTANTIATE_TEST_SUITE_P(
    Scripts, Conditions,
    ::testing::Values(
        IfCase{"true and false", "#if (1)\ntransp(1)\n#else\ntransp(2)\n#endif\n"
                                 "#if (0)\ntransp(3)\n#else\ntransp(4)\n#endif\ntransp(5)\n",
               {1, 4, 5}},
        IfCase{"an expression", "x = 3;\n#if (x - 3)\ntransp(1)\n#endif\ntransp(2)\n", {2}},
        IfCase{"a string counts as false", "#if (\"yes\")\ntransp(1)\n#else\ntransp(2)\n#endif\n", {2}},
        IfCase{"nested in a true branch",
               "#if (1)\n#if (0)\ntransp(1)\n#else\ntransp(2)\n#endif\ntransp(3)\n#endif\n", {2, 3}},
        // An #if in a skipped branch has its own #else and #endif: nothing of that branch runs.
        IfCase{"nested in a false branch",
               "#if (0)\n#if (1)\ntransp(1)\n#else\ntransp(2)\n#endif\ntransp(3)\n#else\ntransp(4)\n"
               "#endif\ntransp(5)\n",
               {4, 5}},
        IfCase{"nested in a true branch's skipped #else",
               "#if (1)\ntransp(1)\n#else\n#if (0)\ntransp(2)\n#else\ntransp(3)\n#endif\ntransp(4)\n"
               "#endif\ntransp(5)\n",
               {1, 5}},
        IfCase{"the end of the input inside a level", "#if (1)\ntransp(1)\n", {1}},
        IfCase{"the end of the input inside a list", "transp(1)\ntransp(2", {1}},
        IfCase{"the end of the input inside an assignment", "transp(1)\nx = 5", {1}}),
    [](const ::testing::TestParamInfo<IfCase>& info) {
      // Case names are made the same way as for Expressions.
      std::string n;
      for (char ch : std::string(info.param.what)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// A stray #else or #endif is reported with -109 at its line, yet compile still returns 1 and the
// statement after it on the same line runs.
TEST_F(Interp, AStrayElseOrEndifIsReportedAndTheRunGoesOn) {
  for (const char* word : {"#else", "#endif"}) {
    // Both passes record into one shared list, so it is emptied before each.
    rptest::calls().clear();
    ASSERT_EQ(compile(std::string("transp(1)\n") + word + " transp(2)\n"), 1);
    EXPECT_EQ(report().code, -109);
    EXPECT_EQ(reportText(), word);
    EXPECT_EQ(report().line, 2);
    EXPECT_EQ(transps(), (Ints{1, 2}));
  }
}

TEST_F(Interp, ConditionalLevelsStopAtFifty) {
  std::string fifty;
  for (int k = 0; k < 50; ++k) fifty += "#if (1)\n";
  ASSERT_EQ(compile(fifty + "transp(1)\n"), 1);
  EXPECT_EQ(transps(), (Ints{1}));
  EXPECT_EQ(compile(fifty + "#if (1)\ntransp(2)\n"), 0);
  EXPECT_EQ(report().code, -102);
  EXPECT_EQ(report().line, 51);
  // Levels opened in a skipped branch count too.
  EXPECT_EQ(compile("#if (0)\n" + fifty), 0);
  // The count does not drop while a branch is skipped.
  EXPECT_EQ(report().code, -102);
}

// The hook records every statement, then requests a cancel at zoom; compile returns 0 with -1 and
// no text, and transp(2) never runs.
TEST_F(Interp, CancelEndsAtTheNextToken) {
  rpSetDispatchHook([](const RpArgs& a) {
    rptest::record(a);
    if (std::string(a.keyword) == "zoom") rpBreakSet(true);
  });
  EXPECT_EQ(compile("transp(1)\nzoom(1)\ntransp(2)\n"), 0);
  EXPECT_EQ(report().code, -1);
  EXPECT_EQ(reportText(), "");
  EXPECT_EQ(transps(), (Ints{1}));
}

// Only a regular file is read: a missing file, a folder, a FIFO with no writer and a device are
// refused at once, alike, as the script, as an include and as a source file of every reader.
TEST_F(Interp, OnlyARegularFileIsRead) {
  // A FIFO opened for reading with no writer would normally block, so these files show that the
  // refusal happens before any read.
  for (const char* fifo : {"fifo", "fifo.bmp", "fifo.wav", "fifo.x"})
    ASSERT_EQ(::mkfifo(file(fifo).c_str(), 0600), 0) << fifo;
  // Each path is tried both as the script itself and as an include; the include reports the
  // lexer's -104 rather than -10.
  for (const std::string& path : {file("missing.rps"), dir_.path(), file("fifo"), std::string("/dev/zero")}) {
    EXPECT_EQ(rpCompile(path.c_str()), 0) << path;
    EXPECT_EQ(report().code, -10) << path;
    EXPECT_EQ(reportText(), path);
    EXPECT_EQ(compile("transp(1)\ninclude \"" + path + "\"\n"), 0) << path;
    EXPECT_EQ(report().code, -104) << path;  // the lexer's error, its extra -10
    EXPECT_EQ(reportText(), path);
  }
  struct Case {
    const char* put;
    const char* source;
    int code;
  };
  // The mesh reader reports 3 for its refused source where the other readers report -12.
  const Case sources[] = {
      {"putbin()", "fifo", -12},   {"putbin()", "/dev/zero", -12}, {"putdib()", "fifo.bmp", -12},
      {"putwav(1, 1)", "fifo.wav", -12}, {"put3dx()", "fifo.x", 3},
  };
  for (const Case& c : sources) {
    // Absolute paths such as /dev/zero are used as given; the others are made inside the test
    // folder.
    const std::string path = c.source[0] == '/' ? c.source : file(c.source);
    EXPECT_EQ(compile("create(" + q(file("OUT")) + ") name(\"R\") source(" + q(path) + ") " + c.put), 0)
        << c.put;
    EXPECT_EQ(report().code, c.code) << c.put;
    EXPECT_EQ(reportText(), path) << c.put;
  }
  // After a reset, a null script path fails with -10 and leaves the report text empty.
  rpOptionsReset();
  rpSetQuietReport(true);
  EXPECT_EQ(rpCompile(nullptr), 0);
  EXPECT_EQ(report().code, -10);
  EXPECT_EQ(reportText(), "");
}

TEST_F(Interp, KeywordsAreCaseSensitiveAndReservedWordsAreIgnored) {
  // TRANSP is an ordinary variable because keywords are matched by case; the reserved words
  // between it and transp produce no statement and no error.
  ASSERT_EQ(compile("TRANSP = 4; while if for transp(TRANSP) Mesh template"), 1);
  EXPECT_EQ(transps(), (Ints{4}));
}

TEST_F(Interp, IncludesFollowVariables) {
  kvtest::writeFile(file("inc.rps"), "transp(2)\n");
  // In dir]inc.rps the part before ] is replaced by the value of the variable dir, so both
  // includes read the same file.
  ASSERT_EQ(compile("dir = " + q(dir_.path()) + ";\ninclude dir]inc.rps\ntransp(3)\n"
                    "include \"" + file("inc.rps") + "\"\n"),
            1);
  EXPECT_EQ(transps(), (Ints{2, 3, 2}));
}

TEST_F(Interp, MessagesNameTheFileAndLine) {
  rpOptionsReset();  // messages instead of the report block
  kvtest::writeFile(file("inc.rps"), "transp(1)\nzoom(1, 2, 3)\nsprclust(200, 56)\n");
  ASSERT_EQ(compile("x = 1;\ninclude \"" + file("inc.rps") + "\"\n"), 0);
  ASSERT_EQ(rptest::messages().size(), 1u);
  EXPECT_EQ(rptest::messages()[0], " ERROR |Compilated file : " + file("inc.rps") +
                                       "\nLine : 0003\nIncorrect parameter(s) in operator sprclust ");

  rptest::messages().clear();
  ASSERT_EQ(compile("x = 1;\ns = \"open\n"), 0);
  ASSERT_EQ(rptest::messages().size(), 1u);
  // The unclosed literal is reported under the script's own name, with the message code -210.
  EXPECT_EQ(rptest::messages()[0],
            " ERROR |Compilated file : " + file("s.rps") + "\nLine : 0002\nLiteral is not closed (-210) ");

  rptest::messages().clear();
  ASSERT_EQ(compile("transp(1)\ninclude \"nothere.rps\"\n"), 0);
  ASSERT_EQ(rptest::messages().size(), 1u);
  // A relative include that is not found is named in the message exactly as written in the script.
  EXPECT_EQ(rptest::messages()[0], " ERROR |Compilated file : " + file("s.rps") +
                                       "\nLine : 0002\nError open file (-10)nothere.rps ");

  rptest::messages().clear();
  ASSERT_EQ(compile("putspr()\n"), 0);
  ASSERT_EQ(rptest::messages().size(), 1u);
  EXPECT_EQ(rptest::messages()[0], " ERROR |Compilated file : " + file("s.rps") +
                                       "\nLine : 0001\nNot opened data file  ");

  rptest::messages().clear();
  // When the script itself cannot be opened, the message has no line and names the path that was
  // given.
  EXPECT_EQ(rpCompile(file("none.rps").c_str()), 0);
  ASSERT_EQ(rptest::messages().size(), 1u);
  EXPECT_EQ(rptest::messages()[0], " ERROR |Error open file " + file("none.rps"));
}

}  // namespace
