// The driver: statements, compile-time assignments, `#if`, hand-back mode, the end of the input,
// and the errors of the driver and the sections (code, line, column, name).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/ai/compile/compile_util.h"
#include "tests/support/testutil.h"

namespace {

using ctest::compile;
using ctest::ok;

TEST(Driver, AScriptWithoutSectionsEndsWithNothingWritten) {
  ctest::Run r = ok("x = 3; y = x * 2 + 1;\n// only constants\n3 + 4;\nz = \"text\";\n");
  EXPECT_EQ(r.kind(), AI_RESULT_END);
  EXPECT_TRUE(r.store->records.empty());
}

TEST(Driver, AFleetWithoutADatabaseIsHandedBackAndTheRestIsNotRead) {
  ctest::Run r = ok("OpenFleet(\"F\", 1, 5)\nCloseFleet()\nthis is not ( read");
  ASSERT_EQ(r.kind(), AI_RESULT_FLEET);
  ASSERT_TRUE(r.result.fleet);
  EXPECT_EQ(r.result.fleet->name(), "F");
  AiScriptFree(r.result);
  EXPECT_EQ(r.result.kind, 0);
  EXPECT_FALSE(r.result.fleet);
}

TEST(Driver, HandBackKinds) {
  struct Case {
    const char* text;
    int kind;
  };
  const Case cases[] = {
      {"OpenTactic(\"T\", 1) CloseTactic()", AI_RESULT_TACTIC},
      {"OpenStrateg(\"S\", 1) CloseStrateg()", AI_RESULT_STRATEGY},
      {"OpenArbiter(\"A\") CloseArbiter()", AI_RESULT_ARBITER},
      {"OpenEvents(\"E\") CloseEvents()", AI_RESULT_EVENTS},
      {"OpenStringTable() PutString(\"a\") CloseStringTable()", AI_RESULT_STRINGS},
      {"OpenUpdateSection() CloseUpdateSection()", AI_RESULT_UPDATES},
      {"OpenVideoSection() CloseVideoSection()", AI_RESULT_VIDEOS},
      // A fleet closed inside a tactic goes to the tactic, which is what comes back.
      {"OpenTactic(\"T\", 1) OpenFleet(\"F\", 1, 2) CloseFleet() CloseTactic()", AI_RESULT_TACTIC},
  };
  for (const Case& c : cases) EXPECT_EQ(ok(c.text).kind(), c.kind) << c.text;
}

TEST(Driver, CompileTimeAssignments) {
  // f stays a float constant; a string literal's entry is taken over by its new name.
  ctest::Run r = ok(
      "f = 2.5; f = 3; s = \"Fleet\"; t = s + \"X\"; e = GetTime() + 1;\n"
      "OpenFleet(t, 1, f > 2.9 ? 7 : 8) CloseFleet()");
  ASSERT_TRUE(r.result.fleet);
  EXPECT_EQ(r.result.fleet->name(), "FleetX");
  EXPECT_EQ(ctest::i16(r.result.fleet->head.data(), FltData::kParamA), 7);
}

TEST(Driver, IfSkipsBranches) {
  struct Case {
    const char* text;
    const char* fleet;  // the fleet that compiled
  };
  const Case cases[] = {
      // Only the #else branch compiles; an undefined name counts as 0.
      {"#if (0)\nOpenFleet(\"A\", 1, 2)\n#else\nOpenFleet(\"B\", 1, 2)\n#endif\nCloseFleet()", "B"},
      {"#if (UNDEFINED)\nOpenFleet(\"A\", 1, 2)\n#else\nOpenFleet(\"B\", 1, 2)\n#endif\nCloseFleet()",
       "B"},
      {"#if (_env_var0 == 0)\nOpenFleet(\"A\", 1, 2)\n#endif\nCloseFleet()", "A"},
      // An #if inside a skipped branch keeps its own #else and #endif: the inner #else must not
      // turn the outer skipped branch on.
      {"#if (0)\n"
       "  #if (1)\n  OpenFleet(\"A\", 1, 2)\n  #else\n  OpenFleet(\"B\", 1, 2)\n  #endif\n"
       "  OpenFleet(\"C\", 1, 2)\n"
       "#else\n"
       "  OpenFleet(\"D\", 1, 2)\n"
       "#endif\n"
       "CloseFleet()",
       "D"},
  };
  for (const Case& c : cases) {
    ctest::Run r = ok(c.text);
    ASSERT_TRUE(r.result.fleet) << c.text;
    EXPECT_EQ(r.result.fleet->name(), c.fleet) << c.text;
  }
}

TEST(Driver, ProgressIsCalledAndCancelGivesUserBreak) {
  int calls = 0;
  ctest::Run r = compile("a = 1;\nb = 2;\nc = 3;\n", {}, {}, [&](const AiProgress& p) {
    ++calls;
    return p.line >= 2 ? 1 : 0;
  });
  EXPECT_EQ(r.kind(), 0);
  EXPECT_EQ(r.code(), -101);
  EXPECT_EQ(r.error.line, 2);
  EXPECT_GT(calls, 1);
}

TEST(Driver, PredefinedNamesComeFromTheOptions) {
  AiCompileOptions o;
  o.mainPath = "MAIN";
  o.env1 = 2;
  ctest::Run r = compile("OpenFleet(_main_path + \"F\", _env_var1, 3) CloseFleet()", {}, o);
  ASSERT_TRUE(r.result.fleet);
  EXPECT_EQ(r.result.fleet->name(), "MAINF");
  EXPECT_EQ(r.result.fleet->id(), 2);
}

TEST(Driver, IncludesAreRead) {
  ctest::Run r = compile("include \"inc.ai\"\nOpenFleet(N, 1, 2) CloseFleet()",
                         {{"inc.ai", "N = \"Included\";\n"}});
  ASSERT_TRUE(r.result.fleet) << r.code();
  EXPECT_EQ(r.result.fleet->name(), "Included");
}

// ---- Errors ----

struct ErrCase {
  const char* text;
  int code;
  int line;
  int column;  // 1-based as messages show it; 0: not checked
  const char* name;
};

void expectError(const ErrCase& c) {
  ctest::Run r = compile(c.text);
  EXPECT_EQ(r.kind(), 0) << c.text;
  EXPECT_EQ(r.code(), c.code) << c.text;
  EXPECT_EQ(r.error.line, c.line) << c.text;
  if (c.column != 0) {
    EXPECT_EQ(r.error.column + 1, c.column) << c.text;
  }
  if (c.name != nullptr) {
    EXPECT_EQ(r.error.name, c.name) << c.text;
  }
  EXPECT_EQ(r.error.file, "main.ai");
}

TEST(Driver, ErrorTable) {
  const ErrCase cases[] = {
      // Kinds of names and assignments.
      {"x = 3;\nx = 2.5;", -116, 2, 8, "x"},
      {"_RT1 = 3;", -143, 1, 1, "_RT1"},
      {"Foo(1);", -123, 1, 4, "Foo"},
      {"x 3;", -109, 1, 3, "3"},
      {"x = 3 4;", -114, 1, 7, "4"},
      {"x = 3, 4;", -114, 1, 6, ","},
      // Argument lists.
      {"OpenFleet \"F\"", -112, 1, 11, "("},
      {"OpenFleet(\"F\" 1)", -113, 1, 15, "1"},
      {"OpenFleet(\"F\", 1, 2(", -113, 1, 20, "("},
      {"OpenFleet(\"F\", 1)", -125, 1, 17, "OpenFleet"},
      {"OpenTactic(\"T\", 4)", -125, 1, 18, "OpenTactic"},
      {"OpenFleet(\"F\", 1, 2) HomePosition(3)", -125, 1, 36, "HomePosition"},
      // Blocks.
      {"OpenEvents()\nEvent(1)\nActNone();", -108, 3, 1, "ActNone"},
      {"}", -143, 1, 1, "}"},
      {"OpenEvents()\nActNone();", -143, 2, 9, "ActNone"},
      {"ActNone();", -142, 1, 9, "ActNone"},
      {"OpenEvents() Event(1) { Event(2) {} }", -144, 1, 32, "Event"},
      // #if.
      {"#else", -110, 1, 1, "#else"},
      {"#endif", -110, 1, 1, "#endif"},
      {"#if (1 && 1)\n#endif", -125, 1, 12, "#if"},
      // Sections.
      {"OpenStrateg(\"S\", 1) OpenArbiter(\"A\")", -140, 1, 36, "OpenArbiter"},
      {"OpenFleet(\"F\", 1, 2) OpenFleet(\"G\", 1, 2)", -140, 1, 41, "OpenFleet"},
      {"OpenArbiter(\"A\") OpenTactic(\"T\", 1)", -140, 1, 35, "OpenTactic"},
      {"OpenFleet(\"F\", 1, 2) OpenEvents()", -140, 1, 33, "OpenEvents"},
      {"OpenStringTable() OpenStringTable()", -140, 1, 35, "OpenStringTable"},
      {"CloseFleet()", -141, 1, 12, "CloseFleet"},
      {"CloseEvents()", -141, 1, 13, "CloseEvents"},
      {"create(\"db\") OpenVideoSection() CloseVideoSection()", -141, 1, 51, "CloseVideoSection"},
      {"Raid(1)", -142, 1, 7, "Raid"},
      {"MainEnemy(1)", -142, 1, 12, "MainEnemy"},
      {"PutString(\"x\")", -142, 1, 14, "PutString"},
      {"OpenEvents() Event(1) { CloseEvents()", -145, 1, 37, "CloseEvents"},
      {"OpenStrateg(\"S\", 1) OpenEvents() Event(1) { CloseStrateg()", -145, 1, 58,
       "CloseStrateg"},
      // Arguments that become fields must be constants.
      {"OpenFleet(\"F\", 1, GetTime())", -125, 1, 28, "OpenFleet"},
      {"OpenFleet(\"F\", 1, 2) Raid(GetTime())", -125, 1, 36, "Raid"},
      {"OpenStringTable() PutString(GetPlName(1))", -125, 1, 41, "PutString"},
      {"OpenVideoSection() PlayVideo(\"v\", _RT1 > 0)", -125, 1, 43, "PlayVideo"},
      {"OpenStrateg(\"S\", GetTime())", -125, 1, 27, "OpenStrateg"},
      {"create(GetPlName(1))", -125, 1, 20, "create"},
      // Expressions pass their codes through.
      {"x = y;", -115, 1, 5, "y"},
      {"x = 1 / 0;", -103, 1, 10, nullptr},
      // Run-time assignments.
      {"OpenEvents() Event(1) { _PS1 := 3; }", -116, 1, 34, "_PS1"},
      {"OpenEvents() Event(1) { _PS1 += \"a\"; }", -116, 1, 30, "_PS1"},
      {"OpenEvents() Event(1) { _RT1 := \"a\"; }", -116, 1, 36, "_RT1"},
      {"OpenEvents() Event(1) { _RT1 = 1; }", -116, 1, 30, "_RT1"},
      {"OpenEvents() Event(1) { x := 1; }", -116, 1, 27, "x"},
  };
  for (const ErrCase& c : cases) expectError(c);
}

// What the end of the input finds open is an error: nothing is dropped silently.
TEST(Driver, TheEndOfTheInputWithSomethingOpen) {
  const ErrCase cases[] = {
      {"create(\"db\") OpenStrateg(\"S\", 1)\n", -145, 1, 0, "OpenStrateg"},
      {"create(\"db\") OpenFleet(\"F\", 1, 2)\n", -145, 1, 0, "OpenFleet"},
      {"create(\"db\") OpenStrateg(\"S\", 1) OpenTactic(\"T\", 1)", -145, 1, 0, "OpenTactic"},
      {"OpenEvents()\n", -145, 1, 0, "OpenEvents"},
      {"OpenStringTable()", -145, 1, 0, "OpenStringTable"},
      {"OpenVideoSection()", -145, 1, 0, "OpenVideoSection"},
      {"OpenUpdateSection()", -145, 1, 0, "OpenUpdateSection"},
      {"OpenEvents() Event(1) {\n ActNone();\n", -145, 2, 0, "Event"},
      {"OpenEvents() Event(1) { if (1) {", -145, 1, 0, "if"},
      {"#if (1)\nx = 1;\n", -110, 1, 1, "#if"},
      {"OpenFleet", -111, 1, 0, "OpenFleet"},
      {"OpenEvents() Event(1)\n", -111, 1, 0, "Event"},
      {"x", -111, 1, 0, "x"},
      {"x = ", -111, 1, 0, nullptr},
      {"OpenFleet(\"F\", ", -111, 1, 0, nullptr},
  };
  for (const ErrCase& c : cases) expectError(c);
}

// An #if ends with the block that holds it, an event section with the strategy or arbiter that
// holds it: neither may vanish with its block, nor carry over to the next section.
TEST(Driver, AnIfOrAnEventSectionLeftOpen) {
  const ErrCase cases[] = {
      // The error stands at the #if left open.
      {"OpenEvents(\"E\")\nEvent(1) {\n #if (1)\n ActNone();\n}\nCloseEvents()", -110, 3, 2, "#if"},
      {"OpenEvents()\nEvent(1) {\n if (1) {\n  #if (1)\n  ActNone();\n }\n}\n#endif\nCloseEvents()", -110,
       4, 3, "#if"},
      {"OpenEvents()\nEvent(1) {\n while (0) {\n#if (1)\n#if (0)\n }\n#endif\n}", -110, 4, 1, "#if"},
      {"create(\"db\") name(\"R\", 1, 1)\nOpenArbiter(\"A\")\nOpenEvents()\nEvent(1) { #if (1) }\nCloseEvents()", -110, 4,
       12, "#if"},
      // An event section that its arbiter's close ended.
      {"create(\"db\") name(\"R\", 1, 1)\nOpenArbiter(\"A\")\nOpenEvents()\nCloseArbiter()\nOpenStrateg(\"S\", 1)\n"
       "Event(2) { ActNone(); }\nCloseStrateg()",
       -142, 6, 8, "Event"},
      {"create(\"db\") name(\"R\", 1, 1)\nOpenStrateg(\"S\", 1)\nOpenEvents()\nCloseStrateg()\nOpenArbiter(\"A\")\n"
       "Event(2) { ActNone(); }",
       -142, 6, 8, "Event"},
      // An event section open at the end, named before the section that holds it.
      {"create(\"db\") name(\"R\", 1, 1)\nOpenArbiter(\"A\")\nOpenEvents()\nEvent(1) { }\n", -145, 4, 0, "OpenEvents"},
      {"create(\"db\") name(\"R\", 1, 1) OpenStrateg(\"S\", 1) OpenEvents()", -145, 1, 0, "OpenEvents"},
  };
  for (const ErrCase& c : cases) expectError(c);

  // An #if left open in an included file is named there.
  ctest::Run inc = compile("OpenEvents() Event(1) {\ninclude \"inc.ai\"\n}", {{"inc.ai", "\n#if (1)\n"}});
  EXPECT_EQ(inc.code(), -110);
  EXPECT_EQ(inc.error.file, "inc.ai");
  EXPECT_EQ(inc.error.line, 2);
  EXPECT_EQ(inc.error.lineText, "#if (1)");

  // Closed where they belong, both compile.
  ok("OpenEvents() Event(1) { #if (1) ActNone(); #endif } #if (1) Event(2) { } #endif CloseEvents()");
  ok("create(\"db\") name(\"R\", 1, 1) OpenArbiter(\"A\") OpenEvents() Event(1) { } CloseEvents() CloseArbiter()\n"
     "OpenStrateg(\"S\", 1) OpenEvents() Event(2) { } CloseEvents() CloseStrateg()");
}

TEST(Driver, DeepNestingIsRefused) {
  std::string text = "OpenEvents() Event(1) {";
  for (int i = 0; i < 12; ++i) text += " if (1) {";
  ctest::Run r = compile(text);
  EXPECT_EQ(r.code(), -102);
  // #if nesting too.
  std::string ifs;
  for (int i = 0; i < 51; ++i) ifs += "#if (1)\n";
  EXPECT_EQ(compile(ifs).code(), -102);
}

// Only a regular file is read: a folder, a FIFO with no writer and a device are refused at once,
// as the script and as an include, like a file that is missing.
TEST(Driver, OnlyARegularFileIsRead) {
  aitest::loadStrings();
  kvtest::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  AiCompileOptions o;
  for (const std::string& path : {dir.file("missing.ai"), dir.path(), dir.file("fifo"), std::string("/dev/zero")}) {
    AiCompileError e;
    EXPECT_EQ(AiScriptCompile(path.c_str(), &o, &e).kind, 0) << path;
    EXPECT_EQ(e.code, -10) << path;
    EXPECT_EQ(e.name, path);
    kvtest::writeFile(dir.file("main.ai"), "x = 1;\ninclude \"" + path + "\"\n");
    EXPECT_EQ(AiScriptCompile(dir.file("main.ai").c_str(), &o, &e).kind, 0) << path;
    EXPECT_EQ(e.code, -10) << path;
    EXPECT_EQ(e.name, path);
    EXPECT_EQ(e.line, 2);
  }
}

TEST(Driver, AMissingScriptIsReportedWithoutALine) {
  aitest::loadStrings();
  AiCompileOptions o;
  AiCompileError e;
  AiCompileResult r = AiScriptCompile("/nonexistent/dir/x.ai", &o, &e);
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(e.code, -10);
  EXPECT_EQ(e.file, "/nonexistent/dir/x.ai");
  EXPECT_EQ(e.line, 0);
  EXPECT_EQ(AiScriptCompile(nullptr, &o, &e).kind, 0);
  EXPECT_EQ(e.code, -6);
  ctest::Run none = compile("x = 1;", {}, {});
  EXPECT_EQ(none.kind(), AI_RESULT_END);
}

}  // namespace
